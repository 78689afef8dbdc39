#include "wrl/WFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <type_traits>

#include "wrl/WContainers.h"
#include "wrl/WFileFaults.h"

namespace {

bool IsSep(char16_t c) {
    return c == u'/' || c == u'\\';
}

std::string ErrnoText(int errnum) {
    char buf[256];
    // GNU strerror_r answers a pointer that may or may not be buf.
    const char* text = strerror_r(errnum, buf, sizeof buf);
    return text ? std::string(text) : std::string("unknown error");
}

void Report(W_Error& error, const char* what, const W_LStringW& path, int errnum) {
    W_LStringW text(what);
    text += u" \"";
    text += path;
    text += u"\": ";
    text += W_LStringW(ErrnoText(errnum));
    error.AddTailDetailError(text, errnum);
}

// Every system call of the file layer that can fail passes the fault gate, so that tests can fail any one
// of them (or stop the process right after it). A failed call answers -1 or null with errno set.
template <class Call>
auto Gated(W_FileFaults::Op op, Call&& call) -> decltype(call()) {
    using Result = decltype(call());
    if (int errnum = W_FileFaults::Enter(op)) {
        errno = errnum;
        if constexpr (std::is_pointer_v<Result>) {
            return nullptr;
        } else {
            return Result(-1);
        }
    }
    Result result = call();
    int saved = errno;
    W_FileFaults::Leave();
    errno = saved;
    return result;
}

int GatedOpen(const char* path, int flags, mode_t mode = 0) {
    return Gated(W_FileFaults::kOpen, [&] { return ::open(path, flags, mode); });
}

int GatedUnlink(const char* path) {
    return Gated(W_FileFaults::kRemove, [&] { return ::unlink(path); });
}

void ReportText(W_Error& error, const char* what, const W_LStringW& path) {
    W_LStringW text(what);
    text += u" \"";
    text += path;
    text += u"\"";
    error.AddTailDetailError(text, 0);
}

// Renames in one step, replacing `to`. `shown` makes the text a failure names ("from -> to").
template <class Shown>
bool RenameUtf8(const std::string& from, const std::string& to, const Shown& shown, W_Error& error) {
    if (Gated(W_FileFaults::kRename, [&] { return ::rename(from.c_str(), to.c_str()); }) == 0) return true;
    const int err = errno;
    Report(error, "cannot rename", shown(), err);
    return false;
}

// SipHash-1-3 of one 64-bit word: a keyed hash whose outputs tell nothing about the key or other outputs.
uint64_t KeyedHash(const uint64_t key[2], uint64_t word) {
    uint64_t v0 = key[0] ^ 0x736f6d6570736575ull, v1 = key[1] ^ 0x646f72616e646f6dull;
    uint64_t v2 = key[0] ^ 0x6c7967656e657261ull, v3 = key[1] ^ 0x7465646279746573ull;
    auto rotl = [](uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    auto round = [&] {
        v0 += v1;
        v1 = rotl(v1, 13) ^ v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16) ^ v2;
        v0 += v3;
        v3 = rotl(v3, 21) ^ v0;
        v2 += v1;
        v1 = rotl(v1, 17) ^ v2;
        v2 = rotl(v2, 32);
    };
    const uint64_t last = uint64_t{8} << 56;  // the message length in the final word
    for (uint64_t m : {word, last}) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
    v2 ^= 0xff;
    for (int i = 0; i < 3; ++i)
        round();
    return v0 ^ v1 ^ v2 ^ v3;
}

// ".tmp" and 12 hex digits: the end of a temporary file's name.
constexpr size_t kTemporarySuffixSize = 16;

// The process's key for temporary names and the count of names taken with it. A child of fork draws a key
// of its own, so that parent and child do not take the same names one after another.
struct TemporaryNames {
    std::atomic<uint64_t> key[2] = {0, 0};
    std::atomic<bool> keyed{false};
    std::atomic<uint64_t> taken{0};
};
TemporaryNames& Temporaries() {
    static TemporaryNames names;
    static const int forgetInChild = ::pthread_atfork(
        nullptr, nullptr, [] { Temporaries().keyed.store(false, std::memory_order_relaxed); });
    (void)forgetInChild;
    return names;
}

// The next temporary suffix: the process's secret key, drawn from the system once, hashed with the count of
// names taken, so that names do not repeat within the process and cannot be guessed from outside it. False
// (errno set) when the system gives no randomness.
bool TemporarySuffix(char (&suffix)[kTemporarySuffixSize]) {
    TemporaryNames& names = Temporaries();
    if (!names.keyed.load(std::memory_order_acquire)) {
        uint64_t drawn[2];
        if (::getrandom(drawn, sizeof drawn, 0) != static_cast<ssize_t>(sizeof drawn)) return false;
        names.key[0].store(drawn[0], std::memory_order_relaxed);
        names.key[1].store(drawn[1], std::memory_order_relaxed);
        names.keyed.store(true, std::memory_order_release);
    }
    const uint64_t key[2] = {names.key[0].load(std::memory_order_relaxed),
                             names.key[1].load(std::memory_order_relaxed)};
    const uint64_t bits = KeyedHash(key, names.taken.fetch_add(1, std::memory_order_relaxed)) >> 16;
    std::memcpy(suffix, ".tmp", 4);
    static constexpr char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < 12; ++i)
        suffix[4 + i] = kHex[(bits >> (4 * (11 - i))) & 0xf];
    return true;
}

}  // namespace

// ---- W_FileName ----------------------------------------------------------------------------------------

namespace {
// How many units at the start of `in` are normal already: no '\\' and no '/' after a '/'.
size_t NormalPrefix(std::u16string_view in) {
    size_t plain = 0;
    for (char16_t before = 0; plain < in.size(); ++plain) {
        const char16_t c = in[plain];
        if (c == u'\\' || (c == u'/' && before == u'/')) break;
        before = c;
    }
    return plain;
}

// `in` with separators mapped to '/' and runs of them collapsed, the first `plain` units copied whole; a
// folder's non-empty text ends with '/'. In one allocation.
std::u16string Normalized(std::u16string_view in, size_t plain, bool folder) {
    std::u16string out;
    out.reserve(in.size() + (folder ? 1 : 0));
    out.assign(in.substr(0, plain));
    for (char16_t c : in.substr(plain)) {
        if (IsSep(c)) {
            if (!out.empty() && out.back() == u'/') continue;
            out += u'/';
        } else {
            out += c;
        }
    }
    if (folder && !out.empty() && out.back() != u'/') out += u'/';
    return out;
}

// The folder text of `folder`: separators normalised and a trailing '/' unless empty.
W_LStringW FolderText(const W_LStringW& folder) {
    const std::u16string& in = folder.Str();
    const size_t plain = NormalPrefix(in);
    if (plain == in.size() && (in.empty() || in.back() == u'/')) return folder;
    return W_LStringW(Normalized(in, plain, true));
}
}  // namespace

W_LStringW W_FileName::NormalizeSeparators(const W_LStringW& text) {
    // Most texts are normal already (every path this layer hands out is): those are copied whole.
    const std::u16string& in = text.Str();
    const size_t plain = NormalPrefix(in);
    if (plain == in.size()) return text;
    return W_LStringW(Normalized(in, plain, false));
}

W_FileName::W_FileName(const W_LStringW& text, bool isFolder) {
    if (isFolder) {
        dir_ = FolderText(text);
        return;
    }
    W_LStringW norm = NormalizeSeparators(text);
    int slash = norm.ReverseFind(u'/');
    dir_ = norm.Left(slash + 1);
    ChangeNameExt(norm.Mid(slash + 1));
}

W_FileName::W_FileName(const W_LStringW& folder, const W_LStringW& name, const W_LStringW& extension) {
    ChangeDir(folder);
    ChangeName(name);
    ChangeExtension(extension);
}

W_LStringW W_FileName::GetDir() const {
    return dir_;
}

W_LStringW W_FileName::GetDirWithoutSeparator() const {
    if (dir_.GetLength() <= 1) return dir_;
    return dir_.Left(dir_.GetLength() - 1);
}

// Made in one piece: a path is asked for at every open.
W_LStringW W_FileName::GetFileName() const {
    std::u16string path;
    path.reserve(dir_.Str().size() + name_.Str().size() + (ext_.IsEmpty() ? 0 : 1 + ext_.Str().size()));
    path.append(dir_.Str()).append(name_.Str());
    if (!ext_.IsEmpty()) path.append(1, u'.').append(ext_.Str());
    return W_LStringW(std::move(path));
}

W_LStringW W_FileName::GetNameExt() const {
    if (ext_.IsEmpty()) return name_;
    std::u16string nameExt;
    nameExt.reserve(name_.Str().size() + 1 + ext_.Str().size());
    nameExt.append(name_.Str()).append(1, u'.').append(ext_.Str());
    return W_LStringW(std::move(nameExt));
}

void W_FileName::ChangeDir(const W_LStringW& folder) {
    dir_ = FolderText(folder);
}

void W_FileName::ChangeName(const W_LStringW& name) {
    name_ = name;
}

void W_FileName::ChangeExtension(const W_LStringW& extension) {
    ext_ = extension.StartsWith(u".") ? extension.Mid(1) : extension;
}

void W_FileName::ChangeNameExt(const W_LStringW& nameExt) {
    int dot = nameExt.ReverseFind(u'.');
    if (dot <= 0) {  // no dot, or a leading one (".profile" is a name)
        name_ = nameExt;
        ext_.Empty();
    } else {
        name_ = nameExt.Left(dot);
        ext_ = nameExt.Mid(dot + 1);
    }
}

namespace {
// The components of a folder text (empty ones and "." left out), as views into it.
std::vector<std::u16string_view> SplitFolder(std::u16string_view folder) {
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != u'/') continue;
        const std::u16string_view part = folder.substr(start, i - start);
        if (!part.empty() && part != u".") parts.push_back(part);
        start = i + 1;
    }
    return parts;
}
}  // namespace

bool W_FileName::MakeDirRelativeToDir(const W_LStringW& baseFolder) {
    W_LStringW base = FolderText(baseFolder);
    if (base.IsEmpty()) return false;
    bool baseAbs = base.StartsWith(u"/");
    if (baseAbs != IsAbsolute()) return false;
    const std::vector<std::u16string_view> a = SplitFolder(dir_.Str());
    const std::vector<std::u16string_view> b = SplitFolder(base.Str());
    size_t common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common])
        ++common;
    // A base that climbs out with ".." below the common part cannot be undone.
    for (size_t i = common; i < b.size(); ++i)
        if (b[i] == u"..") return false;
    std::u16string rel;
    rel.reserve(3 * (b.size() - common) + dir_.Str().size());
    for (size_t i = common; i < b.size(); ++i)
        rel += u"../";
    for (size_t i = common; i < a.size(); ++i)
        rel.append(a[i]).append(1, u'/');
    dir_ = W_LStringW(std::move(rel));
    return true;
}

bool W_FileName::Exists() const {
    struct stat st;
    if (IsFolder()) {
        if (dir_.IsEmpty()) return false;
        return ::stat(dir_.ToUtf8().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    return ::stat(ToUtf8().c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

W_FileName W_FileName::GetCurrentDir() {
    std::vector<char> buf(4096);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE || buf.size() > (1u << 20)) return W_FileName();
        buf.resize(buf.size() * 2);
    }
    return W_FileName(W_LStringW::FromUtf8(buf.data()), true);
}

// ---- W_FS_Session ---------------------------------------------------------------------------------------

namespace {

W_LStringW ChildText(const W_LStringW& folder, const std::string& name) {
    W_LStringW out = folder;
    if (!out.EndsWith(u"/")) out += u'/';
    out += W_LStringW::FromUtf8(name);
    return out;
}

int GatedOpenSubfolder(int parent, const char* name) {
    return Gated(W_FileFaults::kOpen,
                 [&] { return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
}

int GatedUnlinkAt(int parent, const char* name, int flags) {
    return Gated(W_FileFaults::kRemove, [&] { return ::unlinkat(parent, name, flags); });
}

// One folder on the way down an emptying walk.
struct WalkFrame {
    int fd = -1;                          // -1 while closed to spare descriptors
    uint64_t device = 0;                  // identity, taken when the descriptor is closed, checked when
    uint64_t inode = 0;                   //   the folder is found again through ".."
    std::string name;                     // in the folder above
    std::vector<std::string> subfolders;  // still to visit
    bool keep = false;                    // emptied, not removed
};

// Descriptors one walk holds at most besides its root's; deeper nesting closes the folders far above.
constexpr size_t kWalkDescriptors = 32;

// The folders of a walk from its root down, and the root's text: a folder's text for a report is made only
// when there is something to report.
struct WalkPath {
    const W_LStringW& root;
    std::vector<WalkFrame> frames;

    // The text of the folder at `depth` (0: the root).
    W_LStringW Shown(size_t depth) const {
        W_LStringW text = root;
        for (size_t i = 1; i <= depth; ++i)
            text = ChildText(text, frames[i].name);
        return text;
    }
    // The text of `name` in the folder at `depth`.
    W_LStringW ShownChild(size_t depth, const std::string& name) const {
        return ChildText(Shown(depth), name);
    }
};

// Reads the folder open at `frame.fd` from its start (`rewind`: the descriptor may have been read before).
// Everything in it that is not a folder is removed at once; sub-folders are collected in `frame.subfolders`.
// The entries are decoded from the system's records field by field, each checked against the bytes the system
// gave.
bool RemoveFilesAndListFolders(WalkPath& walk, size_t depth, bool rewind, W_Error& error) {
    WalkFrame& frame = walk.frames[depth];
    if (rewind && ::lseek(frame.fd, 0, SEEK_SET) < 0) {
        Report(error, "cannot read folder", walk.Shown(depth), errno);
        return false;
    }
    constexpr size_t kNameAt = offsetof(struct dirent64, d_name);
    constexpr size_t kLengthAt = offsetof(struct dirent64, d_reclen);
    constexpr size_t kTypeAt = offsetof(struct dirent64, d_type);
    char records[16384];
    bool ok = true;
    for (;;) {
        ssize_t got = ::getdents64(frame.fd, records, sizeof records);
        if (got < 0) {
            if (errno == EINTR) continue;
            Report(error, "cannot read folder", walk.Shown(depth), errno);
            return false;
        }
        if (got == 0) return ok;
        const size_t end = static_cast<size_t>(got);
        for (size_t at = 0; at < end;) {
            uint16_t length = 0;
            if (end - at >= kLengthAt + sizeof length)
                std::memcpy(&length, records + at + kLengthAt, sizeof length);
            if (length <= kNameAt || length > end - at) {
                Report(error, "cannot read folder", walk.Shown(depth), EIO);
                return false;
            }
            const char* text = records + at + kNameAt;
            const size_t nameLength = ::strnlen(text, length - kNameAt);
            unsigned char type = static_cast<unsigned char>(records[at + kTypeAt]);
            at += length;
            if (nameLength == length - kNameAt) {  // no terminator inside the record
                Report(error, "cannot read folder", walk.Shown(depth), EIO);
                return false;
            }
            std::string name(text, nameLength);
            if (name == "." || name == "..") continue;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(frame.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno == ENOENT) continue;
                    Report(error, "cannot delete", walk.ShownChild(depth, name), errno);
                    ok = false;
                    continue;
                }
                type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
            }
            if (type == DT_DIR) {
                frame.subfolders.push_back(std::move(name));
            } else if (GatedUnlinkAt(frame.fd, name.c_str(), 0) != 0 && errno != ENOENT) {
                if (errno == EISDIR) {  // became a folder since it was listed
                    frame.subfolders.push_back(std::move(name));
                } else {
                    Report(error, "cannot delete", walk.ShownChild(depth, name), errno);
                    ok = false;
                }
            }
        }
    }
}

// Empties the folder open at `rootFd` (which stays open), keeping its sub-folders named in `keep` (emptied).
// `rewind`: the descriptor was read before (a folder just opened is read from its start without it).
// Every step goes through the descriptor of the folder above, never through a path text, and never follows
// a link: an entry swapped for a link is removed as a link. An explicit stack replaces recursion.
bool EmptyTree(int rootFd, bool rewind, const W_LStringW& shownRoot, const std::vector<std::string>& keep,
               W_Error& error) {
    WalkPath walk{shownRoot, {}};
    std::vector<WalkFrame>& frames = walk.frames;
    frames.reserve(4);
    frames.push_back(WalkFrame{rootFd, 0, 0, {}, {}, true});
    bool ok = RemoveFilesAndListFolders(walk, 0, rewind, error);
    auto closeBelowRoot = [&] {
        for (size_t i = 1; i < frames.size(); ++i)
            if (frames[i].fd >= 0) ::close(frames[i].fd);
    };
    for (;;) {
        WalkFrame& top = frames.back();
        if (!top.subfolders.empty()) {
            std::string name = std::move(top.subfolders.back());
            top.subfolders.pop_back();
            const int fd = GatedOpenSubfolder(top.fd, name.c_str());
            if (fd < 0) {
                const int err = errno;
                if (err == ENOENT) continue;
                // No longer a folder (a link or a file took its place): removed as what it is now.
                if ((err == ENOTDIR || err == ELOOP) &&
                    (GatedUnlinkAt(top.fd, name.c_str(), 0) == 0 || errno == ENOENT))
                    continue;
                Report(error, "cannot open folder", walk.ShownChild(frames.size() - 1, name), err);
                ok = false;
                continue;
            }
            const bool kept = frames.size() == 1 && std::find(keep.begin(), keep.end(), name) != keep.end();
            frames.push_back(WalkFrame{fd, 0, 0, std::move(name), {}, kept});
            if (frames.size() > kWalkDescriptors + 1) {
                WalkFrame& far = frames[frames.size() - 1 - kWalkDescriptors];
                struct stat st;
                if (far.fd >= 0 && &far != &frames.front() && ::fstat(far.fd, &st) == 0) {
                    far.device = st.st_dev;
                    far.inode = st.st_ino;
                    ::close(far.fd);
                    far.fd = -1;
                }
            }
            if (!RemoveFilesAndListFolders(walk, frames.size() - 1, false, error)) ok = false;
            continue;
        }
        if (frames.size() == 1) return ok;
        WalkFrame done = std::move(frames.back());
        frames.pop_back();
        WalkFrame& parent = frames.back();
        if (parent.fd < 0) {
            // Found again from below; it must be the very folder that was left, or the walk stops.
            const int up = GatedOpenSubfolder(done.fd, "..");
            const int err = errno;
            struct stat st;
            const bool same =
                up >= 0 && ::fstat(up, &st) == 0 && st.st_dev == parent.device && st.st_ino == parent.inode;
            ::close(done.fd);
            if (!same) {
                if (up >= 0) ::close(up);
                if (up < 0) {
                    Report(error, "cannot open folder", walk.Shown(frames.size() - 1), err);
                } else {
                    ReportText(error, "folder moved away while it was being emptied:",
                               walk.Shown(frames.size() - 1));
                }
                closeBelowRoot();
                return false;
            }
            parent.fd = up;
        } else {
            ::close(done.fd);
        }
        if (!done.keep && GatedUnlinkAt(parent.fd, done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            Report(error, "cannot delete folder", walk.ShownChild(frames.size() - 1, done.name), errno);
            ok = false;
        }
    }
}

// Removes a path without following a link at its last component; a folder is emptied through its
// descriptor first.
bool RemoveTree(const std::string& root, const W_LStringW& shownRoot, W_Error& error) {
    struct stat st;
    if (::lstat(root.c_str(), &st) != 0) {
        Report(error, "cannot delete", shownRoot, errno);
        return false;
    }
    int fd = -1;
    if (S_ISDIR(st.st_mode)) {
        fd = GatedOpen(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno != ENOTDIR && errno != ELOOP) {
            Report(error, "cannot open folder", shownRoot, errno);
            return false;
        }
    }
    if (fd < 0) {  // not a folder, or no longer one
        if (GatedUnlink(root.c_str()) != 0) {
            Report(error, "cannot delete", shownRoot, errno);
            return false;
        }
        return true;
    }
    bool ok = EmptyTree(fd, false, shownRoot, {}, error);
    ::close(fd);
    if (Gated(W_FileFaults::kRemove, [&] { return ::rmdir(root.c_str()); }) != 0) {
        Report(error, "cannot delete folder", shownRoot, errno);
        ok = false;
    }
    return ok;
}

}  // namespace

OK_FAIL W_FS_Session::Delete(const W_FSPathName& path, W_Error& error) {
    if (path.IsEmpty()) {
        error.AddTailDetailError(W_LStringW("cannot delete an empty path"), 0);
        return W_FAIL;
    }
    std::string p = path.ToUtf8();
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p == "/") {
        error.AddTailDetailError(W_LStringW("refusing to delete the root folder"), 0);
        return W_FAIL;
    }
    // "x/." and "x/.." name a folder through another one, which the link refusal would not see.
    const size_t slash = p.rfind('/');
    const std::string last = slash == std::string::npos ? p : p.substr(slash + 1);
    if (last == "." || last == "..") {
        ReportText(error, "refusing to delete a path ending in \".\" or \"..\":", path.GetPath());
        return W_FAIL;
    }
    return W_OkFail(RemoveTree(p, path.GetPath(), error));
}

OK_FAIL W_FS_Session::DeleteFileW(const W_FSPathName& path, W_Error& error) {
    struct stat st;
    std::string p = path.ToUtf8();
    if (::lstat(p.c_str(), &st) != 0) {
        Report(error, "cannot delete file", path.GetPath(), errno);
        return W_FAIL;
    }
    if (S_ISDIR(st.st_mode)) {
        Report(error, "cannot delete file", path.GetPath(), EISDIR);
        return W_FAIL;
    }
    if (GatedUnlink(p.c_str()) != 0) {
        Report(error, "cannot delete file", path.GetPath(), errno);
        return W_FAIL;
    }
    return W_SUCCESS;
}

OK_FAIL W_FS_Session::RenameReplace(const W_FSPathName& from, const W_FSPathName& to, W_Error& error) {
    return W_OkFail(RenameUtf8(
        from.ToUtf8(), to.ToUtf8(), [&] { return from.GetPath() + u" -> " + to.GetPath(); }, error));
}

bool W_FS_Session::Exists(const W_FSPathName& path) {
    struct stat st;
    return !path.IsEmpty() && ::lstat(path.ToUtf8().c_str(), &st) == 0;
}

bool W_FS_Session::IsDirectory(const W_FSPathName& path) {
    struct stat st;
    return !path.IsEmpty() && ::stat(path.ToUtf8().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool W_FS_Session::IsSymbolicLink(const W_FSPathName& path) {
    struct stat st;
    return !path.IsEmpty() && ::lstat(path.ToUtf8().c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool W_FS_Session::FileExistsInCurrentDir(const char* name) {
    struct stat st;
    return name && *name && ::fstatat(AT_FDCWD, name, &st, 0) == 0 && !S_ISDIR(st.st_mode);
}

OK_FAIL W_ReplaceFileAtomically(const W_FileName& from, const W_FileName& to, W_Error& error) {
    W_FS_Session session;
    return session.RenameReplace(W_FSPathName(from), W_FSPathName(to), error);
}

namespace {

// Writes the ranges in order with as few system calls as IOV_MAX allows; a short write goes on where it
// stopped. Each call passes the fault gate as one write.
template <class Shown>
bool WriteRanges(int fd, const W_ByteRange* ranges, size_t rangeCount, const Shown& shown, W_Error& error) {
    // Linux moves at most this many bytes per call; staying below keeps the sum inside ssize_t too.
    constexpr size_t kMaxBytesPerCall = 0x7ffff000;
    size_t at = 0;      // range being written
    size_t offset = 0;  // bytes of it already written
    for (;;) {
        while (at < rangeCount && offset == ranges[at].count) {
            ++at;
            offset = 0;
        }
        if (at == rangeCount) return true;
        iovec iov[IOV_MAX];
        int used = 0;
        size_t total = 0;
        for (size_t i = at; i < rangeCount && used < IOV_MAX && total < kMaxBytesPerCall; ++i) {
            size_t skip = i == at ? offset : 0;
            size_t len = std::min(ranges[i].count - skip, kMaxBytesPerCall - total);
            if (len == 0) continue;
            iov[used].iov_base = const_cast<uint8_t*>(static_cast<const uint8_t*>(ranges[i].bytes) + skip);
            iov[used].iov_len = len;
            ++used;
            total += len;
        }
        ssize_t n = Gated(W_FileFaults::kWrite, [&] { return ::writev(fd, iov, used); });
        if (n < 0) {
            if (errno == EINTR) continue;
            Report(error, "cannot write file", shown(), errno);
            return false;
        }
        if (n == 0) {  // no progress: give up rather than spin
            Report(error, "cannot write file", shown(), EIO);
            return false;
        }
        for (size_t left = static_cast<size_t>(n); left > 0;) {
            size_t step = std::min(left, ranges[at].count - offset);
            offset += step;
            left -= step;
            if (offset == ranges[at].count) {
                ++at;
                offset = 0;
            }
        }
    }
}

}  // namespace

OK_FAIL W_WriteFileAtomically(const W_FileName& target, const void* bytes, size_t count, W_Error& error) {
    const W_ByteRange range{bytes, count};
    return W_WriteFileAtomically(target, &range, 1, error);
}

OK_FAIL W_WriteFileAtomically(const W_FileName& target, const W_ByteRange* ranges, size_t rangeCount,
                              W_Error& error) {
    // The temporary file gets a name nobody can guess and is made new by this call: a link or a file that
    // another process put there beforehand is never opened, so it can neither take the bytes nor become
    // the document.
    constexpr int kAttempts = 100;
    const W_LStringW targetText = target.GetFileName();
    const std::string targetUtf8 = targetText.ToUtf8();
    std::string tempUtf8;
    char suffix[kTemporarySuffixSize];
    // The temporary name as reports show it.
    auto tempShown = [&] {
        return targetText + W_LStringW::FromUtf8(std::string_view(suffix, sizeof suffix));
    };
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        if (!TemporarySuffix(suffix)) {
            Report(error, "cannot make a temporary name for", targetText, errno);
            return W_FAIL;
        }
        tempUtf8.assign(targetUtf8).append(suffix, sizeof suffix);
        do {
            fd = GatedOpen(tempUtf8.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && (errno != EEXIST || attempt + 1 == kAttempts)) {
            Report(error, "cannot open file", tempShown(), errno);
            return W_FAIL;
        }
    }
    bool ok = WriteRanges(fd, ranges, rangeCount, tempShown, error);
    if (ok && Gated(W_FileFaults::kSync, [&] { return ::fsync(fd); }) != 0) {
        Report(error, "cannot sync file", tempShown(), errno);
        ok = false;
    }
    ::close(fd);
    if (ok)
        ok = RenameUtf8(
            tempUtf8, targetUtf8, [&] { return tempShown() + u" -> " + targetText; }, error);
    if (!ok) {
        GatedUnlink(tempUtf8.c_str());
        return W_FAIL;
    }
    // Make the rename itself durable. The new file is whole at its name either way, but a rename that may
    // not survive a power loss is reported as a failed write.
    W_LStringW folder = target.GetDir().IsEmpty() ? W_LStringW(".") : target.GetDir();
    int dfd = GatedOpen(folder.ToUtf8().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        Report(error, "cannot open folder", folder, errno);
        return W_FAIL;
    }
    int synced = Gated(W_FileFaults::kSync, [&] { return ::fsync(dfd); });
    int err = errno;
    ::close(dfd);
    if (synced != 0) {
        Report(error, "cannot sync folder", folder, err);
        return W_FAIL;
    }
    return W_SUCCESS;
}

// ---- W_OpenFolder ----------------------------------------------------------------------------------------

OK_FAIL W_OpenFolder::Open(const W_FSPathName& path, W_Error& error) {
    Close();
    path_ = path;
    errno_ = 0;
    std::string p = path.ToUtf8();
    // A trailing separator would make the system follow a link at the last component.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p.empty()) {
        errno_ = ENOENT;
        ReportText(error, "cannot open a folder of an empty path", path.GetPath());
        return W_FAIL;
    }
    int fd;
    do {
        fd = GatedOpen(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        fd = -1;
        errno = err;
    }
    if (fd < 0) {
        errno_ = errno;
        // With O_DIRECTORY the system answers a link with ENOTDIR; the caller is told it met a link.
        struct stat link;
        if (errno_ == ENOTDIR && ::lstat(p.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) errno_ = ELOOP;
        Report(error, "cannot open folder", path.GetPath(), errno_);
        return W_FAIL;
    }
    fd_ = fd;
    walked_ = false;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    owner_ = st.st_uid;
    mode_ = st.st_mode;
    return W_SUCCESS;
}

void W_OpenFolder::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

OK_FAIL W_OpenFolder::Empty(const std::vector<W_LStringW>& keep, W_Error& error) {
    if (fd_ < 0) {
        ReportText(error, "folder is not open:", path_.GetPath());
        return W_FAIL;
    }
    std::vector<std::string> keepUtf8;
    for (const W_LStringW& name : keep)
        keepUtf8.push_back(name.ToUtf8());
    const bool rewind = walked_;
    walked_ = true;
    return W_OkFail(EmptyTree(fd_, rewind, path_.GetPath(), keepUtf8, error));
}

OK_FAIL W_OpenFolder::AssureSubfolder(const W_LStringW& name, W_Error& error) {
    if (fd_ < 0) {
        ReportText(error, "folder is not open:", path_.GetPath());
        return W_FAIL;
    }
    const std::string n = name.ToUtf8();
    auto shown = [&] { return ChildText(path_.GetPath(), n); };
    struct stat st;
    auto isFolder = [&] { return ::fstatat(fd_, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0; };
    if (!isFolder()) {
        if (errno != ENOENT) {
            Report(error, "cannot create folder", shown(), errno);
            return W_FAIL;
        }
        if (Gated(W_FileFaults::kCreateFolder, [&] { return ::mkdirat(fd_, n.c_str(), 0700); }) == 0)
            return W_SUCCESS;
        if (errno != EEXIST || !isFolder()) {
            Report(error, "cannot create folder", shown(), errno);
            return W_FAIL;
        }
    }
    if (S_ISDIR(st.st_mode)) return W_SUCCESS;
    Report(error, "cannot create folder", shown(), S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR);
    return W_FAIL;
}

// ---- W_Directory -----------------------------------------------------------------------------------------

bool W_Directory::CreateIfNotExist(bool recursive, W_Error& error) {
    if (path_.IsEmpty()) {
        error.AddTailDetailError(W_LStringW("cannot create a folder of an empty path"), 0);
        return false;
    }
    std::string p = path_.ToUtf8();
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    std::vector<std::string> steps;
    if (recursive) {
        for (size_t i = 1; i < p.size(); ++i)
            if (p[i] == '/') steps.push_back(p.substr(0, i));
    }
    steps.push_back(p);
    for (const std::string& step : steps) {
        struct stat st;
        if (::stat(step.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            Report(error, "cannot create folder", W_LStringW::FromUtf8(step), ENOTDIR);
            return false;
        }
        if (Gated(W_FileFaults::kCreateFolder, [&] { return ::mkdir(step.c_str(), 0700); }) != 0 &&
            errno != EEXIST) {
            Report(error, "cannot create folder", W_LStringW::FromUtf8(step), errno);
            return false;
        }
    }
    return true;
}

namespace {
bool ListEntries(const W_FSPathName& path, bool folders, W_FileNameList& out, W_Error& error) {
    out.RemoveAll();
    W_LStringW base = path.GetPath();
    if (!base.EndsWith(u"/")) base += u'/';
    std::string folder = path.ToUtf8();
    DIR* d = Gated(W_FileFaults::kOpen, [&] { return ::opendir(folder.c_str()); });
    if (!d) {
        Report(error, "cannot open folder", path.GetPath(), errno);
        return false;
    }
    std::vector<W_LStringW> names;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        W_LStringW name = W_LStringW::FromUtf8(e->d_name);
        bool isDir = W_FS_Session::IsDirectory(W_FSPathName(base + name));
        if (isDir == folders) names.push_back(std::move(name));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const W_LStringW& n : names)
        out.AddTail(W_FileName(base + n, folders));
    return true;
}
}  // namespace

bool W_Directory::ListFiles(W_FileNameList& files, W_Error& error) const {
    return ListEntries(path_, false, files, error);
}

bool W_Directory::ListFolders(W_FileNameList& folders, W_Error& error) const {
    return ListEntries(path_, true, folders, error);
}

// ---- W_File ----------------------------------------------------------------------------------------------

W_File::~W_File() {
    Close();
}

void W_File::ReportSystemError(W_Error& error, const char* what, int errnum) const {
    Report(error, what, path_.GetPath(), errnum);
}

OK_FAIL W_File::Open(const W_FSPathName& path, int mode, int share, W_Error& error) {
    Close();
    path_ = path;
    if (share < shareNone || share > shareReadWrite) {
        ReportText(error, "invalid share flag for", path.GetPath());
        return W_FAIL;
    }
    bool read = (mode & modeRead) != 0;
    bool write = (mode & (modeWrite | modeAppend)) != 0;
    if (!read && !write) {
        ReportText(error, "open mode gives neither read nor write access for", path.GetPath());
        return W_FAIL;
    }
    int flags = O_CLOEXEC;
    flags |= read && write ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
    if (mode & modeAppend) flags |= O_APPEND;
    if (mode & modeCreateAlways) {
        flags |= O_CREAT | O_TRUNC;
    } else if (mode & modeOpenAlways) {
        flags |= O_CREAT;
    }
    if (flags & O_TRUNC && !write) {
        ReportText(error, "cannot truncate a file opened for reading:", path.GetPath());
        return W_FAIL;
    }
    if (path.IsEmpty()) {
        ReportText(error, "cannot open an empty path", path.GetPath());
        return W_FAIL;
    }
    // A file the library creates or appends to is never reached through a link: a link planted at its name
    // would send the bytes elsewhere. What it creates is for this user alone.
    if (flags & (O_CREAT | O_APPEND)) flags |= O_NOFOLLOW;
    std::string utf8 = path.ToUtf8();
    int fd;
    do {
        fd = GatedOpen(utf8.c_str(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ReportSystemError(error, "cannot open file", errno);
        return W_FAIL;
    }
    struct stat st;
    const bool looked = ::fstat(fd, &st) == 0;
    if (looked && S_ISDIR(st.st_mode)) {
        ::close(fd);
        ReportSystemError(error, "cannot open file", EISDIR);
        return W_FAIL;
    }
    fd_ = fd;
    append_ = (flags & O_APPEND) != 0;
    offset_ = append_ ? -1 : 0;
    openSize_ = looked ? static_cast<int64_t>(st.st_size) : -1;
    OnPositionChanged();
    return W_SUCCESS;
}

void W_File::Close() {
    if (fd_ < 0) return;
    W_Error error;
    if (Close(error) != W_SUCCESS) WGetActiveErrorHandler().ReportError(error);
}

OK_FAIL W_File::Close(W_Error& error) {
    if (fd_ < 0) return W_SUCCESS;
    OK_FAIL result = WriteBuffered(error);
    ::close(fd_);
    fd_ = -1;
    offset_ = openSize_ = -1;
    return result;
}

OK_FAIL W_File::Flush(W_Error& error) {
    if (fd_ < 0) {
        ReportText(error, "file is not open:", path_.GetPath());
        return W_FAIL;
    }
    return WriteBuffered(error);
}

OK_FAIL W_File::Sync(W_Error& error) {
    if (fd_ < 0) {
        ReportText(error, "file is not open:", path_.GetPath());
        return W_FAIL;
    }
    if (WriteBuffered(error) != W_SUCCESS) return W_FAIL;
    if (Gated(W_FileFaults::kSync, [&] { return ::fsync(fd_); }) != 0) {
        ReportSystemError(error, "cannot sync file", errno);
        return W_FAIL;
    }
    return W_SUCCESS;
}

OK_FAIL W_File::Seek(int64_t offset, W_Error& error) {
    if (fd_ < 0) {
        ReportText(error, "file is not open:", path_.GetPath());
        return W_FAIL;
    }
    if (WriteBuffered(error) != W_SUCCESS) return W_FAIL;
    if (offset != offset_ || offset < 0) {
        if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
            offset_ = -1;
            ReportSystemError(error, "cannot seek in file", errno);
            return W_FAIL;
        }
        offset_ = offset;
    }
    OnPositionChanged();
    return W_SUCCESS;
}

OK_FAIL W_File::ToBof(W_Error& error) {
    return Seek(0, error);
}

int64_t W_File::GetPosition() const {
    if (fd_ < 0) return 0;
    off_t at = offset_ >= 0 ? static_cast<off_t>(offset_) : ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return 0;
    const size_t held = BufferedBytes();
    if (held == 0) return static_cast<int64_t>(at);
    // Held bytes will land at the end of a file opened for appending, elsewhere at the current position.
    struct stat st;
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0 && (flags & O_APPEND) != 0 && ::fstat(fd_, &st) == 0) at = st.st_size;
    return static_cast<int64_t>(at) + static_cast<int64_t>(held);
}

int64_t W_File::GetSize() const {
    if (fd_ < 0) return 0;
    int64_t size = openSize_;
    if (size < 0) {
        struct stat st;
        if (::fstat(fd_, &st) != 0) return 0;
        size = static_cast<int64_t>(st.st_size);
    }
    return BufferedBytes() == 0 ? size : std::max(size, GetPosition());
}

OK_FAIL W_File::ReadRaw(void* buffer, size_t count, size_t& read, W_Error& error) {
    read = 0;
    if (fd_ < 0) {
        ReportText(error, "file is not open:", path_.GetPath());
        return W_FAIL;
    }
    openSize_ = -1;
    auto* out = static_cast<uint8_t*>(buffer);
    while (read < count) {
        ssize_t n = Gated(W_FileFaults::kRead, [&] { return ::read(fd_, out + read, count - read); });
        if (n < 0) {
            if (errno == EINTR) continue;
            ReportSystemError(error, "cannot read file", errno);
            return W_FAIL;
        }
        if (n == 0) break;
        read += static_cast<size_t>(n);
        if (offset_ >= 0) offset_ += n;
    }
    return W_SUCCESS;
}

OK_FAIL W_File::WriteRaw(const void* buffer, size_t count, W_Error& error) {
    if (fd_ < 0) {
        ReportText(error, "file is not open:", path_.GetPath());
        return W_FAIL;
    }
    openSize_ = -1;
    // A write to a file opened to append lands at its end, wherever the position stood.
    if (append_) offset_ = -1;
    const auto* in = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = Gated(W_FileFaults::kWrite, [&] { return ::write(fd_, in + done, count - done); });
        if (n < 0) {
            if (errno == EINTR) continue;
            ReportSystemError(error, "cannot write file", errno);
            return W_FAIL;
        }
        done += static_cast<size_t>(n);
        if (offset_ >= 0) offset_ += n;
    }
    return W_SUCCESS;
}

// ---- W_BinaryFile ----------------------------------------------------------------------------------------

OK_FAIL W_BinaryFile::ReadDataExact(void* buffer, size_t count, W_Error& error) {
    size_t read = 0;
    if (ReadRaw(buffer, count, read, error) != W_SUCCESS) return W_FAIL;
    if (read != count) {
        W_LStringW text = W_LStringW::Formatted("short read (%zu of %zu bytes) in file \"", read, count);
        text += path_.GetPath();
        text += u"\"";
        error.AddTailDetailError(text, 0);
        return W_FAIL;
    }
    return W_SUCCESS;
}

// ---- W_TextFile ------------------------------------------------------------------------------------------

W_TextFile::~W_TextFile() {
    Close();  // the base's destructor no longer reaches this file's buffer
}

OK_FAIL W_TextFile::WriteString(const W_LStringW& text, W_Error& error) {
    return Put(text, false, error);
}

OK_FAIL W_TextFile::WriteLine(const W_LStringW& text, W_Error& error) {
    return Put(text, true, error);
}

OK_FAIL W_TextFile::Put(const W_LStringW& text, bool lineEnd, W_Error& error) {
    if (!IsOpen()) {
        ReportText(error, "file is not open:", path_.GetPath());
        return W_FAIL;
    }
    // A write after reading goes where the reader stands, not behind what it read ahead.
    if (const size_t ahead = buffer_.size() - bufferPos_; ahead > 0) {
        if (::lseek(fd_, -static_cast<off_t>(ahead), SEEK_CUR) < 0) {
            offset_ = -1;
            ReportSystemError(error, "cannot seek in file", errno);
            return W_FAIL;
        }
        if (offset_ >= 0) offset_ -= static_cast<int64_t>(ahead);
    }
    if (!buffer_.empty() || eof_) {
        buffer_.clear();
        bufferPos_ = 0;
        searchPos_ = 0;
        eof_ = false;
    }
    atStart_ = false;
    out_ += text.ToUtf8();
    if (lineEnd) out_ += '\n';
    return out_.size() >= kWriteBufferSize ? WriteBuffered(error) : W_SUCCESS;
}

OK_FAIL W_TextFile::WriteBuffered(W_Error& error) {
    if (out_.empty()) return W_SUCCESS;
    OK_FAIL result = WriteRaw(out_.data(), out_.size(), error);
    out_.clear();  // written, or reported as lost
    return result;
}

void W_TextFile::OnPositionChanged() {
    buffer_.clear();
    bufferPos_ = 0;
    searchPos_ = 0;
    eof_ = false;
    atStart_ = GetPosition() == 0;
}

bool W_TextFile::FillBuffer(W_Error& error) {
    if (eof_) return false;
    char chunk[8192];
    size_t read = 0;
    if (ReadRaw(chunk, sizeof chunk, read, error) != W_SUCCESS) return false;
    if (read == 0) {
        eof_ = true;
        return false;
    }
    buffer_.erase(0, bufferPos_);
    searchPos_ -= bufferPos_;
    bufferPos_ = 0;
    buffer_.append(chunk, read);
    return true;
}

OK_FAIL W_TextFile::ReadLine(W_LStringW& line, W_Error& error) {
    if (!IsOpen()) {
        ReportText(error, "file is not open:", path_.GetPath());
        return W_FAIL;
    }
    if (WriteBuffered(error) != W_SUCCESS) return W_FAIL;
    if (atStart_) {
        // A byte-order mark at the start is no part of the first line; a file of a mark alone has no line.
        while (buffer_.size() < 3 && !eof_)
            if (!FillBuffer(error) && !eof_) return W_FAIL;
        if (buffer_.compare(0, 3, "\xEF\xBB\xBF") == 0) bufferPos_ = searchPos_ = 3;
        atStart_ = false;
    }
    for (;;) {
        size_t nl = buffer_.find('\n', searchPos_);
        searchPos_ = nl == std::string::npos ? buffer_.size() : nl + 1;
        if (nl != std::string::npos || eof_) {
            if (nl == std::string::npos) {
                if (bufferPos_ >= buffer_.size()) return W_FAIL;  // end of file
                nl = buffer_.size();
            }
            std::string_view text(buffer_.data() + bufferPos_, nl - bufferPos_);
            if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
            line = W_LStringW::FromUtf8(text);
            bufferPos_ = nl < buffer_.size() ? nl + 1 : nl;
            return W_SUCCESS;
        }
        if (!FillBuffer(error) && !eof_) return W_FAIL;
    }
}

// ---- W_RandomFileReader --------------------------------------------------------------------------------

void W_RandomFileReader::Close() {
    file_.Close();
    dataSize_ = 0;
    count_ = 0;
    partial_ = false;
}

bool W_RandomFileReader::Read(const W_FileName& name, W_Error& error, bool wholeFile) {
    Close();
    whole_ = wholeFile;
    if (recordSize_ == 0) {
        ReportText(error, "record size 0 for file", name.GetFileName());
        return false;
    }
    if (file_.Open(W_FSPathName(name), W_File::modeRead | W_File::modeOpenExisting, W_File::shareRead,
                   error) != W_SUCCESS)
        return false;
    int64_t size = file_.GetSize();
    uint64_t records = static_cast<uint64_t>(size) / recordSize_;
    if (records > static_cast<uint64_t>(INT32_MAX) || records > SIZE_MAX / recordSize_) {
        ReportText(error, "too many records in file", name.GetFileName());
        file_.Close();
        return false;
    }
    if (wholeFile) {
        const size_t bytes = static_cast<size_t>(records) * recordSize_;
        if (bytes > dataCapacity_) {
            W_ByteBlock block = W_AllocateByteBlock(bytes);
            if (!block) {
                ReportText(error, "no memory for the records of file", name.GetFileName());
                file_.Close();
                return false;
            }
            data_ = std::move(block);
            dataCapacity_ = bytes;
        }
        if (bytes > 0 && file_.ReadDataExact(data_.get(), bytes, error) != W_SUCCESS) {
            file_.Close();
            return false;
        }
        file_.Close();
        dataSize_ = bytes;
    } else if (!one_) {
        one_ = W_AllocateByteBlock(recordSize_);
        if (!one_) {
            ReportText(error, "no memory for a record of file", name.GetFileName());
            file_.Close();
            return false;
        }
    }
    partial_ = static_cast<uint64_t>(size) % recordSize_ != 0;
    count_ = static_cast<int>(records);
    return true;
}

std::span<const uint8_t> W_RandomFileReader::GetRecord(int index, W_Error& error) const {
    if (index < 0 || index >= count_) return {};
    size_t offset = static_cast<size_t>(index) * recordSize_;
    if (whole_) {
        if (offset + recordSize_ > dataSize_) return {};
        return std::span<const uint8_t>(data_.get() + offset, recordSize_);
    }
    if (file_.Seek(static_cast<int64_t>(offset), error) != W_SUCCESS) return {};
    if (file_.ReadDataExact(one_.get(), recordSize_, error) != W_SUCCESS) return {};
    return std::span<const uint8_t>(one_.get(), recordSize_);
}
