/*
 * Implements the UTF-16 text class and its Windows-1252 byte counterpart, with number parsing,
 * formatting, tokenising and hashing around them. UTF-8 enters through FromUtf8, which number
 * texts and printf results also pass through, and leaves through ToUtf8; both replace malformed
 * input instead of reporting it. Positions and lengths count UTF-16 units, so a surrogate pair
 * counts as two. ICU maps case and compares text beyond ASCII, while numbers are read and written
 * independently of the host's locale.
 */
#include "wrl/WString.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <locale.h>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace {

const UChar* U(const std::u16string& s) {
    return reinterpret_cast<const UChar*>(s.data());
}

// Applies an ICU case mapping to the whole text; `option` is the mapping's locale (lower, upper) or its
// options (folding).
template <class Mapper, class Option>
std::u16string MapCase(const std::u16string& in, Mapper mapper, Option option) {
    if (in.empty()) return in;
    std::u16string out(in.size(), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = mapper(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), U(in),
                       static_cast<int32_t>(in.size()), option, &status);
    // The first call assumes that the mapping keeps the length. Where it grows, as when an
    // upper-cased sharp s becomes "SS", ICU still reports the length needed in n, and the second
    // call gets exactly that room.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<size_t>(n), u'\0');
        status = U_ZERO_ERROR;
        n = mapper(reinterpret_cast<UChar*>(out.data()), n, U(in), static_cast<int32_t>(in.size()), option,
                   &status);
    }
    // A result that fills the buffer exactly has no terminator. ICU reports this as a warning,
    // which U_FAILURE lets pass; the string carries its own length.
    if (U_FAILURE(status)) return in;
    out.resize(static_cast<size_t>(n));
    return out;
}

// Text of the number for the number parsers: ASCII only, white space already trimmed.
bool ToAscii(const std::u16string& s, std::string& out) {
    out.clear();
    out.reserve(s.size());
    for (char16_t c : s) {
        // The check must come before the cast, which keeps only the low byte: U+0135 would
        // otherwise turn into the digit '5'.
        if (c > 0x7F) return false;
        out.push_back(static_cast<char>(c));
    }
    return true;
}

std::u16string Trimmed(const std::u16string& s) {
    size_t b = 0, e = s.size();
    while (b < e && W_IsSpace(s[b]))
        ++b;
    while (e > b && W_IsSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

template <class Int>
bool ParseInteger(const std::u16string& text, Int& value) {
    std::string a;
    if (!ToAscii(Trimmed(text), a) || a.empty()) return false;
    const char* b = a.data();
    const char* e = a.data() + a.size();
    // from_chars accepts no leading '+', so it is stepped over here.
    if (*b == '+') ++b;
    // from_chars takes a '-' of its own: after a '+' that would accept "+-5".
    if (b == e || ((*b == '+' || *b == '-') && b != a.data())) return false;
    Int v{};
    auto [p, ec] = std::from_chars(b, e, v, 10);
    // Text left over fails the parse ("12x" stops at the x), and so does a number too large for
    // Int. The caller's value is written only after this check, so a failure leaves it as it was.
    if (ec != std::errc() || p != e) return false;
    value = v;
    return true;
}

bool ParseDouble(const std::u16string& text, double& value) {
    std::string a;
    if (!ToAscii(Trimmed(text), a) || a.empty()) return false;
    const char* b = a.data();
    const char* e = a.data() + a.size();
    if (*b == '+') ++b;
    if (b == e || *b == '+' || (*b == '-' && b != a.data())) return false;
    double v = 0;
    auto [p, ec] = std::from_chars(b, e, v, std::chars_format::general);
    // from_chars also reads "inf" and "nan", which isfinite turns away here.
    if (ec != std::errc() || p != e || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// printf formatting in the "C" locale whatever locale the host set: a thread-local switch around the call.
class CLocaleScope {
  public:
    CLocaleScope() {
        // Created once, on first use, and kept for the life of the process, so later scopes only
        // pay for the switch.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        // If the "C" locale could not be created, previous_ stays null, the thread keeps its
        // locale and the destructor restores nothing.
        previous_ = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
    }
    ~CLocaleScope() {
        if (previous_) uselocale(previous_);
    }

  private:
    locale_t previous_;
};

std::string VFormat(const char* pattern, va_list args) {
    CLocaleScope cLocale;
    // A va_list can be walked only once. The first attempt uses the copy, so that args is still
    // fresh for the second one.
    va_list copy;
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, pattern, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // n leaves out the terminator: 255 characters still fit the 256 bytes, while 256 take the
    // second pass. That pass needs one byte more for the terminator, which the last resize cuts
    // off.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), pattern, args);
    big.resize(static_cast<size_t>(n));
    return big;
}

// Windows-1252 bytes 0x80..0x9F; 0 marks the five bytes the code page leaves undefined, which map to the
// C1 control of the same value.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

// Knows these six ASCII characters only, so trimming and number parsing leave a no-break space
// (U+00A0) in place.
bool W_IsSpace(char16_t ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n' || ch == u'\v' || ch == u'\f';
}

W_LStringW::W_LStringW(const char16_t* text, int count) {
    if (text && count > 0) s_.assign(text, static_cast<size_t>(count));
}

W_LStringW::W_LStringW(const char* utf8)
    : W_LStringW(FromUtf8(utf8 ? std::string_view(utf8) : std::string_view())) {}
W_LStringW::W_LStringW(const std::string& utf8) : W_LStringW(FromUtf8(utf8)) {}
W_LStringW::W_LStringW(const W_LStringA& text) : W_LStringW(text.ToW()) {}

W_LStringW W_LStringW::FromUtf8(std::string_view utf8) {
    // Written in place: no byte gives more than one unit (four bytes give a surrogate pair), and the leading
    // ASCII run is copied unit by unit.
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    const int32_t n = static_cast<int32_t>(utf8.size());
    // Reserved before it is sized: the capacity the string library grows a short text to keeps blocks of
    // a few sizes, which the allocator's caches hand back fastest.
    std::u16string out;
    out.reserve(static_cast<size_t>(n));
    out.resize(static_cast<size_t>(n));
    char16_t* dst = out.data();
    int32_t i = 0;
    for (; i < n && p[i] < 0x80; ++i)
        dst[i] = static_cast<char16_t>(p[i]);
    size_t len = static_cast<size_t>(i);
    while (i < n) {
        UChar32 c;
        // Moves i past the whole sequence and gives a negative value for a malformed one, so the
        // loop advances on bad input too.
        U8_NEXT(p, i, n, c);
        if (c < 0) c = 0xFFFD;  // malformed sequence
        if (c <= 0xFFFF) {
            dst[len++] = static_cast<char16_t>(c);
        } else {
            dst[len++] = static_cast<char16_t>(U16_LEAD(c));
            dst[len++] = static_cast<char16_t>(U16_TRAIL(c));
        }
    }
    out.resize(len);
    return W_LStringW(std::move(out));
}

std::string W_LStringW::ToUtf8() const {
    // Written in place into room for the longest form: a unit beyond ASCII takes at most three bytes (a
    // surrogate pair four for its two units). The leading ASCII run, most texts whole, is copied byte by
    // byte.
    const char16_t* src = s_.data();
    const int32_t n = static_cast<int32_t>(s_.size());
    int32_t ascii = 0;
    while (ascii < n && src[ascii] < 0x80)
        ++ascii;
    // "a" followed by U+00E9 gets 1 + 3 = 4 bytes here; 3 are written, and the last resize drops
    // the spare one.
    std::string out(static_cast<size_t>(ascii) + static_cast<size_t>(n - ascii) * 3, '\0');
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    for (int32_t k = 0; k < ascii; ++k)
        dst[k] = static_cast<uint8_t>(src[k]);
    int32_t len = ascii;
    int32_t i = ascii;
    while (i < n) {
        UChar32 c;
        U16_NEXT(src, i, n, c);
        // The replacement must come before the append, which does no checking. U+FFFD takes three
        // bytes, just what is set aside for one unit.
        if (U_IS_SURROGATE(c)) c = 0xFFFD;  // unpaired surrogate
        U8_APPEND_UNSAFE(dst, len, c);
    }
    out.resize(static_cast<size_t>(len));
    return out;
}

char16_t W_LStringW::GetAt(int index) const {
    return index >= 0 && index < GetLength() ? s_[static_cast<size_t>(index)] : u'\0';
}

void W_LStringW::SetAt(int index, char16_t ch) {
    if (index >= 0 && index < GetLength()) s_[static_cast<size_t>(index)] = ch;
}

// Orders by UTF-16 unit, so a surrogate pair (units from 0xD800) sorts before U+FF5E.
// CompareNoCase orders such text by code point instead, so a list sorted by one may be out of
// order for the other.
int W_LStringW::Compare(const W_LStringW& other) const {
    int c = s_.compare(other.s_);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int W_LStringW::CompareNoCase(const W_LStringW& other) const {
    // ASCII on both sides folds A-Z alone, and the first folded difference decides as ICU's order does; a
    // text that runs on past the other's end is the greater, as no letter folds to nothing. From the first
    // unit beyond ASCII on, ICU compares the whole text (a letter beyond ASCII may fold to one within it).
    const size_t common = std::min(s_.size(), other.s_.size());
    size_t i = 0;
    for (; i < common; ++i) {
        char16_t a = s_[i], b = other.s_[i];
        if (a >= 0x80 || b >= 0x80) break;
        if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 0x20);
        if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 0x20);
        if (a != b) return a < b ? -1 : 1;
    }
    // The common part matched without leaving ASCII, so the lengths decide: "abc" against "ABCD"
    // gives -1.
    if (i == common) return s_.size() == other.s_.size() ? 0 : (s_.size() < other.s_.size() ? -1 : 1);
    UErrorCode status = U_ZERO_ERROR;
    int c = u_strCaseCompare(U(s_), static_cast<int32_t>(s_.size()), U(other.s_),
                             static_cast<int32_t>(other.s_.size()),
                             U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &status);
    if (U_FAILURE(status)) return Compare(other);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

W_LStringW W_LStringW::FoldCase() const {
    // On a failure the text comes back as it is, as CompareNoCase then compares exactly.
    return W_LStringW(MapCase(s_, u_strFoldCase, static_cast<uint32_t>(U_FOLD_CASE_DEFAULT)));
}

W_LStringW& W_LStringW::MakeLower() {
    s_ = MapCase(s_, u_strToLower, "");
    return *this;
}

W_LStringW& W_LStringW::MakeUpper() {
    s_ = MapCase(s_, u_strToUpper, "");
    return *this;
}

W_LStringW W_LStringW::Lower() const {
    return W_LStringW(MapCase(s_, u_strToLower, ""));
}
W_LStringW W_LStringW::Upper() const {
    return W_LStringW(MapCase(s_, u_strToUpper, ""));
}

W_LStringW W_LStringW::Mid(int first, int count) const {
    const int len = GetLength();
    // Moving a negative start to 0 does not shorten the count: Mid(-2, 3) of "abcdef" gives "abc".
    if (first < 0) first = 0;
    if (first >= len || count == 0) return W_LStringW();
    // A negative count means up to the end. Comparing with len - first avoids the sum first +
    // count, which could overflow for a huge count. Mid(3, 10) of "abcde" is cut to two units.
    if (count < 0 || count > len - first) count = len - first;
    return W_LStringW(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

W_LStringW W_LStringW::Left(int count) const {
    // Mid takes a negative count as the whole rest, so it must not get that far.
    return count <= 0 ? W_LStringW() : Mid(0, count);
}

W_LStringW W_LStringW::Right(int count) const {
    if (count <= 0) return W_LStringW();
    const int len = GetLength();
    return count >= len ? *this : Mid(len - count, count);
}

int W_LStringW::Find(const W_LStringW& text, int start) const {
    if (start < 0) start = 0;
    // A start equal to the length is allowed, because an empty text is found there. The search for
    // a single character can stop one earlier.
    if (start > GetLength()) return -1;
    size_t p = s_.find(text.s_, static_cast<size_t>(start));
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

int W_LStringW::Find(char16_t ch, int start) const {
    if (start < 0) start = 0;
    if (start >= GetLength()) return -1;
    size_t p = s_.find(ch, static_cast<size_t>(start));
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

int W_LStringW::ReverseFind(char16_t ch) const {
    size_t p = s_.rfind(ch);
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

bool W_LStringW::StartsWith(const W_LStringW& prefix) const {
    return s_.starts_with(prefix.s_);
}
bool W_LStringW::EndsWith(const W_LStringW& suffix) const {
    return s_.ends_with(suffix.s_);
}

int W_LStringW::Replace(const W_LStringW& from, const W_LStringW& to) {
    // An empty pattern would match without moving pos, and the loop below would not end.
    if (from.IsEmpty()) return 0;
    int count = 0;
    std::u16string out;
    size_t pos = 0;
    // The search goes on behind the match in the old text, so inserted text is not searched again:
    // replacing "aa" by "b" in "aaa" gives "ba" and a count of 1. As s_ stays unchanged until the
    // end, either argument may be this very text.
    for (size_t hit; (hit = s_.find(from.s_, pos)) != std::u16string::npos; pos = hit + from.s_.size()) {
        out.append(s_, pos, hit - pos);
        out += to.s_;
        ++count;
    }
    if (count == 0) return 0;
    out.append(s_, pos, std::u16string::npos);
    s_ = std::move(out);
    return count;
}

int W_LStringW::Replace(char16_t from, char16_t to) {
    int count = 0;
    for (char16_t& c : s_) {
        if (c == from) {
            c = to;
            ++count;
        }
    }
    return count;
}

int W_LStringW::Remove(char16_t ch) {
    const size_t before = s_.size();
    std::erase(s_, ch);
    return static_cast<int>(before - s_.size());
}

void W_LStringW::Insert(int index, const W_LStringW& text) {
    // A negative index inserts at the front and one past the end appends.
    index = std::clamp(index, 0, GetLength());
    s_.insert(static_cast<size_t>(index), text.s_);
}

void W_LStringW::Delete(int index, int count) {
    if (index < 0 || index >= GetLength() || count <= 0) return;
    // erase limits the count to what follows index, so a larger one deletes up to the end.
    s_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
}

W_LStringW& W_LStringW::Trim() {
    // With the right end gone first, the erase at the front has fewer units to move.
    return TrimRight().TrimLeft();
}

W_LStringW& W_LStringW::TrimLeft() {
    size_t b = 0;
    while (b < s_.size() && W_IsSpace(s_[b]))
        ++b;
    s_.erase(0, b);
    return *this;
}

W_LStringW& W_LStringW::TrimRight() {
    size_t e = s_.size();
    while (e > 0 && W_IsSpace(s_[e - 1]))
        --e;
    s_.resize(e);
    return *this;
}

W_LStringW& W_LStringW::Trim(char16_t ch) {
    return TrimRight(ch).TrimLeft(ch);
}

W_LStringW& W_LStringW::TrimLeft(char16_t ch) {
    size_t b = 0;
    while (b < s_.size() && s_[b] == ch)
        ++b;
    s_.erase(0, b);
    return *this;
}

W_LStringW& W_LStringW::TrimRight(char16_t ch) {
    size_t e = s_.size();
    while (e > 0 && s_[e - 1] == ch)
        --e;
    s_.resize(e);
    return *this;
}

bool W_LStringW::GetInt(int& value) const {
    return ParseInteger(s_, value);
}
bool W_LStringW::GetInt64(int64_t& value) const {
    return ParseInteger(s_, value);
}
bool W_LStringW::GetReal(double& value) const {
    return ParseDouble(s_, value);
}

bool W_LStringW::GetFloat(float& value) const {
    double d = 0;
    // The range is checked before the cast, as converting a double beyond float's range is
    // undefined. On failure value keeps its content.
    if (!ParseDouble(s_, d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    value = static_cast<float>(d);
    return true;
}

// The formatted bytes are decoded as UTF-8, so a %s argument must be UTF-8 as well. A pattern that
// vsnprintf rejects leaves the text empty.
W_LStringW& W_LStringW::Format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    std::string text = VFormat(pattern, args);
    va_end(args);
    *this = FromUtf8(text);
    return *this;
}

W_LStringW W_LStringW::Formatted(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    std::string text = VFormat(pattern, args);
    va_end(args);
    return FromUtf8(text);
}

// Gives direct access to the units, with any growth filled with zeros. The pointer holds until the
// text is next changed or destroyed, and the caller may write up to length units before
// ReleaseBuffer settles the final size.
char16_t* W_LStringW::GetBufferSetLength(int length) {
    s_.resize(length > 0 ? static_cast<size_t>(length) : 0, u'\0');
    return s_.data();
}

// A negative length cuts at the first zero unit: a buffer of 8 holding "abc" and zeros shrinks to
// 3. A length beyond the current size is ignored, so this call only ever shortens.
void W_LStringW::ReleaseBuffer(int length) {
    if (length < 0) {
        size_t n = s_.find(u'\0');
        if (n != std::u16string::npos) s_.resize(n);
    } else if (static_cast<size_t>(length) < s_.size()) {
        s_.resize(static_cast<size_t>(length));
    }
}

// --- W_LStringA -----------------------------------------------------------------------------------------

char16_t W_LStringA::DecodeByte(unsigned char byte) {
    // Byte 0x80 gives U+20AC through the table, and the undefined byte 0x81 gives U+0081. Outside
    // this range byte and character have the same value.
    if (byte >= 0x80 && byte <= 0x9F) {
        char16_t u = kCp1252High[byte - 0x80];
        return u ? u : static_cast<char16_t>(byte);
    }
    return static_cast<char16_t>(byte);
}

unsigned char W_LStringA::EncodeUnit(char16_t unit) {
    // Units 0x80 to 0x9F must go through the table. U+0081 returns to byte 0x81, whose entry is 0,
    // but U+0080 ends as '?', because byte 0x80 already stands for U+20AC.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<unsigned char>(unit);
    for (size_t i = 0; i < kCp1252High.size(); ++i) {
        if (kCp1252High[i] == unit || (kCp1252High[i] == 0 && unit == 0x80 + i)) {
            return static_cast<unsigned char>(0x80 + i);
        }
    }
    return '?';
}

W_LStringA::W_LStringA(const W_LStringW& text) {
    s_.reserve(static_cast<size_t>(text.GetLength()));
    const std::u16string& u = text.Str();
    for (size_t i = 0; i < u.size(); ++i) {
        // A surrogate pair is one character the code page cannot hold: one '?'.
        if (U16_IS_LEAD(u[i]) && i + 1 < u.size() && U16_IS_TRAIL(u[i + 1])) ++i;
        // After the skip above, u[i] is the trail unit, itself a surrogate. Pairs and lone
        // surrogates thus both go in as U+FFFD, which has no byte in the code page and comes out
        // as '?'.
        s_.push_back(static_cast<char>(EncodeUnit(U16_IS_SURROGATE(u[i]) ? u'\xFFFD' : u[i])));
    }
}

W_LStringW W_LStringA::ToW() const {
    std::u16string out;
    out.reserve(s_.size());
    for (char c : s_)
        out.push_back(DecodeByte(static_cast<unsigned char>(c)));
    return W_LStringW(std::move(out));
}

W_LStringA& W_LStringA::Trim() {
    TrimRight();
    size_t b = 0;
    // The cast keeps bytes from 0x80 on from becoming negative where char is signed, before they
    // widen to char16_t.
    while (b < s_.size() && W_IsSpace(static_cast<unsigned char>(s_[b])))
        ++b;
    s_.erase(0, b);
    return *this;
}

W_LStringA& W_LStringA::TrimRight() {
    size_t e = s_.size();
    while (e > 0 && W_IsSpace(static_cast<unsigned char>(s_[e - 1])))
        --e;
    s_.resize(e);
    return *this;
}

// --- helpers --------------------------------------------------------------------------------------------

namespace {
template <class T>
W_LStringW IntegerText(T value) {
    // The longest 64-bit integer text has 20 characters, so to_chars cannot run out of room and
    // its error code needs no check. It writes no terminator, hence the explicit length.
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    return W_LStringW::FromUtf8(std::string_view(buf, static_cast<size_t>(p - buf)));
}
}  // namespace

W_LStringW MakeString(int value) {
    return IntegerText(value);
}
W_LStringW MakeString(unsigned int value) {
    return IntegerText(value);
}
W_LStringW MakeString(long value) {
    return IntegerText(value);
}
W_LStringW MakeString(long long value) {
    return IntegerText(value);
}
W_LStringW MakeString(unsigned long value) {
    return IntegerText(value);
}
W_LStringW MakeString(unsigned long long value) {
    return IntegerText(value);
}

W_LStringW MakeString(double value) {
    // These texts are for display: GetReal accepts finite numbers only and does not read them
    // back.
    if (std::isnan(value)) return W_LStringW("nan");
    if (std::isinf(value)) return W_LStringW(value < 0 ? "-inf" : "inf");
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double:
    // 0.1 gives "0.1", not a long run of digits. That fits well within 64 characters.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    return W_LStringW::FromUtf8(std::string_view(buf, static_cast<size_t>(p - buf)));
}

W_LStringW MakeString(const char* utf8) {
    return W_LStringW(utf8);
}
W_LStringW MakeString(const W_LStringW& text) {
    return text;
}

void StringToTokenList(const W_LStringW& text, W_String_Array& tokens, char16_t separator) {
    // The list is emptied before text is read, so text must not be one of its elements.
    tokens.clear();
    if (text.IsEmpty()) return;
    const std::u16string& s = text.Str();
    size_t start = 0;
    for (;;) {
        size_t hit = s.find(separator, start);
        // The rest after the last separator is a token even when empty: "a;;b" split at ';' gives
        // "a", "" and "b", and "a;" gives "a" and "". Only an empty text gives no tokens.
        if (hit == std::u16string::npos) {
            tokens.emplace_back(s.substr(start));
            break;
        }
        tokens.emplace_back(s.substr(start, hit - start));
        start = hit + 1;
    }
}

uint32_t WS_HashKey(const W_LStringW& key) {
    uint32_t h = 2166136261u;
    for (char16_t c : key.Str()) {
        // Each unit goes in as two bytes, the low one first, taken by mask and shift so that the
        // machine's byte order does not matter. The product wraps at 32 bits, as unsigned
        // arithmetic does. Case counts: "A" and "a" are different keys.
        h ^= static_cast<uint32_t>(c & 0xFF);
        h *= 16777619u;
        h ^= static_cast<uint32_t>(c >> 8);
        h *= 16777619u;
    }
    return h;
}
