/*
 * Reads and writes fixed-width text fields in raw record bytes; the number and flag readers go
 * through the text reader, so its bounds check covers them.
 */
#include "settings/WPrfiRecords.h"

#include "wrl/WArchive.h"

W_LStringW WPrfiFieldText(std::span<const uint8_t> record, W_PrfiField field) {
    if (field.End() > record.size()) return W_LStringW();
    std::u16string text;
    text.reserve(field.width);
    for (size_t i = 0; i < field.width; ++i) {
        // In a field at offset 160, i = 2 reads bytes 164 and 165.
        char16_t ch = static_cast<char16_t>(W_LE::U16(record.data() + field.offset + 2 * i));
        if (ch == u'\0') break;
        text.push_back(ch);
    }
    return W_LStringW(std::move(text));
}

double WPrfiFieldValue(std::span<const uint8_t> record, W_PrfiField field) {
    double value = 0.0;
    WPrfiFieldText(record, field).GetReal(value);
    return value;
}

void WPrfiSetFieldText(std::span<uint8_t> record, W_PrfiField field, const W_LStringW& text) {
    if (field.End() > record.size()) return;
    for (size_t i = 0; i < field.width; ++i) {
        // Padding clears old content: 5 characters in a width of 9 leave four NULs, 9 or more
        // leave none.
        char16_t ch = i < static_cast<size_t>(text.GetLength()) ? text.GetAt(static_cast<int>(i)) : u'\0';
        W_LE::PutU16(record.data() + field.offset + 2 * i, ch);
    }
}

bool W_PrfiRecord::GetZwischenSummeanzeigen(const ISingleByteCharToWideCharCollationConverter*) const {
    W_LStringW text = GetMindestPreis();
    // Trailing blanks survive the field read, so "1 " matches only once trimmed; "1.0" never does.
    text.Trim();
    return text == u"1";
}
