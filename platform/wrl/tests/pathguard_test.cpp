// The guarded folders known by their path texts: every spelling of a guarded folder, or of a folder above
// one, is guarded; a folder beside or below one is not.
#include <gtest/gtest.h>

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

}  // namespace
