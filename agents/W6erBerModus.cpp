/*
 * Answers questions about calculation modes from the nine catalogues (B, C, F, G, H, J, K, R, U)
 * held by the settings singleton. One macro generates a catalogue getter per letter, a second
 * generates a facade class's methods on top of that getter, so a mode number is looked up in the
 * catalogue of its own letter. Two further functions walk all nine getters and build exchange
 * trees: the groups with their valid keys, and the single keys. Nothing is cached here, so each
 * call asks the settings again, and a catalogue may be null.
 */
#include "agents/W6erBerModus.h"

#include "agents/WCalcModeSettings.h"
#include "settings/W6erSettings.h"

namespace {

using Getter = const W_CalcModeSettings* (*)();

// Wrapping each member call in a plain function gives all catalogues the same pointer type, so the
// getters can stand in a list and be compared with each other.
#define W_CATALOGUE_GETTER(Letter)                                   \
    const W_CalcModeSettings* Letter##Catalogue() {                  \
        return W_V6Settings::Instance().Get##Letter##ModeSettings(); \
    }
W_CATALOGUE_GETTER(B)
W_CATALOGUE_GETTER(C)
W_CATALOGUE_GETTER(F)
W_CATALOGUE_GETTER(G)
W_CATALOGUE_GETTER(H)
W_CATALOGUE_GETTER(J)
W_CATALOGUE_GETTER(K)
W_CATALOGUE_GETTER(R)
W_CATALOGUE_GETTER(U)
#undef W_CATALOGUE_GETTER

W_ID UnitOf(const W_CalcModeSettings* catalogue, int number) {
    // Without a catalogue the answer is the "no entry" ID, the same value IsValidModusEinheit
    // tests against, so a missing catalogue makes every unit of that letter invalid.
    return catalogue ? catalogue->GetEinheit(number) : W_WidFactory::GetWidKeinenEintrag();
}

// Appends a new node to `parent`; null when the heap gives nothing.
template <class Node>
Node* AddNode(W_ExchangeNode& parent, const char16_t* name) {
    // The parent takes ownership; the returned pointer only borrows the node and must not outlive
    // the tree.
    return parent.AddItem(std::unique_ptr<Node>(new Node(W_LStringW(name))));
}

// A list the heap could not give whole is not handed out: the active error handler learns why; null.
std::unique_ptr<W_ExchangeItemClass> NoMemoryFor(const char16_t* list) {
    // The typed null lets callers report and leave in one statement; their partly built tree is
    // freed as they return.
    W_Error error;
    error.AddTailDetailError(W_LStringW(u"No memory for \"") + list + u"\"", 0);
    WGetActiveErrorHandler().ReportError(error);
    return nullptr;
}

}  // namespace

// The letter is pasted into the getter's name: W_6erBBerModus with B reads BCatalogue. Without a
// catalogue the key is an empty string and the mode is invalid.
#define W_DEFINE_BERMODUS_FACADE(Facade, Letter)                               \
    W_ID Facade::GetModusEinheit(int number) {                                 \
        return UnitOf(Letter##Catalogue(), number);                            \
    }                                                                          \
    W_LStringW Facade::GetTranslatedModusKey(int number) {                     \
        const W_CalcModeSettings* catalogue = Letter##Catalogue();             \
        return catalogue ? catalogue->GetTranslatedKey(number) : W_LStringW(); \
    }                                                                          \
    bool Facade::IsValidModus(int number) {                                    \
        const W_CalcModeSettings* catalogue = Letter##Catalogue();             \
        return catalogue && catalogue->IsValidMode(number);                    \
    }                                                                          \
    bool Facade::IsValidModusEinheit(int number) {                             \
        return GetModusEinheit(number) != W_WidFactory::GetWidKeinenEintrag(); \
    }

W_DEFINE_BERMODUS_FACADE(W_6erBBerModus, B)
W_DEFINE_BERMODUS_FACADE(W_6erCBerModus, C)
W_DEFINE_BERMODUS_FACADE(W_6erFBerModus, F)
W_DEFINE_BERMODUS_FACADE(W_6erGBerModus, G)
W_DEFINE_BERMODUS_FACADE(W_6erHBerModus, H)
W_DEFINE_BERMODUS_FACADE(W_6erJBerModus, J)
W_DEFINE_BERMODUS_FACADE(W_6erKBerModus, K)
W_DEFINE_BERMODUS_FACADE(W_6erRBerModus, R)
W_DEFINE_BERMODUS_FACADE(W_6erUBerModus, U)
#undef W_DEFINE_BERMODUS_FACADE

std::unique_ptr<W_ExchangeItemClass> W_6erBerModus::GetCalcModes() {
    std::unique_ptr<W_ExchangeItemClass> result(new W_ExchangeItemClass(W_LStringW(u"calcmoderesult")));
    if (!result) return NoMemoryFor(u"calcmoderesult");
    W_ExchangeItemSequence* groups = AddNode<W_ExchangeItemSequence>(*result, u"calcmodes");
    if (!groups) return NoMemoryFor(u"calcmoderesult");
    // This order is the order of the groups in the result, and it differs from the one in
    // GetCalcModesTranslations.
    for (Getter catalogue : {BCatalogue, KCatalogue, HCatalogue, UCatalogue, RCatalogue, JCatalogue,
                             GCatalogue, FCatalogue, CCatalogue}) {
        const W_CalcModeSettings* settings = catalogue();
        W_ExchangeItemClass* group = AddNode<W_ExchangeItemClass>(*groups, u"group");
        if (!group) return NoMemoryFor(u"calcmoderesult");
        // A missing catalogue still yields a group, with empty name and keys, so the result has
        // nine groups and each letter keeps its place.
        const W_LStringW name = settings ? settings->GetGroup() : W_LStringW();
        const W_LStringW keys = settings ? settings->GetValidKeys() : W_LStringW();
        if (!group->AddValue(W_LStringW(u"name"), X_String(name)) ||
            !group->AddValue(W_LStringW(u"keys"), X_String(keys)))
            return NoMemoryFor(u"calcmoderesult");
    }
    return result;
}

std::unique_ptr<W_ExchangeItemClass> W_6erBerModus::GetCalcModesTranslations() {
    std::unique_ptr<W_ExchangeItemClass> result(new W_ExchangeItemClass(W_LStringW(u"translationresult")));
    if (!result) return NoMemoryFor(u"translationresult");
    W_ExchangeItemSequence* translations = AddNode<W_ExchangeItemSequence>(*result, u"translations");
    if (!translations) return NoMemoryFor(u"translationresult");
    for (Getter catalogue : {BCatalogue, KCatalogue, HCatalogue, RCatalogue, GCatalogue, JCatalogue,
                             FCatalogue, CCatalogue, UCatalogue}) {
        const W_CalcModeSettings* settings = catalogue();
        // Unlike in GetCalcModes, a missing catalogue leaves no trace here.
        if (!settings) continue;
        // Only keys of the F catalogue carry a "trans" value; for the other letters the reader
        // gets the key alone.
        const bool withText = catalogue == FCatalogue;
        W_String_Array keys;
        // The valid keys come as one string separated by semicolons: "a;b" becomes two translation
        // entries, one per key.
        StringToTokenList(settings->GetValidKeys(), keys, u';');
        for (const W_LStringW& key : keys) {
            W_ExchangeItemClass* translation = AddNode<W_ExchangeItemClass>(*translations, u"translation");
            if (!translation || !translation->AddValue(W_LStringW(u"key"), X_String(key)))
                return NoMemoryFor(u"translationresult");
            // withText is tested first, so no translation is looked up for the other catalogues.
            if (withText &&
                !translation->AddValue(W_LStringW(u"trans"), X_String(settings->GetTranslatedKey(key))))
                return NoMemoryFor(u"translationresult");
        }
    }
    return result;
}
