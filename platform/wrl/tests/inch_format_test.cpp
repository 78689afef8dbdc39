/*
 * Checks the inch text conversion in both directions: texts are parsed to millimetres, and lengths
 * given in inches are scaled by 25.4 and written back as text. Both tests walk a table of cases
 * and share the same foot and inch marks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "wrl/WInchFormat.h"

namespace {
const W_LStringW kFoot(u"'"), kInch(u"''");
}

TEST(InchFormat, ReadsFeetInchesAndFractions) {
    struct Case {
        const char* text;
        // With true the closing inch mark may be missing: "4 1/2" is read as 4.5 with true and
        // refused with false, while "3'" needs no inch mark either way.
        bool bare;
        double inches;  // < -1e8: the text is refused
    } cases[] = {
        {"4 1/2", true, 4.5},
        {"4 1/2''", false, 4.5},
        {"3' 4 1/2''", false, 40.5},
        {"3' 4 1/2", true, 40.5},
        {"3/8", true, 0.375},
        {"3'", false, 36},
        {"-2 1/4", true, -2.25},
        {" 12.5 ", true, 12.5},
        {"3'4''", false, 40},
        {"4 1/2", false, -1e9},
        {"1/0", true, -1e9},
        {"abc", true, -1e9},
        {"", true, -1e9},
        {"4 1/2 x", true, -1e9},
        {"2.5' 3", true, -1e9},
        {"1 2", true, -1e9},
        {"999999999999999999", true, -1e9},
    };
    for (const Case& c : cases) {
        // A preset that no accepted row yields, so a refused text can be seen to leave the output
        // alone.
        double mm = 7.0;
        OK_FAIL result = W_InchFormat::InchTextToMM(W_LStringW(c.text), mm, c.bare, kFoot, kInch);
        if (c.inches < -1e8) {
            EXPECT_EQ(result, W_FAIL) << c.text;
            EXPECT_EQ(mm, 7.0) << c.text;
        } else {
            EXPECT_EQ(result, W_SUCCESS) << c.text;
            EXPECT_NEAR(mm, c.inches * 25.4, 1e-9) << c.text;
        }
    }
}

TEST(InchFormat, WritesReducedBinaryFractions) {
    struct Case {
        double inches;
        // Power of two of the finest denominator: 10.4 at 3 is 83.2 eighths, rounded to 83, hence
        // 10 3/8. The value 99 still ends at 1/256, where 1/512 is half a step and rounds up.
        int precision;
        bool feet;
        const char* expected;
    } cases[] = {
        {4.5, 6, false, "4 1/2''"},        {40.5, 6, true, "3' 4 1/2''"}, {24, 6, true, "2' 0''"},
        {0.375, 6, false, "3/8''"},        {12, 6, false, "12''"},        {-2.25, 6, false, "-2 1/4''"},
        {1.01, 2, false, "1''"},           {0.0001, 6, false, "0''"},     {10.4, 3, true, "10 3/8''"},
        {1.0 / 512, 99, false, "1/256''"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(W_InchFormat::MMToInchText(c.inches * 25.4, c.precision, c.feet, kFoot, kInch).ToUtf8(),
                  c.expected)
            << c.inches;
    EXPECT_EQ(W_InchFormat::MMToInchText(NAN, 6, false, kFoot, kInch).ToUtf8(), "0''");
    EXPECT_FALSE(W_InchFormat::MMToInchText(1e300, 6, true, kFoot, kInch).IsEmpty());
}
