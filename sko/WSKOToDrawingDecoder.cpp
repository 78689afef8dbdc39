/*
 * Fills a vector drawing from a record buffer, either one the caller lends through ReadDrawing or
 * one the decoder owns. Both entry points run DoDecode, whose DecodeStart creates an own drawing
 * only while drawing_ is null, so ReadDrawing has to set drawing_ first.
 */
#include "sko/WSKOToDrawingDecoder.h"

W_SKO_To_Drawing_Decoder::W_SKO_To_Drawing_Decoder(const ISKODecoder::W_Options& options)
    : W_SKODrawingBuilder<ISKODecoder>(8, options) {}

W_SKO_To_Drawing_Decoder::~W_SKO_To_Drawing_Decoder() = default;

bool W_SKO_To_Drawing_Decoder::ReadDrawing(W_Drawing& drawing, const unsigned char* buffer, int length,
                                           W_Error& error, IWorkerThread* worker) {
    // The decoder's own drawing is given up: from now on it fills only the drawings it is handed.
    ownDrawing_.reset();
    drawing_ = &drawing;
    bool ok = DoDecode(buffer, length, error, worker);
    // Cleared after a failed run too, so the decoder keeps no pointer to a drawing whose lifetime
    // the caller controls.
    drawing_ = nullptr;
    ResetGroups();
    return ok;
}

bool W_SKO_To_Drawing_Decoder::Decode(const unsigned char* buffer, int length, W_Archive& output,
                                      W_Error& error, IWorkerThread* worker) {
    if (!DoDecode(buffer, length, error, worker)) return false;
    if (!drawing_) {
        ReportNoDrawing(error);
        return false;
    }
    StoreDrawing(*drawing_, output, error);
    return true;
}

bool W_SKO_To_Drawing_Decoder::DecodeStart() {
    if (!drawing_) {
        ownDrawing_ = std::make_unique<W_Drawing>();
        drawing_ = ownDrawing_.get();
    }
    return PrepareDrawing(*drawing_);
}

bool W_SKO_To_Drawing_Decoder::DecodeFinish() {
    RemoveEmptyGroups();
    return true;
}
