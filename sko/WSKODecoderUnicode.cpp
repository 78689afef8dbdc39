#include "sko/WSKODecoderUnicode.h"

#include "sko/WSKODecodeEngine.h"
#include "wrl/WFile.h"
#include "wrl/WInchFormat.h"

namespace {
// Binds the engine to the wide record layout. The length and the _U structs must describe the same
// layout, since the engine gets both from here.
struct TraitsU {
    static constexpr int kLength = SKO::kRecordLengthUnicode;
    static constexpr bool kUnicode = true;
    using Text = W_LStringW;
    using Verm = TSKOSatzArtVermassung_U;
    using Fill = TSKOSatzArtProfilFuellung_U;
    using Group = TSKOSatzArtGruppe_U;
    static Text ReadText(const uint8_t* record) { return SKO::ReadTextW(record); }
};
using EngineU = W_SKODecodeEngine<ISKODecoder_Unicode, TraitsU>;
}  // namespace

ISKODecoder_Unicode::ISKODecoder_Unicode(const W_Options& options, const W_ArchiveContainer* pictures)
    : options_(options), pictures_(pictures) {
    SKO::WarnIfUntestedStyle(options_.VermassungsStyle());
}

bool ISKODecoder_Unicode::Decode(const unsigned char* buffer, int length, const W_FileName& output,
                                 W_Error& error, IWorkerThread* worker) {
    return SKO::DecodeBufferToFile(*this, buffer, length, output, error, worker);
}

bool ISKODecoder_Unicode::Decode(const W_Archive& input, const W_FileName& output, W_Error& error,
                                 IWorkerThread* worker) {
    return Decode(input.pBuffer(), SKO::ArchiveLength(input), output, error, worker);
}

bool ISKODecoder_Unicode::Decode(const W_FileName& input, const W_FileName& output, W_Error& error,
                                 IWorkerThread* worker) {
    W_Archive archive;
    // Without this exit an unread archive would be decoded; the reason for the failure is already
    // in error.
    if (!SKO::ReadArchiveFile(input, archive, error)) return false;
    return Decode(archive, output, error, worker);
}

bool ISKODecoder_Unicode::DoDecode(const unsigned char* buffer, int length, W_Error& error,
                                   IWorkerThread* worker) {
    return EngineU::Run(*this, buffer, length, error, worker);
}

bool ISKODecoder_Unicode::DetermineNbrOfEbenen(const unsigned char* buffer, int recordCount, W_Rect& levels,
                                               W_Error& error) {
    return EngineU::PrePass(*this, buffer, recordCount, levels, error);
}

int ISKODecoder_Unicode::ToClient(double millimetres) {
    return SKO::ToClientDouble(millimetres, runFactor_ ? *runFactor_ : GetMMToTargetConversionFactor(),
                               options_.GetMeasureSystem() == W_Options::MS_INCH);
}

int ISKODecoder_Unicode::ToClient(float millimetres) {
    return SKO::ToClientFloat(millimetres, runFactor_ ? *runFactor_ : GetMMToTargetConversionFactor(),
                              options_.GetMeasureSystem() == W_Options::MS_INCH);
}

W_LStringW ISKODecoder_Unicode::GetMeasureText(const W_LStringW& text) {
    // This test comes first because with the inch system the text is taken as a millimetre number,
    // and the foot and inch reading below is for the other systems only.
    if (options_.GetMeasureSystem() == W_Options::MS_INCH) return SKO::MillimetreTextToInch(text);
    // A blank or slash marks text such as 1' 2 1/2''. Only an index above 0 counts, so a text
    // whose sole mark is a leading blank is passed through unchanged.
    if (text.Find(u' ') > 0 || text.Find(u'/') > 0) {
        double millimetres = 0.0;
        // Inches are marked by two apostrophes, not by a double quote. Reading and writing get the
        // same marks, so the notation survives the round trip.
        const W_LStringW foot(u"'"), inch(u"''");
        if (W_InchFormat::InchTextToMM(text, millimetres, true, foot, inch) == W_SUCCESS) {
            // The blanks are counted in the original text, and exactly two switch the flag on: 1'
            // 2 1/2'' has two and passes true, 2 1/2'' has one and passes false.
            int blanks = 0;
            for (char16_t ch : text.Str())
                blanks += ch == u' ';
            return W_InchFormat::MMToInchText(millimetres, 6, blanks == 2, foot, inch);
        }
    }
    // Plain numbers and texts that could not be read as inches end here unaltered, so a failed
    // conversion never loses the text.
    return text;
}

void ISKODecoder_Unicode::RegisterPoint(int x, int y) {
    bounds_.Include(x, y);
}

// Start and end angle are not written, so a caller must have set them itself. The result depends
// on the two bits and on reversal_.
AT_ArcDirection ISKODecoder_Unicode::DetermineArcDirection(int, int, int, const W_Point&, const W_Point&,
                                                           double&, double&, bool bit2, bool bit5) const {
    return SKO::ArcDirection(bit2, bit5, reversal_);
}

// The last argument selects the wide record layout; the 8-bit reader passes false to the same
// function.
void ISKODecoder_Unicode::DoDump(const W_FileName& input, const W_FileName& output) {
    SKO::DumpFile(input, output, true);
}

void ISKODecoder_Unicode::DoDump(const unsigned char* buffer, int length, const W_FileName& output) {
    SKO::Dump(buffer, length, output, true);
}
