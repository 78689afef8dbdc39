// The exchange-item tree: ownership, lookup by name, copies, equality and the archive form.
//
// Trees come from outside (other modules, XML, archives) and may be arbitrarily deep, so nothing here
// recurses over the tree: destruction, copy, comparison, traversal and both archive directions run on an
// explicit stack.
#include "wrl/WExchange.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The format version of the tree's archive form.
constexpr int32_t kTreeArchiveVersion = 1;

// Item tags of the archive form.
enum : uint8_t { kTagClass = 1, kTagSequence = 2, kTagStringKeySequence = 3, kTagValue = 4 };

// The fewest bytes one item takes in the archive form (tag, empty name, value type, null flag).
constexpr size_t kMinItemBytes = 1 + 4 + 1 + 1;

bool IsKnownType(int type) {
    switch (type) {
        case X_TYPE_NONE:
        case X_TYPE_STRING:
        case X_TYPE_INT32:
        case X_TYPE_DOUBLE:
        case X_TYPE_BLOB:
        case X_TYPE_ID:
        case X_TYPE_BOOL:
            return true;
        default:
            return false;
    }
}

bool SameBytes(const W_RefBasis_SC<W_Archive>& a, const W_RefBasis_SC<W_Archive>& b) {
    static const W_Archive empty;
    const W_Archive& x = a.IsNull() ? empty : *a;
    const W_Archive& y = b.IsNull() ? empty : *b;
    return x == y;
}

}  // namespace

// Operations over whole trees, with access to the nodes' internals.
struct W_ExchangeTree {
    static std::vector<W_ExchangeItem*>& Children(W_ExchangeNode& node) { return node.children_; }

    // Appends a child that has no parent, without the checks of AddItem.
    static void Append(W_ExchangeNode& node, W_ExchangeItem* child) {
        node.children_.push_back(child);
        child->parent_ = &node;
        node.OnAdded(child);
    }

    static void SetParent(W_ExchangeItem& item, W_ExchangeNode* parent) { item.parent_ = parent; }

    // Deletes detached items with everything below them. Each node's children are taken over before the
    // node is deleted, so no destructor has anything left to recurse into.
    static void DestroyAll(std::vector<W_ExchangeItem*> work) {
        while (!work.empty()) {
            W_ExchangeItem* item = work.back();
            work.pop_back();
            if (W_ExchangeNode* node = item->GetExchangeNode()) {
                work.insert(work.end(), node->children_.begin(), node->children_.end());
                node->children_.clear();
                node->OnRemovedAll();
            }
            delete item;
        }
    }

    static void Destroy(W_ExchangeItem* item) {
        if (item) DestroyAll({item});
    }

    // A copy of the item without its children; null when memory runs out.
    static W_ExchangeItem* ShallowCopy(const W_ExchangeItem& source) {
        W_ExchangeNode* node = nullptr;
        switch (source.GetKind()) {
            case W_ExchangeItem::Kind::Class:
                node = new W_ExchangeItemClass(source.GetName());
                break;
            case W_ExchangeItem::Kind::Sequence:
                node = new W_ExchangeItemSequence(source.GetName());
                break;
            case W_ExchangeItem::Kind::StringKeySequence:
                node = new W_ExchangeStringKeySequence(source.GetName());
                break;
            case W_ExchangeItem::Kind::Value:
                return source.CreateCopy().release();
        }
        if (node) node->version_ = source.GetExchangeNode()->version_;
        return node;
    }

    // Copies the children of `source` (deeply) into `target`. False when memory ran out; what was copied
    // until then stays in `target`.
    static bool CopyChildren(const W_ExchangeNode& source, W_ExchangeNode& target) {
        std::vector<std::pair<const W_ExchangeNode*, W_ExchangeNode*>> work{{&source, &target}};
        while (!work.empty()) {
            auto [from, to] = work.back();
            work.pop_back();
            for (const W_ExchangeItem* child : from->children_) {
                W_ExchangeItem* copy = ShallowCopy(*child);
                if (!copy) return false;
                Append(*to, copy);
                if (const W_ExchangeNode* node = child->GetExchangeNode(); node && !node->children_.empty())
                    work.emplace_back(node, copy->GetExchangeNode());
            }
        }
        return true;
    }

    static std::unique_ptr<W_ExchangeItem> Clone(const W_ExchangeItem& source) {
        W_ExchangeItem* root = ShallowCopy(source);
        if (!root) return nullptr;
        if (const W_ExchangeNode* node = source.GetExchangeNode()) {
            if (!CopyChildren(*node, *root->GetExchangeNode())) {
                Destroy(root);
                return nullptr;
            }
        }
        return std::unique_ptr<W_ExchangeItem>(root);
    }

    // Calls visit(item) for the item and everything below it, parents before children, in child order.
    template <class F>
    static void ForEach(const W_ExchangeItem& root, F visit) {
        std::vector<const W_ExchangeItem*> work{&root};
        while (!work.empty()) {
            const W_ExchangeItem* item = work.back();
            work.pop_back();
            visit(*item);
            if (const W_ExchangeNode* node = item->GetExchangeNode())
                work.insert(work.end(), node->children_.rbegin(), node->children_.rend());
        }
    }

    static size_t HeadSize(const W_ExchangeItem& item);
    static void StoreHead(const W_ExchangeItem& item, W_Archive& archive);
    static W_ExchangeItem* LoadHead(W_Archive& archive, uint32_t& childCount, const char*& what);
};

// ---- W_ExchangeItem ----

void W_ExchangeItem::SetName(const W_LStringW& name) {
    if (name == name_) return;
    W_LStringW old = name_;
    name_ = name;
    if (parent_) parent_->OnRenamed(this, old);
}

W_ExchangeNode* W_ExchangeItem::GetExchangeNode() {
    return GetKind() == Kind::Value ? nullptr : static_cast<W_ExchangeNode*>(this);
}
const W_ExchangeNode* W_ExchangeItem::GetExchangeNode() const {
    return GetKind() == Kind::Value ? nullptr : static_cast<const W_ExchangeNode*>(this);
}
W_ExchangeItemClass* W_ExchangeItem::GetExchangeItemClass() {
    return GetKind() == Kind::Class ? static_cast<W_ExchangeItemClass*>(this) : nullptr;
}
const W_ExchangeItemClass* W_ExchangeItem::GetExchangeItemClass() const {
    return GetKind() == Kind::Class ? static_cast<const W_ExchangeItemClass*>(this) : nullptr;
}
W_ExchangeItemSequence* W_ExchangeItem::GetExchangeItemSequence() {
    return GetKind() == Kind::Sequence ? static_cast<W_ExchangeItemSequence*>(this) : nullptr;
}
const W_ExchangeItemSequence* W_ExchangeItem::GetExchangeItemSequence() const {
    return GetKind() == Kind::Sequence ? static_cast<const W_ExchangeItemSequence*>(this) : nullptr;
}
W_ExchangeStringKeySequence* W_ExchangeItem::GetExchangeStringKeySequence() {
    return GetKind() == Kind::StringKeySequence ? static_cast<W_ExchangeStringKeySequence*>(this) : nullptr;
}
const W_ExchangeStringKeySequence* W_ExchangeItem::GetExchangeStringKeySequence() const {
    return GetKind() == Kind::StringKeySequence ? static_cast<const W_ExchangeStringKeySequence*>(this)
                                                : nullptr;
}
W_ExchangeValue* W_ExchangeItem::GetExchangeValue() {
    return GetKind() == Kind::Value ? static_cast<W_ExchangeValue*>(this) : nullptr;
}
const W_ExchangeValue* W_ExchangeItem::GetExchangeValue() const {
    return GetKind() == Kind::Value ? static_cast<const W_ExchangeValue*>(this) : nullptr;
}

bool W_ExchangeItem::Equals(const W_ExchangeItem& other) const {
    std::vector<std::pair<const W_ExchangeItem*, const W_ExchangeItem*>> work{{this, &other}};
    while (!work.empty()) {
        auto [a, b] = work.back();
        work.pop_back();
        if (a->GetKind() != b->GetKind() || a->GetName() != b->GetName()) return false;
        if (const W_ExchangeValue* va = a->GetExchangeValue()) {
            if (!va->ValueEquals(*b->GetExchangeValue())) return false;
            continue;
        }
        const W_ExchangeNode* na = a->GetExchangeNode();
        const W_ExchangeNode* nb = b->GetExchangeNode();
        if (na->GetVersionEntry() != nb->GetVersionEntry() || na->GetCount() != nb->GetCount()) return false;
        for (int i = na->GetCount() - 1; i >= 0; --i)
            work.emplace_back(na->GetItemByIdx(i), nb->GetItemByIdx(i));
    }
    return true;
}

// ---- archive form ----
//
// Version (int32), then the items parents first, in child order. Each item: tag (uint8), name (string);
// a node then has its version entry (int32, -1 for none) and its child count (uint32); a value has its type
// (uint8), its null flag (uint8) and, when not null, its payload: string, int32, double, blob (uint32 length
// and bytes), id (int64) or bool (uint8).

size_t W_ExchangeTree::HeadSize(const W_ExchangeItem& item) {
    size_t size = 1 + W_Archive::StringArchiveSize(item.GetName());
    const W_ExchangeValue* value = item.GetExchangeValue();
    if (!value) return size + 8;
    size += 2;
    if (value->IsNull()) return size;
    switch (value->GetDataType()) {
        case X_TYPE_STRING:
            return size + W_Archive::StringArchiveSize(value->GetStringValue());
        case X_TYPE_INT32:
            return size + 4;
        case X_TYPE_DOUBLE:
        case X_TYPE_ID:
            return size + 8;
        case X_TYPE_BLOB: {
            W_RefBasis_SC<W_Archive> blob = value->GetBlobValue();
            return size + 4 + (blob.IsNull() ? 0 : blob->Bufsize());
        }
        case X_TYPE_BOOL:
            return size + 1;
        case X_TYPE_NONE:
            break;
    }
    return size;
}

void W_ExchangeTree::StoreHead(const W_ExchangeItem& item, W_Archive& archive) {
    const W_ExchangeValue* value = item.GetExchangeValue();
    switch (item.GetKind()) {
        case W_ExchangeItem::Kind::Class:
            archive.StoreUInt8(kTagClass);
            break;
        case W_ExchangeItem::Kind::Sequence:
            archive.StoreUInt8(kTagSequence);
            break;
        case W_ExchangeItem::Kind::StringKeySequence:
            archive.StoreUInt8(kTagStringKeySequence);
            break;
        case W_ExchangeItem::Kind::Value:
            archive.StoreUInt8(kTagValue);
            break;
    }
    archive.StoreString(item.GetName());
    if (!value) {
        const W_ExchangeNode& node = *item.GetExchangeNode();
        archive.StoreInt32(node.HasVersionEntry() ? node.GetVersionEntry() : -1);
        archive.StoreUInt32(static_cast<uint32_t>(node.GetCount()));
        return;
    }
    archive.StoreUInt8(static_cast<uint8_t>(value->GetDataType()));
    archive.StoreBool(value->IsNull());
    if (value->IsNull()) return;
    switch (value->GetDataType()) {
        case X_TYPE_STRING:
            archive.StoreString(value->GetStringValue());
            break;
        case X_TYPE_INT32:
            archive.StoreInt32(value->GetInt32Value());
            break;
        case X_TYPE_DOUBLE:
            archive.StoreDouble(value->GetDoubleValue());
            break;
        case X_TYPE_BLOB: {
            W_RefBasis_SC<W_Archive> blob = value->GetBlobValue();
            archive.StoreArchive(blob.IsNull() ? W_Archive() : *blob);
            break;
        }
        case X_TYPE_ID:
            archive.StoreInt64(value->GetWidValue().GetValue());
            break;
        case X_TYPE_BOOL:
            archive.StoreBool(value->GetBoolValue());
            break;
        case X_TYPE_NONE:
            break;
    }
}

// Reads one item without its children; null (with `what` naming the field) when the bytes are damaged.
W_ExchangeItem* W_ExchangeTree::LoadHead(W_Archive& archive, uint32_t& childCount, const char*& what) {
    childCount = 0;
    uint8_t tag = 0;
    W_LStringW name;
    what = "item head";
    if (!archive.LoadUInt8(tag) || !archive.LoadString(name)) return nullptr;
    if (tag == kTagClass || tag == kTagSequence || tag == kTagStringKeySequence) {
        int32_t version = 0;
        what = "node head";
        if (!archive.LoadInt32(version) || !archive.LoadUInt32(childCount)) return nullptr;
        what = "child count larger than the archive";
        if (version < -1 || childCount > archive.Remaining() / kMinItemBytes) return nullptr;
        W_ExchangeNode* node = nullptr;
        if (tag == kTagClass)
            node = new W_ExchangeItemClass(name);
        else if (tag == kTagSequence)
            node = new W_ExchangeItemSequence(name);
        else
            node = new W_ExchangeStringKeySequence(name);
        what = "out of memory";
        if (node) node->version_ = version;
        return node;
    }
    what = "item tag";
    if (tag != kTagValue) return nullptr;
    uint8_t type = 0;
    uint8_t isNull = 0;
    what = "value head";
    if (!archive.LoadUInt8(type) || !archive.LoadUInt8(isNull) || !IsKnownType(type) || isNull > 1)
        return nullptr;
    std::unique_ptr<W_ExchangeValue> value;
    what = "value";
    if (isNull || type == X_TYPE_NONE) {
        if (!isNull) return nullptr;
        value.reset(new W_ExchangeValue(name, static_cast<X_DataType>(type)));
    } else {
        switch (type) {
            case X_TYPE_STRING: {
                W_LStringW s;
                if (!archive.LoadString(s)) return nullptr;
                value.reset(new W_ExchangeValue(name, X_String(std::move(s))));
                break;
            }
            case X_TYPE_INT32: {
                int32_t v = 0;
                if (!archive.LoadInt32(v)) return nullptr;
                value.reset(new W_ExchangeValue(name, X_Int32(v)));
                break;
            }
            case X_TYPE_DOUBLE: {
                double v = 0;
                if (!archive.LoadDouble(v)) return nullptr;
                value.reset(new W_ExchangeValue(name, X_Double(v)));
                break;
            }
            case X_TYPE_BLOB: {
                W_RefBasis_SC<W_Archive> blob(new W_Archive());
                if (blob.IsNull() || !archive.LoadArchive(*blob)) return nullptr;
                value.reset(new W_ExchangeValue(name, X_Blob(blob)));
                break;
            }
            case X_TYPE_ID: {
                int64_t v = 0;
                if (!archive.LoadInt64(v)) return nullptr;
                value.reset(new W_ExchangeValue(name, X_Id(W_ID(v))));
                break;
            }
            case X_TYPE_BOOL: {
                uint8_t v = 0;
                if (!archive.LoadUInt8(v) || v > 1) return nullptr;
                value.reset(new W_ExchangeValue(name, X_Bool(v != 0)));
                break;
            }
        }
    }
    what = "out of memory";
    return value.release();
}

size_t W_ExchangeItem::ArchiveSize() const {
    size_t size = 4;
    W_ExchangeTree::ForEach(*this,
                            [&size](const W_ExchangeItem& item) { size += W_ExchangeTree::HeadSize(item); });
    return size;
}

void W_ExchangeItem::StoreToArchive(W_Archive& archive) const {
    archive.StoreVersion(kTreeArchiveVersion);
    W_ExchangeTree::ForEach(
        *this, [&archive](const W_ExchangeItem& item) { W_ExchangeTree::StoreHead(item, archive); });
}

std::unique_ptr<W_ExchangeItem> W_ExchangeItem::LoadFromArchive(W_Archive& archive, W_Error& error) {
    const size_t start = archive.GetPosition();
    W_ExchangeItem* root = nullptr;
    const char* what = "format version";
    auto fail = [&]() -> std::unique_ptr<W_ExchangeItem> {
        const size_t at = archive.Failed() ? archive.FailurePosition() : archive.GetPosition();
        W_ExchangeTree::Destroy(root);
        error.AddTailErrKey(u"WRL_ERR_ARCHIVE_DAMAGED", u"W_ExchangeItem");
        error.AddTailDetailError(W_LStringW(what), static_cast<int>(at));
        archive.SetPosition(start);
        return nullptr;
    };
    int32_t version = 0;
    if (!archive.LoadVersion(version, kTreeArchiveVersion, kTreeArchiveVersion, error)) return fail();
    uint32_t count = 0;
    root = W_ExchangeTree::LoadHead(archive, count, what);
    if (!root) return fail();
    // Open nodes with the number of children still to read.
    std::vector<std::pair<W_ExchangeNode*, uint32_t>> open;
    if (count) open.emplace_back(root->GetExchangeNode(), count);
    while (!open.empty()) {
        if (open.back().second == 0) {
            open.pop_back();
            continue;
        }
        --open.back().second;
        W_ExchangeNode* parent = open.back().first;
        W_ExchangeItem* child = W_ExchangeTree::LoadHead(archive, count, what);
        if (!child) return fail();
        W_ExchangeTree::Append(*parent, child);
        if (count) open.emplace_back(child->GetExchangeNode(), count);
    }
    return std::unique_ptr<W_ExchangeItem>(root);
}

// ---- W_ExchangeNode ----

W_ExchangeNode::~W_ExchangeNode() {
    std::vector<W_ExchangeItem*> work;
    work.swap(children_);
    W_ExchangeTree::DestroyAll(std::move(work));
}

W_ExchangeItem* W_ExchangeNode::GetItemByIdx(int index) {
    return index >= 0 && index < GetCount() ? children_[static_cast<size_t>(index)] : nullptr;
}
const W_ExchangeItem* W_ExchangeNode::GetItemByIdx(int index) const {
    return index >= 0 && index < GetCount() ? children_[static_cast<size_t>(index)] : nullptr;
}
W_ExchangeItemClass* W_ExchangeNode::GetItemClassByIdx(int index) {
    W_ExchangeItem* item = GetItemByIdx(index);
    return item ? item->GetExchangeItemClass() : nullptr;
}
const W_ExchangeItemClass* W_ExchangeNode::GetItemClassByIdx(int index) const {
    const W_ExchangeItem* item = GetItemByIdx(index);
    return item ? item->GetExchangeItemClass() : nullptr;
}

W_ExchangeItem* W_ExchangeNode::AddItem(W_ExchangeItem* item) {
    if (!item || item == this) return nullptr;
    // Only a node with children can be an ancestor of this node.
    if (const W_ExchangeNode* node = item->GetExchangeNode(); node && !node->children_.empty()) {
        for (const W_ExchangeNode* up = parent_; up; up = up->parent_)
            if (up == item) return nullptr;
    }
    if (item->parent_) item->parent_->ExtractItemAlive(item);
    W_ExchangeTree::Append(*this, item);
    return item;
}

W_ExchangeItem* W_ExchangeNode::Detach(size_t index) {
    W_ExchangeItem* item = children_[index];
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
    OnRemoved(item);
    item->parent_ = nullptr;
    return item;
}

bool W_ExchangeNode::ExtractItemAlive(W_ExchangeItem* item) {
    // Only the children are looked at, never the item itself, so a stale pointer answers false. Recently
    // added children are the likely ones to be taken out again.
    for (size_t i = children_.size(); i-- > 0;) {
        if (children_[i] == item) {
            Detach(i);
            return true;
        }
    }
    return false;
}

bool W_ExchangeNode::RemoveItem(W_ExchangeItem* item) {
    if (!ExtractItemAlive(item)) return false;
    W_ExchangeTree::Destroy(item);
    return true;
}

void W_ExchangeNode::RemoveAll() {
    std::vector<W_ExchangeItem*> work;
    work.swap(children_);
    OnRemovedAll();
    for (W_ExchangeItem* item : work)
        item->parent_ = nullptr;
    W_ExchangeTree::DestroyAll(std::move(work));
}

void W_ExchangeNode::AcceptForAllChildren(IExchangeItemVisitor& visitor, const W_LStringW& name) const {
    const W_LStringW& rootName = name.IsEmpty() ? GetName() : name;
    visitor.BeginNode(*this, rootName);
    std::vector<std::pair<const W_ExchangeNode*, size_t>> open{{this, 0}};
    while (!open.empty()) {
        auto& [node, next] = open.back();
        if (next == node->children_.size()) {
            visitor.EndNode(*node, node == this ? rootName : node->GetName());
            open.pop_back();
            continue;
        }
        const W_ExchangeItem* child = node->children_[next++];
        if (const W_ExchangeNode* childNode = child->GetExchangeNode()) {
            visitor.BeginNode(*childNode, childNode->GetName());
            open.emplace_back(childNode, 0);
        } else {
            visitor.VisitValue(*child->GetExchangeValue());
        }
    }
}

void W_ExchangeNode::CopyChildrenTo(W_ExchangeNode& target) const {
    W_ExchangeTree::CopyChildren(*this, target);
}

// ---- W_ExchangeItemClass ----

std::unique_ptr<W_ExchangeItem> W_ExchangeItemClass::CreateCopy() const {
    return W_ExchangeTree::Clone(*this);
}

std::unique_ptr<W_ExchangeItemClass> W_ExchangeItemClass::CreateClassCopy() const {
    return std::unique_ptr<W_ExchangeItemClass>(static_cast<W_ExchangeItemClass*>(CreateCopy().release()));
}

W_ExchangeItem* W_ExchangeItemClass::GetItem(const W_LStringW& name) {
    auto it = latest_.find(name);
    return it == latest_.end() ? nullptr : it->second.back();
}
const W_ExchangeItem* W_ExchangeItemClass::GetItem(const W_LStringW& name) const {
    auto it = latest_.find(name);
    return it == latest_.end() ? nullptr : it->second.back();
}

W_ExchangeValue* W_ExchangeItemClass::GetItemValue(const W_LStringW& name) {
    W_ExchangeItem* item = GetItem(name);
    return item ? item->GetExchangeValue() : nullptr;
}
const W_ExchangeValue* W_ExchangeItemClass::GetItemValue(const W_LStringW& name) const {
    const W_ExchangeItem* item = GetItem(name);
    return item ? item->GetExchangeValue() : nullptr;
}
const W_ExchangeValue* W_ExchangeItemClass::GetItemValueNotNull(const W_LStringW& name) const {
    const W_ExchangeValue* value = GetItemValue(name);
    return value && !value->IsNull() ? value : nullptr;
}
W_ExchangeItemClass* W_ExchangeItemClass::GetItemClass(const W_LStringW& name) {
    W_ExchangeItem* item = GetItem(name);
    return item ? item->GetExchangeItemClass() : nullptr;
}
const W_ExchangeItemClass* W_ExchangeItemClass::GetItemClass(const W_LStringW& name) const {
    const W_ExchangeItem* item = GetItem(name);
    return item ? item->GetExchangeItemClass() : nullptr;
}
W_ExchangeItemSequence* W_ExchangeItemClass::GetItemSequence(const W_LStringW& name) {
    W_ExchangeItem* item = GetItem(name);
    return item ? item->GetExchangeItemSequence() : nullptr;
}
const W_ExchangeItemSequence* W_ExchangeItemClass::GetItemSequence(const W_LStringW& name) const {
    const W_ExchangeItem* item = GetItem(name);
    return item ? item->GetExchangeItemSequence() : nullptr;
}
W_ExchangeStringKeySequence* W_ExchangeItemClass::GetItemStringKeySequence(const W_LStringW& name) {
    W_ExchangeItem* item = GetItem(name);
    return item ? item->GetExchangeStringKeySequence() : nullptr;
}
const W_ExchangeStringKeySequence* W_ExchangeItemClass::GetItemStringKeySequence(
    const W_LStringW& name) const {
    const W_ExchangeItem* item = GetItem(name);
    return item ? item->GetExchangeStringKeySequence() : nullptr;
}

bool W_ExchangeItemClass::AddItemIfNew(W_ExchangeItem* item) {
    if (!item || item->GetParent() == this) return false;
    if (!ItemExists(item->GetName())) return AddItem(item) != nullptr;
    // Refused: the item was handed over, so it is deleted, unless it holds this class (deleting it would
    // delete this class).
    for (const W_ExchangeNode* up = this; up; up = up->GetParent())
        if (up == item) return false;
    if (W_ExchangeNode* owner = item->GetParent()) owner->ExtractItemAlive(item);
    W_ExchangeTree::Destroy(item);
    return false;
}

void W_ExchangeItemClass::SetItem(W_ExchangeItem* item) {
    if (!item) return;
    W_ExchangeItem* old = GetItem(item->GetName());
    if (!old) {
        AddItem(item);
        return;
    }
    if (old == item || item == this) return;
    if (const W_ExchangeNode* node = item->GetExchangeNode(); node && node->GetCount() > 0) {
        for (const W_ExchangeNode* up = GetParent(); up; up = up->GetParent())
            if (up == item) return;
    }
    if (W_ExchangeNode* owner = item->GetParent()) owner->ExtractItemAlive(item);
    // `old` is still the last child of its name: taking `item` out above cannot have touched it.
    auto at = std::find(children_.begin(), children_.end(), old);
    *at = item;
    W_ExchangeTree::SetParent(*item, this);
    latest_[item->GetName()].back() = item;
    W_ExchangeTree::SetParent(*old, nullptr);
    W_ExchangeTree::Destroy(old);
}

bool W_ExchangeItemClass::RemoveItem(const W_LStringW& name) {
    return RemoveItem(GetItem(name));
}

void W_ExchangeItemClass::OnAdded(W_ExchangeItem* item) {
    latest_[item->GetName()].push_back(item);
}

void W_ExchangeItemClass::OnRemoved(W_ExchangeItem* item) {
    auto it = latest_.find(item->GetName());
    if (it == latest_.end()) return;
    std::vector<W_ExchangeItem*>& same = it->second;
    auto pos = std::find(same.rbegin(), same.rend(), item);
    if (pos != same.rend()) same.erase(std::next(pos).base());
    if (same.empty()) latest_.erase(it);
}

void W_ExchangeItemClass::OnRenamed(W_ExchangeItem* item, const W_LStringW& oldName) {
    auto it = latest_.find(oldName);
    if (it != latest_.end()) {
        std::vector<W_ExchangeItem*>& same = it->second;
        same.erase(std::remove(same.begin(), same.end(), item), same.end());
        if (same.empty()) latest_.erase(it);
    }
    Reindex(item->GetName());
}

// Rebuilds the list of children of that name in child order (the renamed child may sit anywhere in it).
void W_ExchangeItemClass::Reindex(const W_LStringW& name) {
    std::vector<W_ExchangeItem*> same;
    for (W_ExchangeItem* child : children_)
        if (child->GetName() == name) same.push_back(child);
    if (same.empty())
        latest_.erase(name);
    else
        latest_[name] = std::move(same);
}

// ---- sequences ----

std::unique_ptr<W_ExchangeItem> W_ExchangeItemSequence::CreateCopy() const {
    return W_ExchangeTree::Clone(*this);
}

std::unique_ptr<W_ExchangeItem> W_ExchangeStringKeySequence::CreateCopy() const {
    return W_ExchangeTree::Clone(*this);
}

W_ExchangeItem* W_ExchangeStringKeySequence::GetItemByKey(const W_LStringW& key) {
    for (W_ExchangeItem* child : children_)
        if (child->GetName() == key) return child;
    return nullptr;
}
const W_ExchangeItem* W_ExchangeStringKeySequence::GetItemByKey(const W_LStringW& key) const {
    for (const W_ExchangeItem* child : children_)
        if (child->GetName() == key) return child;
    return nullptr;
}

// ---- W_ExchangeValue ----

W_ExchangeValue::W_ExchangeValue(const W_LStringW& name, const X_String& v)
    : W_ExchangeItem(name), type_(X_TYPE_STRING), null_(v.IsNull()), data_(v.Get()) {}
W_ExchangeValue::W_ExchangeValue(const W_LStringW& name, const X_Int32& v)
    : W_ExchangeItem(name), type_(X_TYPE_INT32), null_(v.IsNull()), data_(v.Get()) {}
W_ExchangeValue::W_ExchangeValue(const W_LStringW& name, const X_Double& v)
    : W_ExchangeItem(name), type_(X_TYPE_DOUBLE), null_(v.IsNull()), data_(v.Get()) {}
W_ExchangeValue::W_ExchangeValue(const W_LStringW& name, const X_Blob& v)
    : W_ExchangeItem(name), type_(X_TYPE_BLOB), null_(v.IsNull()), data_(v.Get()) {}
W_ExchangeValue::W_ExchangeValue(const W_LStringW& name, const X_Id& v)
    : W_ExchangeItem(name), type_(X_TYPE_ID), null_(v.IsNull()), data_(v.Get()) {}
W_ExchangeValue::W_ExchangeValue(const W_LStringW& name, const X_Bool& v)
    : W_ExchangeItem(name), type_(X_TYPE_BOOL), null_(v.IsNull()), data_(v.Get()) {}
W_ExchangeValue::W_ExchangeValue(const W_LStringW& name, X_DataType nullOfType)
    : W_ExchangeItem(name), type_(nullOfType), null_(true) {}

std::unique_ptr<W_ExchangeItem> W_ExchangeValue::CreateCopy() const {
    std::unique_ptr<W_ExchangeValue> copy(new W_ExchangeValue(GetName(), type_));
    if (!copy) return nullptr;
    copy->null_ = null_;
    if (const auto* blob = std::get_if<W_RefBasis_SC<W_Archive>>(&data_); blob && !blob->IsNull()) {
        W_RefBasis_SC<W_Archive> bytes(new W_Archive((*blob)->pBuffer(), (*blob)->Bufsize()));
        if (bytes.IsNull()) return nullptr;
        copy->data_ = bytes;
    } else {
        copy->data_ = data_;
    }
    return copy;
}

W_LStringW W_ExchangeValue::GetStringValue() const {
    W_LStringW v;
    GetStringValue(v);
    return v;
}
int32_t W_ExchangeValue::GetInt32Value() const {
    int32_t v = 0;
    GetInt32Value(v);
    return v;
}
double W_ExchangeValue::GetDoubleValue() const {
    double v = 0.0;
    GetDoubleValue(v);
    return v;
}
W_RefBasis_SC<W_Archive> W_ExchangeValue::GetBlobValue() const {
    W_RefBasis_SC<W_Archive> v;
    GetBlobValue(v);
    return v;
}
W_ID W_ExchangeValue::GetWidValue() const {
    W_ID v;
    GetWidValue(v);
    return v;
}
bool W_ExchangeValue::GetBoolValue() const {
    bool v = false;
    GetBoolValue(v);
    return v;
}

namespace {
template <class T>
bool GetTyped(bool isNull, X_DataType type, X_DataType wanted, const auto& data, T& out) {
    if (isNull || type != wanted) return false;
    const T* v = std::get_if<T>(&data);
    if (!v) return false;
    out = *v;
    return true;
}
}  // namespace

bool W_ExchangeValue::GetStringValue(W_LStringW& out) const {
    return GetTyped(null_, type_, X_TYPE_STRING, data_, out);
}
bool W_ExchangeValue::GetInt32Value(int32_t& out) const {
    return GetTyped(null_, type_, X_TYPE_INT32, data_, out);
}
bool W_ExchangeValue::GetDoubleValue(double& out) const {
    return GetTyped(null_, type_, X_TYPE_DOUBLE, data_, out);
}
bool W_ExchangeValue::GetBlobValue(W_RefBasis_SC<W_Archive>& out) const {
    return GetTyped(null_, type_, X_TYPE_BLOB, data_, out);
}
bool W_ExchangeValue::GetWidValue(W_ID& out) const {
    return GetTyped(null_, type_, X_TYPE_ID, data_, out);
}
bool W_ExchangeValue::GetBoolValue(bool& out) const {
    return GetTyped(null_, type_, X_TYPE_BOOL, data_, out);
}

void W_ExchangeValue::SetValue(const X_String& v) {
    type_ = X_TYPE_STRING;
    null_ = v.IsNull();
    data_ = v.Get();
}
void W_ExchangeValue::SetValue(const X_Int32& v) {
    type_ = X_TYPE_INT32;
    null_ = v.IsNull();
    data_ = v.Get();
}
void W_ExchangeValue::SetValue(const X_Double& v) {
    type_ = X_TYPE_DOUBLE;
    null_ = v.IsNull();
    data_ = v.Get();
}
void W_ExchangeValue::SetValue(const X_Blob& v) {
    type_ = X_TYPE_BLOB;
    null_ = v.IsNull();
    data_ = v.Get();
}
void W_ExchangeValue::SetValue(const X_Id& v) {
    type_ = X_TYPE_ID;
    null_ = v.IsNull();
    data_ = v.Get();
}
void W_ExchangeValue::SetValue(const X_Bool& v) {
    type_ = X_TYPE_BOOL;
    null_ = v.IsNull();
    data_ = v.Get();
}

bool W_ExchangeValue::ValueEquals(const W_ExchangeValue& other) const {
    if (type_ != other.type_ || null_ != other.null_) return false;
    if (null_) return true;
    switch (type_) {
        case X_TYPE_STRING:
            return GetStringValue() == other.GetStringValue();
        case X_TYPE_INT32:
            return GetInt32Value() == other.GetInt32Value();
        case X_TYPE_DOUBLE: {
            // Exact: the same bits, so 0.0 and -0.0 differ and a NaN equals itself.
            const double a = GetDoubleValue();
            const double b = other.GetDoubleValue();
            return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
        }
        case X_TYPE_BLOB:
            return SameBytes(GetBlobValue(), other.GetBlobValue());
        case X_TYPE_ID:
            return GetWidValue() == other.GetWidValue();
        case X_TYPE_BOOL:
            return GetBoolValue() == other.GetBoolValue();
        case X_TYPE_NONE:
            return true;
    }
    return false;
}
