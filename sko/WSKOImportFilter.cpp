/*
 * Opens SKO buffers as drawings through two filters, one per text width, which announce the same
 * extension and the same key. Each ReadDrawing makes a builder for that one call, clears the
 * target and hands the buffer on, so the filters keep no state between reads.
 */
#include "sko/WSKOImportFilter.h"

#include "sko/WSKOToDrawingDecoder.h"
#include "sko/WSKOToDrawingDecoderUnicode.h"
#include "wui/WResource.h"

namespace {
// Serves both as the key of the filters and as the resource key of their translated name, so
// changing it also changes which text is looked up.
const char16_t kKey[] = u"SKO_FILETYPE";
const char16_t kExtension[] = u".sko";
}  // namespace

void W_SKOImportFilter::GetFileExtensions(W_String_Set& extensions) const {
    extensions.Add(kExtension);
}
W_LStringW W_SKOImportFilter::GetKey() const {
    return kKey;
}
W_LStringW W_SKOImportFilter::GetNameTranslated() const {
    return WGetResource().GetText(kKey);
}

bool W_SKOImportFilter::ReadDrawing(W_Drawing& drawing, const unsigned char* buffer, int length,
                                    W_Error& error, IWorkerThread* worker) {
    W_SKO_To_Drawing_Decoder builder(
        ISKODecoder::W_Options(ISKODecoder::W_Options::MS_METRIC, ISKODecoder::W_Options::VS_EBENE_1));
    // Clearing comes first, so the old content is gone even when the read then returns false.
    drawing.Clear();
    return builder.ReadDrawing(drawing, buffer, length, error, worker);
}

void W_SKOImportFilter_Unicode::GetFileExtensions(W_String_Set& extensions) const {
    extensions.Add(kExtension);
}
W_LStringW W_SKOImportFilter_Unicode::GetKey() const {
    return kKey;
}
W_LStringW W_SKOImportFilter_Unicode::GetNameTranslated() const {
    return WGetResource().GetText(kKey);
}

bool W_SKOImportFilter_Unicode::ReadDrawing(W_Drawing& drawing, const unsigned char* buffer, int length,
                                            W_Error& error, IWorkerThread* worker) {
    W_SKO_To_Drawing_Decoder_Unicode builder(
        ISKODecoder_Unicode::W_Options(ISKODecoder_Unicode::W_Options::MS_METRIC,
                                       ISKODecoder_Unicode::W_Options::VS_EBENE_1),
        nullptr, false);
    drawing.Clear();
    return builder.ReadDrawing(drawing, buffer, length, error, worker);
}
