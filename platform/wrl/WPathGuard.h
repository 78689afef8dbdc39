// Checks before a folder is emptied: refuses folders whose loss would take more than the module's own data.
#pragma once

#include <vector>

#include "wrl/WError.h"
#include "wrl/WString.h"

// True when `folder` may be emptied: not empty, not the root, not the home folder, not a symbolic link, and
// not equal to or above any of `protectedFolders`. Paths are compared after resolving "." and ".." and links
// in their existing parts. On false, the reason is in `error`.
bool W_IsFolderSafeToEmpty(const W_LStringW& folder, const std::vector<W_LStringW>& protectedFolders,
                           W_Error& error);
