// The text listing of SKO buffers: one tab-separated line per record.
#include <string>

#include "sko/WSKODecodeEngine.h"
#include "wrl/WFile.h"

namespace {

class Line {
  public:
    explicit Line(int index) { text_ = W_LStringW::Formatted("%3d\t", index); }
    Line& Word(const char16_t* word) { return Field(W_LStringW(word)); }
    Line& Field(const W_LStringW& field) {
        if (fields_++ > 0) text_ += u'\t';
        text_ += field;
        return *this;
    }
    Line& I16(const uint8_t* r, std::initializer_list<int> offsets) {
        for (int offset : offsets)
            Field(MakeString(static_cast<int>(SKO::I16(r, offset))));
        return *this;
    }
    Line& F32(const uint8_t* r, std::initializer_list<int> offsets, int decimals) {
        for (int offset : offsets)
            Field(W_LStringW::Formatted("%.*f", decimals, static_cast<double>(SKO::F32(r, offset))));
        return *this;
    }
    Line& Colour(const uint8_t* r, int offset) {
        return Field(W_LStringW::Formatted("#%02x%02x%02x", r[offset], r[offset + 1], r[offset + 2]));
    }
    const W_LStringW& Text() const { return text_; }

  private:
    W_LStringW text_;
    int fields_ = 0;
};

W_LStringW RecordLine(const uint8_t* r, int index, bool unicode) {
    Line line(index);
    switch (SKO::RecordKindOf(r)) {
        case SKO::kVermassung:
            line.Word(u"vermassung")
                .I16(r, {2, 4, 6, 8, 10, 12, 14})
                .F32(r, {28, 32, 36, 40}, 2)
                .I16(r, {16});
            break;
        case SKO::kFuellung:
            line.Word(u"profilfuellung").I16(r, {2}).Field(SKO::FillName(SKO::I16(r, 2), unicode));
            line.I16(r, {4, 6, 8, 10, 12, 14}).Field(MakeString(SKO::I32(r, 16))).Colour(r, 20).Colour(r, 24);
            break;
        case SKO::kGruppe:
            line.Word(u"satzgruppe").I16(r, {2}).Field(SKO::GroupName(SKO::I16(r, 2), unicode));
            line.I16(r, {4, 6, 8, 10, 12, 14}).Colour(r, 20);
            break;
        case SKO::kDrawAction:
            line.Word(u"drawaction").I16(r, {2, 4, 6, 8}).F32(r, {10, 14, 18, 22, 26, 30, 34}, 1);
            line.F32(r, {38, 42, 46}, 2);
            break;
        case SKO::kTextAction: {
            int sub = SKO::I16(r, 2);
            if (sub == SKO::kText)
                line.Word(u"textaction");
            else if (unicode && sub == SKO::kJpeg)
                line.Word(u"JPG");
            else if (unicode && sub == SKO::kEmf)
                line.Word(u"EMF");
            else
                line.Word(u"schraffur");
            line.I16(r, {2, 4, 6, 8, 10}).F32(r, {12, 16, 20, 24}, 1).I16(r, {28});
            if (sub == SKO::kText) line.Field(unicode ? SKO::ReadTextW(r) : SKO::ReadTextA(r).ToW());
            break;
        }
        default:
            break;
    }
    return line.Text();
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
        for (int i = 0; i < count; ++i)
            listing += RecordLine(buffer + static_cast<size_t>(i) * recordLength, i, unicode).ToUtf8() + '\n';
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
