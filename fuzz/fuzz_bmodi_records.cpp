// The calculation-mode records of a position ("PB", "Kb", "RB", "JB", "GB", "CB", "FM") through the
// evaluator and through each preparation per product kind. Input: one byte of choices (material, Unicode
// installation), then records, each a kind byte, a 16-bit little-endian length and that many bytes (a
// length beyond the input takes what is left). A successful evaluation hands over a readable "bermodi"
// sequence and the weight.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "agents/W6erBModiAuswerter.h"
#include "fuzz/FuzzEnvironment.h"

namespace {

const char* const kKinds[] = {"PB", "Kb", "RB", "JB", "GB", "CB", "FM"};
constexpr int kKindCount = 7;
const char16_t* const kMaterials[] = {u"holz", u"holzalu", u"alu", u"kunststoff", u"aluplus", u"AluPlus"};

// Opens the preparations to the target.
class Probe : public W_6erAllgBModiAuswerter {
  public:
    explicit Probe(const W_LStringW& material) : W_6erAllgBModiAuswerter(material) {}

    // Every preparation on its own, each over fresh cursors of the records; a record that ends early
    // may stop a preparation with W_BModiBufferError, which is what their callers catch.
    void PrepareEach(const std::string (&records)[kKindCount], const bool (&present)[kKindCount]) {
        auto cursor = [&](int kind) {
            return present[kind] ? W_BModiBuffer(reinterpret_cast<const uint8_t*>(records[kind].data()),
                                                 records[kind].size())
                                 : W_BModiBuffer();
        };
        W_ExchangeItemSequence sequence(u"bermodi");
        Guard([&] { BereiteBModiRolladenAuf(sequence, cursor(2)); });
        Guard([&] { BereiteBModiJalousieAuf(sequence, cursor(3)); });
        Guard([&] { BereiteBModiFliegengitterAuf(sequence, cursor(4)); });
        Guard([&] { BereiteBModiFuellungenAuf(sequence, cursor(5)); });
        Guard([&] { BereiteBModiKonstruktionsbezugAuf(sequence, cursor(6)); });
        Guard([&] {
            W_BModiBuffer pb = cursor(0), kb = cursor(1);
            if (pb.IsNull() || kb.IsNull() || !SetPositionBModiAllgemeinBuffer(pb, kb)) return;
            if (!BereiteBModiPositionAuf(pb, kb, sequence)) return;
            const int count = pb.ReadInt16();
            if (!BreiteBerModiHolzAuf(count, pb, kb, sequence)) return;
            W_BModiBuffer pb2 = pb, kb2 = kb;
            BreiteBerModiKunststoffAuf(count, pb, kb, sequence);
            BreiteBerModiAluPlusAuf(count, pb2, kb2, sequence);
        });
    }

  private:
    template <class Step>
    static void Guard(Step step) {
        try {
            step();
        } catch (const W_BModiBufferError&) {
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hxfuzz::SettingsWorld& world = hxfuzz::World();
    if (size < 1) return 0;
    const W_LStringW material(kMaterials[(data[0] & 7) % 6]);
    world.SetTecUnicode((data[0] & 8) != 0);

    std::string records[kKindCount];
    bool present[kKindCount] = {};
    W_ArchiveContainer container;
    for (size_t at = 1; at + 3 <= size;) {
        const int kind = data[at] % kKindCount;
        size_t length = data[at + 1] | (static_cast<size_t>(data[at + 2]) << 8);
        at += 3;
        if (length > size - at) length = size - at;
        if (!present[kind]) {
            records[kind].assign(reinterpret_cast<const char*>(data + at), length);
            present[kind] = true;
            container.AddArchive(W_LStringW(kKinds[kind]) + u"|1|1", new W_Archive(data + at, length));
        }
        at += length;
    }
    if (container.IsEmpty()) return 0;
    W_RefBasis_SC<W_Archive> packed(new W_Archive());
    container.StoreToArchive(*packed);

    std::unique_ptr<W_6erBModiAuswerter> evaluator =
        W_6erBModiAuswerter::CreateAuswerterForFertigung(material);
    if (!evaluator || !evaluator->SetTechnikData(packed)) std::abort();
    if (evaluator->DoWork()) {
        const W_ExchangeItemClass& result = *evaluator->GetResult();
        const W_ExchangeValue* bin = result.GetItemValue(u"bermodibin");
        if (!bin || !result.GetItemValue(u"gewicht")) std::abort();
        W_Archive copy(*bin->GetBlobValue());
        W_Error error;
        std::unique_ptr<W_ExchangeItem> tree = W_ExchangeItem::LoadFromArchive(copy, error);
        if (!tree || !tree->GetExchangeItemSequence() || tree->GetName() != W_LStringW(u"bermodi"))
            std::abort();
    }

    // The records handed over directly, then each preparation alone.
    Probe probe(material);
    if (!probe.SetTechnikData(packed)) std::abort();
    auto cursor = [&](int kind) {
        return present[kind] ? W_BModiBuffer(reinterpret_cast<const uint8_t*>(records[kind].data()),
                                             records[kind].size())
                             : W_BModiBuffer();
    };
    W_BModiBuffer pb = cursor(0), kb = cursor(1), rb = cursor(2), jb = cursor(3), gb = cursor(4),
                  cb = cursor(5), fm = cursor(6);
    probe.BerechnungsModiAuswerten(pb, kb, rb, jb, gb, cb, fm);
    probe.PrepareEach(records, present);
    return 0;
}
