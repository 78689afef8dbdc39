// Feeds arbitrary bytes to the document-file parser, with both key encodings. A file that parses must
// write back to an image that parses into the same sets.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "documents/WBelegFileBuffer.h"

namespace {

bool SameSets(const W_BelegFileBuffer& a, const W_BelegFileBuffer& b) {
    if (a.GetCount() != b.GetCount()) return false;
    for (W_MapPos<W_LStringW, W_BelegFileBufferSet*> pos(a); pos.IsValid();) {
        const W_LStringW key = *pos.pKey();
        const W_BelegFileBufferSet* left = *pos.pNext();
        const W_BelegFileBufferSet* right = b.FindSet(key);
        if (!right || left->GetCount() != right->GetCount() || left->GetSetWord() != right->GetSetWord())
            return false;
        for (int i = 0; i < left->GetCount(); ++i) {
            const W_BelegFileBufferEntry* x = left->GetAt(i);
            const W_BelegFileBufferEntry* y = right->GetAt(i);
            if (x->GetIndex() != y->GetIndex() || x->GetDataSize() != y->GetDataSize()) return false;
            if (x->GetDataSize() > 0 && std::memcmp(x->GetData(), y->GetData(), x->GetDataSize()) != 0)
                return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool unicode : {true, false}) {
        std::shared_ptr<uint8_t[]> image(new uint8_t[size > 0 ? size : 1]);
        if (size > 0) std::memcpy(image.get(), data, size);
        W_BelegFileBuffer buffer;
        W_Error error;
        if (!buffer.ReadImage(image, size, unicode, error)) continue;
        image.reset();  // the entries keep what they need

        // Every entry is found by its index: the first one of that index, not after it.
        for (W_MapPos<W_LStringW, W_BelegFileBufferSet*> pos(buffer); pos.IsValid();) {
            const W_BelegFileBufferSet* set = *pos.pNext();
            for (int i = 0; i < set->GetCount(); ++i) {
                const W_BelegFileBufferEntry* first = set->FindFirst(set->GetAt(i)->GetIndex());
                if (!first || first->GetIndex() != set->GetAt(i)->GetIndex() || set->Find(first) > i)
                    std::abort();
            }
        }

        W_ByteBlock out;
        size_t outSize = 0;
        if (!buffer.WriteImage(out, outSize, unicode, error)) continue;
        // 8-bit keys may not survive the round trip through UTF-16 (bytes without a character).
        if (!unicode) continue;
        std::shared_ptr<uint8_t[]> again(std::move(out));
        W_BelegFileBuffer reread;
        if (!reread.ReadImage(again, outSize, unicode, error) || !SameSets(buffer, reread)) std::abort();
    }
    return 0;
}
