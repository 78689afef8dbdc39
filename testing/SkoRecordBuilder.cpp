/*
 * Grows a byte vector by whole fixed-length records and writes fields into the newest one, at
 * offsets counted from its start. The record builders begin with Raw, which appends a zeroed
 * record and stores its kind in the first two bytes, and then chain setters for their fields.
 * Order matters: a setter chained afterwards still changes that same record, until another one is
 * begun. Texts pass from UTF-8 through PutText to TextBytes, which fills the text area and the
 * length field.
 */
#include "testing/SkoRecordBuilder.h"

#include <algorithm>

#include "wrl/WString.h"

// Points at the start of the newest record: with three 50-byte records, at byte 100. An empty
// builder first gets a record of kind 0, so a setter always has a record to write to. The pointer
// holds only until bytes_ grows again, and callers keep offset plus field width within
// RecordLength().
uint8_t* SkoRecordBuilder::Last() {
    if (bytes_.empty()) Raw(0);
    return bytes_.data() + bytes_.size() - RecordLength();
}

SkoRecordBuilder& SkoRecordBuilder::Raw(int16_t kind) {
    // The resize comes before I16, which calls Last: with bytes_ no longer empty, Last does not
    // call Raw again.
    bytes_.resize(bytes_.size() + RecordLength(), 0);
    return I16(0, kind);
}

SkoRecordBuilder& SkoRecordBuilder::I16(int offset, int16_t value) {
    W_LE::PutU16(Last() + offset, static_cast<uint16_t>(value));
    return *this;
}
SkoRecordBuilder& SkoRecordBuilder::I32(int offset, int32_t value) {
    W_LE::PutU32(Last() + offset, static_cast<uint32_t>(value));
    return *this;
}
SkoRecordBuilder& SkoRecordBuilder::F32(int offset, float value) {
    W_LE::PutF32(Last() + offset, value);
    return *this;
}
SkoRecordBuilder& SkoRecordBuilder::Byte(int offset, uint8_t value) {
    Last()[offset] = value;
    return *this;
}
SkoRecordBuilder& SkoRecordBuilder::Colour(int offset, const W_ColorValue& c) {
    // Three bytes are written, so a colour at 20 leaves byte 23 as it was.
    return Byte(offset, c.GetRed()).Byte(offset + 1, c.GetGreen()).Byte(offset + 2, c.GetBlue());
}

SkoRecordBuilder& SkoRecordBuilder::Vermassung(float x, float y, float width, float height, int16_t marker,
                                               int16_t flags) {
    // The stored order differs from the parameters: the size comes first, at 28 and 32, then the
    // position at 36 and 40.
    return Raw(1).I16(2, marker).I16(4, flags).F32(28, width).F32(32, height).F32(36, x).F32(40, y);
}

SkoRecordBuilder& SkoRecordBuilder::Fill(int16_t type, int32_t count, const W_ColorValue& line,
                                         const W_ColorValue& fill) {
    return Raw(2).I16(2, type).I32(16, count).Colour(20, line).Colour(24, fill);
}

SkoRecordBuilder& SkoRecordBuilder::FillParts(int16_t type, int32_t count, int16_t frame, int16_t sash,
                                              int16_t glass) {
    // The part numbers take bytes 8 to 13, which Fill leaves at 0 between its type and its count
    // at 16.
    return Fill(type, count).I16(8, frame).I16(10, sash).I16(12, glass);
}

SkoRecordBuilder& SkoRecordBuilder::Group(int16_t type, int16_t flags, const W_ColorValue& colour) {
    return Raw(3).I16(2, type).I16(4, flags).Colour(20, colour);
}

SkoRecordBuilder& SkoRecordBuilder::GroupParts(int16_t type, int16_t frame, int16_t sashOrFittings,
                                               int16_t glass) {
    return Group(type).I16(8, frame).I16(10, sashOrFittings).I16(12, glass);
}

SkoRecordBuilder& SkoRecordBuilder::Action(int16_t code, int16_t flags) {
    return Raw(4).I16(2, code).I16(4, flags);
}

SkoRecordBuilder& SkoRecordBuilder::Line(float x1, float y1, float x2, float y2, int16_t flags) {
    return Action(1, flags).F32(10, x1).F32(14, y1).F32(18, x2).F32(22, y2);
}

SkoRecordBuilder& SkoRecordBuilder::DimLine(float x1, float y1, float x2, float y2, int16_t level,
                                            int16_t orientation) {
    // Level and orientation fill bytes 6 to 9, the gap that Line leaves between the flags at 4 and
    // the first coordinate at 10.
    return Line(x1, y1, x2, y2).I16(6, level).I16(8, orientation);
}

SkoRecordBuilder& SkoRecordBuilder::Circle(float cx, float cy, float radius, int16_t flags) {
    return Action(3, flags).F32(26, cx).F32(30, cy).F32(34, radius);
}

SkoRecordBuilder& SkoRecordBuilder::Arc(float cx, float cy, float radius, float startDegrees,
                                        float endDegrees, int16_t flags, float arcParameter) {
    // Centre and radius lie where Circle has them. The last float, at 46, ends at byte 50, which
    // is the full length of an 8-bit record.
    return Action(4, flags)
        .F32(26, cx)
        .F32(30, cy)
        .F32(34, radius)
        .F32(38, startDegrees)
        .F32(42, endDegrees)
        .F32(46, arcParameter);
}

SkoRecordBuilder& SkoRecordBuilder::Rect(float x1, float y1, float x2, float y2, int16_t flags) {
    return Action(11, flags).F32(10, x1).F32(14, y1).F32(18, x2).F32(22, y2);
}

SkoRecordBuilder& SkoRecordBuilder::Triangle(float x1, float y1, float x2, float y2, float x3, float y3) {
    // The third corner takes offsets 26 and 30, where Circle and Arc store their centre, so a
    // reader needs the code at 2 to tell what these bytes mean.
    return Action(16).F32(10, x1).F32(14, y1).F32(18, x2).F32(22, y2).F32(26, x3).F32(30, y3);
}

void SkoRecordBuilder::PutText(const std::string& text, int length) {
    W_LStringW wide = W_LStringW::FromUtf8(text);
    std::vector<uint8_t> area;
    if (unicode_) {
        for (char16_t unit : wide.Str()) {
            area.push_back(static_cast<uint8_t>(unit & 0xFF));
            area.push_back(static_cast<uint8_t>(unit >> 8));
        }
    } else {
        W_LStringA narrow(wide);
        area.assign(narrow.Str().begin(), narrow.Str().end());
    }
    // Without an explicit length the field gets that of the whole text, even where TextBytes
    // stores only its beginning. A length from 0 up is written as given, so it can differ from the
    // text.
    TextBytes(area, static_cast<int16_t>(length >= 0 ? length : wide.GetLength()));
}

SkoRecordBuilder& SkoRecordBuilder::TextBytes(const std::vector<uint8_t>& bytes, int16_t length) {
    // The room is 50 - 30 = 20 bytes, or 52 - 30 = 22 bytes for 11 UTF-16 units. Longer input is
    // cut; after shorter input the rest of the area keeps its bytes, zeros in a new record.
    const size_t room = static_cast<size_t>(RecordLength() - 30);
    std::copy_n(bytes.begin(), std::min(room, bytes.size()), Last() + 30);
    return I16(28, length);
}

SkoRecordBuilder& SkoRecordBuilder::Text(float x, float y, const std::string& text, int16_t role,
                                         int length) {
    Raw(5).I16(2, 12).I16(4, role).F32(12, x).F32(16, y);
    PutText(text, length);
    return *this;
}

SkoRecordBuilder& SkoRecordBuilder::TextRecord(int16_t sub, const std::string& text, int16_t role,
                                               int length) {
    Raw(5).I16(2, sub).I16(4, role);
    PutText(text, length);
    return *this;
}

SkoRecordBuilder& SkoRecordBuilder::Append(const SkoRecordBuilder& other) {
    // Both builders need the same record length, or Last and Count no longer fall on record
    // boundaries. The other builder must not be this one, since vector::insert does not take a
    // range of its own elements.
    bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
    return *this;
}

std::vector<uint8_t> TestJpegBytes() {
    return {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
}

std::vector<uint8_t> TestEmfBytes(uint32_t size) {
    // The buffer holds at least the 88 header bytes, while the declared size is stored unchanged:
    // size 100 gives 100 bytes, size 10 gives 88 bytes that declare 10.
    std::vector<uint8_t> bytes(std::max<uint32_t>(size, 88), 0);
    W_LE::PutU32(bytes.data(), 1);
    W_LE::PutU32(bytes.data() + 4, 88);
    W_LE::PutU32(bytes.data() + 40, 0x464D4520u);
    W_LE::PutU32(bytes.data() + 48, size);
    return bytes;
}
