#include "sko/WSKODecoder.h"

#include <climits>
#include <cmath>

#include "sko/WSKODecodeEngine.h"
#include "wrl/WFile.h"

namespace {
// Compile-time description of the record variant, so that one engine template serves both text
// widths. Length, record structs and text reader belong together: changing one alone would make
// the engine step or read wrongly.
struct Traits8 {
    static constexpr int kLength = SKO::kRecordLength;
    static constexpr bool kUnicode = false;
    using Text = W_LStringA;
    using Verm = TSKOSatzArtVermassung;
    using Fill = TSKOSatzArtProfilFuellung;
    using Group = TSKOSatzArtGruppe;
    static Text ReadText(const uint8_t* record) { return SKO::ReadTextA(record); }
};
using Engine8 = W_SKODecodeEngine<ISKODecoder, Traits8>;
}  // namespace

namespace SKO {

// Builds its own W_Error and gives it to the active handler, so a caller's error object stays
// untouched, unlike in RejectSize and RejectKind.
void ReportToHandler(const char* text) {
    W_Error report;
    report.AddTailDetailError(W_LStringW(text));
    WGetActiveErrorHandler().ReportError(report);
}

void ReportClearRectNotice() {
    W_Error notice;
    notice.AddTailDetailError(u"SKO Zeichenaktion: \"Rechteck löschen\" wird nicht mehr untersützt.");
    notice.AddTailDetailError(u"SKO drawing action: \"clear rect\" is no longer supported.");
    notice.AddTailDetailError(u"SKO to drawing converter");
    WGetActiveErrorHandler().ReportNotice(notice);
}

// Adds the details to the caller's error. An archive too large for an int arrives here as length
// -1 and is reported as "is -1 bytes".
void RejectSize(W_Error& error, int length) {
    error.AddTailDetailError(u"buffer contains no valid SKO information");
    error.AddTailDetailError(u"wrong buffer size");
    error.AddTailDetailError(W_LStringW(u"is ") + MakeString(length) + u" bytes");
    error.HandleErrors();
}

void RejectKind(W_Error& error, int kind) {
    error.AddTailDetailError(u"buffer contains no valid SKO information");
    error.AddTailDetailError(W_LStringW(u"unknown action type ") + MakeString(kind));
    error.HandleErrors();
}

// Returns the bare number without a unit mark: "100" becomes 3.937.
W_LStringW MillimetreTextToInch(const W_LStringW& text) {
    float millimetres = 0.0f;
    text.GetFloat(millimetres);
    return W_LStringW::Formatted("%.3f", static_cast<double>(millimetres) / 25.4);
}

void WarnIfUntestedStyle(int style) {
    if (style == 4)
        WGetActiveErrorHandler().ReportText(
            u"ungetestete Vermassungsebenen ausgewählt\nFehler sind nicht ausgeschloßen");
}

int ArchiveLength(const W_Archive& archive) {
    // A length beyond the int range is refused by the size check as a negative length.
    return archive.Bufsize() > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(archive.Bufsize());
}

bool ReadArchiveFile(const W_FileName& input, W_Archive& archive, W_Error& error) {
    return archive.ReadFromFile(input, error);
}

}  // namespace SKO

ISKODecoder::ISKODecoder(const W_Options& options) : options_(options) {
    SKO::WarnIfUntestedStyle(options_.VermassungsStyle());
}

bool ISKODecoder::Decode(const unsigned char* buffer, int length, const W_FileName& output, W_Error& error,
                         IWorkerThread* worker) {
    return SKO::DecodeBufferToFile(*this, buffer, length, output, error, worker);
}

bool ISKODecoder::Decode(const W_Archive& input, const W_FileName& output, W_Error& error,
                         IWorkerThread* worker) {
    return Decode(input.pBuffer(), SKO::ArchiveLength(input), output, error, worker);
}

bool ISKODecoder::Decode(const W_FileName& input, const W_FileName& output, W_Error& error,
                         IWorkerThread* worker) {
    W_Archive archive;
    // A failed read ends here with the cause in error, before any decoding. The local archive owns
    // the bytes that the following calls only point to, so it must live until they return.
    if (!SKO::ReadArchiveFile(input, archive, error)) return false;
    return Decode(archive, output, error, worker);
}

bool ISKODecoder::DoDecode(const unsigned char* buffer, int length, W_Error& error, IWorkerThread* worker) {
    return Engine8::Run(*this, buffer, length, error, worker);
}

bool ISKODecoder::DetermineNbrOfEbenen(const unsigned char* buffer, int recordCount, W_Rect& levels,
                                       W_Error& error) {
    return Engine8::PrePass(*this, buffer, recordCount, levels, error);
}

int ISKODecoder::ToClient(double millimetres) {
    return SKO::ToClientDouble(millimetres, runFactor_ ? *runFactor_ : GetMMToTargetConversionFactor(),
                               options_.GetMeasureSystem() == W_Options::MS_INCH);
}

int ISKODecoder::ToClient(float millimetres) {
    return SKO::ToClientFloat(millimetres, runFactor_ ? *runFactor_ : GetMMToTargetConversionFactor(),
                              options_.GetMeasureSystem() == W_Options::MS_INCH);
}

W_LStringA ISKODecoder::GetMeasureText(const W_LStringA& text) {
    if (options_.GetMeasureSystem() != W_Options::MS_INCH) return text;
    return W_LStringA(SKO::MillimetreTextToInch(text.ToW()));
}

void ISKODecoder::RegisterPoint(int x, int y) {
    bounds_.Include(x, y);
}

// The geometry is ignored and both angle references are left as they came in; only the two bits
// and reversal_ decide.
AT_ArcDirection ISKODecoder::DetermineArcDirection(int, int, int, const W_Point&, const W_Point&, double&,
                                                   double&, bool bit2, bool bit5) const {
    return SKO::ArcDirection(bit2, bit5, reversal_);
}

void ISKODecoder::DoDump(const W_FileName& input, const W_FileName& output) {
    SKO::DumpFile(input, output, false);
}

void ISKODecoder::DoDump(const unsigned char* buffer, int length, const W_FileName& output) {
    SKO::Dump(buffer, length, output, false);
}
