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
// that reads back exactly, blobs base64. Neither direction recurses over the tree (pugixml parses without
// recursion, the writer follows the visit), so hostile nesting cannot exhaust the stack.
#include "wrl/WExchangeXml.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstring>
#include <pugixml.hpp>
#include <string_view>

#include "wrl/WExchangeBuilder.h"

namespace {

constexpr char kClassTag[] = "class";
constexpr char kSequenceTag[] = "sequence";
constexpr char kKeySequenceTag[] = "keysequence";
constexpr char kValueTag[] = "value";

// Trees deeper than this are written without indentation, which would otherwise grow with the square of
// the depth.
constexpr int kMaxIndentedDepth = 64;

// Up to this many children the reader counts them first, to size the node's table once.
constexpr size_t kCountedChildren = 16;

std::string_view TypeToName(X_DataType type) {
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

// Whether the text is the literal. The literal's length is known, so the comparison unrolls into a few
// byte tests; it ends at the first difference, so it never reads past the text's end.
template <size_t N>
inline bool Same(const char* text, const char (&literal)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (text[i] != literal[i]) return false;
    return true;
}

bool NameToType(const char* name, X_DataType& type) {
    // The first letters tell which name it can be.
    switch (name[0]) {
        case 'n':
            type = X_TYPE_NONE;
            return Same(name, "none");
        case 's':
            type = X_TYPE_STRING;
            return Same(name, "string");
        case 'i':
            type = name[1] == 'd' ? X_TYPE_ID : X_TYPE_INT32;
            return name[1] == 'd' ? Same(name, "id") : Same(name, "int32");
        case 'd':
            type = X_TYPE_DOUBLE;
            return Same(name, "double");
        case 'b':
            type = name[1] == 'o' ? X_TYPE_BOOL : X_TYPE_BLOB;
            return name[1] == 'o' ? Same(name, "bool") : Same(name, "blob");
        default:
            return false;
    }
}

constexpr char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool HexToUnits(const char* hex, std::u16string& out) {
    const size_t length = std::strlen(hex);
    if (length % 4 != 0) return false;
    out.assign(length / 4, u'\0');
    for (size_t i = 0; i < length; ++i) {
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
bool FromBase64(const char* text, std::vector<uint8_t>& out) {
    const size_t length = std::strlen(text);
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
bool ParseNumber(const char* text, T& value) {
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end && ptr != text;
}

// UTF-8 to UTF-16. Names and texts are mostly short and ASCII: such a text is widened on the stack as it is
// scanned, and the string made from it at once (a short one keeps it without a block of its own).
W_LStringW TextOf(const char* utf8) {
    constexpr size_t kShort = 64;
    char16_t units[kShort];
    size_t n = 0;
    for (; n < kShort; ++n) {
        const unsigned char c = static_cast<unsigned char>(utf8[n]);
        if (c == 0 || c >= 0x80) break;
        units[n] = c;
    }
    if (n < kShort && utf8[n] == 0) return W_LStringW(std::u16string_view(units, n));
    return W_LStringW::FromUtf8(std::string_view(utf8, n + std::strlen(utf8 + n)));
}

// The values of the attributes the reader knows, each of the first attribute of its name (as pugixml's
// lookup by name answers), found in one pass over the element's attributes; null for an absent one.
struct Attributes {
    const char* name = nullptr;
    const char* nameHex = nullptr;
    const char* type = nullptr;
    const char* null = nullptr;
    const char* value = nullptr;
    const char* valueHex = nullptr;
    const char* version = nullptr;

    explicit Attributes(pugi::xml_node element) {
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
            const char* key = a.name();
            const char** slot = nullptr;
            switch (key[0]) {
                case 'n':
                    if (key[1] == 'a')
                        slot = Same(key, "name") ? &name : Same(key, "namehex") ? &nameHex : nullptr;
                    else
                        slot = Same(key, "null") ? &null : nullptr;
                    break;
                case 't':
                    slot = Same(key, "type") ? &type : nullptr;
                    break;
                case 'v':
                    if (key[1] == 'a')
                        slot = Same(key, "value") ? &value : Same(key, "valuehex") ? &valueHex : nullptr;
                    else
                        slot = Same(key, "version") ? &version : nullptr;
                    break;
                default:
                    break;
            }
            if (slot && !*slot) *slot = a.value();
        }
    }
};

// An attribute's value as pugixml gives it: the empty text for an absent attribute.
const char* Text(const char* value) {
    return value ? value : "";
}

// An attribute's value read as a flag, as pugixml's as_bool reads it.
bool Flag(const char* value) {
    const char c = *Text(value);
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

// Reads the text that PutText wrote (its hex form first); an absent attribute is the empty text. False for
// bad hex.
bool GetText(const char* text, const char* hex, W_LStringW& out) {
    if (hex) {
        std::u16string units;
        if (!HexToUnits(hex, units)) return false;
        out = W_LStringW(std::move(units));
        return true;
    }
    out = TextOf(Text(text));
    return true;
}

void FormatError(W_Error& error, const char* what, pugi::xml_node at) {
    error.AddTailErrKey(u"WRL_ERR_XML_FORMAT", W_LStringW(what));
    error.AddTailDetailError(W_LStringW(at.name()), static_cast<int>(at.offset_debug()));
}

// One element as an item without its children, made in `arena`; null with a report for a malformed element.
std::unique_ptr<W_ExchangeItem> ReadElement(pugi::xml_node element, W_ExchangeArena& arena, W_Error& error) {
    const Attributes attributes(element);
    W_LStringW name;
    if (!GetText(attributes.name, attributes.nameHex, name)) {
        FormatError(error, "bad hex in namehex", element);
        return nullptr;
    }
    const char* tag = element.name();
    if (!Same(tag, kValueTag)) {
        std::unique_ptr<W_ExchangeNode> node;
        if (Same(tag, kClassTag))
            node.reset(arena.Make<W_ExchangeItemClass>(std::move(name)));
        else if (Same(tag, kSequenceTag))
            node.reset(arena.Make<W_ExchangeItemSequence>(std::move(name)));
        else if (Same(tag, kKeySequenceTag))
            node.reset(arena.Make<W_ExchangeStringKeySequence>(std::move(name)));
        else {
            FormatError(error, "unknown element", element);
            return nullptr;
        }
        if (!node) {
            FormatError(error, "out of memory", element);
            return nullptr;
        }
        if (attributes.version) {
            int v = -1;
            if (!ParseNumber(attributes.version, v) || v < 0) {
                FormatError(error, "bad version entry", element);
                return nullptr;
            }
            node->AddVersionEntry(v);
        }
        return node;
    }

    X_DataType type = X_TYPE_NONE;
    if (!NameToType(Text(attributes.type), type)) {
        FormatError(error, "unknown value type", element);
        return nullptr;
    }
    std::unique_ptr<W_ExchangeValue> value;
    if (Flag(attributes.null)) {
        value.reset(arena.Make<W_ExchangeValue>(std::move(name), type));
    } else {
        const char* text = Text(attributes.value);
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
                if (Same(text, "true") || Same(text, "1"))
                    value.reset(arena.Make<W_ExchangeValue>(std::move(name), X_Bool(true)));
                else if (Same(text, "false") || Same(text, "0"))
                    value.reset(arena.Make<W_ExchangeValue>(std::move(name), X_Bool(false)));
                else
                    ok = false;
                break;
            case X_TYPE_NONE:
                ok = false;
                break;
        }
        if (!ok) {
            FormatError(error, "bad value", element);
            return nullptr;
        }
    }
    if (!value) FormatError(error, "out of memory", element);
    return value;
}

}  // namespace

// ---- writer ----
//
// The writer puts the text down as the tree is visited, in the form a DOM saved with two spaces of
// indentation would take: the declaration on a line of its own, one element a line, an element without
// children as `<tag ... />`, and past kMaxIndentedDepth the whole text without indentation or line breaks
// (and `<tag .../>`). A start tag is left open until the element's next event tells whether it has children.

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\"?>\n";

// Bounds of what the writer puts down, for the room it makes: bytes a text's unit may take escaped (six,
// "&quot;", which also covers four hex digits), an attribute's key with its marks, a number, the version
// and type attributes, and what may come around a line (the end of an open start tag, the line's end).
constexpr size_t kEscapedRoom = 6;
constexpr size_t kAttributeRoom = 16;
constexpr size_t kNumberRoom = 32;
constexpr size_t kVersionRoom = 12 + kNumberRoom;
constexpr size_t kTypeRoom = 24;
constexpr size_t kLineRoom = 8;

// The text a writer makes. Room is made ahead in doubling steps and filled through a pointer, so that a
// byte costs a store; bytes_[0, size_) is the text. Each event of the visit makes room once for the most it
// can write and fills it.
class XmlText {
  public:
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
    // The text, handed over; the writer is empty afterwards.
    std::string Take() {
        bytes_.resize(size_);
        size_ = 0;
        limit_ = 0;
        return std::move(bytes_);
    }
    void Assign(std::string text) {
        size_ = text.size();
        bytes_ = std::move(text);
    }

  private:
    std::string bytes_;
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
// XML cannot carry the text (other C0 controls, unpaired surrogates, U+FFFE, U+FFFF).
char* Escape(char* p, const std::u16string& text) {
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            if (kPlain[c]) {
                *p++ = static_cast<char>(c);
            } else if (c == u'&') {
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

}  // namespace

struct W_ExchangeItemXMLStringWriter::Impl {
    XmlText text;
    std::vector<std::string_view> open;  // the tags of the open elements
    bool startOpen = false;              // the innermost open element's start tag still lacks its '>'
    bool raw = false;                    // the text is written without indentation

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

W_ExchangeItemXMLStringWriter::W_ExchangeItemXMLStringWriter(bool withDeclaration) : impl_(new Impl) {
    if (withDeclaration) impl_->text.EndAt(Copy(impl_->text.Room(sizeof kDeclaration), kDeclaration));
}

W_ExchangeItemXMLStringWriter::~W_ExchangeItemXMLStringWriter() = default;

void W_ExchangeItemXMLStringWriter::BeginNode(const W_ExchangeNode& node, const W_LStringW& name) {
    Impl& w = *impl_;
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

void W_ExchangeItemXMLStringWriter::EndNode(const W_ExchangeNode&, const W_LStringW&) {
    Impl& w = *impl_;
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

void W_ExchangeItemXMLStringWriter::VisitValue(const W_ExchangeValue& value) {
    Impl& w = *impl_;
    const W_LStringW* string = value.GetStringValuePtr();
    W_RefBasis_SC<W_Archive> blob;
    if (value.GetDataType() == X_TYPE_BLOB) value.GetBlobValue(blob);
    size_t valueRoom = kAttributeRoom + kNumberRoom;
    if (string) valueRoom = TextRoom(string->Str());
    if (!blob.IsNull()) valueRoom += Base64Room(blob->Bufsize());
    const std::u16string& name = value.GetName().Str();
    char* p = w.Line(6 + TextRoom(name) + kTypeRoom + valueRoom);
    p = Copy(w.Indent(w.CloseStart(p)), "<value");
    p = Copy(PutText(p, "name", name), " type=\"");
    p = Copy(p, TypeToName(value.GetDataType()));
    *p++ = '"';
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

W_LStringW W_ExchangeItemXMLStringWriter::GetXML() const {
    if (impl_->open.empty()) return W_LStringW::FromUtf8(impl_->text.View());
    return W_LStringW::FromUtf8(impl_->Ended());
}

std::string W_ExchangeItemXMLStringWriter::GetXMLUtf8() const {
    if (impl_->open.empty()) return std::string(impl_->text.View());
    return impl_->Ended();
}

// ---- document ----

struct W_XMLDOMDocument::Impl {
    pugi::xml_document document;
};

W_XMLDOMDocument::W_XMLDOMDocument() : impl_(new Impl) {}
W_XMLDOMDocument::~W_XMLDOMDocument() = default;

bool W_XMLDOMDocument::CreateInstance(W_Error&) {
    impl_->document.reset();
    return true;
}

namespace {
bool Load(pugi::xml_document& document, const void* data, size_t size, pugi::xml_encoding encoding,
          W_Error& error) {
    const pugi::xml_parse_result result = document.load_buffer(data, size, pugi::parse_default, encoding);
    if (result) return true;
    document.reset();
    error.AddTailErrKey(u"WRL_ERR_XML_PARSE", W_LStringW(result.description()));
    error.AddTailDetailError(u"Offset of the fault", static_cast<int>(result.offset));
    return false;
}
}  // namespace

bool W_XMLDOMDocument::FromString(const W_LStringW& text, W_Error& error) {
    const std::u16string& s = text.Str();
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
        FormatError(error, "out of memory", rootElement);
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

namespace {
void WriteTree(const W_ExchangeItem& item, W_ExchangeItemXMLStringWriter& writer) {
    if (const W_ExchangeNode* node = item.GetExchangeNode())
        node->AcceptForAllChildren(writer, W_LStringW());
    else
        writer.VisitValue(*item.GetExchangeValue());
}
}  // namespace

W_LStringW WExchangeItemToXML(const W_ExchangeItem& item) {
    W_ExchangeItemXMLStringWriter writer(true);
    WriteTree(item, writer);
    return writer.GetXML();
}

std::string WExchangeItemToXMLUtf8(const W_ExchangeItem& item) {
    W_ExchangeItemXMLStringWriter writer(true);
    WriteTree(item, writer);
    // The whole tree was visited, so the text is complete: it is handed over rather than copied.
    return writer.impl_->text.Take();
}

std::unique_ptr<W_ExchangeItem> WExchangeItemFromXML(const std::string& utf8, W_Error& error) {
    W_XMLDOMDocument document;
    if (!document.FromUtf8(utf8, error)) return nullptr;
    return W_ExchangeItem_CreateFromXML(document, error, nullptr);
}
