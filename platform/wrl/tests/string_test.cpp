/*
 * Checks the strings W_LStringW and W_LStringA and the free helpers for number texts, tokens and
 * hashes through their results alone. The tests share no state and can run in any order. Many run
 * a table of cases through one loop and stream the input into the failure message, so that a
 * failing row can be told from the others. Related operations are held against each other, such as
 * folding against comparing and decoding against encoding, so a change to one side has to keep the
 * other in step.
 */
#include <gtest/gtest.h>

#include "wrl/WString.h"

TEST(StringCase, CompareNoCaseFoldsBeyondAscii) {
    EXPECT_EQ(W_LStringW("ÄRGER").CompareNoCase("ärger"), 0);
    EXPECT_EQ(W_LStringW("STRASSE").CompareNoCase("straße"), 0);  // full folding: ß = ss
    EXPECT_NE(W_LStringW("abc").CompareNoCase("abd"), 0);
    // By raw code units 'a' (0x61) comes after 'A' (0x41), so "less" can result here only if case
    // is folded before ordering.
    EXPECT_LT(W_LStringW("abc").CompareNoCase("ABD"), 0);
    EXPECT_NE(W_LStringW("Ärger").Compare("ärger"), 0);
    EXPECT_EQ(W_LStringW("ÖL").Lower(), W_LStringW("öl"));
    EXPECT_EQ(W_LStringW("öl").Upper(), W_LStringW("ÖL"));
}

TEST(StringCase, FoldCaseIsEqualExactlyWhenCompareNoCaseIsZero) {
    const char* pairs[][2] = {{"ÄRGER", "ärger"}, {"STRASSE", "straße"}, {"B12", "b12"}, {"abc", "abd"},
                              {"", ""},           {"F1", "F10"}};
    for (const auto& pair : pairs) {
        const W_LStringW a(pair[0]), b(pair[1]);
        // Two truth values are compared, so unequal pairs count too: for "F1" and "F10" both sides
        // must be false.
        EXPECT_EQ(a.FoldCase() == b.FoldCase(), a.CompareNoCase(b) == 0) << pair[0] << " / " << pair[1];
    }
    EXPECT_EQ(W_LStringW("Straße").FoldCase(), W_LStringW("strasse"));
}

// The order of CompareNoCase is the order of the fully folded texts, whether the texts are ASCII or hold
// letters beyond it that fold into ASCII (the Kelvin sign, the long s) or into several letters.
TEST(StringCase, CompareNoCaseOrdersAsTheFoldedTexts) {
    // The underscore (0x5F) lies between 'Z' (0x5A) and 'a' (0x61), so its rows tell folding to
    // small letters from folding to capitals: "A" folds to "a" and must come after "_".
    const char* pairs[][2] = {{"kd_satz_version", "KD_SATZ_VERSION"},
                              {"abc", "ABD"},
                              {"ABD", "abc"},
                              {"A", "_"},
                              {"_", "a"},
                              {"F1", "F10"},
                              {"F10", "f1"},
                              {"Zz", "zZ"},
                              {"", "a"},
                              {"\u212Aelvin", "kelvin"},
                              {"KELVIN", "\u212Aelvim"},
                              {"\u017Fatz", "SATZ"},
                              {"ab", "ab\u017F"},
                              {"abs", "ab\u017F"},
                              {"MASSE", "Ma\u00DFe"},
                              {"Ma\u00DF", "MASSE"},
                              {"x\u00E4", "X\u00C4"},
                              {"a\u00E4", "b"}};
    // The size of a comparison result is no part of the contract, so results are reduced to -1, 0
    // or 1 first.
    auto sign = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
    for (const auto& pair : pairs) {
        const W_LStringW a = W_LStringW::FromUtf8(pair[0]), b = W_LStringW::FromUtf8(pair[1]);
        // The expected order is computed, not listed: "Maß" folds to "mass", a prefix of the
        // folded "masse", and so comes first.
        const int folded = sign(a.FoldCase().Compare(b.FoldCase()));
        EXPECT_EQ(sign(a.CompareNoCase(b)), folded) << pair[0] << " / " << pair[1];
        // Swapping the operands must flip the sign, which an ordered container relies on.
        EXPECT_EQ(sign(b.CompareNoCase(a)), -folded) << pair[1] << " / " << pair[0];
    }
}

TEST(StringNumbers, ParseWholeTokenOnlyAndLeaveValueOnFailure) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // Blanks around the number and a single sign are accepted. 99999999999 is beyond a 32-bit int
    // (at most 2147483647) and must fail instead of wrapping, while the 64-bit table below accepts
    // it.
    const Case cases[] = {{"42", true, 42},          {" -7 ", true, -7},  {"+3", true, 3},
                          {"12abc", false, 0},       {"", false, 0},      {"1.5", false, 0},
                          {"99999999999", false, 0}, {"--1", false, 0},   {"+", false, 0},
                          {"+-5", false, 0},         {"-+5", false, 0},   {"++5", false, 0},
                          {"--5", false, 0},         {" +-1 ", false, 0}, {"-", false, 0}};
    for (const Case& c : cases) {
        // No row expects 123, so finding it afterwards shows that a failed parse did not write to
        // the variable.
        int v = 123;
        EXPECT_EQ(W_LStringW(c.text).GetInt(v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 123) << c.text;
    }
    struct Case64 {
        const char* text;
        bool ok;
        int64_t value;
    };
    // The text of twenty nines exceeds the largest int64_t, 9223372036854775807, and is refused.
    const Case64 cases64[] = {{"99999999999", true, 99999999999},
                              {" -7 ", true, -7},
                              {"+3", true, 3},
                              {"99999999999999999999", false, 0},
                              {"+-5", false, 0},
                              {"-+5", false, 0},
                              {"++5", false, 0},
                              {"--5", false, 0},
                              {"+", false, 0}};
    for (const Case64& c : cases64) {
        int64_t v = 123;
        EXPECT_EQ(W_LStringW(c.text).GetInt64(v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 123) << c.text;
    }
    double d = -1;
    EXPECT_TRUE(W_LStringW("3.25").GetReal(d));
    EXPECT_DOUBLE_EQ(d, 3.25);
    EXPECT_TRUE(W_LStringW("-1e3").GetReal(d));
    EXPECT_DOUBLE_EQ(d, -1000);
    // Set anew after the successful parses, so that the check below shows all three refused texts
    // left it alone.
    d = 9;
    EXPECT_FALSE(W_LStringW("3,25").GetReal(d));
    EXPECT_FALSE(W_LStringW("3.25x").GetReal(d));
    // The C library's strtod would accept this text; GetReal must not.
    EXPECT_FALSE(W_LStringW("nan").GetReal(d));
    EXPECT_EQ(d, 9);
    float f = 0;
    // 1e300 is finite as a double but far above the largest float, about 3.4e38, so narrowing has
    // to be reported as failure.
    EXPECT_FALSE(W_LStringW("1e300").GetFloat(f));
}

TEST(StringNumbers, FormatAndMakeStringAreLocaleFree) {
    EXPECT_EQ(W_LStringW::Formatted("%.3f ms", 1.5), W_LStringW("1.500 ms"));
    EXPECT_EQ(MakeString(0.1), W_LStringW("0.1"));
    EXPECT_EQ(MakeString(-12), W_LStringW("-12"));
    W_LStringW s;
    s.Format("%s-%d", "ä", 5);
    EXPECT_EQ(s, W_LStringW("ä-5"));
    // Around the size of the first try's buffer every character is kept, the last one included.
    for (size_t length : {0, 1, 255, 256, 257, 1000}) {
        std::string text(length, 'x');
        // A last character unlike the rest reveals a cut or overwritten end. Length 0 is skipped
        // because back() on an empty string is undefined.
        if (length) text.back() = 'z';
        EXPECT_EQ(W_LStringW::Formatted("%s", text.c_str()).ToUtf8(), text) << length;
        W_LStringW formatted;
        formatted.Format("%s", text.c_str());
        EXPECT_EQ(formatted.ToUtf8(), text) << length;
    }
}

TEST(StringEdit, SubstringsFindReplaceTrimClampToTheText) {
    W_LStringW s("  hello world \t");
    s.Trim();
    EXPECT_EQ(s, W_LStringW("hello world"));
    EXPECT_EQ(s.Mid(6), W_LStringW("world"));
    EXPECT_EQ(s.Mid(6, 100), W_LStringW("world"));
    // A start beyond the 11 characters yields an empty string, not an error.
    EXPECT_EQ(s.Mid(50), W_LStringW());
    EXPECT_EQ(s.Left(5), W_LStringW("hello"));
    EXPECT_EQ(s.Right(5), W_LStringW("world"));
    EXPECT_EQ(s.Find("o"), 4);
    // The search starts at index 5, past the "o" at 4, but the result still counts from the start
    // of the text.
    EXPECT_EQ(s.Find("o", 5), 7);
    EXPECT_EQ(s.Find("zz"), -1);
    EXPECT_EQ(s.ReverseFind(u'o'), 7);
    // The result is the number of replacements; the longer replacement makes the text grow from 11
    // to 13 characters.
    EXPECT_EQ(s.Replace("o", "00"), 2);
    EXPECT_EQ(s, W_LStringW("hell00 w00rld"));
    W_LStringW p("0012300");
    // TrimLeft changes p itself and leaves the zeros at the end. The buffer step depends on this:
    // "12300" cut to two units is "12", and writing the first gives "x2".
    EXPECT_EQ(p.TrimLeft(u'0'), W_LStringW("12300"));
    char16_t* buf = p.GetBufferSetLength(2);
    buf[0] = u'x';
    EXPECT_EQ(p, W_LStringW("x2"));
}

TEST(StringUtf, ToUtf8WritesEachFormExactly) {
    // Units of every width, an ASCII run before and after them, and unpaired surrogates (as U+FFFD) where
    // a text starts, ends and in its middle.
    const struct {
        std::u16string text;
        // Literals are split where a hex digit such as 'c' or 'b' follows a \x escape, which would
        // otherwise take it in as part of its number.
        std::string utf8;
    } cases[] = {
        {u"", ""},
        {u"plain ascii", "plain ascii"},
        {u"\u00E9", "\xC3\xA9"},
        {u"ab\u00DF\u20ACcd",
         "ab\xC3\x9F\xE2\x82\xAC"
         "cd"},
        {u"\u20AC\u20AC\u20AC", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
        {u"x\U0001D11Ey", "x\xF0\x9D\x84\x9Ey"},
        {std::u16string(1, char16_t(0xD834)), "\xEF\xBF\xBD"},
        {u"a" + std::u16string(1, char16_t(0xDD1E)) + u"b",
         "a\xEF\xBF\xBD"
         "b"},
        {u"z" + std::u16string(1, char16_t(0xD834)), "z\xEF\xBF\xBD"},
        {std::u16string(1, char16_t(0x7F)) + std::u16string(1, char16_t(0x80)) +
             std::u16string(1, char16_t(0x7FF)) + std::u16string(1, char16_t(0x800)) +
             std::u16string(1, char16_t(0xFFFF)),
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
    };
    for (const auto& c : cases) {
        // The pair D834 DD1E must be joined to U+1D11E and give four bytes, while either half
        // alone gives EF BF BD. The last row walks the width limits: 0x7F takes one byte, 0x80 and
        // 0x7FF two, 0x800 and 0xFFFF three.
        const W_LStringW text(c.text.data(), static_cast<int>(c.text.size()));
        EXPECT_EQ(text.ToUtf8(), c.utf8) << c.utf8;
    }
}

TEST(StringUtf, FromUtf8ReadsEachFormAndMendsMalformedBytes) {
    // Every width after an ASCII run and first of all; a truncated sequence, a lone continuation byte, an
    // overlong form and an encoded surrogate each become U+FFFD.
    const struct {
        std::string utf8;
        // The number of U+FFFD matters: the cut-off but well-begun E2 82 gives one, whereas C0 AF
        // gives two and ED A0 80 three, one per byte, as those bytes cannot begin a valid sequence
        // together.
        std::u16string text;
    } cases[] = {
        {"", u""},
        {"plain", u"plain"},
        {"\xC3\xA9", u"\u00E9"},
        {"ab\xC3\x9F\xE2\x82\xAC"
         "cd",
         u"ab\u00DF\u20ACcd"},
        {"x\xF0\x9D\x84\x9Ey", u"x\U0001D11Ey"},
        {"\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E", u"\U0001D11E\U0001D11E"},
        {"a\xE2\x82", u"a\uFFFD"},
        {"\x80z", u"\uFFFDz"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        const W_LStringW expected(c.text.data(), static_cast<int>(c.text.size()));
        EXPECT_EQ(W_LStringW::FromUtf8(c.utf8), expected) << c.utf8;
    }
}

TEST(StringUtf, Utf8RoundTripAndWindows1252) {
    W_LStringW s("Größe € 𝄞");
    EXPECT_EQ(W_LStringW::FromUtf8(s.ToUtf8()), s);
    W_LStringA a(W_LStringW("Größe €"));
    EXPECT_EQ(a.Str(), std::string("Gr\xF6\xDF"
                                   "e \x80"));
    EXPECT_EQ(a.ToW(), W_LStringW("Größe €"));
    // The second character is two UTF-16 units but becomes one '?', so replacement goes by
    // character, not by unit.
    EXPECT_EQ(W_LStringA(W_LStringW("中𝄞")).Str(), "??");
    EXPECT_EQ(W_LStringA::DecodeByte(0x9F), u'\u0178');
    // Windows-1252 assigns no character to 0x81; it decodes to the code point of the same value.
    EXPECT_EQ(W_LStringA::DecodeByte(0x81), u'\u0081');
}

TEST(StringTokens, SplitKeepsEmptyTokens) {
    // The old entry shows that the list is replaced, not appended to: three tokens are expected,
    // not four.
    W_String_Array t{W_LStringW("stale")};
    StringToTokenList("a;;b", t);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1], W_LStringW());
    // An empty text gives no token at all, unlike the empty stretch between two separators.
    StringToTokenList("", t);
    EXPECT_TRUE(t.empty());
}

TEST(StringHash, HashIsFnv1aOverUnits) {
    // With no units to mix in, the hash stays at the 32-bit FNV offset basis.
    EXPECT_EQ(WS_HashKey(W_LStringW()), 2166136261u);
    EXPECT_NE(WS_HashKey("ab"), WS_HashKey("ba"));
    // A narrow and a wide literal of the same text must hash alike, or lookups would depend on how
    // a key was written.
    EXPECT_EQ(WS_HashKey("key"), WS_HashKey(W_LStringW(u"key")));
}
