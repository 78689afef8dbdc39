// Generated exchange trees for the tests of the XML form: every value kind, nulls, empty and nested nodes,
// names and texts with every character that needs escaping or the hex form, non-ASCII, surrogate pairs,
// long texts, and chains as deep as the depth at which indentation stops.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "wrl/WExchange.h"

namespace exchange_corpus {

// Seeded generator of random exchange trees. Node recurses and fills its items through Value,
// Value draws payloads through Text and Double, and each choice comes from Below or directly from
// the one engine in random_. The tree therefore depends on the seed and on the sequence of draws:
// adding, removing or reordering a draw changes everything generated after it. Value and Node
// return plain new objects that Corpus keeps no record of, so the caller must take them over.
class Corpus {
  public:
    explicit Corpus(uint32_t seed) : random_(seed) {}

    // Result is 0 to n - 1, and n must be positive because it is the divisor. Callers use it as
    // odds: Below(6) == 0 holds about once in six, while a bare Below(3) is true about twice in
    // three.
    int Below(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }

    // Texts made of pieces that need escaping, the hex form, or several UTF-8 bytes; now and then long.
    W_LStringW Text() {
        static const std::u16string pieces[] = {
            u"",
            u"a",
            u"Fenster",
            u"&",
            u"<",
            u">",
            u"\"",
            u"'",
            u" ",
            u"\t",
            u"\n",
            u"\r",
            u"\r\n",
            u"\u0001",
            u"\u001F",
            u"\u007F",
            u"\u0080",
            u"ä",
            u"ß",
            u"€",
            u"\uFFFD",
            u"\uFFFE",
            u"\uFFFF",
            u"\U0001F600",
            u"]]>",
            u"&amp;",
            u"&#10;",
            std::u16string(1, 0xD800),
            std::u16string(1, 0xDC00),
            std::u16string{0xDBFF, 0xDFFF},
            u"漢字",
            u"/>",
        };
        std::u16string text;
        if (Below(20) == 0) {
            const int length = 1000 + Below(4000);
            // Three quarters of the units lie in 0x20 to 0x7F; the rest may be any unit, including
            // NUL and unpaired surrogates.
            for (int i = 0; i < length; ++i)
                text += static_cast<char16_t>(Below(4) ? 0x20 + Below(0x60) : Below(0x10000));
            return W_LStringW(std::move(text));
        }
        // Now and then one piece many times over: the text whose escaped form is longest for its length.
        const int repeats = Below(10) == 0 ? 100 + Below(300) : 1;
        // Up to seven pieces; n == 0 gives the empty text. The repeat count is shared, so seven
        // pieces at 399 repeats add 2793 copies.
        for (int n = Below(8); n > 0; --n) {
            const std::u16string& piece = pieces[Below(static_cast<int>(std::size(pieces)))];
            for (int r = 0; r < repeats; ++r)
                text += piece;
        }
        return W_LStringW(std::move(text));
    }

    double Double() {
        static const double specials[] = {0.0,
                                          -0.0,
                                          0.1,
                                          1.0 / 3.0,
                                          1230.5,
                                          -1e300,
                                          std::numeric_limits<double>::denorm_min(),
                                          std::numeric_limits<double>::max(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::quiet_NaN()};
        if (Below(2)) return specials[Below(static_cast<int>(std::size(specials)))];
        // Any bit pattern may come up, including subnormals and NaNs with arbitrary payloads.
        // Since a NaN never equals itself, == cannot check these values.
        const uint64_t bits = (static_cast<uint64_t>(random_()) << 32) | random_();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

    W_ExchangeValue* Value() {
        static const X_DataType types[] = {X_TYPE_STRING, X_TYPE_INT32, X_TYPE_DOUBLE, X_TYPE_BLOB,
                                           X_TYPE_ID,     X_TYPE_BOOL,  X_TYPE_NONE};
        const X_DataType type = types[Below(static_cast<int>(std::size(types)))];
        const W_LStringW name = Text();
        // Values built from a type alone carry no payload. They make up 1/7 + 6/7 * 1/6, or about
        // 2 in 7 of the results.
        if (type == X_TYPE_NONE || Below(6) == 0) return new W_ExchangeValue(name, type);
        switch (type) {
            case X_TYPE_STRING:
                return new W_ExchangeValue(name, X_String(Text()));
            case X_TYPE_INT32: {
                static const int32_t specials[] = {0, -1, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()};
                return new W_ExchangeValue(
                    name, X_Int32(Below(2) ? specials[Below(4)] : static_cast<int32_t>(random_())));
            }
            case X_TYPE_DOUBLE:
                return new W_ExchangeValue(name, X_Double(Double()));
            case X_TYPE_BLOB: {
                // An empty reference is a different case from an archive of zero bytes, which the
                // size draw below can also produce.
                if (Below(5) == 0) return new W_ExchangeValue(name, X_Blob(W_RefBasis_SC<W_Archive>()));
                std::vector<uint8_t> bytes(static_cast<size_t>(Below(3) ? Below(7) : Below(3000)));
                for (uint8_t& b : bytes)
                    b = static_cast<uint8_t>(random_());
                return new W_ExchangeValue(
                    name, X_Blob(W_RefBasis_SC<W_Archive>(new W_Archive(bytes.data(), bytes.size()))));
            }
            case X_TYPE_ID: {
                // The smallest id, -1 and a random 64-bit id each get about a third: 1/3, then
                // half of the remaining 2/3 twice.
                const int64_t id =
                    Below(3) == 0 ? std::numeric_limits<int64_t>::min()
                    : Below(2) == 0
                        ? -1
                        : static_cast<int64_t>((static_cast<uint64_t>(random_()) << 32) | random_());
                return new W_ExchangeValue(name, X_Id(W_ID(id)));
            }
            case X_TYPE_BOOL:
                return new W_ExchangeValue(name, X_Bool(Below(2) == 0));
            default:
                return new W_ExchangeValue(name, type);
        }
    }

    // The depth is an upper limit on the levels below this node; at 0 or less the node gets no
    // items, which ends the recursion.
    W_ExchangeNode* Node(int depth) {
        W_ExchangeNode* node = nullptr;
        switch (Below(3)) {
            case 0:
                node = new W_ExchangeItemClass(Text());
                break;
            case 1:
                node = new W_ExchangeItemSequence(Text());
                break;
            default:
                node = new W_ExchangeStringKeySequence(Text());
                break;
        }
        if (Below(3) == 0) node->AddVersionEntry(Below(2) ? Below(10) : std::numeric_limits<int>::max());
        if (depth > 0) {
            // Zero to six items average three, and one in three is a node, so a node has one child
            // node on average. The expected node count thus grows only linearly, to depth + 1;
            // raising either figure makes it grow exponentially.
            for (int n = Below(7); n > 0; --n) {
                if (Below(3) == 0)
                    node->AddItem(Node(depth - 1));
                else
                    node->AddItem(Value());
            }
        }
        return node;
    }

  private:
    std::mt19937 random_;
};

// A chain of `depth` nested nodes with a value beside each inner node and an empty class at the bottom.
inline std::unique_ptr<W_ExchangeItemClass> Chain(int depth) {
    auto root = std::make_unique<W_ExchangeItemClass>(u"kette");
    W_ExchangeNode* node = root.get();
    // Starts at 1 because the root is the first level: depth 3 gives root, sequence, class. A
    // depth of 1 or less returns the bare root.
    for (int i = 1; i < depth; ++i) {
        node->AddValue(u"tiefe", X_String(W_LStringW(u"a /> b & \"c\"")));
        // The cast gives both branches a common pointer type; without it the two unrelated derived
        // pointers would not compile.
        W_ExchangeNode* child = i % 2 ? static_cast<W_ExchangeNode*>(new W_ExchangeItemSequence(u"glied"))
                                      : new W_ExchangeItemClass(u"glied");
        node->AddItem(child);
        node = child;
    }
    return root;
}

}  // namespace exchange_corpus
