// The text listing of SKO buffers: one tab-separated line per record.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "sko/WSKODecodeEngine.h"
#include "wrl/WFile.h"

namespace {

// One line of the listing, appended as UTF-8 to the listing. Numbers are written as printf writes them in the
// C locale ("%d", "%.*f", "%02x"), without its cost per field.
class Line {
  public:
    Line(std::string& text, int index) : text_(text) {
        char digits[16];
        const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, index);
        const size_t n = static_cast<size_t>(r.ptr - digits);
        if (n < 3) text_.append(3 - n, ' ');  // "%3d"
        text_.append(digits, n);
        text_ += '\t';
    }
    Line& Field(std::string_view field) {
        if (fields_++ > 0) text_ += '\t';
        text_ += field;
        return *this;
    }
    Line& Wide(const W_LStringW& field) { return Field(std::string_view(field.ToUtf8())); }
    Line& Int(int value) {
        char digits[16];
        const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
        return Field(std::string_view(digits, static_cast<size_t>(r.ptr - digits)));
    }
    Line& I16(const uint8_t* r, std::initializer_list<int> offsets) {
        for (int offset : offsets)
            Int(SKO::I16(r, offset));
        return *this;
    }
    Line& F32(const uint8_t* r, std::initializer_list<int> offsets, int decimals) {
        for (int offset : offsets)
            Fixed(SKO::F32(r, offset), decimals);
        return *this;
    }
    Line& Colour(const uint8_t* r, int offset) {
        static constexpr char kHex[] = "0123456789abcdef";
        char text[7] = {'#'};
        for (int i = 0; i < 3; ++i) {
            text[1 + 2 * i] = kHex[r[offset + i] >> 4];
            text[2 + 2 * i] = kHex[r[offset + i] & 0x0F];
        }
        return Field(std::string_view(text, sizeof text));
    }

  private:
    // "%.*f" of a single-precision value. The value is m * 2^e exactly (m below 2^24), so m * 10^decimals is
    // an exact integer and the rounding printf does (to nearest, ties to even) is done on integers. Values
    // from 2^53 on, infinities and NaNs take the general conversion.
    void Fixed(float value, int decimals) {
        char digits[64];
        int exponent = 0;
        const float fraction = std::frexp(std::fabs(value), &exponent);
        const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 24));
        const int e = exponent - 24;
        if (!std::isfinite(value) || decimals < 1 || decimals > 3 || e > 29) {
            const std::to_chars_result r =
                std::to_chars(digits, digits + sizeof digits, static_cast<double>(value),
                              std::chars_format::fixed, decimals);
            if (r.ec == std::errc())
                Field(std::string_view(digits, static_cast<size_t>(r.ptr - digits)));
            else
                Wide(W_LStringW::Formatted("%.*f", decimals, static_cast<double>(value)));
            return;
        }
        uint64_t scale = 1;
        for (int i = 0; i < decimals; ++i)
            scale *= 10;
        uint64_t scaled = 0;  // round(|value| * scale)
        if (e >= 0) {
            scaled = (mantissa << e) * scale;
        } else if (-e < 63) {
            const int shift = -e;
            const uint64_t exact = mantissa * scale;
            scaled = exact >> shift;
            const uint64_t rest = exact - (scaled << shift), half = uint64_t{1} << (shift - 1);
            if (rest > half || (rest == half && (scaled & 1) != 0)) ++scaled;
        }
        char* p = digits;
        if (std::signbit(value)) *p++ = '-';
        p = std::to_chars(p, digits + sizeof digits, scaled / scale).ptr;
        *p++ = '.';
        uint64_t rest = scaled % scale;
        for (int i = decimals - 1; i >= 0; --i) {
            p[i] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
        Field(std::string_view(digits, static_cast<size_t>(p + decimals - digits)));
    }

    std::string& text_;
    int fields_ = 0;
};

// Appends the line of record `index`, without its end, to `text`.
void RecordLine(const uint8_t* r, int index, bool unicode, std::string& text) {
    Line line(text, index);
    switch (SKO::RecordKindOf(r)) {
        case SKO::kVermassung:
            line.Field("vermassung")
                .I16(r, {2, 4, 6, 8, 10, 12, 14})
                .F32(r, {28, 32, 36, 40}, 2)
                .I16(r, {16});
            break;
        case SKO::kFuellung:
            line.Field("profilfuellung").I16(r, {2}).Wide(SKO::FillName(SKO::I16(r, 2), unicode));
            line.I16(r, {4, 6, 8, 10, 12, 14}).Int(SKO::I32(r, 16)).Colour(r, 20).Colour(r, 24);
            break;
        case SKO::kGruppe:
            line.Field("satzgruppe").I16(r, {2}).Wide(SKO::GroupName(SKO::I16(r, 2), unicode));
            line.I16(r, {4, 6, 8, 10, 12, 14}).Colour(r, 20);
            break;
        case SKO::kDrawAction:
            line.Field("drawaction").I16(r, {2, 4, 6, 8}).F32(r, {10, 14, 18, 22, 26, 30, 34}, 1);
            line.F32(r, {38, 42, 46}, 2);
            break;
        case SKO::kTextAction: {
            int sub = SKO::I16(r, 2);
            if (sub == SKO::kText)
                line.Field("textaction");
            else if (unicode && sub == SKO::kJpeg)
                line.Field("JPG");
            else if (unicode && sub == SKO::kEmf)
                line.Field("EMF");
            else
                line.Field("schraffur");
            line.I16(r, {2, 4, 6, 8, 10}).F32(r, {12, 16, 20, 24}, 1).I16(r, {28});
            if (sub == SKO::kText) line.Wide(unicode ? SKO::ReadTextW(r) : SKO::ReadTextA(r).ToW());
            break;
        }
        default:
            break;
    }
}

}  // namespace

namespace SKO {

// Reports what kept the dump from its listing, with the reason the file layer gave.
void ReportDumpFailure(W_Error& error, const W_LStringW& what, const W_FileName& file) {
    error.AddHeadError(W_LStringW(u"SKO dump: ") + what + u" \"" + file.GetFileName() + u"\"", 0);
    error.HandleErrors();
}

void Dump(const unsigned char* buffer, int length, const W_FileName& output, bool unicode) {
    W_Error error;
    const int recordLength = unicode ? kRecordLengthUnicode : kRecordLength;
    // No buffer and a buffer of the wrong size leave an empty file.
    const bool sized = !buffer || length == 0 || (length > 0 && length % recordLength == 0);
    std::string listing;
    if (buffer && sized) {
        const int count = length / recordLength;
        for (int i = 0; i < count; ++i) {
            RecordLine(buffer + static_cast<size_t>(i) * recordLength, i, unicode, listing);
            listing += '\n';
        }
    }
    // The listing is written beside the old file and renamed over it, so a failed write leaves no part of it.
    if (W_WriteFileAtomically(output, listing.data(), listing.size(), error) != W_SUCCESS) {
        ReportDumpFailure(error, u"cannot write the listing", output);
        return;
    }
    if (!sized) RejectSize(error, length);
}

void DumpFile(const W_FileName& input, const W_FileName& output, bool unicode) {
    W_Error error;
    W_Archive archive;
    if (!archive.ReadFromFile(input, error)) {
        // A missing input writes nothing and says nothing; one that is there but cannot be read is reported.
        if (input.Exists()) ReportDumpFailure(error, u"cannot read the buffer", input);
        return;
    }
    Dump(archive.pBuffer(), ArchiveLength(archive), output, unicode);
}

}  // namespace SKO
