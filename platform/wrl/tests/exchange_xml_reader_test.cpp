// The XML reader against the DOM road (pugixml's document, then the tree made from its elements): for the
// writer's texts, for every prefix and many small changes of them, and for hand-written texts at the edges
// of the writer's form, both give the same tree, or both none with the same report. A refused allocation
// gives the report the DOM road gives for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wrl/WExchange.h"
#include "wrl/WExchangeXml.h"
#include "wrl/tests/ExchangeCorpus.h"

namespace {

std::unique_ptr<W_ExchangeItem> ThroughDom(const std::string& text, W_Error& error) {
    W_XMLDOMDocument document;
    if (!document.FromUtf8(text, error)) return nullptr;
    return W_ExchangeItem_CreateFromXML(document, error, nullptr);
}

// Both roads over `text`: the same tree, or no tree and the same report.
void ExpectSameAsDom(const std::string& text) {
    W_Error error;
    W_Error domError;
    const std::unique_ptr<W_ExchangeItem> read = WExchangeItemFromXML(text, error);
    const std::unique_ptr<W_ExchangeItem> dom = ThroughDom(text, domError);
    ASSERT_EQ(read != nullptr, dom != nullptr) << text;
    if (read) {
        EXPECT_TRUE(read->Equals(*dom)) << text;
        EXPECT_TRUE(error.IsEmpty()) << text;
    } else {
        EXPECT_EQ(error.ToText(), domError.ToText()) << text;
        EXPECT_TRUE(error.HasErrors());
    }
}

std::string Written(const W_ExchangeItem& item) {
    return WExchangeItemToXMLUtf8(item);
}

}  // namespace

TEST(ExchangeXmlReader, ReadsTheWrittenCorpusAsTheDomRoadAndAsWritten) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        exchange_corpus::Corpus corpus(seed);
        const std::unique_ptr<W_ExchangeNode> tree(corpus.Node(1 + static_cast<int>(seed % 5)));
        const std::string text = Written(*tree);
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom(text));
        W_Error error;
        const std::unique_ptr<W_ExchangeItem> read = WExchangeItemFromXML(text, error);
        ASSERT_TRUE(read && read->Equals(*tree)) << error.ToText().ToUtf8();
        const std::unique_ptr<W_ExchangeItem> copy = WExchangeItemCopyThroughXml(*tree, error);
        ASSERT_TRUE(copy && copy->Equals(*tree)) << error.ToText().ToUtf8();

        const std::unique_ptr<W_ExchangeValue> lone(corpus.Value());
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom(Written(*lone)));
        const std::unique_ptr<W_ExchangeItem> loneCopy = WExchangeItemCopyThroughXml(*lone, error);
        ASSERT_TRUE(loneCopy && loneCopy->Equals(*lone));
    }
    // Past the depth where the writer stops indenting, and a text written whole, with room kept from a larger
    // one before it.
    for (int depth : {64, 65, 300}) {
        const std::unique_ptr<W_ExchangeItemClass> chain = exchange_corpus::Chain(depth);
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom(Written(*chain)));
        W_Error error;
        const std::unique_ptr<W_ExchangeItem> copy = WExchangeItemCopyThroughXml(*chain, error);
        ASSERT_TRUE(copy && copy->Equals(*chain));
    }
    W_ExchangeItemClass small(u"k");
    EXPECT_EQ(Written(small), "<?xml version=\"1.0\"?>\n<class name=\"k\" />\n");
}

// Names and texts of every length around the size a string keeps without a block of its own, ASCII and not,
// with references at either end.
TEST(ExchangeXmlReader, NamesAndTextsAroundEveryThresholdReadBackWhole) {
    W_ExchangeItemClass tree(u"längen");
    for (size_t length = 0; length <= 40; ++length) {
        const std::u16string ascii(length, u'n');
        std::u16string wide(length, u'ä');
        std::u16string escaped(length, u'&');
        if (length > 1) {
            escaped[length / 2] = u'x';
            wide[0] = u'<';
        }
        tree.AddValue(ascii, X_String(W_LStringW(wide)));
        tree.AddValue(wide, X_String(W_LStringW(escaped)));
        tree.AddValue(escaped, X_String(W_LStringW(ascii)));
        tree.AddItem(new W_ExchangeItemSequence(ascii + u"\u0001"));  // the hex form
    }
    const std::string text = Written(tree);
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom(text));
    W_Error error;
    const std::unique_ptr<W_ExchangeItem> read = WExchangeItemFromXML(text, error);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->Equals(tree));
}

TEST(ExchangeXmlReader, HandWrittenTextsAtTheEdgesOfTheWritersFormReadAsTheDomRoad) {
    const std::string v = "<value name=\"v\" type=\"string\" value=\"";
    const char* const texts[] = {
        // the form itself, without indentation and declaration
        "<class name=\"a\"><value name=\"b\" type=\"int32\" value=\"1\"/></class>",
        "<class name=\"a\"></class>",
        "<class name=\"a\">\n \t\r\n</class>\r\n",
        "<class/>",
        "<value/>",
        "<value type=\"bool\" null=\"1\"/>",
        "<keysequence name=\"k\" version=\"7\"><sequence name=\"s\"/></keysequence>",
        // white space of every kind in a tag
        "<class\tname=\"a\"\n/>",
        "<class name=\"a\"\r\nversion=\"2\" >\n</class>",
        // what pugixml reads otherwise or refuses
        "<class name='a'/>",
        "<class name=\"a\"version=\"1\"/>",
        "<class name = \"a\"/>",
        "<class name=\"a\" / >",
        "<class name=\"a\"></class >",
        "<class name=\"a\"></sequence>",
        "<class name=\"a\"></classes>",
        "<class name=\"a\">",
        "<class name=\"a",
        "<class name=\"a\"/><class name=\"b\"/>",
        "<class name=\"a\"/>trailing",
        "<class name=\"a\"/><!-- after -->",
        "<!-- before --><class name=\"a\"/>",
        "\xEF\xBB\xBF<class name=\"a\"/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><class name=\"a\"/>",
        "<?xml version=\"1.0\"?><class name=\"a\"/>",
        "<?xml version=\"1.0\"?>\n<?xml version=\"1.0\"?>\n<class name=\"a\"/>",
        "<class name=\"a\">text<value name=\"b\" type=\"bool\" value=\"true\"/></class>",
        "<class name=\"a\"><![CDATA[x]]></class>",
        "<class name=\"a\"><value name=\"b\" type=\"bool\" value=\"true\">x</value></class>",
        "<class name=\"a\"><Value name=\"b\" type=\"bool\" value=\"true\"/></class>",
        "<class name=\"a\"><value-x name=\"b\"/></class>",
        "<class name=\"a\"><thing/></class>",
        "<class NAME=\"a\" name=\"b\" na_me=\"c\"/>",
        "<class name=\"a\" other=\"\" name=\"b\"/>",
        "<sequence name=\"s\" version=\"-1\"/>",
        "<sequence name=\"s\" version=\"x\"/>",
        "<class namehex=\"0041\" name=\"b\"/>",
        "<class namehex=\"00E\"/>",
        "<value name=\"v\" type=\"int32\" value=\"&#49;\"/>",
        "<value name=\"v\" type=\"int32\" value=\" 1\"/>",
        "<value name=\"v\" type=\"double\" value=\"1e400\"/>",
        "<value name=\"v\" type=\"bool\" value=\"TRUE\"/>",
        "<value name=\"v\" type=\"blob\" value=\"\"/>",
        "<value name=\"v\" type=\"blob\" value=\"QU&#74;D\"/>",
        "<value name=\"v\" type=\"none\"/>",
        "<value name=\"v\" type=\"\" null=\"true\"/>",
        "",
        "   ",
        "<",
        "</class>",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom(text));
    }
    // Values: every reference the writer writes and those it does not, raw characters XML would change or
    // refuse, and non-ASCII bytes whether or not they are UTF-8.
    const char* const values[] = {
        "&amp;&lt;&gt;&quot;&apos;",
        "a&#9;b&#10;c&#13;d",
        "&#x41;",
        "&#65;",
        "&#0;x",
        "&#128512;",
        "&unknown;",
        "&amp",
        "&",
        "&&amp;",
        "a\tb",
        "a\nb",
        "a\r\nb",
        "a\rb",
        "a<b",
        "a>b",
        "a'b",
        "\xC3\xA4",
        "\xC3",
        "\xFF\xFE",
        "\xF0\x9F\x98\x80",
    };
    for (const char* value : values) {
        SCOPED_TRACE(value);
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom(v + value + "\"/>"));
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom("<class name=\"" + std::string(value) + "\"/>"));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom(v + std::string("a\0b", 3) + "\"/>"));
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom(std::string("<class name=\"a\"/>\0", 18)));
}

// Every prefix of a written text, and the text with one byte replaced, removed or put in at every place,
// read as the DOM road reads it.
TEST(ExchangeXmlReader, EveryPrefixAndSmallChangeOfAWrittenTextReadsAsTheDomRoad) {
    W_ExchangeItemClass tree(u"wurzel");
    tree.AddVersionEntry(3);
    tree.AddValue(u"text", X_String(W_LStringW(u"a&b \"ä\"\n")));
    auto* list = tree.AddItem(std::make_unique<W_ExchangeItemSequence>(u"liste"));
    list->AddValue(u"n", X_Int32(-12));
    list->AddValue(u"steuer\u0001", X_Bool(true));
    list->AddItem(new W_ExchangeStringKeySequence(u"leer"));
    tree.AddValue(u"blob",
                  X_Blob(W_RefBasis_SC<W_Archive>(new W_Archive(reinterpret_cast<const uint8_t*>("ab"), 2))));
    tree.AddItem(new W_ExchangeValue(u"nichts", X_TYPE_DOUBLE));
    const std::string text = Written(tree);
    for (size_t n = 0; n <= text.size(); ++n)
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom(text.substr(0, n))) << n;
    const std::string bytes[] = {
        "<", ">", "/", "&", "\"", "'", "=", " ",   "\t", "\r", "\n", std::string(1, '\0'),
        "!", "?", "a", "Q", "#",  ";", "-", "\xC3"};
    for (size_t at = 0; at < text.size(); ++at) {
        SCOPED_TRACE(at);
        std::string removed = text;
        removed.erase(at, 1);
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom(removed));
        for (const std::string& b : bytes) {
            std::string replaced = text;
            replaced.replace(at, 1, b);
            ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom(replaced));
            std::string inserted = text;
            inserted.insert(at, b);
            ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom(inserted));
        }
    }
}

TEST(ExchangeXmlReader, AHugeTreeReadsWholeAndAsTheDomRoad) {
    auto tree = std::make_unique<W_ExchangeItemClass>(u"gross");
    auto* list = tree->AddItem(std::make_unique<W_ExchangeItemSequence>(u"positionen"));
    for (int i = 0; i < 20000; ++i) {
        auto* record = list->AddItem(std::make_unique<W_ExchangeItemClass>(u"position"));
        record->AddValue(u"nr", X_Int32(i));
        record->AddValue(u"bezeichnung_" + MakeString(i % 50).Str(),
                         X_String(W_LStringW(u"Fenster & Tür ") + MakeString(i)));
    }
    const std::string text = Written(*tree);
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom(text));
    W_Error error;
    const std::unique_ptr<W_ExchangeItem> copy = WExchangeItemCopyThroughXml(*tree, error);
    ASSERT_TRUE(copy && copy->Equals(*tree));
    EXPECT_EQ(copy->GetExchangeItemClass()
                  ->GetItemSequence(u"positionen")
                  ->GetItemClassByIdx(19999)
                  ->GetItemValue(u"nr")
                  ->GetInt32Value(),
              19999);
}

// Each allocation of the platform heap that a read makes, refused in turn: no tree, and the report the DOM
// road gives for the same refusal (it makes the same allocations for the same elements).
TEST(ExchangeXmlReader, ARefusedAllocationGivesTheReportOfTheDomRoad) {
    auto tree = std::make_unique<W_ExchangeItemClass>(u"wurzel");
    auto* list = tree->AddItem(std::make_unique<W_ExchangeItemSequence>(u"positionen"));
    for (int i = 0; i < 200; ++i) {
        auto* record = list->AddItem(std::make_unique<W_ExchangeItemClass>(u"position"));
        record->AddValue(u"nr", X_Int32(i));
        record->AddValue(
            u"daten",
            X_Blob(W_RefBasis_SC<W_Archive>(new W_Archive(reinterpret_cast<const uint8_t*>("abc"), 3))));
    }
    const std::string text = Written(*tree);
    const long before = W_Heap::AllocationCount();
    {
        W_Error error;
        ASSERT_TRUE(WExchangeItemFromXML(text, error));
    }
    const long allocations = W_Heap::AllocationCount() - before;
    ASSERT_GT(allocations, 200);  // the blocks of the storage and the blobs
    for (long skip = 0; skip < allocations; ++skip) {
        SCOPED_TRACE(skip);
        W_Error error;
        W_Heap::FailAllocationsAfter(static_cast<int>(skip), 1);
        const std::unique_ptr<W_ExchangeItem> read = WExchangeItemFromXML(text, error);
        W_Heap::FailAllocationsAfter(0, 0);
        W_XMLDOMDocument document;
        W_Error domError;
        ASSERT_TRUE(document.FromUtf8(text, domError));
        W_Heap::FailAllocationsAfter(static_cast<int>(skip), 1);
        const std::unique_ptr<W_ExchangeItem> dom = W_ExchangeItem_CreateFromXML(document, domError, nullptr);
        W_Heap::FailAllocationsAfter(0, 0);
        EXPECT_EQ(read, nullptr);
        EXPECT_EQ(dom, nullptr);
        EXPECT_EQ(error.ToText(), domError.ToText());
        EXPECT_NE(error.ToText().Find(u"out of memory"), -1) << error.ToText().ToUtf8();
    }
}

// Values and names of every length up to a few blocks of the reader's widest scan, with one byte that ends a
// plain run (or one that does not) at every place.
TEST(ExchangeXmlReader, EveryByteThatEndsAPlainRunIsSeenAtEveryPlace) {
    const std::string bytes[] = {
        "&amp;", "&lt;",     "&#10;", "&bad;", "<", ">", "'", "\t", std::string(1, '\x1F'),
        "\x7F",  "\xC3\xA4", "\x80",  "\xFF"};
    for (size_t length = 1; length <= 40; ++length) {
        for (size_t at = 0; at < length; ++at) {
            for (const std::string& b : bytes) {
                std::string run(length, 'a');
                run.replace(at, 1, b);
                SCOPED_TRACE(run);
                ASSERT_NO_FATAL_FAILURE(
                    ExpectSameAsDom("<value name=\"v\" type=\"string\" value=\"" + run + "\"/>"));
                ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom("<class name=\"" + run + "\"/>"));
            }
        }
    }
}

// White space between elements of every length up to a few blocks of the reader's widest scan, with a byte
// that is no white space in XML (or a text) at every place.
TEST(ExchangeXmlReader, WhiteSpaceBetweenElementsEndsWhereXmlEndsIt) {
    const std::string others[] = {"\f", "\v", std::string(1, '\0'), "x", "<", "\xA0"};
    const std::string spaces = " \n\t\r";
    for (size_t length = 0; length <= 40; ++length) {
        std::string run;
        for (size_t i = 0; i < length; ++i)
            run += spaces[i % spaces.size()];
        const auto text = [](const std::string& between) {
            return "<class name=\"a\">" + between + "<value name=\"b\" type=\"int32\" value=\"1\"/>" +
                   between + "</class>" + between;
        };
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom(text(run)));
        for (size_t at = 0; at < length; ++at) {
            for (const std::string& other : others) {
                std::string changed = run;
                changed.replace(at, 1, other);
                SCOPED_TRACE(at);
                ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom(text(changed)));
            }
        }
    }
}
