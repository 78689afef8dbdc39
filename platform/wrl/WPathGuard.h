// Checks before a folder is emptied: refuses folders whose loss would take more than the module's own data,
// and folders another process could have swapped or planted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wrl/WError.h"
#include "wrl/WFile.h"
#include "wrl/WString.h"

// The folders that emptying must never reach, known by device and inode: the file system's root, the home
// folder ($HOME), each protected folder, and every folder above them (a folder that holds one of them is
// one of them). Resolved once; asking needs no system call.
class W_GuardedFolders {
  public:
    // Resolves the protected folders and today's home folder. A folder that does not exist is taken by its
    // nearest existing folder above, and is also guarded by its path text.
    void Resolve(const std::vector<W_LStringW>& protectedFolders);
    // Were the folders resolved from these texts and today's home folder? Otherwise resolve again.
    bool IsResolvedFrom(const std::vector<W_LStringW>& protectedFolders) const;
    // What the folder of this identity, or of this absolute path text, is or holds (empty: nothing guarded).
    W_LStringW Guards(uint64_t device, uint64_t inode) const;
    W_LStringW GuardsPath(const W_LStringW& absolutePath) const;

  private:
    struct Folder {
        uint64_t device;
        uint64_t inode;
        W_LStringW what;
    };
    void AddChain(const W_LStringW& path, const W_LStringW& what);

    bool resolved_ = false;
    std::vector<W_LStringW> sources_;  // the protected texts resolved from
    std::string homeBytes_;            // $HOME resolved from
    std::vector<Folder> folders_;
    std::vector<std::pair<W_LStringW, W_LStringW>> paths_;  // normalised absolute text, what it is
};

// What a folder to be emptied turned out to be.
enum class W_FolderCheck {
    kMissing,    // nothing there, or something that is not a folder: to be made as usual
    kEmptiable,  // open, and safe to empty
    kGuarded,    // open, but it is or holds a guarded folder: not to be emptied
    kRefused,    // a link, a path through "." or "..", a folder of another user or one that other users may
                 // write to, or one that cannot be opened: not to be used at all
};

// Opens `folder` into `opened` without following a link at its last component and checks the open folder
// itself (its identity against `guarded`, its owner and mode), so that what was checked is what gets
// emptied. The reason for kGuarded and kRefused is in `error`.
W_FolderCheck W_OpenFolderToEmpty(const W_LStringW& folder, const W_GuardedFolders& guarded,
                                  W_OpenFolder& opened, W_Error& error);

// True when `folder` may be emptied (it is missing, or W_OpenFolderToEmpty finds it emptiable) with the
// given protected folders; on false, the reason is in `error`.
bool W_IsFolderSafeToEmpty(const W_LStringW& folder, const std::vector<W_LStringW>& protectedFolders,
                           W_Error& error);
