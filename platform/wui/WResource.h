// Resource texts of the UI library: display texts by key, set by the host.
#pragma once

#include <unordered_map>

#include "wrl/WString.h"

// The process-wide table of resource texts. Keys are compared exactly.
class W_Resource {
  public:
    // The text stored under the key; the empty text when there is none.
    W_LStringW GetText(const W_LStringW& key) const;
    // The text stored under the key; `fallback` when there is none.
    W_LStringW GetText(const W_LStringW& key, const W_LStringW& fallback) const;
    bool HasText(const W_LStringW& key) const { return texts_.count(key) != 0; }

    // Host side: fills and empties the table.
    void SetText(const W_LStringW& key, const W_LStringW& text);
    bool RemoveText(const W_LStringW& key);
    void Clear() { texts_.clear(); }
    int GetCount() const { return static_cast<int>(texts_.size()); }

  private:
    std::unordered_map<W_LStringW, W_LStringW> texts_;
};

W_Resource& WGetResource();
