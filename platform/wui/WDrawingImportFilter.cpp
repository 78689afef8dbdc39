/*
 * Funnels three kinds of input into the one virtual ReadDrawing call: the file form loads an
 * archive and hands it to the archive form, which passes on the archive's bytes.
 */
#include "wui/WDrawingImportFilter.h"

#include <climits>

bool W_DrawingImportFilter::ToDrawing(W_Drawing& drawing, const unsigned char* buffer, int length,
                                      W_Error& error, IWorkerThread* worker) {
    return ReadDrawing(drawing, buffer, length, error, worker);
}

bool W_DrawingImportFilter::ToDrawing(W_Drawing& drawing, W_Archive& archive, W_Error& error,
                                      IWorkerThread* worker) {
    // Tested before the cast to int below, because a size above INT_MAX would arrive in
    // ReadDrawing as a wrong, possibly negative, length.
    if (archive.Bufsize() > static_cast<size_t>(INT_MAX)) {
        error.AddTailDetailError(u"drawing import: archive too large");
        error.HandleErrors();
        return false;
    }
    return ReadDrawing(drawing, archive.pBuffer(), static_cast<int>(archive.Bufsize()), error, worker);
}

bool W_DrawingImportFilter::ToDrawing(W_Drawing& drawing, const W_FileName& file, W_Error& error,
                                      IWorkerThread* worker) {
    W_Archive archive;
    if (!archive.ReadFromFile(file, error)) return false;
    return ToDrawing(drawing, archive, error, worker);
}
