// Records of the price-finding tables: the general table record (258 bytes) and the four roller-shutter
// surcharge records (300 bytes each), plus their field-less twins. Each struct is exactly the bytes of one
// record; fields are UTF-16 little-endian texts of fixed width, decoded explicitly from the bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

#include "wrl/WString.h"

// One text field of a record: where it starts (bytes) and how many UTF-16 characters it holds.
struct W_PrfiField {
    size_t offset;
    size_t width;
    constexpr size_t Size() const { return width * 2; }
    constexpr size_t End() const { return offset + Size(); }
};

// Do the fields follow one another without gap or overlap from byte 0, and end `unread` bytes before the
// end of a record of `recordSize` bytes?
constexpr bool WPrfiFieldsTile(std::initializer_list<W_PrfiField> fields, size_t recordSize, size_t unread) {
    size_t next = 0;
    for (const W_PrfiField& f : fields) {
        if (f.offset != next || f.width == 0) return false;
        next = f.End();
    }
    return next + unread == recordSize;
}

// The field's characters up to its first NUL, at most its width (trailing blanks stay). A field that does
// not lie wholly inside `record` gives an empty text.
W_LStringW WPrfiFieldText(std::span<const uint8_t> record, W_PrfiField field);
// The field's text as a number; 0.0 when it is not one.
double WPrfiFieldValue(std::span<const uint8_t> record, W_PrfiField field);
// Writes `text` into the field: its first `width` characters, the rest of the field NUL. For writers of
// table files (hosts and tests).
void WPrfiSetFieldText(std::span<uint8_t> record, W_PrfiField field, const W_LStringW& text);

// The raw bytes shared by every record struct: zeroed on construction, copied whole on assignment.
#define W_PRFI_RECORD_BYTES(Name, RecordSize)                                      \
  public:                                                                          \
    static constexpr size_t kSize = RecordSize;                                    \
    Name() = default;                                                              \
    Name(const Name&) = default;                                                   \
    Name(Name&&) = default;                                                        \
    Name& operator=(const Name&) = default;                                        \
    Name& operator=(Name&&) = default;                                             \
    /* The record from exactly kSize bytes; none from a buffer of another size. */ \
    static std::optional<Name> FromBytes(std::span<const uint8_t> data) {          \
        if (data.size() != kSize) return std::nullopt;                             \
        Name record;                                                               \
        std::copy(data.begin(), data.end(), record.bytes_.begin());                \
        return record;                                                             \
    }                                                                              \
    std::span<const uint8_t, kSize> Bytes() const {                                \
        return std::span<const uint8_t, kSize>(bytes_);                            \
    }                                                                              \
    std::span<uint8_t, kSize> Bytes() {                                            \
        return std::span<uint8_t, kSize>(bytes_);                                  \
    }                                                                              \
                                                                                   \
  private:                                                                         \
    std::array<uint8_t, kSize> bytes_{};                                           \
                                                                                   \
  public:

#define W_PRFI_TEXT_GETTER(Field)                                                               \
    W_LStringW Get##Field(const ISingleByteCharToWideCharCollationConverter* = nullptr) const { \
        return WPrfiFieldText(bytes_, k##Field);                                                \
    }
#define W_PRFI_VALUE_GETTER(Field)                                                                 \
    double Get##Field##Value(const ISingleByteCharToWideCharCollationConverter* = nullptr) const { \
        return WPrfiFieldValue(bytes_, k##Field);                                                  \
    }

// Record of the general price-finding tables; the record whose key is the table key carries the table's
// display text in Formel.
struct W_PrfiRecord {
    W_PRFI_RECORD_BYTES(W_PrfiRecord, 258)
    static constexpr W_PrfiField kSchluessel{0, 50};
    static constexpr W_PrfiField kFormel{100, 30};
    static constexpr W_PrfiField kMindestPreis{160, 9};
    static constexpr W_PrfiField kAusgabeText{178, 34};
    static constexpr W_PrfiField kEinheit{246, 2};
    static constexpr W_PrfiField kEinheitKbz{250, 4};

    W_PRFI_TEXT_GETTER(Schluessel)
    W_PRFI_TEXT_GETTER(Formel)
    W_PRFI_TEXT_GETTER(MindestPreis)
    W_PRFI_TEXT_GETTER(AusgabeText)
    W_PRFI_TEXT_GETTER(Einheit)
    W_PRFI_TEXT_GETTER(EinheitKbz)
    W_PRFI_VALUE_GETTER(MindestPreis)
    // MindestPreis doubles as the subtotal flag: exactly "1" once trimmed.
    bool GetZwischenSummeanzeigen(const ISingleByteCharToWideCharCollationConverter* = nullptr) const;
    bool IstValid() const { return true; }
};

// Roller-shutter surcharge per execution.
struct W_RolladenAusfuehrungenRecord {
    W_PRFI_RECORD_BYTES(W_RolladenAusfuehrungenRecord, 300)
    static constexpr W_PrfiField kSchluessel{0, 30};
    static constexpr W_PrfiField kArt{60, 1};
    static constexpr W_PrfiField kAusfuehrung{62, 3};
    static constexpr W_PrfiField kFormel{68, 30};
    static constexpr W_PrfiField kAufpreis{128, 12};
    static constexpr W_PrfiField kModus{152, 1};
    static constexpr W_PrfiField kMindestPreis{154, 12};
    static constexpr W_PrfiField kAusgabeText{178, 34};

    W_PRFI_TEXT_GETTER(Schluessel)
    W_PRFI_TEXT_GETTER(Art)
    W_PRFI_TEXT_GETTER(Ausfuehrung)
    W_PRFI_TEXT_GETTER(Formel)
    W_PRFI_TEXT_GETTER(Aufpreis)
    W_PRFI_TEXT_GETTER(Modus)
    W_PRFI_TEXT_GETTER(MindestPreis)
    W_PRFI_TEXT_GETTER(AusgabeText)
    W_PRFI_VALUE_GETTER(Aufpreis)
    W_PRFI_VALUE_GETTER(MindestPreis)
    bool IstValid() const { return true; }
};

// Roller-shutter surcharge per guide rail.
struct W_RolladenFuehrungsleistenRecord {
    W_PRFI_RECORD_BYTES(W_RolladenFuehrungsleistenRecord, 300)
    static constexpr W_PrfiField kSchluessel{0, 30};
    static constexpr W_PrfiField kArt{60, 1};
    static constexpr W_PrfiField kKurzbezeichnung{62, 11};
    static constexpr W_PrfiField kFormel{84, 30};
    static constexpr W_PrfiField kAufpreis{144, 12};
    static constexpr W_PrfiField kModus{168, 1};
    static constexpr W_PrfiField kMindestPreis{170, 12};
    static constexpr W_PrfiField kAusgabeText{194, 34};

    W_PRFI_TEXT_GETTER(Schluessel)
    W_PRFI_TEXT_GETTER(Art)
    W_PRFI_TEXT_GETTER(Kurzbezeichnung)
    W_PRFI_TEXT_GETTER(Formel)
    W_PRFI_TEXT_GETTER(Aufpreis)
    W_PRFI_TEXT_GETTER(Modus)
    W_PRFI_TEXT_GETTER(MindestPreis)
    W_PRFI_TEXT_GETTER(AusgabeText)
    W_PRFI_VALUE_GETTER(Aufpreis)
    W_PRFI_VALUE_GETTER(MindestPreis)
    bool IstValid() const { return true; }
};

// Roller-shutter surcharge per system of box, curtain and operation.
struct W_RolladenKastenPanzerBedienungRecord {
    W_PRFI_RECORD_BYTES(W_RolladenKastenPanzerBedienungRecord, 300)
    static constexpr W_PrfiField kSchluessel{0, 30};
    static constexpr W_PrfiField kSystem{60, 11};
    static constexpr W_PrfiField kKurzbezeichnung{82, 11};
    static constexpr W_PrfiField kFormel{104, 30};
    static constexpr W_PrfiField kAufpreis{164, 12};
    static constexpr W_PrfiField kModus{188, 1};
    static constexpr W_PrfiField kMindestPreis{190, 12};
    static constexpr W_PrfiField kAusgabeText{214, 34};

    W_PRFI_TEXT_GETTER(Schluessel)
    W_PRFI_TEXT_GETTER(System)
    W_PRFI_TEXT_GETTER(Kurzbezeichnung)
    W_PRFI_TEXT_GETTER(Formel)
    W_PRFI_TEXT_GETTER(Aufpreis)
    W_PRFI_TEXT_GETTER(Modus)
    W_PRFI_TEXT_GETTER(MindestPreis)
    W_PRFI_TEXT_GETTER(AusgabeText)
    W_PRFI_VALUE_GETTER(Aufpreis)
    W_PRFI_VALUE_GETTER(MindestPreis)
    bool IstValid() const { return true; }
};

// Base price of a roller-shutter system.
struct W_RolladenSystemGrundpreisRecord {
    W_PRFI_RECORD_BYTES(W_RolladenSystemGrundpreisRecord, 300)
    static constexpr W_PrfiField kSchluessel{0, 30};
    static constexpr W_PrfiField kFormel{60, 30};
    static constexpr W_PrfiField kAufpreis{120, 12};
    static constexpr W_PrfiField kModus{144, 1};
    static constexpr W_PrfiField kMindestPreis{146, 12};
    static constexpr W_PrfiField kAusgabeText{170, 34};

    W_PRFI_TEXT_GETTER(Schluessel)
    W_PRFI_TEXT_GETTER(Formel)
    W_PRFI_TEXT_GETTER(Aufpreis)
    W_PRFI_TEXT_GETTER(Modus)
    W_PRFI_TEXT_GETTER(MindestPreis)
    W_PRFI_TEXT_GETTER(AusgabeText)
    W_PRFI_VALUE_GETTER(Aufpreis)
    W_PRFI_VALUE_GETTER(MindestPreis)
    bool IstValid() const { return true; }
};

// The twins: the same record sizes, construction and assignment only.
struct W_V6PrfiRecord {
    W_PRFI_RECORD_BYTES(W_V6PrfiRecord, 258)
};
struct W_V6RolladenAusfuehrungenRecord {
    W_PRFI_RECORD_BYTES(W_V6RolladenAusfuehrungenRecord, 300)
};
struct W_V6RolladenFuehrungsleistenRecord {
    W_PRFI_RECORD_BYTES(W_V6RolladenFuehrungsleistenRecord, 300)
};
struct W_V6RolladenKastenPanzerBedienungRecord {
    W_PRFI_RECORD_BYTES(W_V6RolladenKastenPanzerBedienungRecord, 300)
};
struct W_V6RolladenSystemGrundpreisRecord {
    W_PRFI_RECORD_BYTES(W_V6RolladenSystemGrundpreisRecord, 300)
};

#undef W_PRFI_RECORD_BYTES
#undef W_PRFI_TEXT_GETTER
#undef W_PRFI_VALUE_GETTER

// The layouts, checked where they are declared.
static_assert(sizeof(W_PrfiRecord) == 258 && sizeof(W_V6PrfiRecord) == 258);
static_assert(sizeof(W_RolladenAusfuehrungenRecord) == 300 && sizeof(W_V6RolladenAusfuehrungenRecord) == 300);
static_assert(sizeof(W_RolladenFuehrungsleistenRecord) == 300 &&
              sizeof(W_V6RolladenFuehrungsleistenRecord) == 300);
static_assert(sizeof(W_RolladenKastenPanzerBedienungRecord) == 300 &&
              sizeof(W_V6RolladenKastenPanzerBedienungRecord) == 300);
static_assert(sizeof(W_RolladenSystemGrundpreisRecord) == 300 &&
              sizeof(W_V6RolladenSystemGrundpreisRecord) == 300);
static_assert(WPrfiFieldsTile({W_PrfiRecord::kSchluessel, W_PrfiRecord::kFormel, W_PrfiRecord::kMindestPreis,
                               W_PrfiRecord::kAusgabeText, W_PrfiRecord::kEinheit, W_PrfiRecord::kEinheitKbz},
                              W_PrfiRecord::kSize, 0));
static_assert(WPrfiFieldsTile(
    {W_RolladenAusfuehrungenRecord::kSchluessel, W_RolladenAusfuehrungenRecord::kArt,
     W_RolladenAusfuehrungenRecord::kAusfuehrung, W_RolladenAusfuehrungenRecord::kFormel,
     W_RolladenAusfuehrungenRecord::kAufpreis, W_RolladenAusfuehrungenRecord::kModus,
     W_RolladenAusfuehrungenRecord::kMindestPreis, W_RolladenAusfuehrungenRecord::kAusgabeText},
    W_RolladenAusfuehrungenRecord::kSize, 54));
static_assert(WPrfiFieldsTile(
    {W_RolladenFuehrungsleistenRecord::kSchluessel, W_RolladenFuehrungsleistenRecord::kArt,
     W_RolladenFuehrungsleistenRecord::kKurzbezeichnung, W_RolladenFuehrungsleistenRecord::kFormel,
     W_RolladenFuehrungsleistenRecord::kAufpreis, W_RolladenFuehrungsleistenRecord::kModus,
     W_RolladenFuehrungsleistenRecord::kMindestPreis, W_RolladenFuehrungsleistenRecord::kAusgabeText},
    W_RolladenFuehrungsleistenRecord::kSize, 38));
static_assert(WPrfiFieldsTile(
    {W_RolladenKastenPanzerBedienungRecord::kSchluessel, W_RolladenKastenPanzerBedienungRecord::kSystem,
     W_RolladenKastenPanzerBedienungRecord::kKurzbezeichnung, W_RolladenKastenPanzerBedienungRecord::kFormel,
     W_RolladenKastenPanzerBedienungRecord::kAufpreis, W_RolladenKastenPanzerBedienungRecord::kModus,
     W_RolladenKastenPanzerBedienungRecord::kMindestPreis,
     W_RolladenKastenPanzerBedienungRecord::kAusgabeText},
    W_RolladenKastenPanzerBedienungRecord::kSize, 18));
static_assert(WPrfiFieldsTile(
    {W_RolladenSystemGrundpreisRecord::kSchluessel, W_RolladenSystemGrundpreisRecord::kFormel,
     W_RolladenSystemGrundpreisRecord::kAufpreis, W_RolladenSystemGrundpreisRecord::kModus,
     W_RolladenSystemGrundpreisRecord::kMindestPreis, W_RolladenSystemGrundpreisRecord::kAusgabeText},
    W_RolladenSystemGrundpreisRecord::kSize, 62));
// The fields the price-finding lookup reads: the key and the display text after it.
static_assert(W_PrfiRecord::kSchluessel.Size() == 100 && W_PrfiRecord::kFormel.offset == 100);
static_assert(W_RolladenSystemGrundpreisRecord::kSchluessel.Size() == 60);
