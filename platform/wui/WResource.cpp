/*
 * Keeps the texts in a map whose shared instance is created by the first WGetResource call;
 * lookups use find, so asking for a missing key adds no entry.
 */
#include "wui/WResource.h"

W_LStringW W_Resource::GetText(const W_LStringW& key) const {
    return GetText(key, W_LStringW());
}

W_LStringW W_Resource::GetText(const W_LStringW& key, const W_LStringW& fallback) const {
    auto it = texts_.find(key);
    return it != texts_.end() ? it->second : fallback;
}

void W_Resource::SetText(const W_LStringW& key, const W_LStringW& text) {
    texts_[key] = text;
}

bool W_Resource::RemoveText(const W_LStringW& key) {
    return texts_.erase(key) != 0;
}

W_Resource& WGetResource() {
    static W_Resource resource;
    return resource;
}
