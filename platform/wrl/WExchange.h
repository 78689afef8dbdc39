// The exchange-item tree: named classes, sequences and typed values, the form in which modules of the suite
// pass data to each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "wrl/WArchive.h"
#include "wrl/WError.h"
#include "wrl/WId.h"
#include "wrl/WKeyName.h"
#include "wrl/WObject.h"

// Data types of exchange values.
enum X_DataType : int {
    X_TYPE_NONE = 0,
    X_TYPE_STRING = 1,
    X_TYPE_INT32 = 3,
    X_TYPE_DOUBLE = 6,
    X_TYPE_BLOB = 9,
    X_TYPE_ID = 10,
    X_TYPE_BOOL = 11,
};

// Typed values that may be null. A default-constructed one is null.
template <class T, X_DataType Type>
class X_Value {
  public:
    static constexpr X_DataType kType = Type;
    X_Value() = default;
    X_Value(T value) : value_(std::move(value)), null_(false) {}
    X_Value& operator=(T value) {
        value_ = std::move(value);
        null_ = false;
        return *this;
    }
    bool IsNull() const { return null_; }
    void SetNull() {
        value_ = T();
        null_ = true;
    }
    const T& Get() const { return value_; }
    T& Get() { return value_; }
    operator const T&() const { return value_; }
    friend bool operator==(const X_Value&, const X_Value&) = default;

  private:
    T value_{};
    bool null_ = true;
};

using X_String = X_Value<W_LStringW, X_TYPE_STRING>;
using X_Int32 = X_Value<int32_t, X_TYPE_INT32>;
using X_Double = X_Value<double, X_TYPE_DOUBLE>;
using X_Blob = X_Value<W_RefBasis_SC<W_Archive>, X_TYPE_BLOB>;
using X_Id = X_Value<W_ID, X_TYPE_ID>;
using X_Bool = X_Value<bool, X_TYPE_BOOL>;

class W_ExchangeNode;
struct W_ExchangeBuilder;
class W_ExchangeItemClass;
class W_ExchangeItemSequence;
class W_ExchangeStringKeySequence;
class W_ExchangeValue;
class IExchangeItemVisitor;
class W_XMLDOMDocument;
struct W_ExchangeTree;
class W_ExchangeArena;

// What a caller passes along with an exchange (the platform keeps nothing in it).
class W_ExchangeContainerInfo {};

// The name a new item is made with: a fixed key (W_KeyName), which the item refers to, or any text, which
// it takes over as its own.
class W_ItemName {
  public:
    W_ItemName() = default;
    W_ItemName(const W_KeyName& key) : key_(&key) {}
    template <class T>
    requires(!std::is_base_of_v<W_ItemName, std::remove_cvref_t<T>> &&
             !std::is_base_of_v<W_KeyName, std::remove_cvref_t<T>> && std::is_constructible_v<W_LStringW, T>)
        W_ItemName(T&& text)
        : text_(std::forward<T>(text)) {}

    const W_LStringW& Text() const { return key_ ? *key_ : text_; }

  private:
    friend class W_ExchangeItem;
    W_LStringW text_;
    const W_KeyName* key_ = nullptr;
};

// Base of every node of the tree. An item handed to a parent belongs to the parent.
// An item lives on the platform heap (`new`) or in the storage of the read that made it (W_ExchangeArena);
// `delete` ends either, so an item goes wherever an item may go, whatever its storage.
class W_ExchangeItem : public IObject {
  public:
    // `new` on the platform heap: null when the heap fails.
    static void* operator new(std::size_t size) noexcept { return W_Heap::Allocate(size); }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    // Ends the item and gives its storage back to the heap or to its arena.
    static void operator delete(W_ExchangeItem* item, std::destroying_delete_t) noexcept;
    // For a new-expression whose constructor throws.
    static void operator delete(void* block) noexcept { W_Heap::Free(block); }
    static void operator delete(void*, void*) noexcept {}
    enum class Kind { Class, Sequence, StringKeySequence, Value };

    ~W_ExchangeItem() override {
        if (!nameIsKey_) std::destroy_at(&name_.text);
    }
    W_ExchangeItem(const W_ExchangeItem&) = delete;
    W_ExchangeItem& operator=(const W_ExchangeItem&) = delete;

    virtual Kind GetKind() const = 0;
    const W_LStringW& GetName() const { return nameIsKey_ ? *name_.key : name_.text; }
    // The item holds a copy of the name from then on.
    void SetName(const W_LStringW& name);
    W_ExchangeNode* GetParent() const { return parent_; }

    // Views of the item; null when the item is of another kind (defined below, once the kinds are known).
    W_ExchangeNode* GetExchangeNode();
    const W_ExchangeNode* GetExchangeNode() const;
    W_ExchangeItemClass* GetExchangeItemClass();
    const W_ExchangeItemClass* GetExchangeItemClass() const;
    W_ExchangeItemSequence* GetExchangeItemSequence();
    const W_ExchangeItemSequence* GetExchangeItemSequence() const;
    W_ExchangeStringKeySequence* GetExchangeStringKeySequence();
    const W_ExchangeStringKeySequence* GetExchangeStringKeySequence() const;
    W_ExchangeValue* GetExchangeValue();
    const W_ExchangeValue* GetExchangeValue() const;

    // A deep copy that the caller owns (blobs are copied, not shared); null when memory runs out.
    virtual std::unique_ptr<W_ExchangeItem> CreateCopy() const = 0;

    // Structural equality: names, kinds, types, values, null flags, version entries and child order.
    bool Equals(const W_ExchangeItem& other) const;

    // The archive form of the whole tree (ours, versioned); ArchiveSize is the exact number of bytes that
    // StoreToArchive writes. LoadFromArchive answers a new tree or null (with a report, cursor unchanged) for
    // damaged bytes. None of them recurses, so the depth of a tree is bounded only by memory.
    void StoreToArchive(W_Archive& archive) const;
    size_t ArchiveSize() const;
    static std::unique_ptr<W_ExchangeItem> LoadFromArchive(W_Archive& archive, W_Error& error);

    // Builds a tree from a parsed XML document (WExchangeXml.h); null with a report when it is no tree.
    static std::unique_ptr<W_ExchangeItem> CreateFromXML(const W_XMLDOMDocument& document, W_Error& error,
                                                         const IComparator* comparator);

  protected:
    W_ExchangeItem(W_ItemName&& name, Kind kind)
        : inArena_(false), nameIsKey_(name.key_ != nullptr), kind_(static_cast<uint8_t>(kind)) {
        if (nameIsKey_)
            name_.key = name.key_;
        else
            std::construct_at(&name_.text, std::move(name.text_));
    }
    // The hash of the name by which nodes find their children: a key's is made with the key.
    uint32_t NameHash() const {
        return nameIsKey_ ? name_.key->NameHash() : W_ExchangeNameHash(name_.text.Str());
    }
    // The name of `item` for a copy of it: the same key, or a copy of its text.
    static W_ItemName NameOf(const W_ExchangeItem& item) {
        if (item.nameIsKey_) return W_ItemName(*item.name_.key);
        return W_ItemName(item.name_.text);
    }

  private:
    friend class W_ExchangeNode;
    friend struct W_ExchangeTree;
    friend class W_ExchangeArena;
    // The item's own text, or the fixed key it was made with (nameIsKey_).
    union Name {
        Name() {}
        ~Name() {}
        W_LStringW text;
        const W_KeyName* key;
    } name_;
    W_ExchangeNode* parent_ = nullptr;
    // In a node that finds its children by name, the children of one name form a ring in child order:
    // `newer_` leads to the next one (from the last back to the first), `older_` the other way.
    W_ExchangeItem* older_ = nullptr;
    W_ExchangeItem* newer_ = nullptr;
    // The place in the parent's child table.
    uint32_t slot_ = 0;
    // Whether the item lives in an arena, whose address then sits in front of the item.
    bool inArena_ : 1;
    // Whether name_ holds a key rather than a text. Both flags share a byte, so that the values' type and
    // null flag still fit into the padding at the end.
    bool nameIsKey_ : 1;
    // What GetKind answers, kept (in a byte of the padding) so that the views of the item need no virtual
    // call.
    uint8_t kind_;
};

// An item with ordered children and an optional version entry.
class W_ExchangeNode : public W_ExchangeItem {
  public:
    ~W_ExchangeNode() override;

    int GetCount() const { return static_cast<int>(children_.size() - head_ - holes_); }
    W_ExchangeItem* GetItemByIdx(int index);
    const W_ExchangeItem* GetItemByIdx(int index) const;
    W_ExchangeItemClass* GetItemClassByIdx(int index);
    const W_ExchangeItemClass* GetItemClassByIdx(int index) const;

    // Appends the child; the node owns it from then on (an item that belonged to another node is taken out
    // of it first). Answers the item; null for a null item and for the node itself or one of its ancestors,
    // which would make a cycle (such an item stays where it was).
    W_ExchangeItem* AddItem(W_ExchangeItem* item);
    template <class T>
    T* AddItem(std::unique_ptr<T> item) {
        T* raw = item.get();
        if (!AddItem(static_cast<W_ExchangeItem*>(raw))) return nullptr;
        item.release();
        return raw;
    }
    // Appends a new value made from an X_ typed value; null when the heap could not give it.
    template <class X>
    W_ExchangeValue* AddValue(W_ItemName&& name, const X& value);
    // Takes the child out without deleting it; the caller owns it then. True when it was a child.
    bool ExtractItemAlive(W_ExchangeItem* item);
    // Removes and deletes the child. True when it was a child.
    bool RemoveItem(W_ExchangeItem* item);
    void RemoveAll();

    // Version entry of the node (absent unless added).
    void AddVersionEntry(int version) { version_ = version; }
    bool HasVersionEntry() const { return version_ >= 0; }
    int GetVersionEntry() const { return version_; }

    // Visits every child (depth first, in order); the node itself is visited as `name` when the name is not
    // empty, otherwise under its own name.
    void AcceptForAllChildren(IExchangeItemVisitor& visitor, const W_LStringW& name) const;

  protected:
    // `byName`: the node finds its children by name (classes, keyed sequences).
    W_ExchangeNode(W_ItemName&& name, bool byName, Kind kind)
        : W_ExchangeItem(std::move(name), kind), byName_(byName) {}
    // The last child of that name in child order (the most recently added), or null.
    W_ExchangeItem* FindLast(std::u16string_view name) const;
    // The first child of that name in child order, or null.
    W_ExchangeItem* FindFirst(std::u16string_view name) const;
    // Puts `item` (of the same name, without a parent) in the place of the child `old`, which is left
    // without a parent.
    void Replace(W_ExchangeItem* old, W_ExchangeItem* item);

  private:
    friend class W_ExchangeItem;
    friend struct W_ExchangeTree;
    friend struct W_ExchangeBuilder;

    // Open addressing over the last child of each name: the hash of the name and the child's slot. Empty
    // while the node is small.
    struct NameEntry {
        uint32_t hash;
        uint32_t slot;
    };
    static constexpr uint32_t kNoSlot = 0xFFFFFFFF;
    // Up to this many children a node searches them instead of keeping an index.
    static constexpr size_t kSmallNode = 8;

    void MakeRoom(size_t more);
    void Append(W_ExchangeItem* item);
    void AppendUnlinked(W_ExchangeItem* item);
    void AppendUnlinked(W_ExchangeItem* const* items, size_t count);
    void Detach(W_ExchangeItem* item);
    void Trim();
    void Compact() const;
    // Drops every child without deleting it (the caller has taken them over).
    void ForgetChildren();
    W_ExchangeItem* ScanLast(std::u16string_view name, const W_ExchangeItem* except) const;
    size_t FindEntry(uint32_t hash, std::u16string_view name) const;
    size_t FindEntryOf(const W_ExchangeItem* last) const;
    void PlaceEntry(uint32_t hash, uint32_t slot);
    void EraseEntry(size_t at);
    void GrowIndex(size_t names);
    void Link(W_ExchangeItem* item);
    void LinkHashed(W_ExchangeItem* item, uint32_t hash);
    void LinkAfterLast(W_ExchangeItem* item, W_ExchangeItem* last, size_t entry);
    void LinkFrom(size_t first);
    void Unlink(W_ExchangeItem* item);

    // The children in order, owned. A child taken out leaves a null slot until the table is compacted
    // (on the next access by index), so taking children out never shifts the others.
    mutable std::vector<W_ExchangeItem*> children_;
    mutable uint32_t head_ = 0;   // slots before it are empty
    mutable uint32_t holes_ = 0;  // empty slots from head_ on
    int version_ = -1;
    bool byName_;
    uint32_t names_ = 0;  // entries in use
    mutable std::vector<NameEntry> index_;
};

// A class: children by name. Lookup by exact name answers the most recently added child of that name.
class W_ExchangeItemClass : public W_ExchangeNode {
  public:
    W_DECLARE_CLASSNAME(W_ExchangeItemClass)
    explicit W_ExchangeItemClass(W_ItemName&& name = W_ItemName())
        : W_ExchangeNode(std::move(name), true, Kind::Class) {}
    Kind GetKind() const override { return Kind::Class; }
    std::unique_ptr<W_ExchangeItem> CreateCopy() const override;
    std::unique_ptr<W_ExchangeItemClass> CreateClassCopy() const;

    W_ExchangeItem* GetItem(const W_LStringW& name);
    const W_ExchangeItem* GetItem(const W_LStringW& name) const;
    bool ItemExists(const W_LStringW& name) const { return GetItem(name) != nullptr; }
    W_ExchangeValue* GetItemValue(const W_LStringW& name);
    const W_ExchangeValue* GetItemValue(const W_LStringW& name) const;
    // The value when present and not null, else null.
    const W_ExchangeValue* GetItemValueNotNull(const W_LStringW& name) const;
    W_ExchangeItemClass* GetItemClass(const W_LStringW& name);
    const W_ExchangeItemClass* GetItemClass(const W_LStringW& name) const;
    W_ExchangeItemSequence* GetItemSequence(const W_LStringW& name);
    const W_ExchangeItemSequence* GetItemSequence(const W_LStringW& name) const;
    W_ExchangeStringKeySequence* GetItemStringKeySequence(const W_LStringW& name);
    const W_ExchangeStringKeySequence* GetItemStringKeySequence(const W_LStringW& name) const;

    // Adds the item only when no child has its name; otherwise deletes it. Answers whether it was added.
    bool AddItemIfNew(W_ExchangeItem* item);
    // Puts the item in place of the child of the same name (the one lookup answers), or adds it.
    void SetItem(W_ExchangeItem* item);
    // Removes and deletes the child of that name (the one lookup answers). True when there was one.
    bool RemoveItem(const W_LStringW& name);
    using W_ExchangeNode::RemoveItem;
};

// An ordered sequence of children; repeats allowed.
class W_ExchangeItemSequence : public W_ExchangeNode {
  public:
    W_DECLARE_CLASSNAME(W_ExchangeItemSequence)
    explicit W_ExchangeItemSequence(W_ItemName&& name = W_ItemName())
        : W_ExchangeNode(std::move(name), false, Kind::Sequence) {}
    Kind GetKind() const override { return Kind::Sequence; }
    std::unique_ptr<W_ExchangeItem> CreateCopy() const override;
};

// A sequence whose children are keyed by their names.
class W_ExchangeStringKeySequence : public W_ExchangeNode {
  public:
    W_DECLARE_CLASSNAME(W_ExchangeStringKeySequence)
    explicit W_ExchangeStringKeySequence(W_ItemName&& name = W_ItemName())
        : W_ExchangeNode(std::move(name), true, Kind::StringKeySequence) {}
    Kind GetKind() const override { return Kind::StringKeySequence; }
    std::unique_ptr<W_ExchangeItem> CreateCopy() const override;
    // The first child with that key (in child order), or null.
    W_ExchangeItem* GetItemByKey(const W_LStringW& key);
    const W_ExchangeItem* GetItemByKey(const W_LStringW& key) const;
};

// A typed leaf that may be null.
class W_ExchangeValue : public W_ExchangeItem {
  public:
    W_DECLARE_CLASSNAME(W_ExchangeValue)
    W_ExchangeValue(W_ItemName&& name, const X_String& v);
    W_ExchangeValue(W_ItemName&& name, X_String&& v);
    W_ExchangeValue(W_ItemName&& name, const X_Blob& v);
    // Numbers and flags inline: writers make them key by key.
    W_ExchangeValue(W_ItemName&& name, const X_Int32& v)
        : W_ExchangeItem(std::move(name), Kind::Value), type_(X_TYPE_INT32), null_(v.IsNull()) {
        data_.int32 = v.Get();
    }
    W_ExchangeValue(W_ItemName&& name, const X_Double& v)
        : W_ExchangeItem(std::move(name), Kind::Value), type_(X_TYPE_DOUBLE), null_(v.IsNull()) {
        data_.real = v.Get();
    }
    W_ExchangeValue(W_ItemName&& name, const X_Id& v)
        : W_ExchangeItem(std::move(name), Kind::Value), type_(X_TYPE_ID), null_(v.IsNull()) {
        data_.id = v.Get().GetValue();
    }
    W_ExchangeValue(W_ItemName&& name, const X_Bool& v)
        : W_ExchangeItem(std::move(name), Kind::Value), type_(X_TYPE_BOOL), null_(v.IsNull()) {
        data_.flag = v.Get();
    }
    // A null value of the given type.
    W_ExchangeValue(W_ItemName&& name, X_DataType nullOfType);
    ~W_ExchangeValue() override;

    Kind GetKind() const override { return Kind::Value; }
    std::unique_ptr<W_ExchangeItem> CreateCopy() const override;

    bool IsNull() const { return null_; }
    X_DataType GetDataType() const { return static_cast<X_DataType>(type_); }

    // Typed getters: the value, or the type's empty value when the value is null or of another type.
    W_LStringW GetStringValue() const;
    int32_t GetInt32Value() const;
    double GetDoubleValue() const;
    W_RefBasis_SC<W_Archive> GetBlobValue() const;
    W_ID GetWidValue() const;
    bool GetBoolValue() const;
    // Reporting getters: false (out value unchanged) when the value is null or of another type.
    bool GetStringValue(W_LStringW& out) const;
    bool GetInt32Value(int32_t& out) const;
    bool GetDoubleValue(double& out) const;
    bool GetBlobValue(W_RefBasis_SC<W_Archive>& out) const;
    bool GetWidValue(W_ID& out) const;
    bool GetBoolValue(bool& out) const;
    // The value's own text, without a copy, when it is a string that is not null; else null.
    const W_LStringW* GetStringValuePtr() const {
        return null_ || type_ != X_TYPE_STRING ? nullptr : &data_.text;
    }

    void SetValue(const X_String& v);
    void SetValue(const X_Int32& v);
    void SetValue(const X_Double& v);
    void SetValue(const X_Blob& v);
    void SetValue(const X_Id& v);
    void SetValue(const X_Bool& v);
    void SetNull() { null_ = true; }

    // Equality of type, null flag and value (blobs by their bytes).
    bool ValueEquals(const W_ExchangeValue& other) const;

  private:
    friend struct W_ExchangeTree;
    // The payload of the type in type_ (kept while the value is null). Text and blob are the members with
    // a life of their own; the others are plain numbers.
    union Payload {
        Payload() : id(0) {}
        ~Payload() {}
        W_LStringW text;
        W_RefBasis_SC<W_Archive> blob;
        int32_t int32;
        double real;
        int64_t id;
        bool flag;
    };
    void StartPayload(uint8_t type);
    void EndPayload();
    // Takes the null flag and the value of `source`, which has this value's type. False when the heap could
    // not give a blob's copy.
    bool CopyPayloadFrom(const W_ExchangeValue& source);
    // The type and the null flag sit in the padding at the end of the base.
    uint8_t type_;
    bool null_;
    Payload data_;
};

template <class X>
W_ExchangeValue* W_ExchangeNode::AddValue(W_ItemName&& name, const X& value) {
    W_ExchangeValue* item = new W_ExchangeValue(std::move(name), value);
    if (!item) return nullptr;
    AddItem(item);
    return item;
}

inline void W_ExchangeNode::AppendUnlinked(W_ExchangeItem* item) {
    children_.push_back(item);
    item->parent_ = this;
    item->slot_ = static_cast<uint32_t>(children_.size() - 1);
    item->older_ = item->newer_ = nullptr;
}

inline W_ExchangeNode* W_ExchangeItem::GetExchangeNode() {
    return kind_ == static_cast<uint8_t>(Kind::Value) ? nullptr : static_cast<W_ExchangeNode*>(this);
}
inline const W_ExchangeNode* W_ExchangeItem::GetExchangeNode() const {
    return kind_ == static_cast<uint8_t>(Kind::Value) ? nullptr : static_cast<const W_ExchangeNode*>(this);
}
inline W_ExchangeItemClass* W_ExchangeItem::GetExchangeItemClass() {
    return kind_ == static_cast<uint8_t>(Kind::Class) ? static_cast<W_ExchangeItemClass*>(this) : nullptr;
}
inline const W_ExchangeItemClass* W_ExchangeItem::GetExchangeItemClass() const {
    return kind_ == static_cast<uint8_t>(Kind::Class) ? static_cast<const W_ExchangeItemClass*>(this)
                                                      : nullptr;
}
inline W_ExchangeItemSequence* W_ExchangeItem::GetExchangeItemSequence() {
    return kind_ == static_cast<uint8_t>(Kind::Sequence) ? static_cast<W_ExchangeItemSequence*>(this)
                                                         : nullptr;
}
inline const W_ExchangeItemSequence* W_ExchangeItem::GetExchangeItemSequence() const {
    return kind_ == static_cast<uint8_t>(Kind::Sequence) ? static_cast<const W_ExchangeItemSequence*>(this)
                                                         : nullptr;
}
inline W_ExchangeStringKeySequence* W_ExchangeItem::GetExchangeStringKeySequence() {
    return kind_ == static_cast<uint8_t>(Kind::StringKeySequence)
               ? static_cast<W_ExchangeStringKeySequence*>(this)
               : nullptr;
}
inline const W_ExchangeStringKeySequence* W_ExchangeItem::GetExchangeStringKeySequence() const {
    return kind_ == static_cast<uint8_t>(Kind::StringKeySequence)
               ? static_cast<const W_ExchangeStringKeySequence*>(this)
               : nullptr;
}
inline W_ExchangeValue* W_ExchangeItem::GetExchangeValue() {
    return kind_ == static_cast<uint8_t>(Kind::Value) ? static_cast<W_ExchangeValue*>(this) : nullptr;
}
inline const W_ExchangeValue* W_ExchangeItem::GetExchangeValue() const {
    return kind_ == static_cast<uint8_t>(Kind::Value) ? static_cast<const W_ExchangeValue*>(this) : nullptr;
}

// The typed getters of numbers and flags, inline: readers of call items ask them key by key.
inline bool W_ExchangeValue::GetInt32Value(int32_t& out) const {
    if (null_ || type_ != X_TYPE_INT32) return false;
    out = data_.int32;
    return true;
}
inline bool W_ExchangeValue::GetDoubleValue(double& out) const {
    if (null_ || type_ != X_TYPE_DOUBLE) return false;
    out = data_.real;
    return true;
}
inline bool W_ExchangeValue::GetWidValue(W_ID& out) const {
    if (null_ || type_ != X_TYPE_ID) return false;
    out = W_ID(data_.id);
    return true;
}
inline bool W_ExchangeValue::GetBoolValue(bool& out) const {
    if (null_ || type_ != X_TYPE_BOOL) return false;
    out = data_.flag;
    return true;
}
inline int32_t W_ExchangeValue::GetInt32Value() const {
    int32_t v = 0;
    GetInt32Value(v);
    return v;
}
inline double W_ExchangeValue::GetDoubleValue() const {
    double v = 0.0;
    GetDoubleValue(v);
    return v;
}
inline W_ID W_ExchangeValue::GetWidValue() const {
    W_ID v;
    GetWidValue(v);
    return v;
}
inline bool W_ExchangeValue::GetBoolValue() const {
    bool v = false;
    GetBoolValue(v);
    return v;
}

// Visitor over a tree, as the XML writer uses it.
class IExchangeItemVisitor {
  public:
    virtual ~IExchangeItemVisitor() = default;
    virtual void BeginNode(const W_ExchangeNode& node, const W_LStringW& name) = 0;
    virtual void EndNode(const W_ExchangeNode& node, const W_LStringW& name) = 0;
    virtual void VisitValue(const W_ExchangeValue& value) = 0;
};
