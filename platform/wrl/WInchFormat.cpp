/*
 * Converts between inch texts and millimetres. Reading moves a Cursor over the text from left to
 * right; ReadNumber and ReadFraction put it back when they find nothing, so another form can be
 * tried at the same place, and a text passes only if all of it is used up. Writing first rounds
 * the length to a whole count of 1/2^precision inch steps, then takes feet, inches and fraction
 * from that one integer, so the parts cannot disagree.
 */
#include "wrl/WInchFormat.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace {

class Cursor {
  public:
    // Keeps a reference to the text, which must outlive the cursor.
    explicit Cursor(const W_LStringW& text) : s_(text.Str()) {}
    void SkipBlanks() {
        while (pos_ < s_.size() && (s_[pos_] == u' ' || s_[pos_] == u'\t'))
            ++pos_;
    }
    bool AtEnd() const { return pos_ >= s_.size(); }
    bool Take(char16_t ch) {
        if (pos_ < s_.size() && s_[pos_] == ch) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool Take(const W_LStringW& mark) {
        // An empty mark never matches; comparing zero characters would succeed and make every
        // number look marked.
        if (mark.IsEmpty() || s_.compare(pos_, mark.Str().size(), mark.Str()) != 0) return false;
        pos_ += mark.Str().size();
        return true;
    }
    // digits, no sign; at most 15 digits so the value stays exact.
    std::optional<int64_t> Digits() {
        size_t start = pos_;
        int64_t value = 0;
        while (pos_ < s_.size() && s_[pos_] >= u'0' && s_[pos_] <= u'9') {
            // A 16th digit gives no value and leaves the cursor behind the 15th, which is why
            // callers seek back after a failure.
            if (pos_ - start >= 15) return std::nullopt;
            value = value * 10 + (s_[pos_] - u'0');
            ++pos_;
        }
        if (pos_ == start) return std::nullopt;
        return value;
    }
    size_t Pos() const { return pos_; }
    void Seek(size_t pos) { pos_ = pos; }

  private:
    const std::u16string& s_;
    size_t pos_ = 0;
};

struct Number {
    double value = 0;
    bool whole = true;
};

std::optional<Number> ReadNumber(Cursor& c) {
    size_t start = c.Pos();
    auto digits = c.Digits();
    if (!digits) {
        c.Seek(start);
        return std::nullopt;
    }
    Number n{static_cast<double>(*digits), true};
    size_t beforeDot = c.Pos();
    if (c.Take(u'.')) {
        size_t fracStart = c.Pos();
        auto frac = c.Digits();
        if (!frac) {
            // In "3." the dot is not part of the number: the result is 3 and the cursor stays on
            // the dot.
            c.Seek(beforeDot);
            return n;
        }
        // The digit count sets the divisor, so leading zeros count: "4.05" gives 4 + 5/100.
        n.value += static_cast<double>(*frac) / std::pow(10.0, static_cast<double>(c.Pos() - fracStart));
        // A number with decimals takes no fraction after it, so "4.5 1/2" is refused.
        n.whole = false;
    }
    return n;
}

// digits '/' digits, with the denominator above 0; the cursor stays when there is none.
std::optional<double> ReadFraction(Cursor& c) {
    size_t start = c.Pos();
    auto numerator = c.Digits();
    if (numerator && c.Take(u'/')) {
        auto denominator = c.Digits();
        if (denominator && *denominator > 0) return static_cast<double>(*numerator) / *denominator;
    }
    c.Seek(start);
    return std::nullopt;
}

}  // namespace

OK_FAIL W_InchFormat::InchTextToMM(const W_LStringW& text, double& millimetres, bool bareInches,
                                   const W_LStringW& footMark, const W_LStringW& inchMark) {
    Cursor c(text);
    c.SkipBlanks();
    double sign = 1.0;
    if (c.Take(u'-'))
        sign = -1.0;
    else
        c.Take(u'+');
    c.SkipBlanks();

    double feet = 0.0;
    bool haveFeet = false;
    double inches = 0.0;
    bool haveInches = false;

    // A leading fraction is inches ("3/8''").
    if (auto fraction = ReadFraction(c)) {
        // Fractions are tried before numbers, because ReadNumber would take the 3 of "3/8" and
        // stop at the slash.
        inches = *fraction;
        haveInches = true;
        c.SkipBlanks();
        if (!c.Take(inchMark) && !bareInches) return W_FAIL;
    } else if (auto first = ReadNumber(c)) {
        c.SkipBlanks();
        // With the marks ' and '' the other order would read 3'' as three feet and leave one '
        // over.
        if (c.Take(inchMark)) {
            inches = first->value;
            haveInches = true;
        } else if (c.Take(footMark)) {
            feet = first->value;
            haveFeet = true;
        } else {
            // Inches, perhaps followed by a fraction ("4 1/2").
            inches = first->value;
            haveInches = true;
            if (first->whole) {
                // ReadFraction leaves the cursor alone when there is no fraction, so "4 ''" still
                // reaches its mark.
                if (auto fraction = ReadFraction(c)) inches += *fraction;
            }
            c.SkipBlanks();
            if (!c.Take(inchMark) && !bareInches) return W_FAIL;
        }
    } else {
        return W_FAIL;
    }

    c.SkipBlanks();
    // What follows a foot value must be inches, again with the fraction tried first.
    if (haveFeet && !c.AtEnd()) {
        size_t before = c.Pos();
        std::optional<double> part = ReadFraction(c);
        if (part) {
            inches = *part;
        } else if (auto number = ReadNumber(c)) {
            inches = number->value;
            c.SkipBlanks();
            if (number->whole) {
                if (auto fraction = ReadFraction(c)) inches += *fraction;
            }
        } else {
            c.Seek(before);
            return W_FAIL;
        }
        haveInches = true;
        c.SkipBlanks();
        if (!c.Take(inchMark) && !bareInches) return W_FAIL;
        // "3.5'" alone is accepted as 42 inches, but "3.5' 2''" is not.
        if (feet != std::floor(feet)) return W_FAIL;
        c.SkipBlanks();
    }
    if (!c.AtEnd() || (!haveFeet && !haveInches)) return W_FAIL;
    // The result is written only here, so a failed call leaves the caller's value as it was. The
    // sign covers the whole sum: "-1' 6''" is -18 inches, -457.2 mm.
    millimetres = sign * (feet * 12.0 + inches) * 25.4;
    return W_SUCCESS;
}

W_LStringW W_InchFormat::MMToInchText(double millimetres, int precision, bool withFeet,
                                      const W_LStringW& footMark, const W_LStringW& inchMark) {
    // NaN and infinity have to leave before the cast to an integer below, which is undefined for
    // them.
    if (!std::isfinite(millimetres)) return W_LStringW(u"0") + inchMark;
    if (precision < 0) precision = 0;
    if (precision > 8) precision = 8;
    const int64_t denominator = int64_t{1} << precision;
    double inches = std::fabs(millimetres) / 25.4;
    // Lengths beyond what 64-bit steps can hold are written as whole inches of the limit.
    double steps = std::round(inches * static_cast<double>(denominator));
    // The limit lies below 2^53, so the step count is exact as a double and fits the cast.
    if (steps > 9.0e15) steps = 9.0e15;
    int64_t units = static_cast<int64_t>(steps);
    // 1028.7 mm at precision 3 is 40.5 inches or 324 steps of 1/8: whole 40, numerator 4.
    int64_t whole = units / denominator;
    int64_t numerator = units % denominator;
    int64_t den = denominator;
    // The denominator is a power of two, so halving is enough to reduce: 4/8 becomes 1/2. A zero
    // numerator must be kept out, or the loop would not end.
    while (numerator != 0 && numerator % 2 == 0) {
        numerator /= 2;
        den /= 2;
    }

    W_LStringW out;
    // A negative length that rounds to zero steps is written without a sign, not as "-0".
    if (millimetres < 0 && units != 0) out += u'-';
    // Tested after rounding, so 11.9 inches at precision 0 becomes "1' 0''". Behind feet the
    // inches are written even when 0.
    if (withFeet && whole >= 12) {
        out += MakeString(static_cast<long long>(whole / 12));
        out += footMark;
        out += u' ';
        whole %= 12;
        out += MakeString(static_cast<long long>(whole));
        if (numerator != 0) {
            out += u' ';
            out += MakeString(static_cast<long long>(numerator)) + u"/" +
                   MakeString(static_cast<long long>(den));
        }
    } else if (numerator == 0) {
        out += MakeString(static_cast<long long>(whole));
    } else {
        // Without feet a zero whole part is dropped: "3/8", not "0 3/8".
        if (whole != 0) out += MakeString(static_cast<long long>(whole)) + u" ";
        out += MakeString(static_cast<long long>(numerator)) + u"/" + MakeString(static_cast<long long>(den));
    }
    out += inchMark;
    return out;
}
