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
// that reads back exactly, blobs base64. Neither direction recurses over the tree (pugixml parses and writes
// without recursion), so hostile nesting cannot exhaust the stack.
#include "wrl/WExchangeXml.h"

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

// Can XML 1.0 carry the text as characters?
bool XmlCarries(const std::u16string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return false;
        if (c == 0xFFFE || c == 0xFFFF) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

constexpr char kHexDigits[] = "0123456789abcdef";

std::string UnitsToHex(const std::u16string& s) {
    std::string hex;
    hex.reserve(4 * s.size());
    for (char16_t c : s)
        for (int shift = 12; shift >= 0; shift -= 4)
            hex += kHexDigits[(c >> shift) & 0xF];
    return hex;
}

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

std::string ToBase64(const uint8_t* data, size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        const uint32_t b0 = data[i];
        const uint32_t b1 = i + 1 < size ? data[i + 1] : 0;
        const uint32_t b2 = i + 2 < size ? data[i + 2] : 0;
        const uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
        out += kBase64[(triple >> 18) & 63];
        out += kBase64[(triple >> 12) & 63];
        out += i + 1 < size ? kBase64[(triple >> 6) & 63] : '=';
        out += i + 2 < size ? kBase64[triple & 63] : '=';
    }
    return out;
}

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

template <class T>
std::string NumberText(T value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

// The whole text must be the number.
template <class T>
bool ParseNumber(const char* text, T& value) {
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end && ptr != text;
}

// Writes `text` into attribute `key`, or its hex into `key`+"hex" when XML cannot carry it.
void PutText(pugi::xml_node element, const char* key, const W_LStringW& text) {
    if (XmlCarries(text.Str())) {
        element.append_attribute(key).set_value(text.ToUtf8().c_str());
    } else {
        element.append_attribute((std::string(key) + "hex").c_str())
            .set_value(UnitsToHex(text.Str()).c_str());
    }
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

void WriteValue(pugi::xml_node parent, const W_ExchangeValue& value) {
    pugi::xml_node element = parent.append_child(kValueTag);
    PutText(element, "name", value.GetName());
    element.append_attribute("type").set_value(TypeToName(value.GetDataType()));
    if (value.IsNull()) {
        element.append_attribute("null").set_value("true");
        return;
    }
    switch (value.GetDataType()) {
        case X_TYPE_STRING:
            PutText(element, "value", value.GetStringValue());
            break;
        case X_TYPE_INT32:
            element.append_attribute("value").set_value(NumberText(value.GetInt32Value()).c_str());
            break;
        case X_TYPE_DOUBLE:
            element.append_attribute("value").set_value(NumberText(value.GetDoubleValue()).c_str());
            break;
        case X_TYPE_BLOB: {
            W_RefBasis_SC<W_Archive> blob = value.GetBlobValue();
            const std::string text =
                blob.IsNull() ? std::string() : ToBase64(blob->pBuffer(), blob->Bufsize());
            element.append_attribute("value").set_value(text.c_str());
            break;
        }
        case X_TYPE_ID:
            element.append_attribute("value").set_value(NumberText(value.GetWidValue().GetValue()).c_str());
            break;
        case X_TYPE_BOOL:
            element.append_attribute("value").set_value(value.GetBoolValue() ? "true" : "false");
            break;
        case X_TYPE_NONE:
            break;
    }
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

// Collects what pugixml writes.
struct BytesWriter : pugi::xml_writer {
    std::string bytes;
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
};

}  // namespace

// ---- writer ----

struct W_ExchangeItemXMLStringWriter::Impl {
    bool withDeclaration;
    pugi::xml_document document;
    std::vector<pugi::xml_node> open;
    int maxDepth = 0;

    pugi::xml_node Parent() { return open.empty() ? pugi::xml_node(document) : open.back(); }

    std::string Save(pugi::xml_encoding encoding) const {
        BytesWriter writer;
        unsigned flags = maxDepth <= kMaxIndentedDepth ? pugi::format_indent : pugi::format_raw;
        if (!withDeclaration) flags |= pugi::format_no_declaration;
        document.save(writer, "  ", flags, encoding);
        return writer.bytes;
    }
};

W_ExchangeItemXMLStringWriter::W_ExchangeItemXMLStringWriter(bool withDeclaration) : impl_(new Impl) {
    impl_->withDeclaration = withDeclaration;
}

W_ExchangeItemXMLStringWriter::~W_ExchangeItemXMLStringWriter() = default;

void W_ExchangeItemXMLStringWriter::BeginNode(const W_ExchangeNode& node, const W_LStringW& name) {
    const char* tag = kClassTag;
    if (node.GetKind() == W_ExchangeItem::Kind::Sequence) tag = kSequenceTag;
    if (node.GetKind() == W_ExchangeItem::Kind::StringKeySequence) tag = kKeySequenceTag;
    pugi::xml_node element = impl_->Parent().append_child(tag);
    PutText(element, "name", name);
    if (node.HasVersionEntry())
        element.append_attribute("version").set_value(NumberText(node.GetVersionEntry()).c_str());
    impl_->open.push_back(element);
    impl_->maxDepth = std::max(impl_->maxDepth, static_cast<int>(impl_->open.size()));
}

void W_ExchangeItemXMLStringWriter::EndNode(const W_ExchangeNode&, const W_LStringW&) {
    if (!impl_->open.empty()) impl_->open.pop_back();
}

void W_ExchangeItemXMLStringWriter::VisitValue(const W_ExchangeValue& value) {
    WriteValue(impl_->Parent(), value);
}

W_LStringW W_ExchangeItemXMLStringWriter::GetXML() const {
    const std::string bytes = impl_->Save(pugi::encoding_utf16_le);
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                        (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return W_LStringW(std::move(text));
}

std::string W_ExchangeItemXMLStringWriter::GetXMLUtf8() const {
    return impl_->Save(pugi::encoding_utf8);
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
