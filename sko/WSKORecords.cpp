/*
 * Decodes single SKO records from their raw bytes and holds the tables that give group and fill
 * types their names, visibility and level masks. The Decode methods copy fixed offsets into plain
 * structures, while texts stay in the record until ReadTextA or ReadTextW fetches them. Nothing
 * here checks a buffer length, so the caller must pass a whole record: 50 bytes, or 52 when UTF-16
 * texts are read.
 */
#include "sko/WSKORecords.h"

#include "wrl/WArchive.h"

namespace SKO {

int32_t I32(const uint8_t* record, int offset) {
    return W_LE::I32(record + offset);
}
// The offset need not be a multiple of four: the floats of a draw action start at 10, so a plain
// float pointer into the record would be misaligned.
float F32(const uint8_t* record, int offset) {
    return W_LE::F32(record + offset);
}
W_ColorValue Color(const uint8_t* record, int offset) {
    return W_ColorValue(record[offset], record[offset + 1], record[offset + 2]);
}

// Also covers numbers that GroupName has no text for, such as 953 and 963.
bool IsDimensionGroup(int t) {
    return (t >= 991 && t <= 994) || (t >= 901 && t <= 904) || (t >= 981 && t <= 984) ||
           (t >= 971 && t <= 975) || (t >= 961 && t <= 964) || (t >= 951 && t <= 957);
}

// The flags are compared as a whole, so 3 does not count as 1. Reversal lifts only that test: 972
// with flags 0 gets past it and still ends at false, as do the 961 and 981 ranges, while 952 ends
// at true in the Unicode variant alone.
bool IsGroupVisible(int t, int flags, bool reversal, bool unicode) {
    if (!IsDimensionGroup(t)) return true;
    if (flags == 1 && !reversal) return false;
    if ((t >= 991 && t <= 994) || (t >= 901 && t <= 904)) return true;
    return unicode && t >= 951 && t <= 957;
}

// The results 2, 0x40 and 0x80 are the values DimensioningLevelForStyle gives for styles 1, 2 and
// 3, so 992 goes with style 2. Every other type, 952 included, gets all eight bits.
uint8_t DimensionGroupMask(int t, bool unicode) {
    if (t == 901 || t == 991 || (unicode && t == 951)) return 2;
    if (t == 902 || t == 903 || t == 992 || t == 993) return 0x40;
    if (t == 904 || t == 994) return 0x80;
    return 0xFF;
}

W_LStringW GroupName(int t, bool unicode) {
    const char* name = nullptr;
    switch (t) {
        case 991:
            name = "Vermaßung: Gesamt";
            break;
        case 992:
            name = "Vermaßung: Umriß";
            break;
        case 993:
            name = "Vermaßung: Pfosten/Riegel";
            break;
        case 994:
            name = "Vermaßung: Sprossen";
            break;
        case 901:
            name = "Vermaßung: Gesamt ohne Aufdopplung";
            break;
        case 902:
            name = "Vermaßung: Umriß ohne Aufdopplung";
            break;
        case 903:
            name = "Vermaßung: Pfosten/Riegel ohne Aufdopplung";
            break;
        case 904:
            name = "Vermaßung: Sprossen ohne Aufdopplung";
            break;
        case 981:
            name = "Vermaßung: Material(Gesamt)";
            break;
        case 982:
            name = "Vermaßung: Material(Umriß)";
            break;
        case 983:
            name = "Vermaßung: Material(Pfosten/Riegel)";
            break;
        case 984:
            name = "Vermaßung: Material(Sprossen)";
            break;
        case 971:
            name = "Vermaßung: Element(Gesamt)";
            break;
        case 972:
            name = "Vermaßung: Element(Umriß)";
            break;
        case 973:
            name = "Vermaßung: Element(Pfosten/Riegel)";
            break;
        case 974:
            name = "Vermaßung: Element(Sprossen)";
            break;
        case 975:
            name = "Vermaßung: Element(SprossenFib)";
            break;
        case 961:
            name = "Vermaßung: Flügel (Gesamt)";
            break;
        case 962:
            name = "Vermaßung: Flügel (Umriß)";
            break;
        case 964:
            name = "Vermaßung: Flügel (Sprossen)";
            break;
        case 951:
            name = "Vermaßung: Glas (Gesamt)";
            break;
        case 952:
            name = "Vermaßung: Glas (Umriß)";
            break;
        case 954:
            name = "Vermaßung: Glas (Sprossen)";
            break;
        case 200:
            name = "Beschlag";
            break;
        case 160:
        case 161:
            name = "Sprosse";
            break;
        case 101:
        case 121:
            name = "Blendrahmen";
            break;
        case 151:
            name = "Flügel";
            break;
        case 210:
            name = "FlügelGriff";
            break;
        case 220:
            name = "Feldnummer";
            break;
        default:
            break;
    }
    if (!name && t >= 180 && t <= 183) name = "Rollladen";
    // In the 8-bit variant these types stay unnamed and go to MakeString, so 190 is "Jalousie"
    // only with Unicode.
    if (!name && unicode) {
        if (t == 133)
            name = "PfostenVerbindung";
        else if (t >= 190 && t <= 193)
            name = "Jalousie";
        else if (t >= 195 && t <= 198)
            name = "Fliegengitter";
    }
    return name ? W_LStringW(name) : MakeString(t);
}

// Fill types are a numbering of their own: 951 is "Sprosse" here but a glass dimensioning in
// GroupName. The ranges do not overlap, so the order of the tests does not matter.
W_LStringW FillName(int t, bool unicode) {
    if (t >= 100 && t <= 132) return W_LStringW("Blendrahmen");
    if (t == 170) return W_LStringW("Glasleiste");
    if (unicode && t == 231) return W_LStringW("Glas");
    if (t >= 140 && t <= 152) return W_LStringW("Flügel");
    if (t >= 180 && t <= 183) return W_LStringW("Rollladen");
    if ((t >= 947 && t <= 957) || t == 160) return W_LStringW("Sprosse");
    if (t == 230) return W_LStringW("Füllung");
    if (unicode) {
        if (t == 240) return W_LStringW("JPG/EMF-Füllung");
        if (t >= 190 && t <= 193) return W_LStringW("Jalousie");
        if (t >= 195 && t <= 198) return W_LStringW("Fliegengitter");
    }
    return MakeString(t);
}

// A style outside 0 to 3, negative ones included, gives the full mask.
uint8_t DimensioningLevelForStyle(int style) {
    switch (style) {
        case 0:
            return 0;
        case 1:
            return 2;
        case 2:
            return 0x40;
        case 3:
            return 0x80;
        default:
            return 0xFF;
    }
}

namespace {
// Limits the stored length to 0 to 11, so -1 gives 0 and 40 gives 11. The upper limit keeps reads
// inside the record: eleven UTF-16 units from offset 30 end exactly at byte 52.
int TextCount(const uint8_t* record) {
    int length = I16(record, 28);
    if (length < 1) return 0;
    return length < kMaxTextLength ? length : kMaxTextLength;
}
}  // namespace

W_LStringA ReadTextA(const uint8_t* record) {
    int count = TextCount(record);
    const char* text = reinterpret_cast<const char*>(record + kTextOffset);
    int n = 0;
    // The count is tested before the byte, so a text without a NUL stops at the limit. With length
    // 5 and the bytes "AB", space, NUL, n ends at 3 and trimming leaves "AB".
    while (n < count && text[n] != '\0')
        ++n;
    W_LStringA result(text, n);
    result.TrimRight();
    return result;
}

W_LStringW ReadTextW(const uint8_t* record) {
    int count = TextCount(record);
    std::u16string units;
    for (int i = 0; i < count; ++i) {
        // Here i counts code units, so the byte offset grows by two; the eleventh unit lies at
        // bytes 50 and 51, which only the 52-byte record has.
        char16_t unit = static_cast<char16_t>(W_LE::U16(record + kTextOffset + 2 * i));
        if (unit == 0) break;
        units.push_back(unit);
    }
    W_LStringW result(std::move(units));
    result.TrimRight();
    return result;
}

}  // namespace SKO

using SKO::Color;
using SKO::F32;
using SKO::I16;
using SKO::I32;

void TSKOSatzArtVermassung::Decode(const uint8_t* r) {
    art = I16(r, 0);
    marker = I16(r, 2);
    flags = I16(r, 4);
    unused6 = I16(r, 6);
    unused8 = I16(r, 8);
    unused10 = I16(r, 10);
    unused12 = I16(r, 12);
    unused14 = I16(r, 14);
    unused16 = I16(r, 16);
    // Bytes 18 to 27 are skipped; the floats start at 28.
    width = F32(r, 28);
    height = F32(r, 32);
    x = F32(r, 36);
    y = F32(r, 40);
}

void TSKOSatzArtProfilFuellung::Decode(const uint8_t* r) {
    art = I16(r, 0);
    typ = I16(r, 2);
    unused4 = I16(r, 4);
    unused6 = I16(r, 6);
    blendrahmenNr = I16(r, 8);
    fluegelNr = I16(r, 10);
    glasNr = I16(r, 12);
    unused14 = I16(r, 14);
    anzahlSaetze = I32(r, 16);
    // Each colour takes three bytes in the order passed to W_ColorValue, which leaves byte 23
    // between the two unread.
    lineColour = Color(r, 20);
    fillColour = Color(r, 24);
}

void TSKOSatzArtGruppe::Decode(const uint8_t* r) {
    art = I16(r, 0);
    typ = I16(r, 2);
    flags = I16(r, 4);
    unused6 = I16(r, 6);
    blendrahmenNr = I16(r, 8);
    fluegelOderBeschlagNr = I16(r, 10);
    glasNr = I16(r, 12);
    unused14 = I16(r, 14);
    // Same place as the line colour of a fill. A group has no record count, so bytes 16 to 19 are
    // not read.
    colour = Color(r, 20);
}

void TSKODrawAction::Decode(const uint8_t* r) {
    art = I16(r, 0);
    code = I16(r, 2);
    flags = I16(r, 4);
    ebene = I16(r, 6);
    orientierung = I16(r, 8);
    // The floats follow the five 16-bit fields without padding, four bytes apart, and the last one
    // ends at byte 50, the full length of the 8-bit record.
    x1 = F32(r, 10);
    y1 = F32(r, 14);
    x2 = F32(r, 18);
    y2 = F32(r, 22);
    x3 = F32(r, 26);
    y3 = F32(r, 30);
    radius = F32(r, 34);
    startWinkel = F32(r, 38);
    endWinkel = F32(r, 42);
    bogenParameter = F32(r, 46);
}

void TSKOTextAction::Decode(const uint8_t* r) {
    art = I16(r, 0);
    sub = I16(r, 2);
    rolle = I16(r, 4);
    unused6 = I16(r, 6);
    unused8 = I16(r, 8);
    bildNr = I16(r, 10);
    x = F32(r, 12);
    y = F32(r, 16);
    unused20 = F32(r, 20);
    unused24 = F32(r, 24);
    // The length is copied as stored and may be negative or above 11; ReadTextA and ReadTextW
    // apply the limits themselves from the record.
    laenge = I16(r, 28);
}
