// The archive readers of the runtime: an exchange-item tree and a packed archive container. Whatever the
// bytes, a load either fails with a report or gives a tree (container) that stores and loads back equal.
#include <cstdint>
#include <cstdlib>

#include "wrl/WArchive.h"
#include "wrl/WExchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        W_Archive input(data, size);
        W_Error error;
        std::unique_ptr<W_ExchangeItem> tree = W_ExchangeItem::LoadFromArchive(input, error);
        if (!tree && !error.HasErrors()) std::abort();
        if (tree) {
            W_Archive again;
            tree->StoreToArchive(again);
            if (again.Bufsize() != tree->ArchiveSize()) std::abort();
            again.Reset();
            std::unique_ptr<W_ExchangeItem> back = W_ExchangeItem::LoadFromArchive(again, error);
            if (!back || !back->Equals(*tree)) std::abort();
        }
    }
    {
        W_Archive input(data, size);
        W_Error error;
        W_ArchiveContainer container;
        if (!container.LoadFromArchive(input, error)) {
            if (!container.IsEmpty() || !error.HasErrors()) std::abort();
        } else {
            W_Archive again;
            container.StoreToArchive(again);
            if (again.Bufsize() != container.ArchiveSize()) std::abort();
            again.Reset();
            W_ArchiveContainer back;
            if (!back.LoadFromArchive(again, error) || back.GetCount() != container.GetCount()) std::abort();
            for (int i = 0; i < back.GetCount(); ++i)
                if (back.GetName(i) != container.GetName(i) ||
                    !(*back.GetArchiveByIdx(i) == *container.GetArchiveByIdx(i)))
                    std::abort();
        }
    }
    return 0;
}
