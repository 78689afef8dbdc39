// Fixed record layouts of the document: the 24-byte record head, the 2464-byte position record "PD" with
// its width, height, depth and count as space-padded UTF-16 text, and the 5228-byte sketch-page record.
// Every record is a plain block of little-endian bytes; fields are read and written at their offsets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "wrl/WArchive.h"
#include "wrl/WString.h"

// The record head: record type (two UTF-16 characters), direct keys 0 and 1 (raw bytes), key text (six
// UTF-16 characters).
class v6belegsatzindex {
  public:
    static constexpr size_t kSize = 24;
    static constexpr size_t kTypeOffset = 0;
    static constexpr size_t kDirektKey0Offset = 4;
    static constexpr size_t kDirektKey1Offset = 8;
    static constexpr size_t kKeyTextOffset = 12;
    static constexpr int kTypeChars = 2;
    static constexpr int kKeyTextChars = 6;

    v6belegsatzindex() { bytes_.fill(0); }

    const uint8_t* Bytes() const { return bytes_.data(); }
    uint8_t* Bytes() { return bytes_.data(); }

  private:
    std::array<uint8_t, kSize> bytes_;
};

// A whole PD record as a plain value: head, body and tail, all zero after construction.
class v6pdsatzdaten {
  public:
    static constexpr size_t kSize = 2464;
    static constexpr size_t kHeadSize = v6belegsatzindex::kSize;
    static constexpr size_t kBodySize = 1768;
    static constexpr size_t kTailSize = 672;
    static_assert(kHeadSize + kBodySize + kTailSize == kSize);

    v6pdsatzdaten() { bytes_.fill(0); }

    const uint8_t* Bytes() const { return bytes_.data(); }
    uint8_t* Bytes() { return bytes_.data(); }
    static constexpr size_t Size() { return kSize; }

    v6belegsatzindex GetHead() const;
    void SetHead(const v6belegsatzindex& head);

  protected:
    std::array<uint8_t, kSize> bytes_;
};

// The position record as this system builds it.
class W_V6PDSatzTyp : public v6pdsatzdaten {
  public:
    static constexpr size_t kBodyLengthOffset = 24;
    static constexpr size_t kBreiteOffset = 332;
    static constexpr size_t kHoeheOffset = 376;
    static constexpr size_t kTiefeOffset = 420;
    static constexpr size_t kAnzahlOffset = 464;
    static constexpr int kPosFieldChars = 22;

    // Record type "PD", direct key 1 = 1, key text of six spaces, body length 1768, zeros elsewhere.
    W_V6PDSatzTyp();

    // The value formatted "%6.1f", left-aligned in a 22-character field, padded with spaces or cut.
    bool SetPosBreite(double width);
    bool SetPosHoehe(double height);
    bool SetPosTiefe(double depth);
    bool SetPosAnzahl(double count);

    // The 4-byte direct keys at offsets 4 and 8.
    uint8_t* GetPDDirektKey0() { return bytes_.data() + v6belegsatzindex::kDirektKey0Offset; }
    uint8_t* GetPDDirektKey1() { return bytes_.data() + v6belegsatzindex::kDirektKey1Offset; }

    // The text of a position field (for checks): the field's characters as stored.
    W_LStringW GetPosFieldText(size_t offset) const;

  private:
    bool SetPosField(size_t offset, double value);
};

// Writes `text` into a fixed UTF-16 field of `chars` characters at `field`: shorter texts are padded with
// spaces, longer ones cut.
void W_V6WriteFixedText(uint8_t* field, int chars, const W_LStringW& text);

// The sketch-page record: a record head and a data area for the item count, the first-page field and
// 100 items of 52 bytes.
class W_V6KXSatzTyp {
  public:
    static constexpr size_t kSize = 5228;
    static constexpr size_t kDataOffset = v6belegsatzindex::kSize;
    static constexpr size_t kDataSize = kSize - kDataOffset;  // 5204

    W_V6KXSatzTyp() { bytes_.fill(0); }

    const uint8_t* Bytes() const { return bytes_.data(); }
    static constexpr size_t ArchiveSize() { return kSize; }
    void StoreToArchive(W_Archive& archive) const;
    bool LoadFromArchive(W_Archive& archive);

    // Copies `count` bytes into the data area. More than kDataSize bytes (or a negative count) are refused:
    // the error "HXCTRL_ERR_DATAMISMATCH" is handled and the record stays as it was.
    bool SetData(const void* data, int& count);

  private:
    std::array<uint8_t, kSize> bytes_;
};
