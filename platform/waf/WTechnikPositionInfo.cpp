#include "waf/WTechnikPositionInfo.h"

#include "waf/WTechnikInfo.h"

namespace {

double DoubleOf(const W_ExchangeItemClass* item, const W_LStringW& key) {
    const W_ExchangeValue* v = W_TypedValue(item, key, X_TYPE_DOUBLE);
    return v ? v->GetDoubleValue() : 0.0;
}

// The keys of a rectangle's four values, in the order they are written.
using RechteckKeys = const W_KeyName* const[4];

template <class Writer>
void WriteRechteck(Writer& w, const RechteckKeys& keys, const W_TechnikRechteck& r) {
    for (size_t i = 0; i < 4; ++i)
        w.Double(*keys[i], r[i]);
}

const RechteckKeys kBldKeys = {&WKey<u"bldax">(), &WKey<u"bldey">(), &WKey<u"bldex">(), &WKey<u"blday">()};
const RechteckKeys kBldBreitenKeys = {&WKey<u"bldbrl">(), &WKey<u"bldbro">(), &WKey<u"bldbrr">(),
                                      &WKey<u"bldbru">()};
const RechteckKeys kAufdKeys = {&WKey<u"aufdax">(), &WKey<u"aufdey">(), &WKey<u"aufdex">(),
                                &WKey<u"aufday">()};
const RechteckKeys kOffsetKeys = {&WKey<u"offsetax">(), &WKey<u"offsetey">(), &WKey<u"offsetex">(),
                                  &WKey<u"offsetay">()};

// A new class of that name filled by `fill`; null when the heap fails.
template <class Fill>
std::unique_ptr<W_ExchangeItem> NewClass(const W_KeyName& name, Fill fill) {
    std::unique_ptr<W_ExchangeItemClass> cls(new W_ExchangeItemClass(name));
    if (!cls || !fill(cls.get())) return nullptr;
    return cls;
}

}  // namespace

bool W_TypInfo::ToExchangeItem(W_ExchangeItemClass* item, const W_ExchangeContainerInfo*) const {
    if (!item) return false;
    W_ExchangeWriter w(*item);
    w.String(WKey<u"typnr">(), typNr_)
        .String(WKey<u"ekennung">(), eKennung_)
        .String(WKey<u"fensterform">(), form_.GetText());
    return w.Ok();
}

bool W_TechnikTypenInfo::ToExchangeItem(W_ExchangeItemClass* item,
                                        const W_ExchangeContainerInfo* info) const {
    if (!item) return false;
    W_ExchangeWriter w(*item);
    w.String(WKey<u"tecinfo_name">(), name_).String(WKey<u"matbereich">(), matBereich_);
    w.Child(WKey<u"maintypinfo">(), NewClass(WKey<u"maintypinfo">(), [&](W_ExchangeItemClass* c) {
                return main_.ToExchangeItem(c, info);
            }));
    std::unique_ptr<W_ExchangeItemSequence> seq(new W_ExchangeItemSequence(WKey<u"etypinfos">()));
    bool complete = static_cast<bool>(seq);
    for (size_t i = 0; complete && i < eTypen_.size(); ++i) {
        std::unique_ptr<W_ExchangeItem> cls = NewClass(
            WKey<u"etypinfo">(), [&](W_ExchangeItemClass* c) { return eTypen_[i].ToExchangeItem(c, info); });
        complete = cls && seq->AddItem(cls.release());
    }
    w.Child(WKey<u"etypinfos">(), complete ? std::move(seq) : nullptr);
    return w.Ok();
}

W_PfostenInfoListe W_PfostenInfoListe::FromExchangeItem(const W_ExchangeItemSequence* sequence,
                                                        const W_ExchangeContainerInfo*) {
    W_PfostenInfoListe list;
    for (int i = 0; sequence && i < sequence->GetCount(); ++i) {
        const W_ExchangeItemClass* cls = sequence->GetItemClassByIdx(i);
        if (!cls) continue;
        W_PfostenInfo post;
        post.ax = DoubleOf(cls, WKey<u"ax">());
        post.ay = DoubleOf(cls, WKey<u"ay">());
        post.ex = DoubleOf(cls, WKey<u"ex">());
        post.ey = DoubleOf(cls, WKey<u"ey">());
        if (const W_ExchangeValue* typ = W_TypedValue(cls, WKey<u"typ">(), X_TYPE_STRING))
            post.typ = typ->GetStringValue();
        list.AddTail(post);
    }
    return list;
}

std::unique_ptr<W_ExchangeItemSequence> W_PfostenInfoListe::ToExchangeItem(
    const W_ExchangeContainerInfo*) const {
    std::unique_ptr<W_ExchangeItemSequence> seq(new W_ExchangeItemSequence(WKey<u"pfostenliste">()));
    if (!seq) return nullptr;
    for (const W_PfostenInfo& post : posts_) {
        std::unique_ptr<W_ExchangeItem> cls = NewClass(WKey<u"pfosten">(), [&](W_ExchangeItemClass* c) {
            W_ExchangeWriter w(*c);
            w.Double(WKey<u"ax">(), post.ax)
                .Double(WKey<u"ay">(), post.ay)
                .Double(WKey<u"ex">(), post.ex)
                .Double(WKey<u"ey">(), post.ey);
            w.String(WKey<u"typ">(), post.typ);
            return w.Ok();
        });
        if (!cls || !seq->AddItem(cls.release())) return nullptr;
    }
    return seq;
}

bool W_TechnikGeometrieInfo::ToExchangeItem(W_ExchangeItemClass* item,
                                            const W_ExchangeContainerInfo* info) const {
    if (!item) return false;
    // Five texts and numbers, four rectangles and two lists, made together.
    W_ExchangeArenaWriter w(*item, 5 + 4 * 4 + 2);
    w.String(WKey<u"tecinfo_name">(), name_).String(WKey<u"materialart">(), geom_.GetMaterialArt().GetText());
    w.Value(WKey<u"profiltiefe">(), geom_.GetProfilTiefe());
    w.String(WKey<u"profil">(), geom_.GetProfil()).String(WKey<u"hersteller">(), geom_.GetHersteller());
    WriteRechteck(w, kBldKeys, geom_.GetBld());
    WriteRechteck(w, kBldBreitenKeys, geom_.GetBldBreiten());
    WriteRechteck(w, kAufdKeys, geom_.GetAufd());
    WriteRechteck(w, kOffsetKeys, geom_.GetAufdOffsets());
    w.Child(WKey<u"pfostenliste">(), geom_.GetPfostenListe().ToExchangeItem(info));

    std::unique_ptr<W_ExchangeItemSequence> areas(new W_ExchangeItemSequence(WKey<u"bereichliste">()));
    bool complete = static_cast<bool>(areas);
    const W_BereichInfoListe& list = geom_.GetBereichListe();
    for (int i = 0; complete && i < list.GetCount(); ++i) {
        std::unique_ptr<W_ExchangeItem> cls = NewClass(WKey<u"bereich">(), [&](W_ExchangeItemClass* c) {
            W_ExchangeWriter area(*c);
            WriteRechteck(area, kBldKeys, list.GetAt(i).GetBld());
            WriteRechteck(area, kAufdKeys, list.GetAt(i).GetAufd());
            return area.Ok();
        });
        complete = cls && areas->AddItem(cls.release());
    }
    w.Child(WKey<u"bereichliste">(), complete ? std::move(areas) : nullptr);
    w.Finish();
    return w.Ok();
}
