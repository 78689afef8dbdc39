// The capture module's answer: any tree read from the bytes goes through the capture call block into the call
// parameters and from there into a host's item. A failed read is always reported.
#include <cstdint>
#include <cstdlib>

#include "callparams/WV6ErfassungsParams.h"
#include "callparams/WWexlaHXHxCtrlErfParameter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    W_RecordingErrorHandler handler(4);
    IErrorHandler* previous = WSetActiveErrorHandler(&handler);
    {
        W_Archive archive(data, size);
        W_Error ignored;
        std::unique_ptr<W_ExchangeItem> tree = W_ExchangeItem::LoadFromArchive(archive, ignored);
        const W_ExchangeItemClass* answer = tree ? tree->GetExchangeItemClass() : nullptr;
        if (answer) {
            handler.Clear();
            W_V6ErfassungsParams block;
            W_Error error;
            if (!block.GetReturnParamsAfterErfassung(answer, error)) {
                if (!handler.HasErrors()) std::abort();
            } else {
                W_WexlaHXHxCtrlErfParameter params;
                bool aborted = false;
                params.GetErfassungsParams(block, aborted, error);
                W_ExchangeItemClass host(u"host");
                if (!params.Save(19, &host, error, true)) std::abort();
            }
        }
    }
    WSetActiveErrorHandler(previous);
    return 0;
}
