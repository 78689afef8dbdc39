// The XML form of exchange-item trees.
//
// <?xml version="1.0"?>
// <class name="root" version="3">
//   <value name="text" type="string" value="a &amp; b" />
//   <value name="count" type="int32" null="true" />
//   <sequence name="list"> ... </sequence>
//   <keysequence name="map"> ... </keysequence>
// </class>
//
// Names and texts travel in attributes, so every character survives (the writer escapes control characters).
// A text that XML cannot carry at all (NUL and other C0 controls, unpaired surrogates, U+FFFE/U+FFFF) is
// written as the hex of its UTF-16 units in "namehex" / "valuehex" instead. Doubles use the shortest form
// that reads back exactly, blobs base64. Neither direction recurses over the tree (the direct reader keeps
// its open elements on a list, pugixml parses without recursion, the writer follows the visit), so hostile
// nesting cannot exhaust the stack.
#include "wrl/WExchangeXml.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cstring>
#include <iterator>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "wrl/WExchangeBuilder.h"

namespace {

constexpr char kClassTag[] = "class";
constexpr char kSequenceTag[] = "sequence";
constexpr char kKeySequenceTag[] = "keysequence";
constexpr char kValueTag[] = "value";
// The declaration the writer puts on the first line.
constexpr char kDeclaration[] = "<?xml version=\"1.0\"?>\n";

// Trees deeper than this are written without indentation, which would otherwise grow with the square of
// the depth.
constexpr int kMaxIndentedDepth = 64;

// Up to this many children the reader counts them first, to size the node's table once.
constexpr size_t kCountedChildren = 16;

bool NameToType(std::string_view name, X_DataType& type) {
    static constexpr std::pair<std::string_view, X_DataType> kTypes[] = {
        {"string", X_TYPE_STRING}, {"int32", X_TYPE_INT32}, {"bool", X_TYPE_BOOL}, {"double", X_TYPE_DOUBLE},
        {"id", X_TYPE_ID},         {"blob", X_TYPE_BLOB},   {"none", X_TYPE_NONE},
    };
    for (const auto& [typeName, typeValue] : kTypes) {
        if (name == typeName) {
            type = typeValue;
            return true;
        }
    }
    return false;
}

constexpr char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool HexToUnits(std::string_view hex, std::u16string& out) {
    if (hex.size() % 4 != 0) return false;
    out.assign(hex.size() / 4, u'\0');
    for (size_t i = 0; i < hex.size(); ++i) {
        const int v = HexValue(hex[i]);
        if (v < 0) return false;
        out[i / 4] = static_cast<char16_t>((out[i / 4] << 4) | v);
    }
    return true;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict: whole groups of four, padding only at the end.
bool FromBase64(std::string_view text, std::vector<uint8_t>& out) {
    const size_t length = text.size();
    if (length % 4 != 0) return false;
    out.clear();
    out.reserve(length / 4 * 3);
    for (size_t i = 0; i < length; i += 4) {
        const bool last = i + 4 == length;
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding) return false;
            v[k] = Base64Value(c);
            if (v[k] < 0) return false;
        }
        const uint32_t triple = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<uint8_t>(triple >> 16));
        if (padding < 2) out.push_back(static_cast<uint8_t>(triple >> 8));
        if (padding < 1) out.push_back(static_cast<uint8_t>(triple));
    }
    return true;
}

// The whole text must be the number.
template <class T>
bool ParseNumber(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// UTF-8 to UTF-16. Names and texts are mostly ASCII: such a text is widened into a string of its length,
// made at once (a short one keeps it without a block of its own), eight bytes at a time where the machine
// widens them at once; a text that is not ASCII is converted from UTF-8 instead.
W_LStringW TextOf(std::string_view utf8) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    std::u16string text(n, u'\0');
    char16_t* units = text.data();
    size_t i = 0;
#if defined(__SSE2__)
    for (; n - i >= 8; i += 8) {
        const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + i));
        if (_mm_movemask_epi8(eight) != 0) return W_LStringW::FromUtf8(utf8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units + i),
                         _mm_unpacklo_epi8(eight, _mm_setzero_si128()));
    }
#endif
    for (; i < n; ++i) {
        if (bytes[i] >= 0x80) return W_LStringW::FromUtf8(utf8);
        units[i] = bytes[i];
    }
    return W_LStringW(std::move(text));
}

// The values of the attributes the reader knows, each of the first attribute of its name (as pugixml's
// lookup by name answers); a view without data for an absent one.
struct Attributes {
    std::string_view name;
    std::string_view nameHex;
    std::string_view type;
    std::string_view null;
    std::string_view value;
    std::string_view valueHex;
    std::string_view version;

    Attributes() = default;
    explicit Attributes(pugi::xml_node element) {
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
            if (std::string_view* slot = Slot(a.name()); slot && !slot->data()) *slot = a.value();
        }
    }

    // Where the value of the attribute `key` goes; null for an attribute the reader does not know.
    std::string_view* Slot(std::string_view key) {
        switch (key.size()) {
            case 4:
                return key == "name" ? &name : key == "type" ? &type : key == "null" ? &null : nullptr;
            case 5:
                return key == "value" ? &value : nullptr;
            case 7:
                return key == "namehex" ? &nameHex : key == "version" ? &version : nullptr;
            case 8:
                return key == "valuehex" ? &valueHex : nullptr;
            default:
                return nullptr;
        }
    }
};

// An attribute's value read as a flag, as pugixml's as_bool reads it (an absent one is false).
bool Flag(std::string_view value) {
    const char c = value.empty() ? '\0' : value[0];
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

// Reads the text that PutText wrote (its hex form first); an absent attribute is the empty text. False for
// bad hex.
bool GetText(std::string_view text, std::string_view hex, W_LStringW& out) {
    if (hex.data()) {
        std::u16string units;
        if (!HexToUnits(hex, units)) return false;
        out = W_LStringW(std::move(units));
        return true;
    }
    out = TextOf(text);
    return true;
}

enum class Element { kClass, kSequence, kKeySequence, kValue, kUnknown };

Element ElementOf(std::string_view tag) {
    if (tag == kValueTag) return Element::kValue;
    if (tag == kClassTag) return Element::kClass;
    if (tag == kSequenceTag) return Element::kSequence;
    if (tag == kKeySequenceTag) return Element::kKeySequence;
    return Element::kUnknown;
}

constexpr char kOutOfMemory[] = "out of memory";

// One element as an item without its children, made in `arena`; null with what is wrong in `what`
// (kOutOfMemory when the heap refused its room).
std::unique_ptr<W_ExchangeItem> MakeItem(Element element, const Attributes& attributes,
                                         W_ExchangeArena& arena, const char*& what) {
    W_LStringW name;
    if (!GetText(attributes.name, attributes.nameHex, name)) {
        what = "bad hex in namehex";
        return nullptr;
    }
    if (element != Element::kValue) {
        std::unique_ptr<W_ExchangeNode> node;
        if (element == Element::kClass)
            node.reset(arena.Make<W_ExchangeItemClass>(std::move(name)));
        else if (element == Element::kSequence)
            node.reset(arena.Make<W_ExchangeItemSequence>(std::move(name)));
        else if (element == Element::kKeySequence)
            node.reset(arena.Make<W_ExchangeStringKeySequence>(std::move(name)));
        else {
            what = "unknown element";
            return nullptr;
        }
        if (!node) {
            what = kOutOfMemory;
            return nullptr;
        }
        if (attributes.version.data()) {
            int v = -1;
            if (!ParseNumber(attributes.version, v) || v < 0) {
                what = "bad version entry";
                return nullptr;
            }
            node->AddVersionEntry(v);
        }
        return node;
    }

    X_DataType type = X_TYPE_NONE;
    if (!NameToType(attributes.type, type)) {
        what = "unknown value type";
        return nullptr;
    }
    std::unique_ptr<W_ExchangeValue> value;
    if (Flag(attributes.null)) {
        value.reset(arena.Make<W_ExchangeValue>(std::move(name), type));
    } else {
        const std::string_view text = attributes.value;
        bool ok = true;
        switch (type) {
            case X_TYPE_STRING: {
                W_LStringW s;
                ok = GetText(attributes.value, attributes.valueHex, s);
                if (ok) value.reset(arena.Make<W_ExchangeValue>(std::move(name), X_String(std::move(s))));
                break;
            }
            case X_TYPE_INT32: {
                int32_t v = 0;
                ok = ParseNumber(text, v);
                if (ok) value.reset(arena.Make<W_ExchangeValue>(std::move(name), X_Int32(v)));
                break;
            }
            case X_TYPE_DOUBLE: {
                double v = 0;
                ok = ParseNumber(text, v);
                if (ok) value.reset(arena.Make<W_ExchangeValue>(std::move(name), X_Double(v)));
                break;
            }
            case X_TYPE_BLOB: {
                std::vector<uint8_t> bytes;
                ok = FromBase64(text, bytes);
                if (ok) {
                    W_RefBasis_SC<W_Archive> blob(new W_Archive(bytes.data(), bytes.size()));
                    if (!blob.IsNull())
                        value.reset(arena.Make<W_ExchangeValue>(std::move(name), X_Blob(blob)));
                }
                break;
            }
            case X_TYPE_ID: {
                int64_t v = 0;
                ok = ParseNumber(text, v);
                if (ok) value.reset(arena.Make<W_ExchangeValue>(std::move(name), X_Id(W_ID(v))));
                break;
            }
            case X_TYPE_BOOL:
                if (text == "true" || text == "1")
                    value.reset(arena.Make<W_ExchangeValue>(std::move(name), X_Bool(true)));
                else if (text == "false" || text == "0")
                    value.reset(arena.Make<W_ExchangeValue>(std::move(name), X_Bool(false)));
                else
                    ok = false;
                break;
            case X_TYPE_NONE:
                ok = false;
                break;
        }
        if (!ok) {
            what = "bad value";
            return nullptr;
        }
    }
    if (!value) what = kOutOfMemory;
    return value;
}

// The report of a malformed (or unmade) element: what is wrong, the element's tag and the offset of its tag
// in the text.
void FormatError(W_Error& error, const char* what, std::string_view tag, ptrdiff_t offset) {
    error.AddTailErrKey(u"WRL_ERR_XML_FORMAT", W_LStringW(what));
    error.AddTailDetailError(TextOf(tag), static_cast<int>(offset));
}

// One element of a DOM as an item without its children, made in `arena`; null with a report for a
// malformed element.
std::unique_ptr<W_ExchangeItem> ReadElement(pugi::xml_node element, W_ExchangeArena& arena, W_Error& error) {
    const char* what = nullptr;
    std::unique_ptr<W_ExchangeItem> item =
        MakeItem(ElementOf(element.name()), Attributes(element), arena, what);
    if (!item) FormatError(error, what, element.name(), element.offset_debug());
    return item;
}

// Storage of type S that the calls of one thread take in turn, kept from one call to the next (as much as
// S::Trim leaves of it), so that its room is made once per thread rather than once per call. A call made
// while the thread's storage is taken (which nothing does today) gets storage of its own.
template <class S>
class ThreadStorage {
  public:
    ThreadStorage() : storage_(&Kept()) {
        if (storage_->busy) storage_ = &own_;
        storage_->busy = true;
    }
    ~ThreadStorage() {
        storage_->Trim();
        storage_->busy = false;
    }
    ThreadStorage(const ThreadStorage&) = delete;
    ThreadStorage& operator=(const ThreadStorage&) = delete;
    S& operator*() { return *storage_; }

  private:
    static S& Kept() {
        thread_local S storage;
        return storage;
    }
    S* storage_;
    S own_;
};

// ---- the direct reader ----
//
// Reads the text in the form the writer puts down straight into a tree, in one pass and without a DOM. It
// takes only what it knows pugixml reads the same way: the writer's declaration at the start, the four
// tags, attributes of lower-case names in double quotes after white space, the five named references and
// "&#9;", "&#10;", "&#13;", white space between elements. Anything else (comments, processing
// instructions, text, other quotes or references, control characters and '<' in values, a value element
// with content, a byte-order mark, a second root) leaves the text to the DOM reader, and so does every
// element the DOM reader would report as malformed: the DOM reader then reports it, as it always has. What
// the direct reader gives is therefore exactly what the DOM road gives; only the heap's refusal it reports
// itself, as the DOM road reports it.

// Bytes that end the plain run of an attribute's value: the closing quote, a reference, and what the
// direct reader leaves to the DOM reader (controls, the terminating NUL included, and '<').
constexpr std::array<bool, 256> kValueStop = [] {
    std::array<bool, 256> stop{};
    for (int c = 0; c < 0x20; ++c)
        stop[c] = true;
    stop['"'] = true;
    stop['&'] = true;
    stop['<'] = true;
    return stop;
}();

inline bool IsSpace(char c) {
    constexpr uint64_t kSpaces =
        (uint64_t{1} << ' ') | (uint64_t{1} << '\n') | (uint64_t{1} << '\t') | (uint64_t{1} << '\r');
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' && ((kSpaces >> byte) & 1) != 0;
}

inline bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}

std::string_view TagOf(Element element) {
    switch (element) {
        case Element::kClass:
            return kClassTag;
        case Element::kSequence:
            return kSequenceTag;
        case Element::kKeySequence:
            return kKeySequenceTag;
        default:
            return kValueTag;
    }
}

// An element whose children are being read: they lie on the reader's items from `first` on.
struct OpenElement {
    W_ExchangeNode* node;
    size_t first;
    Element element;
};

// What a read works in besides the tree.
struct ReaderStorage {
    // The items read whose parents are still open, in document order, the open parents among them.
    std::vector<W_ExchangeItem*> items;
    std::vector<OpenElement> open;
    // The values of the current element's attributes that held references, resolved one after the other.
    std::string resolved;
    bool busy = false;

    void Trim() {
        items.clear();
        open.clear();
        // What a huge tree needed is not kept.
        constexpr size_t kKept = size_t{1} << 14;
        if (items.capacity() > kKept) std::vector<W_ExchangeItem*>().swap(items);
        if (open.capacity() > kKept) std::vector<OpenElement>().swap(open);
        if (resolved.capacity() > kKept) std::string().swap(resolved);
    }
};

class DirectReader {
  public:
    enum class Outcome { kTree, kRefused, kLeftToDom };

    // `text` holds `size` bytes and a NUL after them, which stops every scan.
    DirectReader(const char* text, size_t size)
        : begin_(text),
          end_(text + size),
          items_((*storage_).items),
          open_((*storage_).open),
          resolved_((*storage_).resolved) {
        items_.clear();
        open_.clear();
    }

    ~DirectReader() {
        // Items not yet handed to their parents (on a text left to the DOM reader or a refusal).
        for (W_ExchangeItem* item : items_)
            delete item;
        items_.clear();
    }

    Outcome Read(std::unique_ptr<W_ExchangeItem>& root, W_Error& error);

  private:
    using Open = OpenElement;
    static constexpr size_t kInText = static_cast<size_t>(-1);

    Outcome StartTag(W_Error& error);
    bool EndTag();
    bool Value(std::string_view& value, size_t& resolvedAt);
    bool Resolve(const char* start, std::string_view& value, size_t& resolvedAt);
    void SkipSpace() {
        const char* p = p_;
        while (IsSpace(*p))
            ++p;
        p_ = p;
    }
    // Passes the white space between elements (a line's end and its indentation), sixteen bytes at a time
    // where the machine compares them at once and the text holds them.
    void SkipLineSpace() {
#if defined(__SSE2__)
        const char* p = p_;
        while (end_ - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i space = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                                            _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
                                               _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')),
                                                            _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
            const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(space)) & 0xFFFF;
            if (other != 0) {
                p_ = p + std::countr_zero(other);
                return;
            }
            p += 16;
        }
        p_ = p;
#endif
        SkipSpace();
    }
    // Passes the plain run of a value: sixteen bytes at a time where the machine compares them at once and
    // the text holds them, the last ones byte by byte.
    void SkipPlain() {
        const char* p = p_;
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i reference = _mm_set1_epi8('&');
        const __m128i open = _mm_set1_epi8('<');
        const __m128i control = _mm_set1_epi8(0x1F);
        while (end_ - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i stops =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, reference)),
                             _mm_or_si128(_mm_cmpeq_epi8(bytes, open),
                                          _mm_cmpeq_epi8(_mm_max_epu8(bytes, control), control)));
            if (const int mask = _mm_movemask_epi8(stops)) {
                p_ = p + std::countr_zero(static_cast<unsigned>(mask));
                return;
            }
            p += 16;
        }
#endif
        while (!kValueStop[static_cast<unsigned char>(*p)])
            ++p;
        p_ = p;
    }
    // At an attribute: when it is one the writer writes, passes its name, '=' and the opening quote and
    // answers its slot; else null, with p_ left where it was.
    std::string_view* KnownKey(Attributes& a) {
        const auto take = [this](size_t length, std::string_view& slot) {
            p_ += length;
            return &slot;
        };
        switch (*p_) {
            case 'n':
                if (At("name=\"")) return take(6, a.name);
                if (At("null=\"")) return take(6, a.null);
                if (At("namehex=\"")) return take(9, a.nameHex);
                return nullptr;
            case 't':
                return At("type=\"") ? take(6, a.type) : nullptr;
            case 'v':
                if (At("value=\"")) return take(7, a.value);
                if (At("version=\"")) return take(9, a.version);
                if (At("valuehex=\"")) return take(10, a.valueHex);
                return nullptr;
            default:
                return nullptr;
        }
    }
    // Whether the text at p_ begins with the literal (compared whole when the text holds as many bytes).
    template <size_t N>
    bool At(const char (&literal)[N]) const {
        return static_cast<size_t>(end_ - p_) >= N - 1 && std::memcmp(p_, literal, N - 1) == 0;
    }

    const char* p_ = nullptr;
    const char* const begin_;
    const char* const end_;
    // Made with the first item, so that a text left to the DOM reader at once costs no storage.
    W_ExchangeArenaHold arena_;
    ThreadStorage<ReaderStorage> storage_;
    std::vector<W_ExchangeItem*>& items_;
    std::vector<Open>& open_;
    std::string& resolved_;
};

DirectReader::Outcome DirectReader::Read(std::unique_ptr<W_ExchangeItem>& root, W_Error& error) {
    p_ = begin_;
    if (At(kDeclaration)) p_ += sizeof kDeclaration - 1;
    SkipSpace();
    if (*p_ != '<') return Outcome::kLeftToDom;
    const Outcome first = StartTag(error);
    if (first != Outcome::kTree) return first;
    while (!open_.empty()) {
        SkipLineSpace();
        if (*p_ != '<') return Outcome::kLeftToDom;
        if (p_[1] == '/') {
            if (!EndTag()) return Outcome::kLeftToDom;
        } else {
            const Outcome element = StartTag(error);
            if (element != Outcome::kTree) return element;
        }
    }
    SkipSpace();
    if (p_ != end_) return Outcome::kLeftToDom;
    root.reset(items_.front());
    items_.clear();
    return Outcome::kTree;
}

// At the '<' of a start tag: reads the element and its attributes and makes its item.
DirectReader::Outcome DirectReader::StartTag(W_Error& error) {
    const char* tag = ++p_;
    // Most elements are values.
    if (At("value")) p_ += 5;
    while (IsLower(*p_))
        ++p_;
    const std::string_view tagName(tag, static_cast<size_t>(p_ - tag));
    const Element element = ElementOf(tagName);
    if (element == Element::kUnknown) return Outcome::kLeftToDom;
    Attributes attributes;
    // The known attributes whose values were resolved, to be pointed at resolved_ once it is complete.
    struct Resolved {
        std::string_view* slot;
        size_t at;
    };
    Resolved resolved[7];
    size_t resolvedCount = 0;
    resolved_.clear();
    bool empty = false;
    for (;;) {
        const char* before = p_;
        SkipSpace();
        if (*p_ == '/') {
            if (p_[1] != '>') return Outcome::kLeftToDom;
            p_ += 2;
            empty = true;
            break;
        }
        if (*p_ == '>') {
            ++p_;
            break;
        }
        // An attribute follows white space.
        if (p_ == before || !IsLower(*p_)) return Outcome::kLeftToDom;
        std::string_view* slot = KnownKey(attributes);
        if (!slot) {
            const char* key = p_;
            while (IsLower(*p_))
                ++p_;
            if (p_[0] != '=' || p_[1] != '"') return Outcome::kLeftToDom;
            slot = attributes.Slot(std::string_view(key, static_cast<size_t>(p_ - key)));
            p_ += 2;
        }
        std::string_view value;
        size_t at = kInText;
        if (!Value(value, at)) return Outcome::kLeftToDom;
        if (slot && !slot->data()) {
            *slot = value;
            if (at != kInText) resolved[resolvedCount++] = Resolved{slot, at};
        }
    }
    for (size_t i = 0; i < resolvedCount; ++i)
        *resolved[i].slot = std::string_view(resolved_.data() + resolved[i].at, resolved[i].slot->size());
    // A value element has no content in the writer's form.
    if (element == Element::kValue && !empty) return Outcome::kLeftToDom;
    if (!arena_) {
        arena_.reset(W_ExchangeArena::Create());
        if (!arena_) {
            FormatError(error, kOutOfMemory, tagName, tag - begin_);
            return Outcome::kRefused;
        }
    }
    const char* what = nullptr;
    std::unique_ptr<W_ExchangeItem> item = MakeItem(element, attributes, *arena_, what);
    if (!item) {
        if (what != kOutOfMemory) return Outcome::kLeftToDom;
        FormatError(error, what, tagName, tag - begin_);
        return Outcome::kRefused;
    }
    W_ExchangeNode* node = item->GetExchangeNode();
    // Held on items_ (which the root never leaves) until its parent ends.
    items_.push_back(item.get());
    item.release();
    if (node && !empty) open_.push_back(Open{node, items_.size(), element});
    return Outcome::kTree;
}

// The value of an attribute from p_ (after its opening quote) to its closing quote, which it passes: a view
// of the text, or of resolved_ from `resolvedAt` on when the value held references. False when the value is
// left to the DOM reader.
bool DirectReader::Value(std::string_view& value, size_t& resolvedAt) {
    const char* start = p_;
    SkipPlain();
    if (*p_ == '"') {
        value = std::string_view(start, static_cast<size_t>(p_ - start));
        ++p_;
        return true;
    }
    return *p_ == '&' && Resolve(start, value, resolvedAt);
}

// Continues a value at its first reference.
bool DirectReader::Resolve(const char* start, std::string_view& value, size_t& resolvedAt) {
    static constexpr std::pair<std::string_view, char> kReferences[] = {
        {"&amp;", '&'},   {"&lt;", '<'},  {"&gt;", '>'},   {"&quot;", '"'},
        {"&apos;", '\''}, {"&#9;", '\t'}, {"&#10;", '\n'}, {"&#13;", '\r'},
    };
    resolvedAt = resolved_.size();
    resolved_.append(start, p_);
    while (*p_ == '&') {
        const std::string_view rest(p_, static_cast<size_t>(end_ - p_));
        const auto* known =
            std::find_if(std::begin(kReferences), std::end(kReferences),
                         [rest](const auto& reference) { return rest.starts_with(reference.first); });
        if (known == std::end(kReferences)) return false;
        resolved_ += known->second;
        p_ += known->first.size();
        const char* run = p_;
        SkipPlain();
        resolved_.append(run, p_);
    }
    if (*p_ != '"') return false;
    ++p_;
    value = std::string_view(resolved_.data() + resolvedAt, resolved_.size() - resolvedAt);
    return true;
}

// At the "</" of an end tag: it must end the innermost open element, which takes its children then.
bool DirectReader::EndTag() {
    const Open open = open_.back();
    const std::string_view tag = TagOf(open.element);
    const char* p = p_ + 2;
    for (char c : tag)
        if (*p++ != c) return false;
    if (*p != '>') return false;
    p_ = p + 1;
    const size_t mark = W_ExchangeBuilder::Mark(*open.node);
    W_ExchangeBuilder::AppendAll(*open.node, items_.data() + open.first, items_.size() - open.first);
    items_.resize(open.first);
    open_.pop_back();
    W_ExchangeBuilder::Finish(*open.node, mark);
    return true;
}

}  // namespace

// ---- writer ----
//
// The writer puts the text down as the tree is visited, in the form a DOM saved with two spaces of
// indentation would take: the declaration on a line of its own, one element a line, an element without
// children as `<tag ... />`, and past kMaxIndentedDepth the whole text without indentation or line breaks
// (and `<tag .../>`). A start tag is left open until the element's next event tells whether it has children.

namespace {

// Bounds of what the writer puts down, for the room it makes: bytes a text's unit may take escaped (six,
// "&quot;", which also covers four hex digits), an attribute's key with its marks, a number, the version
// and type attributes, and what may come around a line (the end of an open start tag, the line's end).
constexpr size_t kEscapedRoom = 6;
constexpr size_t kAttributeRoom = 16;
constexpr size_t kNumberRoom = 32;
constexpr size_t kVersionRoom = 12 + kNumberRoom;
constexpr size_t kTypeRoom = 24;
constexpr size_t kLineRoom = 8;

// The text a writer makes, in storage it is given (which may hold room from an earlier text). Room is made
// ahead in doubling steps and filled through a pointer, so that a byte costs a store; bytes_[0, size_) is the
// text. Each event of the visit makes room once for the most it can write and fills it.
class XmlText {
  public:
    explicit XmlText(std::string& bytes) : bytes_(bytes) {}
    // Room for `n` more bytes: where they go.
    char* Room(size_t n) {
        if (bytes_.size() - size_ < n) bytes_.resize(std::max({2 * bytes_.size(), size_ + n, size_t{512}}));
        limit_ = size_ + n;
        return bytes_.data() + size_;
    }
    // The text now ends at `end`, inside the room made last.
    void EndAt(char* end) {
        size_ = static_cast<size_t>(end - bytes_.data());
        assert(size_ <= limit_ && "an event wrote more than the room it made");
    }
    std::string_view View() const { return std::string_view(bytes_.data(), size_); }
    // Puts a NUL after the text (which stays as it is).
    void Terminate() { *Room(1) = '\0'; }
    void Assign(std::string text) {
        size_ = text.size();
        bytes_ = std::move(text);
    }

  private:
    std::string& bytes_;
    size_t size_ = 0;
    size_t limit_ = 0;  // the end of the room made last
};

template <size_t N>
char* Copy(char* p, const char (&literal)[N]) {
    std::memcpy(p, literal, N - 1);
    return p + N - 1;
}

char* Copy(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

template <class T>
char* Number(char* p, T value) {
    return std::to_chars(p, p + kNumberRoom, value).ptr;
}

// The ASCII characters an attribute's value carries as they are.
constexpr std::array<bool, 128> kPlain = [] {
    std::array<bool, 128> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[c] = c != '&' && c != '<' && c != '"';
    return plain;
}();

// Writes `text` escaped as an attribute's value in double quotes at `p`: '&', '<', '"' and line controls as
// references, everything else as its UTF-8; at most kEscapedRoom bytes a unit. Answers the end, or null when
// XML cannot carry the text (other C0 controls, unpaired surrogates, U+FFFE, U+FFFF). Where the machine
// compares eight units at once, runs of plain ASCII go eight units at a time.
char* Escape(char* p, const std::u16string& text) {
    const size_t n = text.size();
#if defined(__SSE2__)
    const __m128i reference = _mm_set1_epi16('&');
    const __m128i open = _mm_set1_epi16('<');
    const __m128i quote = _mm_set1_epi16('"');
    const __m128i space = _mm_set1_epi16(0x20);
    const __m128i ascii = _mm_set1_epi16(0x7F);
#endif
    for (size_t i = 0; i < n; ++i) {
        // A run of plain units, eight at a time where the machine compares them at once, then one by one.
#if defined(__SSE2__)
        // Units from 0x8000 on compare as negative: below the space.
        while (n - i >= 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            const __m128i other = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi16(units, reference), _mm_cmpeq_epi16(units, open)),
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmplt_epi16(units, space)),
                             _mm_cmpgt_epi16(units, ascii)));
            if (_mm_movemask_epi8(other) != 0) break;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(units, units));
            p += 8;
            i += 8;
        }
#endif
        while (i < n && text[i] < 0x80 && kPlain[text[i]])
            *p++ = static_cast<char>(text[i++]);
        if (i == n) break;
        // The unit that ended the run.
        const char16_t c = text[i];
        if (c < 0x80) {
            if (c == u'&') {
                p = Copy(p, "&amp;");
            } else if (c == u'<') {
                p = Copy(p, "&lt;");
            } else if (c == u'"') {
                p = Copy(p, "&quot;");
            } else if (c == u'\t' || c == u'\n' || c == u'\r') {
                p = Copy(p, "&#");
                p[0] = static_cast<char>('0' + c / 10);
                p[1] = static_cast<char>('0' + c % 10);
                p[2] = ';';
                p += 3;
            } else {
                return nullptr;
            }
        } else if (c < 0x800) {
            p[0] = static_cast<char>(0xC0 | (c >> 6));
            p[1] = static_cast<char>(0x80 | (c & 0x3F));
            p += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (c > 0xDBFF || i + 1 == n || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return nullptr;
            const uint32_t code = 0x10000 + ((uint32_t{c} - 0xD800) << 10) + (uint32_t{text[++i]} - 0xDC00);
            p[0] = static_cast<char>(0xF0 | (code >> 18));
            p[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            p[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            p[3] = static_cast<char>(0x80 | (code & 0x3F));
            p += 4;
        } else if (c < 0xFFFE) {
            p[0] = static_cast<char>(0xE0 | (c >> 12));
            p[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            p[2] = static_cast<char>(0x80 | (c & 0x3F));
            p += 3;
        } else {
            return nullptr;
        }
    }
    return p;
}

// The room a text attribute may take: ` key="..."`, or ` keyhex="..."` with four hex digits a unit.
size_t TextRoom(const std::u16string& text) {
    return kAttributeRoom + kEscapedRoom * text.size();
}

// Writes ` key="text"`, or ` keyhex="..."` with the hex of the text's UTF-16 units when XML cannot carry it.
template <size_t N>
char* PutText(char* p, const char (&key)[N], const std::u16string& text) {
    *p++ = ' ';
    p = Copy(p, key);
    char* end = Escape(Copy(p, "=\""), text);
    if (!end) {
        end = Copy(p, "hex=\"");
        for (char16_t c : text) {
            end[0] = kHexDigits[(c >> 12) & 0xF];
            end[1] = kHexDigits[(c >> 8) & 0xF];
            end[2] = kHexDigits[(c >> 4) & 0xF];
            end[3] = kHexDigits[c & 0xF];
            end += 4;
        }
    }
    *end++ = '"';
    return end;
}

// Writes ` type="..."` with the name of the type.
char* PutType(char* p, X_DataType type) {
    switch (type) {
        case X_TYPE_STRING:
            return Copy(p, " type=\"string\"");
        case X_TYPE_INT32:
            return Copy(p, " type=\"int32\"");
        case X_TYPE_DOUBLE:
            return Copy(p, " type=\"double\"");
        case X_TYPE_BLOB:
            return Copy(p, " type=\"blob\"");
        case X_TYPE_ID:
            return Copy(p, " type=\"id\"");
        case X_TYPE_BOOL:
            return Copy(p, " type=\"bool\"");
        case X_TYPE_NONE:
            break;
    }
    return Copy(p, " type=\"none\"");
}

size_t Base64Room(size_t size) {
    return (size + 2) / 3 * 4;
}

char* PutBase64(char* p, const uint8_t* data, size_t size) {
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t triple = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        p[0] = kBase64[triple >> 18];
        p[1] = kBase64[(triple >> 12) & 63];
        p[2] = kBase64[(triple >> 6) & 63];
        p[3] = kBase64[triple & 63];
        p += 4;
    }
    if (i < size) {
        const bool two = i + 1 < size;
        const uint32_t triple = (uint32_t{data[i]} << 16) | (two ? uint32_t{data[i + 1]} << 8 : 0);
        p[0] = kBase64[triple >> 18];
        p[1] = kBase64[(triple >> 12) & 63];
        p[2] = two ? kBase64[(triple >> 6) & 63] : '=';
        p[3] = '=';
        p += 4;
    }
    return p;
}

std::string_view NodeTag(const W_ExchangeNode& node) {
    switch (node.GetKind()) {
        case W_ExchangeItem::Kind::Sequence:
            return kSequenceTag;
        case W_ExchangeItem::Kind::StringKeySequence:
            return kKeySequenceTag;
        default:
            return kClassTag;
    }
}

// The text without indentation and line breaks: what lies between tags goes (the writer puts nothing
// but white space there), and so does the space before "/>"; inside quotes every byte stays.
std::string WithoutIndentation(std::string_view text) {
    std::string raw;
    raw.reserve(text.size());
    bool inTag = false;
    bool inQuotes = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            inQuotes = c != '"';
        } else if (!inTag) {
            if (c != '<') continue;
            inTag = true;
        } else if (c == '"') {
            inQuotes = true;
        } else if (c == '>') {
            inTag = false;
        } else if (c == ' ' && i + 1 < text.size() && text[i + 1] == '/') {
            continue;
        }
        raw += c;
    }
    return raw;
}

// The writer's work, in storage it is given: the text and the tags of the open elements.
struct TextWriter {
    XmlText text;
    std::vector<std::string_view>& open;  // the tags of the open elements
    bool startOpen = false;               // the innermost open element's start tag still lacks its '>'
    bool raw = false;                     // the text is written without indentation

    TextWriter(std::string& bytes, std::vector<std::string_view>& tags, bool withDeclaration)
        : text(bytes), open(tags) {
        open.clear();
        if (withDeclaration) text.EndAt(Copy(text.Room(sizeof kDeclaration), kDeclaration));
    }
    void BeginNode(const W_ExchangeNode& node, const W_LStringW& name);
    void EndNode();
    void VisitValue(const W_ExchangeValue& value);

    // Room for a line of the current depth with `more` bytes besides the indentation, the end of an open
    // start tag before it and the line's end.
    char* Line(size_t more) { return text.Room(2 * open.size() + more + kLineRoom); }
    char* CloseStart(char* p) {
        if (!startOpen) return p;
        *p++ = '>';
        if (!raw) *p++ = '\n';
        startOpen = false;
        return p;
    }
    // Eight spaces at a time: the room of a line holds kLineRoom bytes more than it needs.
    char* Indent(char* p) const {
        if (raw) return p;
        const size_t n = 2 * open.size();
        for (size_t i = 0; i < n; i += 8)
            std::memcpy(p + i, "        ", 8);
        return p + n;
    }
    char* EndEmpty(char* p) const { return raw ? Copy(p, "/>") : Copy(p, " />\n"); }
    // From here on the text goes without indentation, the text so far included.
    void GoRaw() {
        text.Assign(WithoutIndentation(text.View()));
        raw = true;
    }
    // The text so far with every open element ended, as a DOM of the elements so far would be saved.
    std::string Ended() const {
        std::string ended(text.View());
        bool start = startOpen;
        for (size_t depth = open.size(); depth-- > 0;) {
            if (start) {
                ended += raw ? "/>" : " />";
                start = false;
            } else {
                if (!raw) ended.append(2 * depth, ' ');
                ended += "</";
                ended += open[depth];
                ended += '>';
            }
            if (!raw) ended += '\n';
        }
        return ended;
    }
};

void TextWriter::BeginNode(const W_ExchangeNode& node, const W_LStringW& name) {
    TextWriter& w = *this;
    if (!w.raw && w.open.size() >= static_cast<size_t>(kMaxIndentedDepth)) {
        w.text.EndAt(w.CloseStart(w.text.Room(kLineRoom)));
        w.GoRaw();
    }
    const std::string_view tag = NodeTag(node);
    char* p = w.Line(1 + tag.size() + TextRoom(name.Str()) + kVersionRoom);
    p = w.Indent(w.CloseStart(p));
    *p++ = '<';
    p = PutText(Copy(p, tag), "name", name.Str());
    if (node.HasVersionEntry()) {
        p = Number(Copy(p, " version=\""), node.GetVersionEntry());
        *p++ = '"';
    }
    w.text.EndAt(p);
    w.open.push_back(tag);
    w.startOpen = true;
}

void TextWriter::EndNode() {
    TextWriter& w = *this;
    if (w.open.empty()) return;
    const std::string_view tag = w.open.back();
    w.open.pop_back();
    char* p = w.Line(tag.size() + 3);
    if (w.startOpen) {
        p = w.EndEmpty(p);
        w.startOpen = false;
    } else {
        p = Copy(Copy(w.Indent(p), "</"), tag);
        *p++ = '>';
        if (!w.raw) *p++ = '\n';
    }
    w.text.EndAt(p);
}

void TextWriter::VisitValue(const W_ExchangeValue& value) {
    TextWriter& w = *this;
    const W_LStringW* string = value.GetStringValuePtr();
    W_RefBasis_SC<W_Archive> blob;
    if (value.GetDataType() == X_TYPE_BLOB) value.GetBlobValue(blob);
    size_t valueRoom = kAttributeRoom + kNumberRoom;
    if (string) valueRoom = TextRoom(string->Str());
    if (!blob.IsNull()) valueRoom += Base64Room(blob->Bufsize());
    const std::u16string& name = value.GetName().Str();
    char* p = w.Line(6 + TextRoom(name) + kTypeRoom + valueRoom);
    p = Copy(w.Indent(w.CloseStart(p)), "<value");
    p = PutType(PutText(p, "name", name), value.GetDataType());
    if (value.IsNull()) {
        p = Copy(p, " null=\"true\"");
    } else {
        switch (value.GetDataType()) {
            case X_TYPE_STRING:
                p = PutText(p, "value", string->Str());
                break;
            case X_TYPE_INT32:
                p = Number(Copy(p, " value=\""), value.GetInt32Value());
                *p++ = '"';
                break;
            case X_TYPE_DOUBLE:
                p = Number(Copy(p, " value=\""), value.GetDoubleValue());
                *p++ = '"';
                break;
            case X_TYPE_BLOB:
                p = Copy(p, " value=\"");
                if (!blob.IsNull()) p = PutBase64(p, blob->pBuffer(), blob->Bufsize());
                *p++ = '"';
                break;
            case X_TYPE_ID:
                p = Number(Copy(p, " value=\""), value.GetWidValue().GetValue());
                *p++ = '"';
                break;
            case X_TYPE_BOOL:
                p = value.GetBoolValue() ? Copy(p, " value=\"true\"") : Copy(p, " value=\"false\"");
                break;
            case X_TYPE_NONE:
                break;
        }
    }
    w.text.EndAt(w.EndEmpty(p));
}

// Forwards the visit of a tree to a writer.
struct Forward final : IExchangeItemVisitor {
    explicit Forward(TextWriter& w) : writer(w) {}
    void BeginNode(const W_ExchangeNode& node, const W_LStringW& name) override {
        writer.BeginNode(node, name);
    }
    void EndNode(const W_ExchangeNode&, const W_LStringW&) override { writer.EndNode(); }
    void VisitValue(const W_ExchangeValue& value) override { writer.VisitValue(value); }
    TextWriter& writer;
};

void WriteTree(const W_ExchangeItem& item, TextWriter& writer) {
    if (const W_ExchangeNode* node = item.GetExchangeNode()) {
        Forward forward(writer);
        node->AcceptForAllChildren(forward, W_LStringW());
    } else {
        writer.VisitValue(*item.GetExchangeValue());
    }
}

// What a text is written in: kept per thread (ThreadStorage), so that a text costs no block of its own while
// it is written; what a huge text needed is not kept.
struct WriterStorage {
    std::string bytes;
    std::vector<std::string_view> tags;
    bool busy = false;

    void Trim() {
        if (bytes.capacity() > (size_t{1} << 20)) std::string().swap(bytes);
    }
};

}  // namespace

struct W_ExchangeItemXMLStringWriter::Impl {
    std::string bytes;
    std::vector<std::string_view> tags;
    TextWriter writer;
    explicit Impl(bool withDeclaration) : writer(bytes, tags, withDeclaration) {}
};

W_ExchangeItemXMLStringWriter::W_ExchangeItemXMLStringWriter(bool withDeclaration)
    : impl_(new Impl(withDeclaration)) {}

W_ExchangeItemXMLStringWriter::~W_ExchangeItemXMLStringWriter() = default;

void W_ExchangeItemXMLStringWriter::BeginNode(const W_ExchangeNode& node, const W_LStringW& name) {
    impl_->writer.BeginNode(node, name);
}

void W_ExchangeItemXMLStringWriter::EndNode(const W_ExchangeNode&, const W_LStringW&) {
    impl_->writer.EndNode();
}

void W_ExchangeItemXMLStringWriter::VisitValue(const W_ExchangeValue& value) {
    impl_->writer.VisitValue(value);
}

W_LStringW W_ExchangeItemXMLStringWriter::GetXML() const {
    const TextWriter& w = impl_->writer;
    if (w.open.empty()) return W_LStringW::FromUtf8(w.text.View());
    return W_LStringW::FromUtf8(w.Ended());
}

std::string W_ExchangeItemXMLStringWriter::GetXMLUtf8() const {
    const TextWriter& w = impl_->writer;
    if (w.open.empty()) return std::string(w.text.View());
    return w.Ended();
}

// ---- document ----

struct W_XMLDOMDocument::Impl {
    pugi::xml_document document;
};

W_XMLDOMDocument::W_XMLDOMDocument() : impl_(new Impl) {}
W_XMLDOMDocument::~W_XMLDOMDocument() = default;

bool W_XMLDOMDocument::CreateInstance(W_Error&) {
    // Drops whatever was loaded before, so the object can be used again as an empty document.
    impl_->document.reset();
    return true;
}

namespace {
// load_buffer works on its own copy of the data, so the caller's buffer may go away after the
// call. The encoding is stated by the caller and not guessed from the bytes.
bool Load(pugi::xml_document& document, const void* data, size_t size, pugi::xml_encoding encoding,
          W_Error& error) {
    const pugi::xml_parse_result result = document.load_buffer(data, size, pugi::parse_default, encoding);
    if (result) return true;
    // After a fault pugixml keeps the part of the tree it had already parsed. The reset drops it,
    // so a failed load leaves an empty document and not half of one.
    document.reset();
    error.AddTailErrKey(u"WRL_ERR_XML_PARSE", W_LStringW(result.description()));
    error.AddTailDetailError(u"Offset of the fault", static_cast<int>(result.offset));
    return false;
}
}  // namespace

bool W_XMLDOMDocument::FromString(const W_LStringW& text, W_Error& error) {
    const std::u16string& s = text.Str();
    // Lays the units out low byte first, as the encoding passed to Load says, so the result does
    // not depend on the byte order of the machine. It is the reverse of the loop in GetXML.
    std::string bytes(2 * s.size(), '\0');
    for (size_t i = 0; i < s.size(); ++i) {
        bytes[2 * i] = static_cast<char>(s[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(s[i] >> 8);
    }
    return Load(impl_->document, bytes.data(), bytes.size(), pugi::encoding_utf16_le, error);
}

bool W_XMLDOMDocument::FromUtf8(const std::string& text, W_Error& error) {
    return Load(impl_->document, text.data(), text.size(), pugi::encoding_utf8, error);
}

// ---- reader ----

std::unique_ptr<W_ExchangeItem> W_ExchangeItem_CreateFromXML(const W_XMLDOMDocument& document, W_Error& error,
                                                             const IComparator*) {
    const pugi::xml_node rootElement = document.GetImpl().document.document_element();
    if (!rootElement) {
        error.AddTailErrKey(u"WRL_ERR_XML_FORMAT", u"no root element");
        return nullptr;
    }
    // The items of the read share storage; the reader's reference ends after a tree that failed half way.
    const W_ExchangeArenaHold arena(W_ExchangeArena::Create());
    if (!arena) {
        FormatError(error, kOutOfMemory, rootElement.name(), rootElement.offset_debug());
        return nullptr;
    }
    std::unique_ptr<W_ExchangeItem> root = ReadElement(rootElement, *arena, error);
    if (!root) return nullptr;
    // Depth first in document order, so that the items are made, and later destroyed, in the order in which
    // the document lies in memory. A node's children are indexed by name when all are in (Finish).
    struct Open {
        pugi::xml_node next;  // the next child to read
        W_ExchangeNode* node;
        size_t mark;
    };
    std::vector<Open> open;
    auto start = [&open](pugi::xml_node element, W_ExchangeNode& node) {
        // A small node's table of children is sized once for all of them; a long list starts with room
        // for twice as many and grows as its children come, which spares it a second walk through memory.
        size_t elements = 0;
        for (pugi::xml_node child = element.first_child(); child && elements <= kCountedChildren;
             child = child.next_sibling())
            elements += child.type() == pugi::node_element;
        W_ExchangeBuilder::Reserve(node, elements <= kCountedChildren ? elements : 2 * kCountedChildren);
        open.push_back({element.first_child(), &node, W_ExchangeBuilder::Mark(node)});
    };
    if (W_ExchangeNode* node = root->GetExchangeNode(); node && rootElement.first_child())
        start(rootElement, *node);
    while (!open.empty()) {
        Open& top = open.back();
        pugi::xml_node child = top.next;
        while (child && child.type() != pugi::node_element)
            child = child.next_sibling();
        if (!child) {
            W_ExchangeBuilder::Finish(*top.node, top.mark);
            open.pop_back();
            continue;
        }
        top.next = child.next_sibling();
        std::unique_ptr<W_ExchangeItem> item = ReadElement(child, *arena, error);
        if (!item) return nullptr;
        W_ExchangeNode* childNode = item->GetExchangeNode();
        W_ExchangeBuilder::Append(*top.node, item.get());
        item.release();
        if (childNode && child.first_child()) start(child, *childNode);
    }
    return root;
}

std::unique_ptr<W_ExchangeItem> W_ExchangeItem::CreateFromXML(const W_XMLDOMDocument& document,
                                                              W_Error& error, const IComparator* comparator) {
    return W_ExchangeItem_CreateFromXML(document, error, comparator);
}

W_LStringW WExchangeItemToXML(const W_ExchangeItem& item) {
    ThreadStorage<WriterStorage> storage;
    TextWriter writer((*storage).bytes, (*storage).tags, true);
    WriteTree(item, writer);
    return W_LStringW::FromUtf8(writer.text.View());
}

std::string WExchangeItemToXMLUtf8(const W_ExchangeItem& item) {
    ThreadStorage<WriterStorage> storage;
    TextWriter writer((*storage).bytes, (*storage).tags, true);
    WriteTree(item, writer);
    return std::string(writer.text.View());
}

namespace {
// Reads `size` bytes of text followed by a NUL: directly where it can, else through a DOM.
std::unique_ptr<W_ExchangeItem> ReadText(const char* text, size_t size, W_Error& error) {
    {
        DirectReader reader(text, size);
        std::unique_ptr<W_ExchangeItem> root;
        switch (reader.Read(root, error)) {
            case DirectReader::Outcome::kTree:
                return root;
            case DirectReader::Outcome::kRefused:
                return nullptr;
            case DirectReader::Outcome::kLeftToDom:
                break;
        }
    }
    W_XMLDOMDocument document;
    if (!Load(document.GetImpl().document, text, size, pugi::encoding_utf8, error)) return nullptr;
    return W_ExchangeItem_CreateFromXML(document, error, nullptr);
}
}  // namespace

std::unique_ptr<W_ExchangeItem> WExchangeItemFromXML(const std::string& utf8, W_Error& error) {
    return ReadText(utf8.c_str(), utf8.size(), error);
}

std::unique_ptr<W_ExchangeItem> WExchangeItemCopyThroughXml(const W_ExchangeItem& item, W_Error& error) {
    ThreadStorage<WriterStorage> storage;
    TextWriter writer((*storage).bytes, (*storage).tags, true);
    WriteTree(item, writer);
    writer.text.Terminate();
    const std::string_view text = writer.text.View();
    return ReadText(text.data(), text.size(), error);
}
