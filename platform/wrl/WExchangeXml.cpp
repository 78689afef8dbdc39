// The XML form of exchange-item trees.
//
// <class name="root" version="3">
//   <value name="text" type="string" value="a &amp; b"/>
//   <value name="count" type="int32" null="true"/>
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
#include <charconv>
#include <cstring>
#include <pugixml.hpp>
#include <string_view>

#include "wrl/WExchangeBuilder.h"

namespace {

constexpr const char* kClassTag = "class";
constexpr const char* kSequenceTag = "sequence";
constexpr const char* kKeySequenceTag = "keysequence";
constexpr const char* kValueTag = "value";

// Trees deeper than this are written without indentation, which would otherwise grow with the square of
// the depth.
constexpr int kMaxIndentedDepth = 64;

// Up to this many children the reader counts them first, to size the node's table once.
constexpr size_t kCountedChildren = 16;

struct TypeName {
    X_DataType type;
    const char* name;
};
constexpr TypeName kTypeNames[] = {
    {X_TYPE_NONE, "none"}, {X_TYPE_STRING, "string"}, {X_TYPE_INT32, "int32"}, {X_TYPE_DOUBLE, "double"},
    {X_TYPE_BLOB, "blob"}, {X_TYPE_ID, "id"},         {X_TYPE_BOOL, "bool"},
};

const char* TypeToName(X_DataType type) {
    for (const TypeName& t : kTypeNames)
        if (t.type == type) return t.name;
    return "none";
}

// Equality of two short texts; inline, as the reader compares every attribute name and tag this way.
inline bool Same(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

bool NameToType(const char* name, X_DataType& type) {
    for (const TypeName& t : kTypeNames) {
        if (Same(t.name, name)) {
            type = t.type;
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

// UTF-8 to UTF-16; names and numbers are mostly ASCII, which is widened directly.
W_LStringW TextOf(const char* utf8) {
    size_t length = 0;
    bool ascii = true;
    for (; utf8[length]; ++length)
        ascii = ascii && static_cast<unsigned char>(utf8[length]) < 0x80;
    if (!ascii) return W_LStringW::FromUtf8(std::string_view(utf8, length));
    return W_LStringW(std::u16string(utf8, utf8 + length));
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
                    slot = Same(key, "name")      ? &name
                           : Same(key, "namehex") ? &nameHex
                           : Same(key, "null")    ? &null
                                                  : nullptr;
                    break;
                case 't':
                    slot = Same(key, "type") ? &type : nullptr;
                    break;
                case 'v':
                    slot = Same(key, "value")      ? &value
                           : Same(key, "valuehex") ? &valueHex
                           : Same(key, "version")  ? &version
                                                   : nullptr;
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

// The text a writer makes. Room is made ahead in doubling steps and filled through a pointer, so that a
// byte costs a store; bytes_[0, size_) is the text.
class XmlText {
  public:
    // Room for `n` more bytes: where they go.
    char* Room(size_t n) {
        if (bytes_.size() - size_ < n) bytes_.resize(std::max({2 * bytes_.size(), size_ + n, size_t{512}}));
        return bytes_.data() + size_;
    }
    // The text now ends at `end`, inside the room made last.
    void EndAt(char* end) { size_ = static_cast<size_t>(end - bytes_.data()); }
    void Put(std::string_view s) {
        char* p = Room(s.size());
        std::memcpy(p, s.data(), s.size());
        EndAt(p + s.size());
    }
    void Put(char c) {
        char* p = Room(1);
        *p = c;
        EndAt(p + 1);
    }
    void Spaces(size_t n) {
        char* p = Room(n);
        std::memset(p, ' ', n);
        EndAt(p + n);
    }
    template <class T>
    void PutNumber(T value) {
        char* p = Room(32);
        EndAt(std::to_chars(p, p + 32, value).ptr);
    }
    std::string_view View() const { return std::string_view(bytes_.data(), size_); }
    void Assign(std::string text) {
        size_ = text.size();
        bytes_ = std::move(text);
    }

  private:
    std::string bytes_;
    size_t size_ = 0;
};

// Writes `text` escaped as an attribute's value in double quotes: '&', '<', '"' and line controls as
// references, everything else as its UTF-8. False, with nothing written, when XML cannot carry the text
// (other C0 controls, unpaired surrogates, U+FFFE, U+FFFF).
bool PutEscaped(XmlText& out, const std::u16string& text) {
    const size_t n = text.size();
    // At most six bytes a unit ("&quot;"): a unit beyond ASCII takes three, a surrogate pair four.
    char* const start = out.Room(6 * n);
    char* p = start;
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            if (c >= 0x20 && c != u'&' && c != u'<' && c != u'"') {
                *p++ = static_cast<char>(c);
            } else if (c == u'&') {
                std::memcpy(p, "&amp;", 5);
                p += 5;
            } else if (c == u'<') {
                std::memcpy(p, "&lt;", 4);
                p += 4;
            } else if (c == u'"') {
                std::memcpy(p, "&quot;", 6);
                p += 6;
            } else if (c == u'\t' || c == u'\n' || c == u'\r') {
                std::memcpy(p, "&#", 2);
                p[2] = static_cast<char>('0' + c / 10);
                p[3] = static_cast<char>('0' + c % 10);
                p[4] = ';';
                p += 5;
            } else {
                return false;
            }
        } else if (c < 0x800) {
            p[0] = static_cast<char>(0xC0 | (c >> 6));
            p[1] = static_cast<char>(0x80 | (c & 0x3F));
            p += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (c > 0xDBFF || i + 1 == n || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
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
            return false;
        }
    }
    out.EndAt(p);
    return true;
}

// Writes ` key="text"`, or ` keyhex="..."` with the hex of the text's UTF-16 units when XML cannot carry it.
void PutText(XmlText& out, std::string_view key, const std::u16string& text) {
    out.Put(' ');
    out.Put(key);
    out.Put("=\"");
    if (!PutEscaped(out, text)) {
        // Back to the key's end: the hex form follows it.
        out.EndAt(out.Room(0) - 2);
        out.Put("hex=\"");
        char* p = out.Room(4 * text.size());
        for (char16_t c : text) {
            p[0] = kHexDigits[(c >> 12) & 0xF];
            p[1] = kHexDigits[(c >> 8) & 0xF];
            p[2] = kHexDigits[(c >> 4) & 0xF];
            p[3] = kHexDigits[c & 0xF];
            p += 4;
        }
        out.EndAt(p);
    }
    out.Put('"');
}

void PutBase64(XmlText& out, const uint8_t* data, size_t size) {
    char* p = out.Room((size + 2) / 3 * 4);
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
    out.EndAt(p);
}

const char* NodeTag(const W_ExchangeNode& node) {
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
    std::vector<const char*> open;  // the tags of the open elements
    bool startOpen = false;         // the innermost open element's start tag still lacks its '>'
    bool raw = false;               // the text is written without indentation

    void Indent() {
        if (!raw) text.Spaces(2 * open.size());
    }
    void EndLine() {
        if (!raw) text.Put('\n');
    }
    void CloseStart() {
        if (!startOpen) return;
        text.Put('>');
        EndLine();
        startOpen = false;
    }
    void EndEmpty() {
        text.Put(raw ? std::string_view("/>") : std::string_view(" />"));
        EndLine();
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
    if (withDeclaration) impl_->text.Put(kDeclaration);
}

W_ExchangeItemXMLStringWriter::~W_ExchangeItemXMLStringWriter() = default;

void W_ExchangeItemXMLStringWriter::BeginNode(const W_ExchangeNode& node, const W_LStringW& name) {
    Impl& w = *impl_;
    w.CloseStart();
    if (!w.raw && w.open.size() >= static_cast<size_t>(kMaxIndentedDepth)) {
        w.text.Assign(WithoutIndentation(w.text.View()));
        w.raw = true;
    }
    const char* tag = NodeTag(node);
    w.Indent();
    w.text.Put('<');
    w.text.Put(tag);
    PutText(w.text, "name", name.Str());
    if (node.HasVersionEntry()) {
        w.text.Put(" version=\"");
        w.text.PutNumber(node.GetVersionEntry());
        w.text.Put('"');
    }
    w.open.push_back(tag);
    w.startOpen = true;
}

void W_ExchangeItemXMLStringWriter::EndNode(const W_ExchangeNode&, const W_LStringW&) {
    Impl& w = *impl_;
    if (w.open.empty()) return;
    const char* tag = w.open.back();
    w.open.pop_back();
    if (w.startOpen) {
        w.EndEmpty();
        w.startOpen = false;
        return;
    }
    w.Indent();
    w.text.Put("</");
    w.text.Put(tag);
    w.text.Put('>');
    w.EndLine();
}

void W_ExchangeItemXMLStringWriter::VisitValue(const W_ExchangeValue& value) {
    Impl& w = *impl_;
    XmlText& text = w.text;
    w.CloseStart();
    w.Indent();
    text.Put("<value");
    PutText(text, "name", value.GetName().Str());
    text.Put(" type=\"");
    text.Put(TypeToName(value.GetDataType()));
    text.Put('"');
    if (value.IsNull()) {
        text.Put(" null=\"true\"");
    } else {
        switch (value.GetDataType()) {
            case X_TYPE_STRING:
                PutText(text, "value", value.GetStringValuePtr()->Str());
                break;
            case X_TYPE_INT32:
                text.Put(" value=\"");
                text.PutNumber(value.GetInt32Value());
                text.Put('"');
                break;
            case X_TYPE_DOUBLE:
                text.Put(" value=\"");
                text.PutNumber(value.GetDoubleValue());
                text.Put('"');
                break;
            case X_TYPE_BLOB: {
                text.Put(" value=\"");
                W_RefBasis_SC<W_Archive> blob;
                if (value.GetBlobValue(blob) && !blob.IsNull())
                    PutBase64(text, blob->pBuffer(), blob->Bufsize());
                text.Put('"');
                break;
            }
            case X_TYPE_ID:
                text.Put(" value=\"");
                text.PutNumber(value.GetWidValue().GetValue());
                text.Put('"');
                break;
            case X_TYPE_BOOL:
                text.Put(value.GetBoolValue() ? std::string_view(" value=\"true\"")
                                              : std::string_view(" value=\"false\""));
                break;
            case X_TYPE_NONE:
                break;
        }
    }
    w.EndEmpty();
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
        // A small node's table of children is sized once for all of them; a long list grows as its
        // children come, which spares it a second walk through memory.
        size_t elements = 0;
        for (pugi::xml_node child = element.first_child(); child && elements <= kCountedChildren;
             child = child.next_sibling())
            elements += child.type() == pugi::node_element;
        if (elements <= kCountedChildren) W_ExchangeBuilder::Reserve(node, elements);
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
    return writer.GetXMLUtf8();
}

std::unique_ptr<W_ExchangeItem> WExchangeItemFromXML(const std::string& utf8, W_Error& error) {
    W_XMLDOMDocument document;
    if (!document.FromUtf8(utf8, error)) return nullptr;
    return W_ExchangeItem_CreateFromXML(document, error, nullptr);
}
