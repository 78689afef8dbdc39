// The guarded folders known by their path texts: every spelling of a guarded folder, or of a folder above
// one, is guarded; a folder beside or below one is not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "wrl/WPathGuard.h"

namespace {

// A protected folder that does not exist, so that only its path text guards it (not its identity).
constexpr char16_t kProtected[] = u"/hx_no_such_root/ä x/prot";

TEST(GuardedFolderPaths, EverySpellingOfAGuardedFolderOrOneAboveItIsGuarded) {
    W_GuardedFolders guarded;
    guarded.Resolve({W_LStringW(kProtected)});
    const W_LStringW what(kProtected);
    const struct {
        const char16_t* path;
        bool guardedByTheFolder;
    } cases[] = {
        {u"/hx_no_such_root/ä x/prot", true},
        {u"/hx_no_such_root/ä x/prot/", true},
        {u"/hx_no_such_root//ä x///prot", true},
        {u"\\hx_no_such_root\\ä x\\prot\\", true},
        {u"/hx_no_such_root/ä x/./prot", true},
        {u"/hx_no_such_root/ä x/other/../prot", true},
        {u"/hx_no_such_root/ä x", true},
        {u"/hx_no_such_root/ä x/", true},
        {u"/hx_no_such_root", true},
        {u"/hx_no_such_root/ä x/prot/below", false},
        {u"/hx_no_such_root/ä x/pro", false},
        {u"/hx_no_such_root/ä x/prot2", false},
        {u"/hx_no_such_root/ä", false},
        {u"/hx_no_such_root/ä x/prot/..", true},
        {u"/hx_no_such_root/ä x/prot/../prot2", false},
    };
    for (const auto& c : cases) {
        const W_LStringW path(c.path);
        EXPECT_EQ(guarded.GuardsPath(path) == what, c.guardedByTheFolder) << path.ToUtf8();
    }
    // The root holds everything.
    EXPECT_FALSE(guarded.GuardsPath(u"/").IsEmpty());
}

// A text that is no valid Unicode (a lone surrogate) is guarded under each of its spellings as well.
TEST(GuardedFolderPaths, TextsThatAreNoValidUnicodeAreGuardedUnderEachSpelling) {
    const char16_t dotted[] = {u'/', u'h', u'x', u'_', u'n', u'o', 0xD800, u'/', u'.', u'/', u'p', 0};
    const char16_t plain[] = {u'/', u'h', u'x', u'_', u'n', u'o', 0xD800, u'/', u'p', 0};
    W_GuardedFolders guarded;
    guarded.Resolve({W_LStringW(dotted)});
    EXPECT_EQ(guarded.GuardsPath(W_LStringW(plain)), W_LStringW(dotted));
    EXPECT_EQ(guarded.GuardsPath(W_LStringW(dotted)), W_LStringW(dotted));
    EXPECT_TRUE(guarded.GuardsPath(u"/hx_no_such_other/p").IsEmpty());
}

// The folders stay resolved while their texts and the home folder stay; a changed, unset or emptied $HOME
// calls for resolving them again.
TEST(GuardedFolderPaths, AChangedHomeFolderCallsForResolvingAgain) {
    const char* was = std::getenv("HOME");
    const std::optional<std::string> home = was ? std::optional<std::string>(was) : std::nullopt;
    const std::vector<W_LStringW> folders = {W_LStringW(kProtected)};
    ::setenv("HOME", "/hx_no_such_root/home/me", 1);
    W_GuardedFolders guarded;
    EXPECT_FALSE(guarded.IsResolvedFrom(folders));
    guarded.Resolve(folders);
    EXPECT_TRUE(guarded.IsResolvedFrom(folders));
    EXPECT_FALSE(guarded.IsResolvedFrom({W_LStringW(u"/hx_no_such_root/other")}));
    EXPECT_EQ(guarded.GuardsPath(W_LStringW(u"/hx_no_such_root/home/me")),
              W_LStringW(u"the home folder /hx_no_such_root/home/me"));
    ::setenv("HOME", "/hx_no_such_root/home/you", 1);
    EXPECT_FALSE(guarded.IsResolvedFrom(folders));
    ::unsetenv("HOME");
    EXPECT_FALSE(guarded.IsResolvedFrom(folders));
    guarded.Resolve(folders);
    EXPECT_TRUE(guarded.IsResolvedFrom(folders));
    ::setenv("HOME", "", 1);
    EXPECT_TRUE(guarded.IsResolvedFrom(folders)) << "an empty $HOME names no home folder, as an unset one";
    ::setenv("HOME", "/hx_no_such_root/home/me", 1);
    EXPECT_FALSE(guarded.IsResolvedFrom(folders));
    if (home)
        ::setenv("HOME", home->c_str(), 1);
    else
        ::unsetenv("HOME");
}

}  // namespace
