// Builds SKO buffers record by record, so tests state their input as records instead of bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wrl/WArchive.h"
#include "wui/WDrawingTypes.h"

class SkoRecordBuilder {
  public:
    // 50-byte records, or 52-byte records with UTF-16 texts.
    explicit SkoRecordBuilder(bool unicode = false) : unicode_(unicode) {}

    int RecordLength() const { return unicode_ ? 52 : 50; }
    int Count() const { return static_cast<int>(bytes_.size()) / RecordLength(); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    const unsigned char* Data() const { return bytes_.data(); }
    int Size() const { return static_cast<int>(bytes_.size()); }
    W_Archive ToArchive() const { return W_Archive(bytes_.data(), bytes_.size()); }

    // A record of any kind, all other bytes 0.
    SkoRecordBuilder& Raw(int16_t kind);
    // Field setters on the last record.
    SkoRecordBuilder& I16(int offset, int16_t value);
    SkoRecordBuilder& I32(int offset, int32_t value);
    SkoRecordBuilder& F32(int offset, float value);
    SkoRecordBuilder& Colour(int offset, const W_ColorValue& colour);
    SkoRecordBuilder& Byte(int offset, uint8_t value);

    // Kind 1.
    SkoRecordBuilder& Vermassung(float x, float y, float width, float height, int16_t marker = 0,
                                 int16_t flags = 0);
    // Kind 2.
    SkoRecordBuilder& Fill(int16_t type, int32_t count, const W_ColorValue& line = {},
                           const W_ColorValue& fill = {});
    // Kind 2 with part numbers (frame at 8, sash at 10, glass at 12).
    SkoRecordBuilder& FillParts(int16_t type, int32_t count, int16_t frame, int16_t sash, int16_t glass);
    // Kind 3.
    SkoRecordBuilder& Group(int16_t type, int16_t flags = 0, const W_ColorValue& colour = {});
    // Kind 3 with part numbers (frame at 8, sash or fittings at 10, glass at 12).
    SkoRecordBuilder& GroupParts(int16_t type, int16_t frame, int16_t sashOrFittings, int16_t glass);
    // Kind 4.
    SkoRecordBuilder& Action(int16_t code, int16_t flags = 0);
    SkoRecordBuilder& Line(float x1, float y1, float x2, float y2, int16_t flags = 0);
    // A line of a dimension group: level (offset 6) and orientation (offset 8, 90 vertical).
    SkoRecordBuilder& DimLine(float x1, float y1, float x2, float y2, int16_t level, int16_t orientation);
    SkoRecordBuilder& Circle(float cx, float cy, float radius, int16_t flags = 0);
    SkoRecordBuilder& Arc(float cx, float cy, float radius, float startDegrees, float endDegrees,
                          int16_t flags = 0, float arcParameter = 0);
    SkoRecordBuilder& Rect(float x1, float y1, float x2, float y2, int16_t flags = 0);
    SkoRecordBuilder& Triangle(float x1, float y1, float x2, float y2, float x3, float y3);
    // Kind 5, sub-kind 12, with a text given as UTF-8 (8-bit: Windows-1252). `length` -1: the text's length.
    SkoRecordBuilder& Text(float x, float y, const std::string& text, int16_t role = 3, int length = -1);
    // Kind 5 of any sub-kind carrying a text (the dimension text of a dimension line).
    SkoRecordBuilder& TextRecord(int16_t sub, const std::string& text, int16_t role = 3, int length = -1);
    // The raw text area (offset 30 on, 20 or 22 bytes) and the length field.
    SkoRecordBuilder& TextBytes(const std::vector<uint8_t>& bytes, int16_t length);
    SkoRecordBuilder& HatchStart() { return Raw(5).I16(2, 13); }
    SkoRecordBuilder& HatchEnd() { return Raw(5).I16(2, 15); }
    // Unicode kind 5, sub-kind 20 (JPEG) or 21 (EMF), with the picture number at 10.
    SkoRecordBuilder& Picture(int16_t sub, int16_t number) { return Raw(5).I16(2, sub).I16(10, number); }

    // Appends another builder's records.
    SkoRecordBuilder& Append(const SkoRecordBuilder& other);

  private:
    uint8_t* Last();
    void PutText(const std::string& text, int length);

    bool unicode_;
    std::vector<uint8_t> bytes_;
};

// The smallest pictures the signature checks take: JPEG bytes, and an EMF whose header record declares
// `size` bytes in all (at least 88).
std::vector<uint8_t> TestJpegBytes();
std::vector<uint8_t> TestEmfBytes(uint32_t size = 100);
