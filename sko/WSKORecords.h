// The SKO record format: flat drawings of 50-byte (8-bit texts) or 52-byte (UTF-16 texts) records. Every
// field is decoded from its little-endian bytes; the structures below are decoded copies of one record.
#pragma once

#include <bit>
#include <cstdint>

#include "wrl/WString.h"
#include "wui/WDrawingTypes.h"

namespace SKO {

constexpr int kRecordLength = 50;
constexpr int kRecordLengthUnicode = 52;
// Texts hold at most this many characters (bytes or UTF-16 code units) from offset 30.
constexpr int kMaxTextLength = 11;
constexpr int kTextOffset = 30;

enum RecordKind : int { kVermassung = 1, kFuellung = 2, kGruppe = 3, kDrawAction = 4, kTextAction = 5 };
enum ActionCode : int { kLine = 1, kCircle = 3, kArc = 4, kRectangle = 11, kTriangle = 16, kClearRect = 17 };
enum SubKind : int { kText = 12, kHatchStart = 13, kHatchEnd = 15, kJpeg = 20, kEmf = 21 };
enum TextRole : int { kDimensionText = 0, kSuppressedText = 1, kFieldNumber = 2 };

inline int16_t I16(const uint8_t* record, int offset);
inline int RecordKindOf(const uint8_t* record) {
    return I16(record, 0);
}

// Group types.
bool IsDimensionGroup(int groupType);
// Without the reversal flag, groups with flags 1 are hidden; in the Unicode variant the glass
// dimensionings (951 to 957) are visible too.
bool IsGroupVisible(int groupType, int groupFlags, bool reversal, bool unicode);
// The level mask of a dimension group's drawing group.
uint8_t DimensionGroupMask(int groupType, bool unicode);
W_LStringW GroupName(int groupType, bool unicode);
W_LStringW FillName(int fillType, bool unicode);
// The same names where a type has one, built once and alive for the program's life; null for the types
// named by their number.
const W_LStringW* GroupNameConstant(int groupType, bool unicode);
const W_LStringW* FillNameConstant(int fillType, bool unicode);
// The default dimensioning level of a drawing for a dimensioning style.
uint8_t DimensioningLevelForStyle(int style);

// The text field of a record: at most 11 characters, up to the first NUL, trailing white space removed;
// a length below 1 gives the empty text.
W_LStringA ReadTextA(const uint8_t* record);
W_LStringW ReadTextW(const uint8_t* record);

// The fields, from their little-endian bytes.
inline int16_t I16(const uint8_t* record, int offset) {
    return static_cast<int16_t>(record[offset] | (record[offset + 1] << 8));
}
inline int32_t I32(const uint8_t* record, int offset) {
    const uint8_t* p = record + offset;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
inline float F32(const uint8_t* record, int offset) {
    return std::bit_cast<float>(static_cast<uint32_t>(I32(record, offset)));
}
inline W_ColorValue Color(const uint8_t* record, int offset) {
    return W_ColorValue(record[offset], record[offset + 1], record[offset + 2]);
}

}  // namespace SKO

// Kind 1: dimension rectangle.
struct TSKOSatzArtVermassung {
    int16_t art = 0, marker = 0, flags = 0;
    int16_t unused6 = 0, unused8 = 0, unused10 = 0, unused12 = 0, unused14 = 0, unused16 = 0;
    float width = 0, height = 0, x = 0, y = 0;
    void Decode(const uint8_t* record);
    // The marker 90 or 99 with bit 3 of the flags reverses arcs and shows flagged dimension groups.
    bool SetsReversal() const { return (marker == 90 || marker == 99) && (flags & 0x08) != 0; }
};

// Kind 2: start of a fill. The part numbers are used by the Unicode variant only.
struct TSKOSatzArtProfilFuellung {
    int16_t art = 0, typ = 0, unused4 = 0, unused6 = 0;
    int16_t blendrahmenNr = 0, fluegelNr = 0, glasNr = 0, unused14 = 0;
    int32_t anzahlSaetze = 0;
    W_ColorValue lineColour, fillColour;
    void Decode(const uint8_t* record);
};

// Kind 3: start of a group. The part numbers are used by the Unicode variant only.
struct TSKOSatzArtGruppe {
    int16_t art = 0, typ = 0, flags = 0, unused6 = 0;
    int16_t blendrahmenNr = 0, fluegelOderBeschlagNr = 0, glasNr = 0, unused14 = 0;
    W_ColorValue colour;
    void Decode(const uint8_t* record);
};

struct TSKOSatzArtVermassung_U : TSKOSatzArtVermassung {};
struct TSKOSatzArtProfilFuellung_U : TSKOSatzArtProfilFuellung {};
struct TSKOSatzArtGruppe_U : TSKOSatzArtGruppe {};

// Kind 4: a drawing action.
struct TSKODrawAction {
    int16_t art = 0, code = 0, flags = 0, ebene = 0, orientierung = 0;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0, radius = 0, startWinkel = 0, endWinkel = 0,
          bogenParameter = 0;
    void Decode(const uint8_t* record);
    bool IsVertical() const { return orientierung == 90; }
};

// Kind 5: text, hatching or picture.
struct TSKOTextAction {
    int16_t art = 0, sub = 0, rolle = 0, unused6 = 0, unused8 = 0, bildNr = 0;
    float x = 0, y = 0, unused20 = 0, unused24 = 0;
    int16_t laenge = 0;
    void Decode(const uint8_t* record);
};

// The record decoders, inline: the decoders run them once per record.

inline void TSKOSatzArtVermassung::Decode(const uint8_t* r) {
    art = SKO::I16(r, 0);
    marker = SKO::I16(r, 2);
    flags = SKO::I16(r, 4);
    unused6 = SKO::I16(r, 6);
    unused8 = SKO::I16(r, 8);
    unused10 = SKO::I16(r, 10);
    unused12 = SKO::I16(r, 12);
    unused14 = SKO::I16(r, 14);
    unused16 = SKO::I16(r, 16);
    width = SKO::F32(r, 28);
    height = SKO::F32(r, 32);
    x = SKO::F32(r, 36);
    y = SKO::F32(r, 40);
}

inline void TSKOSatzArtProfilFuellung::Decode(const uint8_t* r) {
    art = SKO::I16(r, 0);
    typ = SKO::I16(r, 2);
    unused4 = SKO::I16(r, 4);
    unused6 = SKO::I16(r, 6);
    blendrahmenNr = SKO::I16(r, 8);
    fluegelNr = SKO::I16(r, 10);
    glasNr = SKO::I16(r, 12);
    unused14 = SKO::I16(r, 14);
    anzahlSaetze = SKO::I32(r, 16);
    lineColour = SKO::Color(r, 20);
    fillColour = SKO::Color(r, 24);
}

inline void TSKOSatzArtGruppe::Decode(const uint8_t* r) {
    art = SKO::I16(r, 0);
    typ = SKO::I16(r, 2);
    flags = SKO::I16(r, 4);
    unused6 = SKO::I16(r, 6);
    blendrahmenNr = SKO::I16(r, 8);
    fluegelOderBeschlagNr = SKO::I16(r, 10);
    glasNr = SKO::I16(r, 12);
    unused14 = SKO::I16(r, 14);
    colour = SKO::Color(r, 20);
}

inline void TSKODrawAction::Decode(const uint8_t* r) {
    art = SKO::I16(r, 0);
    code = SKO::I16(r, 2);
    flags = SKO::I16(r, 4);
    ebene = SKO::I16(r, 6);
    orientierung = SKO::I16(r, 8);
    x1 = SKO::F32(r, 10);
    y1 = SKO::F32(r, 14);
    x2 = SKO::F32(r, 18);
    y2 = SKO::F32(r, 22);
    x3 = SKO::F32(r, 26);
    y3 = SKO::F32(r, 30);
    radius = SKO::F32(r, 34);
    startWinkel = SKO::F32(r, 38);
    endWinkel = SKO::F32(r, 42);
    bogenParameter = SKO::F32(r, 46);
}

inline void TSKOTextAction::Decode(const uint8_t* r) {
    art = SKO::I16(r, 0);
    sub = SKO::I16(r, 2);
    rolle = SKO::I16(r, 4);
    unused6 = SKO::I16(r, 6);
    unused8 = SKO::I16(r, 8);
    bildNr = SKO::I16(r, 10);
    x = SKO::F32(r, 12);
    y = SKO::F32(r, 16);
    unused20 = SKO::F32(r, 20);
    unused24 = SKO::F32(r, 24);
    laenge = SKO::I16(r, 28);
}
