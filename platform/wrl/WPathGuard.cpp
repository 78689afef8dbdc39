#include "wrl/WPathGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool HasDotComponent(std::u16string_view path);

// An absolute path with '/' separators, none doubled, without a "." or ".." part is its own normal form
// but for a trailing separator. A surrogate takes the long way: its conversion may change the text.
bool IsPlainAbsolute(std::u16string_view s) {
    if (s.empty() || s.front() != u'/') return false;
    char16_t before = 0;
    for (char16_t c : s) {
        if (c == u'\\' || (c == u'/' && before == u'/') || (c >= 0xD800 && c <= 0xDFFF)) return false;
        before = c;
    }
    return !HasDotComponent(s);
}

// The path with '/' separators, absolute, "." and ".." resolved lexically, without a trailing separator.
W_LStringW Normalised(const W_LStringW& text) {
    W_LStringW separated = W_FileName::NormalizeSeparators(text);
    if (IsPlainAbsolute(separated)) {
        std::u16string& n = separated.Str();
        if (n.size() > 1 && n.back() == u'/') n.pop_back();
        return separated;
    }
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(separated.ToUtf8()), ec).lexically_normal();
    std::string n = p.string();
    while (n.size() > 1 && n.back() == '/')
        n.pop_back();
    return W_LStringW::FromUtf8(n);
}

bool HasDotComponent(std::u16string_view s) {
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(u'/', start);
        if (end == std::u16string::npos) end = s.size();
        const std::u16string_view part(s.data() + start, end - start);
        if (part == u"." || part == u"..") return true;
        start = end + 1;
    }
    return false;
}

// $HOME as the environment holds it (empty when unset).
std::string_view HomeBytes() {
    const char* home = std::getenv("HOME");
    return home ? std::string_view(home) : std::string_view();
}

}  // namespace

void W_GuardedFolders::Resolve(const std::vector<W_LStringW>& protectedFolders) {
    folders_.clear();
    paths_.clear();
    sources_ = protectedFolders;
    homeBytes_ = HomeBytes();
    const W_LStringW home = W_LStringW::FromUtf8(homeBytes_);
    AddChain(W_LStringW("/"), W_LStringW("the root folder"));
    if (!home.IsEmpty()) AddChain(home, W_LStringW("the home folder ") + home);
    for (const W_LStringW& p : protectedFolders)
        if (!p.IsEmpty()) AddChain(p, p);
    resolved_ = true;
}

bool W_GuardedFolders::IsResolvedFrom(const std::vector<W_LStringW>& protectedFolders) const {
    // The home folder is compared as the environment's bytes: asked on every emptying, it needs no text.
    return resolved_ && sources_ == protectedFolders && homeBytes_ == HomeBytes();
}

void W_GuardedFolders::AddChain(const W_LStringW& path, const W_LStringW& what) {
    const W_LStringW normal = Normalised(path);
    paths_.emplace_back(normal, what);
    // The nearest existing folder, then each folder above it as the system finds it through "..", which
    // also sees through links in the path.
    std::string p = normal.ToUtf8();
    int fd = -1;
    for (;;) {
        fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 || p == "/") break;
        const size_t slash = p.rfind('/');
        p = slash == 0 || slash == std::string::npos ? std::string("/") : p.substr(0, slash);
    }
    while (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            break;
        }
        bool known = false;
        for (const Folder& f : folders_)
            known = known || (f.device == st.st_dev && f.inode == st.st_ino);
        if (known) {  // met an earlier chain, which holds every folder above this one already
            ::close(fd);
            break;
        }
        folders_.push_back({st.st_dev, st.st_ino, what});
        const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat upSt;
        const bool top =
            up < 0 || ::fstat(up, &upSt) != 0 || (upSt.st_dev == st.st_dev && upSt.st_ino == st.st_ino);
        ::close(fd);
        fd = -1;
        if (top) {
            if (up >= 0) ::close(up);
            break;
        }
        fd = up;
    }
}

W_LStringW W_GuardedFolders::Guards(uint64_t device, uint64_t inode) const {
    for (const Folder& f : folders_)
        if (f.device == device && f.inode == inode) return f.what;
    return W_LStringW();
}

W_LStringW W_GuardedFolders::GuardsPath(const W_LStringW& absolutePath) const {
    // A path in its normal form already is compared where it stands.
    std::u16string_view folder = absolutePath.Str();
    W_LStringW normal;
    if (IsPlainAbsolute(folder)) {
        if (folder.size() > 1 && folder.back() == u'/') folder.remove_suffix(1);
    } else {
        normal = Normalised(absolutePath);
        folder = normal.Str();
    }
    for (const auto& [path, what] : paths_) {
        // The guarded folder itself, or a folder above it (the root is above every other).
        const std::u16string_view p = path.Str();
        if (p == folder) return what;
        if (p.size() > folder.size() && p.starts_with(folder) && (folder == u"/" || p[folder.size()] == u'/'))
            return what;
    }
    return W_LStringW();
}

W_FolderCheck W_OpenFolderToEmpty(const W_LStringW& folder, const W_GuardedFolders& guarded,
                                  W_OpenFolder& opened, W_Error& error) {
    opened.Close();
    W_LStringW trimmed = folder;
    trimmed.Trim();
    if (trimmed.IsEmpty()) {
        error.AddTailDetailError("refusing to empty a folder with an empty path", 0);
        return W_FolderCheck::kRefused;
    }
    const W_LStringW path = W_FileName::NormalizeSeparators(trimmed);
    // "link/." and "dir/link/.." reach a link's target past the refusal of links below.
    if (HasDotComponent(path)) {
        error.AddTailDetailError(W_LStringW("refusing a folder path with a \".\" or \"..\" part: ") + folder,
                                 0);
        return W_FolderCheck::kRefused;
    }
    W_Error openError;
    if (opened.Open(W_FSPathName(path), openError) != W_SUCCESS) {
        switch (opened.GetErrno()) {
            case ENOENT:
            case ENOTDIR:
                return W_FolderCheck::kMissing;
            case ELOOP:
                error.AddTailDetailError(W_LStringW("refusing a folder that is a symbolic link: ") + folder,
                                         0);
                return W_FolderCheck::kRefused;
            default:
                error.Append(openError);
                return W_FolderCheck::kRefused;
        }
    }
    if (opened.GetOwner() != static_cast<uint32_t>(::geteuid())) {
        opened.Close();
        error.AddTailDetailError(W_LStringW("refusing a folder of another user: ") + folder, 0);
        return W_FolderCheck::kRefused;
    }
    if ((opened.GetMode() & (S_IWGRP | S_IWOTH)) != 0) {
        opened.Close();
        error.AddTailDetailError(W_LStringW("refusing a folder that other users may write to: ") + folder, 0);
        return W_FolderCheck::kRefused;
    }
    W_LStringW what = guarded.Guards(opened.GetDevice(), opened.GetInode());
    if (what.IsEmpty()) what = guarded.GuardsPath(path);
    if (!what.IsEmpty()) {
        error.AddTailDetailError(W_LStringW("refusing to empty ") + folder + ", which is or holds " + what,
                                 0);
        return W_FolderCheck::kGuarded;
    }
    return W_FolderCheck::kEmptiable;
}

bool W_IsFolderSafeToEmpty(const W_LStringW& folder, const std::vector<W_LStringW>& protectedFolders,
                           W_Error& error) {
    W_GuardedFolders guarded;
    guarded.Resolve(protectedFolders);
    W_OpenFolder opened;
    const W_FolderCheck check = W_OpenFolderToEmpty(folder, guarded, opened, error);
    return check == W_FolderCheck::kEmptiable || check == W_FolderCheck::kMissing;
}
