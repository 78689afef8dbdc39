// Inch texts: lengths written in feet, inches and binary fractions of an inch, read into millimetres and
// written from them.
//
// Grammar read by InchTextToMM (blanks may stand around every part; a sign may lead):
//   text     := [sign] feet [inches] | [sign] inches
//   feet     := number FOOT                    e.g. 3'
//   inches   := number [fraction] [INCH]        e.g. 4 1/2''  or  4.25''
//             | fraction [INCH]                 e.g. 3/8''
//   number   := digits ['.' digits]
//   fraction := digits '/' digits               (denominator above 0, no sign)
// FOOT and INCH are the marks the caller passes (the inch mark is tested first, so "''" may follow a
// foot mark "'"). With `bareInches` a number without mark counts as inches; without it the inch mark is
// required after inches. A foot value must be a whole number when inches follow it.
#pragma once

#include "wrl/WFile.h"
#include "wrl/WString.h"

class W_InchFormat {
  public:
    static OK_FAIL InchTextToMM(const W_LStringW& text, double& millimetres, bool bareInches,
                                const W_LStringW& footMark, const W_LStringW& inchMark);

    // Writes millimetres as inches rounded to the nearest 1/2^precision inch (precision 0 to 8, clamped),
    // the fraction reduced: "4 1/2''", "3/8''", "12''". With `withFeet` whole feet are split off:
    // "3' 4 1/2''", "2' 0''". Negative lengths lead with '-'; a length that is not finite gives "0" + INCH.
    static W_LStringW MMToInchText(double millimetres, int precision, bool withFeet,
                                   const W_LStringW& footMark, const W_LStringW& inchMark);
};
