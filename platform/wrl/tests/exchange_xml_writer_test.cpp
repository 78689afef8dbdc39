// The XML writer against a reference that builds the same document as a pugixml DOM and lets pugixml save
// it: over a generated corpus (every value kind, nulls, empty and nested nodes, names and texts with every
// character that needs escaping or the hex form, non-ASCII, surrogate pairs, long texts, the depth at which
// indentation stops) both give the same bytes, in UTF-8 and UTF-16, whole and at every step of a visit.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <vector>

#include "wrl/WExchange.h"
#include "wrl/WExchangeXml.h"
#include "wrl/tests/ExchangeCorpus.h"

namespace {

// ---- the reference: the tree as a pugixml DOM, saved by pugixml ----

bool Carried(const std::u16string& s) {
    // Tells whether an XML attribute can hold the text as it is; PutText picks the plain or the
    // hex form by the answer. Tab, line feed and carriage return are the control characters below
    // 0x20 that pass. The text u"a\x01" is refused, and so is one with a surrogate that lacks its
    // other half.
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return false;
        if (c == 0xFFFE || c == 0xFFFF) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
            // Steps over the low half just checked. Otherwise the next round would take it for a
            // lone low surrogate and refuse every valid pair.
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// Writes four lower-case digits for each UTF-16 unit, high digit first and with leading zeros, so
// the units can be told apart without separators: 'x', 0x01, 'y' becomes "007800010079". Lone
// surrogates come through too, since nothing is decoded.
std::string Hex(const std::u16string& s) {
    std::string hex;
    char buf[8];
    for (char16_t c : s) {
        std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(c));
        hex += buf;
    }
    return hex;
}

std::string Base64(const W_Archive& blob) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const uint8_t* p = blob.pBuffer();
    const size_t n = blob.Bufsize();
    std::string out;
    // Takes three bytes at a time into the top of a 24-bit value and cuts it into four 6-bit
    // digits. A single last byte 0x4D gives v = 0x4D0000, digits 19 and 16, hence "TQ=="; two last
    // bytes end in one '='. An empty blob gives an empty text.
    for (size_t i = 0; i < n; i += 3) {
        uint32_t v = static_cast<uint32_t>(p[i]) << 16;
        if (i + 1 < n) v |= static_cast<uint32_t>(p[i + 1]) << 8;
        if (i + 2 < n) v |= p[i + 2];
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += i + 1 < n ? digits[(v >> 6) & 63] : '=';
        out += i + 2 < n ? digits[v & 63] : '=';
    }
    return out;
}

// Without a format or precision, to_chars gives the shortest text that reads back as the same
// double, whatever the locale. It writes no terminating zero, so the string must be built from
// result.ptr.
template <class T>
std::string Number(T value) {
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

// The attribute's name tells a reader which form it holds: key "name" yields name="..." for text
// XML can carry and namehex="..." for the rest.
void PutText(pugi::xml_node element, const std::string& key, const W_LStringW& text) {
    if (Carried(text.Str()))
        element.append_attribute(key.c_str()).set_value(text.ToUtf8().c_str());
    else
        element.append_attribute((key + "hex").c_str()).set_value(Hex(text.Str()).c_str());
}

const char* TypeName(X_DataType type) {
    switch (type) {
        case X_TYPE_STRING:
            return "string";
        case X_TYPE_INT32:
            return "int32";
        case X_TYPE_DOUBLE:
            return "double";
        case X_TYPE_BLOB:
            return "blob";
        case X_TYPE_ID:
            return "id";
        case X_TYPE_BOOL:
            return "bool";
        case X_TYPE_NONE:
            break;
    }
    return "none";
}

// pugixml may hand over a document in several pieces, so each is appended rather than assigned.
struct Collect : pugi::xml_writer {
    std::string bytes;
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
};

// Builds the expected document. open_ is the path from the top to the innermost open node, and
// each new element is appended under its last entry. The DOM is well formed after any event, so
// Save can be called in the middle of a visit and shows open nodes as if they ended there.
class DomWriter : public IExchangeItemVisitor {
  public:
    explicit DomWriter(bool declaration) : declaration_(declaration) {}

    void BeginNode(const W_ExchangeNode& node, const W_LStringW& name) override {
        const char* tag = node.GetKind() == W_ExchangeItem::Kind::Sequence            ? "sequence"
                          : node.GetKind() == W_ExchangeItem::Kind::StringKeySequence ? "keysequence"
                                                                                      : "class";
        pugi::xml_node element = Parent().append_child(tag);
        PutText(element, "name", name);
        if (node.HasVersionEntry())
            element.append_attribute("version").set_value(Number(node.GetVersionEntry()).c_str());
        open_.push_back(element);
        // Keeps the greatest depth reached and never falls when nodes end, because one node too
        // deep changes the layout of the whole document.
        depth_ = std::max(depth_, open_.size());
    }
    void EndNode(const W_ExchangeNode&, const W_LStringW&) override {
        // An end with nothing open is ignored; pop_back on an empty vector is undefined.
        if (!open_.empty()) open_.pop_back();
    }
    void VisitValue(const W_ExchangeValue& value) override {
        pugi::xml_node element = Parent().append_child("value");
        PutText(element, "name", value.GetName());
        element.append_attribute("type").set_value(TypeName(value.GetDataType()));
        if (value.IsNull()) {
            // A null value keeps its name and type but gets no value attribute, which sets it
            // apart from an empty string.
            element.append_attribute("null").set_value("true");
            return;
        }
        std::string text;
        switch (value.GetDataType()) {
            case X_TYPE_STRING:
                // Strings alone go through PutText, since they can hold units that need the hex
                // form ("valuehex"). The other kinds produce plain ASCII.
                PutText(element, "value", value.GetStringValue());
                return;
            case X_TYPE_INT32:
                text = Number(value.GetInt32Value());
                break;
            case X_TYPE_DOUBLE:
                text = Number(value.GetDoubleValue());
                break;
            case X_TYPE_BLOB:
                if (!value.GetBlobValue().IsNull()) text = Base64(*value.GetBlobValue());
                break;
            case X_TYPE_ID:
                text = Number(value.GetWidValue().GetValue());
                break;
            case X_TYPE_BOOL:
                text = value.GetBoolValue() ? "true" : "false";
                break;
            case X_TYPE_NONE:
                return;
        }
        element.append_attribute("value").set_value(text.c_str());
    }

    std::string Save(pugi::xml_encoding encoding) const {
        Collect out;
        // Up to 64 nested nodes the output is indented by two spaces. From 65 on, format_raw drops
        // indentation and line breaks everywhere, including the shallow parts.
        unsigned flags = depth_ <= 64 ? pugi::format_indent : pugi::format_raw;
        if (!declaration_) flags |= pugi::format_no_declaration;
        document_.save(out, "  ", flags, encoding);
        return out.bytes;
    }

  private:
    // With no node open the document itself is the parent, so several elements can stand side by
    // side at the top.
    pugi::xml_node Parent() { return open_.empty() ? pugi::xml_node(document_) : open_.back(); }

    bool declaration_;
    pugi::xml_document document_;
    std::vector<pugi::xml_node> open_;
    size_t depth_ = 0;
};

// Puts the low byte first whatever the host's byte order, to match encoding_utf16_le: 0x20AC
// becomes AC 20.
std::string Utf16Bytes(const W_LStringW& text) {
    std::string bytes;
    for (char16_t c : text.Str()) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// Feeds every event to both writers and compares their texts after each one.
class Both : public IExchangeItemVisitor {
  public:
    explicit Both(bool declaration) : dom_(declaration), writer_(declaration) {}
    void BeginNode(const W_ExchangeNode& node, const W_LStringW& name) override {
        dom_.BeginNode(node, name);
        writer_.BeginNode(node, name);
        Compare();
    }
    void EndNode(const W_ExchangeNode& node, const W_LStringW& name) override {
        dom_.EndNode(node, name);
        writer_.EndNode(node, name);
        Compare();
    }
    void VisitValue(const W_ExchangeValue& value) override {
        dom_.VisitValue(value);
        writer_.VisitValue(value);
        Compare();
    }
    void Compare() {
        // A failed ASSERT leaves only this function, so the visit runs on and the caller has to
        // check for the failure. The count then stays put, and later messages repeat that number
        // until a comparison succeeds.
        ASSERT_EQ(writer_.GetXMLUtf8(), dom_.Save(pugi::encoding_utf8)) << "after event " << events_;
        ++events_;
    }

  private:
    DomWriter dom_;
    W_ExchangeItemXMLStringWriter writer_;
    int events_ = 0;
};

// Compares the whole texts of `item`'s visit (with and without declaration, UTF-8 and UTF-16) and the text
// of the one-call writer.
void ExpectSameAsDom(const W_ExchangeItem& item) {
    for (bool declaration : {true, false}) {
        SCOPED_TRACE(declaration ? "with declaration" : "without declaration");
        DomWriter dom(declaration);
        W_ExchangeItemXMLStringWriter writer(declaration);
        if (const W_ExchangeNode* node = item.GetExchangeNode()) {
            node->AcceptForAllChildren(dom, W_LStringW());
            node->AcceptForAllChildren(writer, W_LStringW());
        } else {
            dom.VisitValue(*item.GetExchangeValue());
            writer.VisitValue(*item.GetExchangeValue());
        }
        const std::string utf8 = dom.Save(pugi::encoding_utf8);
        ASSERT_EQ(writer.GetXMLUtf8(), utf8);
        ASSERT_EQ(Utf16Bytes(writer.GetXML()), dom.Save(pugi::encoding_utf16_le));
        // The one-call functions take no declaration flag, so their text is compared on the pass
        // that has one.
        if (declaration) {
            ASSERT_EQ(WExchangeItemToXMLUtf8(item), utf8);
            ASSERT_EQ(Utf16Bytes(WExchangeItemToXML(item)), dom.Save(pugi::encoding_utf16_le));
        }
    }
}

using exchange_corpus::Chain;
using exchange_corpus::Corpus;

}  // namespace

TEST(ExchangeXmlWriter, WritesTheBytesOfTheDomFormOverAGeneratedCorpus) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        Corpus corpus(seed);
        std::unique_ptr<W_ExchangeNode> tree(corpus.Node(1 + static_cast<int>(seed % 5)));
        // Stops at the first failing seed, which the trace names; the seed alone is enough to
        // build the same tree again.
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom(*tree));
        std::unique_ptr<W_ExchangeValue> lone(corpus.Value());
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom(*lone));
    }
}

TEST(ExchangeXmlWriter, EscapesEveryUtf16UnitAsTheDomFormDoes) {
    // Every unit alone, as a name and inside a text, and every high surrogate paired.
    W_ExchangeItemClass units(u"einheiten");
    // The counter is wider than char16_t, which would wrap from 0xFFFF to 0 and never end the
    // loop.
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
        const char16_t unit = static_cast<char16_t>(c);
        units.AddValue(std::u16string(1, unit), X_String(W_LStringW(std::u16string{u'x', unit, u'y'})));
    }
    // Steps of 17 take 61 high surrogates, from 0xD800 to 0xDBFC, each paired with the lowest and
    // the highest low surrogate.
    for (char16_t high = 0xD800; high <= 0xDBFF; high += 0x11)
        units.AddValue(u"paar", X_String(W_LStringW(std::u16string{high, 0xDC00, high, 0xDFFF})));
    ExpectSameAsDom(units);
}

TEST(ExchangeXmlWriter, StopsIndentingBeyondTheSameDepth) {
    // 63 to 66 surround the limit of 64 in DomWriter::Save, so a limit that is off by one shows
    // up.
    for (int depth : {1, 2, 63, 64, 65, 66, 200}) {
        SCOPED_TRACE(depth);
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsDom(*Chain(depth)));
    }
}

TEST(ExchangeXmlWriter, TextSoFarEqualsTheDomFormAtEveryStep) {
    for (bool declaration : {true, false}) {
        Corpus corpus(7);
        std::unique_ptr<W_ExchangeNode> tree(corpus.Node(4));
        Both both(declaration);
        ASSERT_NO_FATAL_FAILURE(both.Compare());  // nothing visited yet
        tree->AcceptForAllChildren(both, u"wurzel");
        // Past the depth where indentation stops, and more than one element at the top.
        Both deep(declaration);
        Chain(66)->AcceptForAllChildren(deep, W_LStringW());
        // The chain has ended, so this value lands beside it at the top. The depth reached earlier
        // still counts, and the text must stay without indentation.
        deep.VisitValue(W_ExchangeValue(u"danach", X_Int32(1)));
        W_ExchangeItemClass empty(u"leer");
        deep.EndNode(empty, u"leer");  // an end without a begin changes nothing
    }
}

// A unit of every kind at every place of runs of plain ASCII a few times as long as the writer's widest
// step, as a name and as a text.
TEST(ExchangeXmlWriter, EscapesEveryKindOfUnitAtEveryPlaceOfALongRun) {
    // Besides the escaped characters these are the edges of ranges: 0x1F and 0x20, 0x7F and 0x80,
    // 0xFF and 0x100, and 0x7FFF and 0x8000, where the top bit of a unit sets in. The surrogates
    // stand alone here, as their neighbours are all 'a'.
    const char16_t units[] = {u'&',   u'<',   u'>',   u'"',   u'\'',  u'\t',  u'\n', u'\r',
                              0x01,   0x1F,   0x20,   0x7E,   0x7F,   0x80,   0xFF,  0x100,
                              0x7FFF, 0x8000, 0xD800, 0xDC00, 0xFFFD, 0xFFFE, 0xFFFF};
    W_ExchangeItemClass runs(u"laeufe");
    // Lengths 1 to 33 give 561 places, and 23 units at each make 12903 values, collected in one
    // node and compared in a single visit.
    for (size_t length = 1; length <= 33; ++length) {
        for (size_t at = 0; at < length; ++at) {
            for (char16_t unit : units) {
                std::u16string run(length, u'a');
                run[at] = unit;
                runs.AddValue(run, X_String(W_LStringW(run)));
            }
        }
    }
    ExpectSameAsDom(runs);
}
