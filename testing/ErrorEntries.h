// A readable form of error objects for assertions.
#pragma once

#include <vector>

#include "wrl/WError.h"

namespace hxtest {

using Names = std::vector<W_LStringW>;

// Each entry of an error object as "key/parameter", its text, or "nested" for a nested error object.
inline Names Entries(const W_Error& error) {
    Names entries;
    for (const W_ErrorEntry& entry : error.Entries()) {
        if (entry.kind == W_ErrorEntry::Kind::Key || entry.kind == W_ErrorEntry::Kind::DetailKey) {
            entries.push_back(entry.text + "/" + entry.parameter);
        } else if (entry.nested) {
            entries.push_back("nested");
        } else {
            entries.push_back(entry.text);
        }
    }
    return entries;
}

// The entries of the nested error object at `index`, or none.
inline Names NestedEntries(const W_Error& error, int index) {
    if (index < 0 || index >= error.GetCount() || !error.GetEntry(index).nested) return {};
    return Entries(*error.GetEntry(index).nested);
}

}  // namespace hxtest
