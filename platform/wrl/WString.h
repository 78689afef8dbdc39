// Strings of the runtime library: UTF-16 text (W_LStringW) and legacy 8-bit Windows-1252 text (W_LStringA).
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class W_LStringA;

// UTF-16 string for every text, key and path. Comparison with case uses full Unicode case folding (ICU);
// numbers are parsed and formatted independent of the locale, with '.' as the decimal point.
class W_LStringW {
  public:
    W_LStringW() = default;
    W_LStringW(const char16_t* text) : s_(text ? text : u"") {}
    W_LStringW(std::u16string text) : s_(std::move(text)) {}
    W_LStringW(std::u16string_view text) : s_(text) {}
    W_LStringW(const char16_t* text, int count);
    // Text given as UTF-8 (source literals, paths from the operating system).
    W_LStringW(const char* utf8);
    W_LStringW(const std::string& utf8);
    explicit W_LStringW(const W_LStringA& text);
    W_LStringW(int count, char16_t ch) : s_(count > 0 ? count : 0, ch) {}

    static W_LStringW FromUtf8(std::string_view utf8);
    std::string ToUtf8() const;

    const std::u16string& Str() const { return s_; }
    std::u16string& Str() { return s_; }
    const char16_t* c_str() const { return s_.c_str(); }
    operator std::u16string_view() const { return s_; }

    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    char16_t GetAt(int index) const;
    void SetAt(int index, char16_t ch);
    char16_t operator[](int index) const { return GetAt(index); }

    // 0 when equal, <0 / >0 in UTF-16 code-unit order (Compare) or in case-folded order (CompareNoCase).
    int Compare(const W_LStringW& other) const;
    int CompareNoCase(const W_LStringW& other) const;
    bool EqualsNoCase(const W_LStringW& other) const { return CompareNoCase(other) == 0; }

    // The full case folding, the form CompareNoCase compares: a.CompareNoCase(b) == 0 exactly when
    // a.FoldCase() == b.FoldCase(). A key for hashing texts that are equal ignoring case.
    W_LStringW FoldCase() const;

    W_LStringW& MakeLower();
    W_LStringW& MakeUpper();
    W_LStringW Lower() const;
    W_LStringW Upper() const;

    // Substrings; positions and counts are clamped to the string.
    W_LStringW Mid(int first, int count = -1) const;
    W_LStringW Left(int count) const;
    W_LStringW Right(int count) const;

    // Position of the text or character at or after start, -1 when it does not occur.
    int Find(const W_LStringW& text, int start = 0) const;
    int Find(char16_t ch, int start = 0) const;
    int ReverseFind(char16_t ch) const;
    bool StartsWith(const W_LStringW& prefix) const;
    bool EndsWith(const W_LStringW& suffix) const;

    // Replaces every occurrence; answers the number of replacements.
    int Replace(const W_LStringW& from, const W_LStringW& to);
    int Replace(char16_t from, char16_t to);
    int Remove(char16_t ch);
    void Insert(int index, const W_LStringW& text);
    void Delete(int index, int count = 1);

    // White space is blank, tab, CR, LF, vertical tab and form feed.
    W_LStringW& Trim();
    W_LStringW& TrimLeft();
    W_LStringW& TrimRight();
    W_LStringW& Trim(char16_t ch);
    W_LStringW& TrimLeft(char16_t ch);
    W_LStringW& TrimRight(char16_t ch);

    // Whole-text numeric parsing: surrounding white space is allowed, anything else that is not part of the
    // number makes the parse fail and leaves the out value unchanged.
    bool GetInt(int& value) const;
    bool GetInt64(int64_t& value) const;
    bool GetReal(double& value) const;
    bool GetDouble(double& value) const { return GetReal(value); }
    bool GetFloat(float& value) const;

    // printf-like formatting in the "C" locale; %s takes UTF-8 text, %S a W_LStringW pointer's text is not
    // supported (pass ToUtf8().c_str()).
    W_LStringW& Format(const char* pattern, ...) __attribute__((format(printf, 2, 3)));
    static W_LStringW Formatted(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

    // Gives a writable buffer of exactly `length` units (the text is cut or padded with NUL units).
    char16_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int length = -1);

    W_LStringW& operator+=(const W_LStringW& other) {
        s_ += other.s_;
        return *this;
    }
    W_LStringW& operator+=(char16_t ch) {
        s_ += ch;
        return *this;
    }
    W_LStringW& operator+=(const char* utf8) { return *this += W_LStringW(utf8); }
    W_LStringW& operator+=(const char16_t* text) { return *this += W_LStringW(text); }

    friend W_LStringW operator+(W_LStringW a, const W_LStringW& b) { return a += b; }
    friend W_LStringW operator+(W_LStringW a, const char* b) { return a += W_LStringW(b); }
    friend W_LStringW operator+(const char* a, const W_LStringW& b) { return W_LStringW(a) += b; }
    friend W_LStringW operator+(W_LStringW a, const char16_t* b) { return a += W_LStringW(b); }
    friend W_LStringW operator+(const char16_t* a, const W_LStringW& b) { return W_LStringW(a) += b; }
    friend W_LStringW operator+(W_LStringW a, char16_t b) { return a += b; }

    friend bool operator==(const W_LStringW& a, const W_LStringW& b) { return a.s_ == b.s_; }
    friend bool operator==(const W_LStringW& a, const char* b) { return a == W_LStringW(b); }
    friend bool operator==(const W_LStringW& a, const char16_t* b) { return a.s_ == (b ? b : u""); }
    friend std::strong_ordering operator<=>(const W_LStringW& a, const W_LStringW& b) {
        return a.s_ <=> b.s_;
    }

  private:
    std::u16string s_;
};

// 8-bit text in Windows-1252, the code page of the legacy records. A character that the code page cannot
// hold becomes '?'.
class W_LStringA {
  public:
    W_LStringA() = default;
    W_LStringA(const char* bytes) : s_(bytes ? bytes : "") {}
    W_LStringA(const char* bytes, int count) : s_(bytes, count > 0 ? count : 0) {}
    W_LStringA(std::string bytes) : s_(std::move(bytes)) {}
    explicit W_LStringA(const W_LStringW& text);

    W_LStringW ToW() const;
    const std::string& Str() const { return s_; }
    std::string& Str() { return s_; }
    const char* c_str() const { return s_.c_str(); }
    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    W_LStringA& Trim();
    W_LStringA& TrimRight();
    int Compare(const W_LStringA& other) const { return s_.compare(other.s_); }
    friend bool operator==(const W_LStringA& a, const W_LStringA& b) { return a.s_ == b.s_; }

    // Conversions between Windows-1252 and UTF-16.
    static char16_t DecodeByte(unsigned char byte);
    static unsigned char EncodeUnit(char16_t unit);

  private:
    std::string s_;
};

// Texts made from numbers and other texts. Doubles use the shortest form that reads back exactly.
W_LStringW MakeString(int value);
W_LStringW MakeString(unsigned int value);
W_LStringW MakeString(long value);
W_LStringW MakeString(long long value);
W_LStringW MakeString(unsigned long value);
W_LStringW MakeString(unsigned long long value);
W_LStringW MakeString(double value);
W_LStringW MakeString(bool value) = delete;
W_LStringW MakeString(const char* utf8);
W_LStringW MakeString(const W_LStringW& text);

using W_String_Array = std::vector<W_LStringW>;

// Splits `text` at every `separator` into `tokens` (replacing their contents). Empty tokens between two
// separators are kept; an empty text gives no token.
void StringToTokenList(const W_LStringW& text, W_String_Array& tokens, char16_t separator = u';');

// FNV-1a over the UTF-16 units; the hash of every string-keyed map.
uint32_t WS_HashKey(const W_LStringW& key);

// Is `ch` white space in the sense of Trim?
bool W_IsSpace(char16_t ch);

// Comparison of texts by the rules of a language.
class IComparator {
  public:
    virtual ~IComparator() = default;
    virtual int Compare(const W_LStringW& a, const W_LStringW& b) const = 0;
    virtual int CompareNoCase(const W_LStringW& a, const W_LStringW& b) const = 0;
};

// Converters between legacy single-byte text and UTF-16 with collation tables.
class ISingleByteCharToWideCharCollationConverter {
  public:
    virtual ~ISingleByteCharToWideCharCollationConverter() = default;
    virtual W_LStringW Convert(const W_LStringA& text) const = 0;
};

class IWideCharToSingleByteCharCollationConverter {
  public:
    virtual ~IWideCharToSingleByteCharCollationConverter() = default;
    virtual W_LStringA Convert(const W_LStringW& text) const = 0;
};

// Comparator of the runtime library. Built without collation converters it compares like W_LStringW.
class W_Comparator : public IComparator {
  public:
    W_Comparator(const ISingleByteCharToWideCharCollationConverter* toWide,
                 const IWideCharToSingleByteCharCollationConverter* toSingle)
        : toWide_(toWide), toSingle_(toSingle) {}
    int Compare(const W_LStringW& a, const W_LStringW& b) const override { return a.Compare(b); }
    int CompareNoCase(const W_LStringW& a, const W_LStringW& b) const override { return a.CompareNoCase(b); }
    const ISingleByteCharToWideCharCollationConverter* GetToWideConverter() const { return toWide_; }
    const IWideCharToSingleByteCharCollationConverter* GetToSingleConverter() const { return toSingle_; }

  private:
    const ISingleByteCharToWideCharCollationConverter* toWide_;
    const IWideCharToSingleByteCharCollationConverter* toSingle_;
};

// Hash support so W_LStringW can key the standard containers too.
template <>
struct std::hash<W_LStringW> {
    size_t operator()(const W_LStringW& s) const noexcept { return WS_HashKey(s); }
};
