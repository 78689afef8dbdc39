// The XML reader of exchange-item trees: malformed text gives null with a report; the reader gives what the
// DOM road (pugixml's document, then the tree made from its elements) gives; a tree that was read writes
// and reads back equal.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wrl/WExchangeXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    W_Error error;
    std::unique_ptr<W_ExchangeItem> tree = WExchangeItemFromXML(text, error);
    W_Error domError;
    W_XMLDOMDocument document;
    const std::unique_ptr<W_ExchangeItem> dom =
        document.FromUtf8(text, domError) ? W_ExchangeItem_CreateFromXML(document, domError, nullptr)
                                          : nullptr;
    if ((tree == nullptr) != (dom == nullptr)) std::abort();
    if (!tree) {
        if (!error.HasErrors() || error.ToText() != domError.ToText()) std::abort();
        return 0;
    }
    if (!tree->Equals(*dom)) std::abort();
    std::unique_ptr<W_ExchangeItem> back = WExchangeItemFromXML(WExchangeItemToXMLUtf8(*tree), error);
    if (!back || !back->Equals(*tree)) std::abort();
    return 0;
}
