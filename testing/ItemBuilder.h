// Builds call items for the tests: a class with typed values, null values, child classes and sequences.
#pragma once

#include <memory>

#include "wrl/WError.h"
#include "wrl/WExchange.h"

namespace hxtest {

// Owns one class item and fills it through chained calls, each returning the builder. Get lends
// the tree, while Release hands it over and leaves the builder empty, so nothing may be added
// afterwards.
class ItemBuilder {
  public:
    explicit ItemBuilder(const char* name = "item")
        : item_(std::make_unique<W_ExchangeItemClass>(W_LStringW(name))) {}

    ItemBuilder& Str(const char* key, const W_LStringW& v) { return Add(key, X_String(v)); }
    ItemBuilder& Int(const char* key, int32_t v) { return Add(key, X_Int32(v)); }
    ItemBuilder& Dbl(const char* key, double v) { return Add(key, X_Double(v)); }
    ItemBuilder& Bool(const char* key, bool v) { return Add(key, X_Bool(v)); }
    ItemBuilder& Id(const char* key, int64_t v) { return Add(key, X_Id(W_ID(v))); }
    ItemBuilder& Blob(const char* key, const W_Archive& archive) {
        // Wraps a new copy of the archive, so the caller's archive may be a temporary.
        return Add(key, X_Blob(W_RefBasis_SC<W_Archive>(new W_Archive(archive))));
    }
    // Adds a value that has a type but no content, which differs from leaving the key out.
    ItemBuilder& Null(const char* key, X_DataType type) {
        item_->AddItem(new W_ExchangeValue(W_LStringW(key), type));
        return *this;
    }
    // Takes the child's tree out of its builder, so a child can be added only once.
    ItemBuilder& Class(ItemBuilder& child) {
        item_->AddItem(child.Release());
        return *this;
    }
    // Lets a temporary builder be passed. The named parameter is an lvalue, so this calls the
    // overload above and not itself.
    ItemBuilder& Class(ItemBuilder&& child) { return Class(child); }
    // Adds a sequence of the given children and answers it.
    W_ExchangeItemSequence* Sequence(const char* key, std::initializer_list<W_ExchangeItem*> children = {}) {
        auto* seq = new W_ExchangeItemSequence(W_LStringW(key));
        for (W_ExchangeItem* child : children)
            seq->AddItem(child);
        // The sequence now belongs to the item's tree; the returned pointer is for adding more
        // children later.
        item_->AddItem(seq);
        return seq;
    }
    ItemBuilder& Remove(const char* key) {
        item_->RemoveItem(W_LStringW(key));
        return *this;
    }

    W_ExchangeItemClass* Get() const { return item_.get(); }
    W_ExchangeItemClass* operator->() const { return item_.get(); }
    W_ExchangeItemClass* Release() { return item_.release(); }

  private:
    template <class X>
    ItemBuilder& Add(const char* key, const X& value) {
        item_->AddItem(new W_ExchangeValue(W_LStringW(key), value));
        return *this;
    }
    std::unique_ptr<W_ExchangeItemClass> item_;
};

// Number of entries of `error` with the key `key` and the parameter `parameter`.
inline int CountKey(const W_Error& error, const W_LStringW& key, const W_LStringW& parameter) {
    int n = 0;
    // Looks at the top level only: entries of kind DetailKey and those inside nested errors are
    // not counted.
    for (const W_ErrorEntry& e : error.Entries())
        if (e.kind == W_ErrorEntry::Kind::Key && e.text == key && e.parameter == parameter) ++n;
    return n;
}

// The name of the missing value is the entry's parameter, not its key.
inline int CountMissing(const W_Error& error, const W_LStringW& key) {
    return CountKey(error, u"WAF_ERR_MISSING_XVALUE", key);
}

}  // namespace hxtest
