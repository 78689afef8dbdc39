// The XML reader of exchange-item trees: malformed text gives null with a report; a tree that was read
// writes and reads back equal.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wrl/WExchangeXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    W_Error error;
    std::unique_ptr<W_ExchangeItem> tree = WExchangeItemFromXML(text, error);
    if (!tree) {
        if (!error.HasErrors()) std::abort();
        return 0;
    }
    std::unique_ptr<W_ExchangeItem> back = WExchangeItemFromXML(WExchangeItemToXMLUtf8(*tree), error);
    if (!back || !back->Equals(*tree)) std::abort();
    return 0;
}
