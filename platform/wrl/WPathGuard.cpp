/*
 * Decides whether a folder may be emptied by running a chain of refusals; the first that applies
 * adds its reason to the error object and ends the check. The empty-path and link tests use the
 * path as given, the later ones its resolved form. Home and protected folders go through the same
 * resolution, so both sides of a comparison have one spelling.
 */
#include "wrl/WPathGuard.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path Resolved(const W_LStringW& text) {
    std::u16string s = text.Str();
    for (char16_t& c : s) {
        if (c == u'\\') c = u'/';
    }
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(fs::path(W_LStringW(s).ToUtf8()), ec), ec);
    // When links cannot be resolved, fall back to an absolute path with "." and ".." removed by
    // text alone.
    if (ec) p = fs::absolute(fs::path(W_LStringW(s).ToUtf8()), ec).lexically_normal();
    // Drop a trailing separator so "/a/b/" and "/a/b" compare equal.
    std::string n = p.string();
    // The size test keeps the root "/" from becoming an empty path.
    while (n.size() > 1 && n.back() == '/')
        n.pop_back();
    return fs::path(n);
}

// Is `inner` equal to `outer` or below it?
bool IsWithin(const fs::path& inner, const fs::path& outer) {
    // Compares whole path components, not characters: "/a/b/c" is within "/a/b", but "/a/bc" is
    // not.
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

}  // namespace

bool W_IsFolderSafeToEmpty(const W_LStringW& folder, const std::vector<W_LStringW>& protectedFolders,
                           W_Error& error) {
    W_LStringW trimmed = folder;
    trimmed.Trim();
    if (trimmed.IsEmpty()) {
        error.AddTailDetailError("refusing to empty a folder with an empty path", 0);
        return false;
    }
    std::u16string raw = trimmed.Str();
    // A link written with a trailing separator would be followed to its folder, and the link test
    // below would miss it.
    while (raw.size() > 1 && (raw.back() == u'/' || raw.back() == u'\\'))
        raw.pop_back();
    std::error_code ec;
    if (fs::is_symlink(fs::path(W_LStringW(raw).ToUtf8()), ec)) {
        error.AddTailDetailError(W_LStringW("refusing to empty a symbolic link: ") + folder, 0);
        return false;
    }
    // Must follow the link test, since resolving replaces a link by its destination.
    const fs::path target = Resolved(trimmed);
    if (target == target.root_path() || target.relative_path().empty()) {
        error.AddTailDetailError(W_LStringW("refusing to empty the root folder: ") + folder, 0);
        return false;
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        if (Resolved(W_LStringW(home)) == target) {
            error.AddTailDetailError(W_LStringW("refusing to empty the home folder: ") + folder, 0);
            return false;
        }
    }
    for (const W_LStringW& p : protectedFolders) {
        if (p.IsEmpty()) continue;
        // The target is the outer path here: protecting "/data/db" refuses "/data" and "/data/db"
        // but permits "/data/db/tmp".
        if (IsWithin(Resolved(p), target)) {
            error.AddTailDetailError(W_LStringW("refusing to empty ") + folder + ", which holds " + p, 0);
            return false;
        }
    }
    return true;
}
