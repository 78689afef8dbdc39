/*
 * Puts values into fixed byte positions of the records and gets them out again. Texts and numbers
 * end up as little-endian UTF-16 units through one padding writer, which the position setters
 * reach by way of a shared formatter. Archive transfer moves the sketch record as one block, head
 * included.
 */
#include "documents/WV6PDSatzTyp.h"

#include <cstring>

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
    W_LStringW text;
    text.Format("%6.1f", value);
    // 80 becomes "  80.0", six characters, followed by 16 spaces. The 22 characters take 44 bytes,
    // exactly the distance from one position field to the next (332, 376, 420, 464).
    W_V6WriteFixedText(bytes_.data() + offset, kPosFieldChars, text);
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
