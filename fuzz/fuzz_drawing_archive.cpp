// Feeds arbitrary bytes to the drawing archive reader. A drawing that loads must store to an archive that
// loads back into the same drawing.
#include <cstdint>
#include <cstdlib>

#include "wui/WDrawing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    W_Archive input(data, size);
    W_Drawing drawing;
    W_Error error;
    if (!drawing.LoadFromArchive(error, input)) {
        if (drawing.GetCount() != 0) std::abort();
        return 0;
    }
    drawing.RemoveEmptyObjects();
    drawing.NormalizeGeo();
    W_Archive first;
    drawing.StoreToArchive(error, first);
    first.Reset();
    W_Drawing again;
    if (!again.LoadFromArchive(error, first)) std::abort();
    W_Archive second;
    again.StoreToArchive(error, second);
    if (!(first == second)) std::abort();
    return 0;
}
