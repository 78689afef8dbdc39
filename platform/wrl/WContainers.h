// Containers of the runtime library: pointer arrays, lists, object arrays and the hashed map family.
#pragma once

#include <vector>

#include "wrl/WFile.h"
#include "wrl/WString.h"

// An ordered list of file names.
class W_FileNameList {
  public:
    void AddTail(const W_FileName& name) { items_.push_back(name); }
    void RemoveAll() { items_.clear(); }
    int GetCount() const { return static_cast<int>(items_.size()); }
    const W_FileName& GetAt(int index) const { return items_.at(index); }

  private:
    std::vector<W_FileName> items_;
};
