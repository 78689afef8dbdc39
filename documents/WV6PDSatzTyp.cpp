#include "documents/WV6PDSatzTyp.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "wrl/WError.h"

void W_V6WriteFixedText(uint8_t* field, int chars, const W_LStringW& text) {
    for (int i = 0; i < chars; ++i) {
        // Positions past the end of the text become spaces, so a shorter text leaves nothing of
        // the field's former content.
        char16_t unit = i < text.GetLength() ? text.GetAt(i) : u' ';
        W_LE::PutU16(field + 2 * static_cast<size_t>(i), static_cast<uint16_t>(unit));
    }
}

v6belegsatzindex v6pdsatzdaten::GetHead() const {
    v6belegsatzindex head;
    std::memcpy(head.Bytes(), bytes_.data(), kHeadSize);
    return head;
}

void v6pdsatzdaten::SetHead(const v6belegsatzindex& head) {
    std::memcpy(bytes_.data(), head.Bytes(), kHeadSize);
}

W_V6PDSatzTyp::W_V6PDSatzTyp() {
    uint8_t* p = bytes_.data();
    W_V6WriteFixedText(p + v6belegsatzindex::kTypeOffset, v6belegsatzindex::kTypeChars, W_LStringW(u"PD"));
    W_LE::PutU32(p + v6belegsatzindex::kDirektKey1Offset, 1);
    W_V6WriteFixedText(p + v6belegsatzindex::kKeyTextOffset, v6belegsatzindex::kKeyTextChars, W_LStringW());
    W_LE::PutU16(p + kBodyLengthOffset, static_cast<uint16_t>(kBodySize));
}

bool W_V6PDSatzTyp::SetPosField(size_t offset, double value) {
    // "%6.1f": the value rounded to one decimal as printf rounds it, right-aligned in at least 6 characters.
    // to_chars gives printf's digits without a format string to parse; what is not finite takes printf.
    constexpr int kWidth = 6;
    char digits[DBL_MAX_10_EXP + 16];
    std::to_chars_result made{nullptr, std::errc::value_too_large};
    // A value of whole tenths (a measure in millimetres mostly) is its count of tenths: the product is
    // within an eighth of a tenth of the exact value there, so no rounding of printf can differ from it.
    const double tenths = value * 10;
    if (std::fabs(tenths) < 0x1p50 && tenths == std::trunc(tenths)) {
        const int64_t count = static_cast<int64_t>(tenths);
        char* at = digits;
        if (std::signbit(value)) *at++ = '-';
        const uint64_t whole = static_cast<uint64_t>(count < 0 ? -count : count);
        at = std::to_chars(at, digits + sizeof digits, whole / 10).ptr;
        *at++ = '.';
        *at++ = static_cast<char>('0' + whole % 10);
        made = {at, std::errc()};
    } else if (std::isfinite(value)) {
        made = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1);
    }
    if (made.ec != std::errc()) {
        W_LStringW text;
        text.Format("%6.1f", value);
        W_V6WriteFixedText(bytes_.data() + offset, kPosFieldChars, text);
        return true;
    }
    const int length = static_cast<int>(made.ptr - digits);
    const int pad = length < kWidth ? kWidth - length : 0;
    uint8_t* field = bytes_.data() + offset;
    for (int i = 0; i < kPosFieldChars; ++i) {
        const int at = i - pad;
        const char c = i < pad || at >= length ? ' ' : digits[at];
        W_LE::PutU16(field + 2 * static_cast<size_t>(i),
                     static_cast<uint16_t>(static_cast<unsigned char>(c)));
    }
    return true;
}

bool W_V6PDSatzTyp::SetPosBreite(double width) {
    return SetPosField(kBreiteOffset, width);
}
bool W_V6PDSatzTyp::SetPosHoehe(double height) {
    return SetPosField(kHoeheOffset, height);
}
bool W_V6PDSatzTyp::SetPosTiefe(double depth) {
    return SetPosField(kTiefeOffset, depth);
}
bool W_V6PDSatzTyp::SetPosAnzahl(double count) {
    return SetPosField(kAnzahlOffset, count);
}

W_LStringW W_V6PDSatzTyp::GetPosFieldText(size_t offset) const {
    std::u16string text;
    // A field ending at byte 2464 still fits, so offset 2420 is read and 2421 gives an empty text.
    if (offset + 2 * static_cast<size_t>(kPosFieldChars) > kSize) return W_LStringW();
    for (int i = 0; i < kPosFieldChars; ++i)
        text.push_back(static_cast<char16_t>(W_LE::U16(bytes_.data() + offset + 2 * static_cast<size_t>(i))));
    return W_LStringW(std::move(text));
}

void W_V6KXSatzTyp::StoreToArchive(W_Archive& archive) const {
    archive.StoreBytes(bytes_.data(), kSize);
}

bool W_V6KXSatzTyp::LoadFromArchive(W_Archive& archive) {
    return archive.LoadBytes(bytes_.data(), kSize);
}

bool W_V6KXSatzTyp::SetData(const void* data, int& count) {
    if (count < 0 || static_cast<size_t>(count) > kDataSize || (count > 0 && data == nullptr)) {
        W_Error error;
        error.AddTailErrKey(u"HXCTRL_ERR_DATAMISMATCH");
        error.AddTailDetailError(W_LStringW(u"Technikdaten sind zu gro\u00df"), 0);
        error.HandleErrors();
        return false;
    }
    // Fewer bytes than last time leave the rest of the data area as it was; the head is not
    // touched.
    if (count > 0) std::memcpy(bytes_.data() + kDataOffset, data, static_cast<size_t>(count));
    return true;
}
