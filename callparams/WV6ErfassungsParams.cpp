#include "callparams/WV6ErfassungsParams.h"

#include <stdexcept>

#include "agents/WTechnikVersionInfo.h"
#include "settings/W6erSettings.h"

namespace {

// Absent values, unsuitable types and failed writes share this error key; the value's own key,
// passed along with it, tells them apart.
const char16_t kMissingValue[] = u"WAF_ERR_MISSING_XVALUE";

// Reports a value that cannot be sent: the key, handled at once.
bool CannotSend(W_Error& error, const char16_t* key) {
    // The result is always false, so a writer can report and leave in one return statement. The
    // entry is already handled here and the caller need not do it again.
    error.AddTailErrKey(kMissingValue, W_LStringW(key));
    error.HandleErrors();
    return false;
}

// The index of `text` in `names` (case ignored), or -1.
template <size_t N>
int IndexNoCase(const W_LStringW& text, const W_LStringW (&names)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (text.CompareNoCase(names[i]) == 0) return static_cast<int>(i);
    return -1;
}

// A required child of the wanted kind; the out pointer is null when the child is of another kind.
template <class View>
bool RequiredChild(const W_ExchangeItemClass* item, const W_LStringW& key, const View*& value, W_Error& error,
                   const View* (W_ExchangeItem::*view)() const) {
    const W_ExchangeItem* child = item ? item->GetItem(key) : nullptr;
    // The member pointer decides which kind is wanted. Without a child the out pointer is not
    // touched, so callers should initialise it and rely on the result.
    if (child) value = (child->*view)();
    if (child && value) return true;
    error.AddTailErrKey(kMissingValue, key);
    return false;
}

// Serves call types outside the enum. SetAufrufTyp yields just 0 to 4, so reaching this means a
// programming error, not bad input, and it throws instead of adding an error entry.
[[noreturn]] void NotSupported() {
    throw std::logic_error("not supported");
}

// The document's folder relative to the module's temporary folder ("tempverzeichnis"); the document's own
// folder without settings. The two folders stay the same from call to call, so each thread keeps its last
// answer with the folders it was made from.
W_LStringW TempFolderText(const W_FileName& document) {
    if (!W_V6Settings::HasInstance()) return W_FileName(document.GetDir(), true).GetDir();
    W_FileName base = W_V6Settings::Instance().GetHxCtrlTempPath();
    struct Last {
        W_FileName document;
        W_FileName base;
        W_LStringW text;
        bool made = false;
    };
    thread_local Last last;
    if (!last.made || !(last.document == document) || !(last.base == base)) {
        W_FileName folder(document.GetDir(), true);
        folder.MakeDirRelativeToDir(base);
        W_LStringW text = folder.GetDir();
        last.made = false;  // until all three are in place: a copy that throws keeps no mismatched answer
        last.document = document;
        last.base = std::move(base);
        last.text = text;
        last.made = true;
        return text;
    }
    return last.text;
}

}  // namespace

// --- W_V6ErfassungsParamsBase ---------------------------------------------------------------------------

bool W_V6ErfassungsParamsBase::GetItem(const W_ExchangeItemClass* item, const W_LStringW& key, double& value,
                                       W_Error& error) const {
    const W_ExchangeValue* v = item ? item->GetItemValue(key) : nullptr;
    if (!v) {
        error.AddTailErrKey(kMissingValue, key);
        return false;
    }
    // A text that does not convert to a number gets the same entry as a missing value.
    if (v->GetDataType() == X_TYPE_STRING) {
        if (v->GetStringValue().GetReal(value)) return true;
        error.AddTailErrKey(kMissingValue, key);
        return false;
    }
    if (v->GetDataType() == X_TYPE_DOUBLE) {
        value = v->GetDoubleValue();
        return true;
    }
    // Other types, 32-bit integers included, are refused and not converted; the extra detail
    // separates this case from a missing value.
    error.AddTailErrKey(kMissingValue, key);
    error.AddTailDetailError(u"invalid datatype", 0);
    return false;
}

bool W_V6ErfassungsParamsBase::GetItem(const W_ExchangeItemClass* item, const W_LStringW& key,
                                       const W_ExchangeItemClass*& value, W_Error& error) const {
    return RequiredChild(item, key, value, error, &W_ExchangeItem::GetExchangeItemClass);
}

bool W_V6ErfassungsParamsBase::GetItem(const W_ExchangeItemClass* item, const W_LStringW& key,
                                       const W_ExchangeItemSequence*& value, W_Error& error) const {
    return RequiredChild(item, key, value, error, &W_ExchangeItem::GetExchangeItemSequence);
}

bool W_V6ErfassungsParamsBase::GetItem(const W_ExchangeItemClass* item, const W_LStringW& key,
                                       W_LStringW& value, W_Error& error, bool required,
                                       const W_LStringW& def) const {
    const W_ExchangeItem* child = item ? item->GetItem(key) : nullptr;
    const W_ExchangeValue* v = child ? child->GetExchangeValue() : nullptr;
    // A value that is present but null counts as absent and goes on to the default or the error
    // below.
    if (v && !v->IsNull()) {
        switch (v->GetDataType()) {
            case X_TYPE_STRING:
                value = v->GetStringValue();
                break;
            case X_TYPE_INT32:
                value = MakeString(static_cast<int>(v->GetInt32Value()));
                break;
            case X_TYPE_DOUBLE:
                value = MakeString(v->GetDoubleValue());
                break;
            case X_TYPE_ID:
                value = v->GetWidValue().ToString();
                break;
            case X_TYPE_BOOL:
                value = MakeString(v->GetBoolValue() ? 1 : 0);
                break;
            // A type without a text form gives an empty text and still counts as success, even for
            // a required key.
            default:
                value.Empty();
                break;
        }
        return true;
    }
    if (!required) {
        value = def;
        return true;
    }
    error.AddTailErrKey(kMissingValue, key);
    return false;
}

bool W_V6ErfassungsParamsBase::ItemExists(const W_ExchangeItemClass* item, const W_LStringW& key) const {
    // A null class answers false, so callers may ask without testing the pointer first.
    return item && item->ItemExists(key);
}

// --- W_V6ErfassungsParamsTo -----------------------------------------------------------------------------

template <class T>
bool W_V6ErfassungsParamsTo::HeldTree<T>::Set(const T* source) {
    // The copy is finished before the old tree is released, so the source may be the tree already
    // held here. A null source gives a null copy, which clears the holder.
    tree = W_OwnedCopy<T>::Clone(source);
    // A null copy of a real source means the copying failed. The old tree is gone by then, so the
    // name is kept to make later writes fail.
    if (source && !tree) {
        lost = source->GetName();
        return false;
    }
    // A successful copy, or clearing with null, also lifts the block left by an earlier failure.
    lost.reset();
    return true;
}

template <class T>
template <class Writer>
void W_V6ErfassungsParamsTo::HeldTree<T>::WriteCopy(Writer& w) const {
    // A tree that could not be kept fails the write under its name: "global" without it would be another
    // call.
    if (lost)
        w.Child(*lost, nullptr);
    else if (tree)
        w.Child(tree->GetName(), tree->CreateCopy());
}

bool W_V6ErfassungsParamsTo::SetWebShopChangeScript(const W_ExchangeItemClass* script) {
    return webShopChangeScript_.Set(script);
}

bool W_V6ErfassungsParamsTo::SetAnbauMassvorgabe(const W_ExchangeItemSequence* presets) {
    return anbauMassvorgabe_.Set(presets);
}

void W_V6ErfassungsParamsTo::SetAufruf(const W_LStringW& callerName) {
    static const W_LStringW kNames[] = {u"ptab", u"changedatainorder", u"changedataintype", u"exterf"};
    const int index = IndexNoCase(callerName, kNames);
    aufruf_ = index < 0 ? aAufruf_PTab : index + 1;
}

void W_V6ErfassungsParamsTo::SetAufrufTyp(const W_LStringW& callerType) {
    static const W_LStringW kNames[] = {u"exterftyp", u"ptabvorlage", u"ptabtyp", u"ptabeinzeltyp"};
    const int index = IndexNoCase(callerType, kNames);
    aufrufTyp_ = index < 0 ? aAufrufTyp_None : index + 1;
}

void W_V6ErfassungsParamsTo::SetCallStep(const W_LStringW& step) {
    static const W_LStringW kNames[] = {u"Uebersicht", u"Entwurf", u"Bemassung",  u"Beschlag",
                                        u"Fluegel",    u"Rahmen",  u"Sprossen",   u"Fuellungen",
                                        u"Rolladen",   u"Anbaute", u"Handelstyp", u"Konstruktionsbezug"};
    // "Anbaute" is a second name of the roller-shutter step.
    static const int32_t kSteps[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 10};
    const int index = IndexNoCase(step, kNames);
    callStep_ = index < 0 ? aCallStep_None : kSteps[index];
}

bool W_V6ErfassungsParamsTo::WriteCallKeys(W_ExchangeItemClass& global, W_Error& error) const {
    W_ExchangeWriter w(global);
    return WriteCallKeysWith(w, error);
}

template <class Writer>
bool W_V6ErfassungsParamsTo::WriteCallKeysWith(Writer& w, W_Error& error) const {
    static const W_LStringW kMaterials[] = {u"holz", u"kunststoff", u"alu", u"holzalu", u"aluplus"};
    static const char16_t* const kMaterialLetters[] = {u"H", u"K", u"A", u"U", u"P"};
    const int material = IndexNoCase(material_, kMaterials);
    if (material < 0) return CannotSend(error, u"materialart");
    w.String(WKey<u"materialart">(), kMaterialLetters[material]);

    static const char16_t* const kTypeLetters[] = {u"Y", u"V", u"T", u"E"};
    if (aufrufTyp_ == aAufrufTyp_None) return CannotSend(error, u"type");
    if (aufrufTyp_ < aAufrufTyp_None || aufrufTyp_ > aAufrufTyp_PTabEinzeltyp) NotSupported();
    w.String(WKey<u"type">(), kTypeLetters[aufrufTyp_ - 1]);

    w.Int(WKey<u"mode">(), mode_);
    w.Int(WKey<u"posmode">(), posMode_);
    w.Int(WKey<u"step">(), callStep_);
    w.Int(WKey<u"access">(), access_);
    w.Bool(WKey<u"rollladen">(), hasRolladen_);
    w.Bool(WKey<u"jalousie">(), hasJalousie_);
    w.Bool(WKey<u"fliegengitter">(), hasFliegengitter_);
    w.Bool(WKey<u"preisfindung">(), hasPreisfindung_);
    w.Bool(WKey<u"poolbearbeitbar">(), poolBearbeitbar_);
    w.String(WKey<u"tempbtrievebeleg">(), belegFile_.GetNameExt());
    w.String(WKey<u"tempverzeichnis">(), TempFolderText(belegFile_));

    if (aufruf_ == aAufruf_None) return CannotSend(error, u"aufruf");
    w.Int(WKey<u"aufruf">(), aufruf_);
    if (belegart_.IsEmpty()) return CannotSend(error, u"belegart");
    w.String(WKey<u"belegart">(), belegart_);
    w.String(WKey<u"belegart_k">(), belegartK_);
    if (belegnr_.IsEmpty()) return CannotSend(error, u"belegnr");
    w.String(WKey<u"belegnr">(), belegnr_);
    w.String(WKey<u"vorgangnr">(), vorgangnr_);
    if (posnr_.IsEmpty()) return CannotSend(error, u"posnr");
    w.String(WKey<u"posnr">(), posnr_);
    w.Bool(WKey<u"blinddurchlauf">(), visible_);
    w.Bool(WKey<u"breitehoeheaenderung">(), dimensionSet_);
    w.String(WKey<u"fenstertyp">(), fenstertyp_);
    w.String(WKey<u"ekennung">(), eKennung_);
    w.Bool(WKey<u"preiskalk">(), preisKalk_);
    w.String(WKey<u"auswertbasis">(), auswertBasis_);

    struct AnbauKeys {
        bool present;
        const Anbau& anbau;
        const W_KeyName& auswertung;
        const W_KeyName& auswertbasis;
        const W_KeyName& preistabelle;
        const W_KeyName& vorlagennummer;
    };
    const AnbauKeys anbauten[] = {
        {hasRolladen_, rolladen_, WKey<u"rollladenauswertung">(), WKey<u"rollladenauswertbasis">(),
         WKey<u"rollladenpreistabelle">(), WKey<u"rollladen_vorlagennummer">()},
        {hasJalousie_, jalousie_, WKey<u"jalousieauswertung">(), WKey<u"jalousieauswertbasis">(),
         WKey<u"jalousiepreistabelle">(), WKey<u"jalousie_vorlagennummer">()},
        {hasFliegengitter_, fliegengitter_, WKey<u"fliegengitterauswertung">(),
         WKey<u"fliegengitterauswertbasis">(), WKey<u"fliegengitterpreistabelle">(),
         WKey<u"fliegengitter_vorlagennummer">()},
    };
    for (const AnbauKeys& keys : anbauten) {
        if (!keys.present) continue;
        w.Bool(keys.auswertung, keys.anbau.preisfindung);
        w.String(keys.auswertbasis, keys.anbau.auswertBasis);
        w.String(keys.preistabelle, keys.anbau.preistabelle);
        w.String(keys.vorlagennummer, keys.anbau.vorlagennummer);
    }

    w.String(WKey<u"preistab">(), preistab_);
    w.Int(WKey<u"filesize">(), fileSize_);
    w.String(WKey<u"anbauauswertbasis">(), rolladen_.auswertBasis);
    w.String(WKey<u"anbaupreistab">(), rolladen_.preistabelle);
    w.Bool(WKey<u"typupgrade">(), typUpgrade_);
    w.Bool(WKey<u"auftragsupgrade">(), auftragsUpgrade_);
    w.String(WKey<u"gpsprachcode">(), gpSprachCode_);
    w.String(WKey<u"mandatensprache">(), mandatenSprache_);
    w.Bool(WKey<u"isfolgepos">(), folgePos_);
    w.Bool(WKey<u"konstr_aussen">(), konstrAussen_);
    w.Bool(WKey<u"webshopdaten">(), webShopDaten_);
    // "global" adopts copies: the block stays the owner of its own trees.
    webShopChangeScript_.WriteCopy(w);
    anbauMassvorgabe_.WriteCopy(w);
    if (!fremdVorlagennummer_.IsEmpty())
        w.String(WKey<u"fremdanbauten_vorlagennummer">(), fremdVorlagennummer_);
    w.Bool(WKey<u"with_unecifile">(), withUneciFile_);
    w.String(WKey<u"unecidatafilename">(), uneciFile_);
    w.String(WKey<u"aufteilung">(), aufteilung_);
    w.Bool(WKey<u"aufteilung_reset">(), aufteilungReset_);
    w.Bool(WKey<u"aufteilung_skizze">(), aufteilungSkizze_);
    // A value the heap could not give leaves the class incomplete: it is not sent.
    return w.Ok() ? true : CannotSend(error, w.FailedKey().c_str());
}

bool W_V6ErfassungsParamsTo::WriteTrace(W_ExchangeItemClass* target, W_Error& error) const {
    static const char16_t* const kTypes[] = {u"Exterftyp", u"PTabVorlage", u"PTabTyp", u"PTabEinzeltyp"};
    static const char16_t* const kSteps[] = {
        u"aCallStep_None",      u"aCallStep_Entwurf",    u"aCallStep_Bemassung", u"aCallStep_Beschlag",
        u"aCallStep_Fluegel",   u"aCallStep_Rahmen",     u"aCallStep_Sprossen",  u"aCallStep_Fuellungen",
        u"aCallStep_Rollladen", u"aCallStep_Handelstyp", u"aCallStep_KBezug"};
    static const char16_t* const kAufrufe[] = {u"aAufruf_None", u"aAufruf_PTab",
                                               u"aAufruf_DatenImAuftragAendern",
                                               u"aAufruf_DatenInTyplisteAendern", u"aAufruf_ExtErf"};
    if (!target) return false;
    if (aufrufTyp_ == aAufrufTyp_None) return CannotSend(error, u"type");
    if (aufrufTyp_ < aAufrufTyp_None || aufrufTyp_ > aAufrufTyp_PTabEinzeltyp) NotSupported();

    W_ExchangeWriter w(*target);
    w.String(WKey<u"trace_aufruftyp">(), kTypes[aufrufTyp_ - 1]);
    w.String(WKey<u"trace_modenewupdate">(), mode_ == aMode_New ? u"new" : u"update");
    w.String(WKey<u"trace_callstep">(), callStep_ >= aCallStep_None && callStep_ <= aCallStep_KBezug
                                            ? kSteps[callStep_]
                                            : u"notdefined");
    w.String(WKey<u"trace_access">(), access_ == aAccess_Full ? u"full" : u"readonly");
    w.String(WKey<u"trace_Aufruf">(),
             aufruf_ >= aAufruf_None && aufruf_ <= aAufruf_ExtErf ? kAufrufe[aufruf_] : u"notdefined");
    return w.Ok();
}

// --- W_V6ErfassungsParamsToFrom -------------------------------------------------------------------------

bool W_V6ErfassungsParamsToFrom::WriteTwoWayKeys(W_ExchangeItemClass& global, W_Error& error) const {
    W_ExchangeWriter w(global);
    return WriteTwoWayKeysWith(w, error);
}

template <class Writer>
bool W_V6ErfassungsParamsToFrom::WriteTwoWayKeysWith(Writer& w, W_Error& error) const {
    w.Bool(WKey<u"fensterpreisbasis">(), fensterpreisbasis_);
    w.Bool(WKey<u"fenstertextmarken">(), fenstertextmarken_);
    w.Bool(WKey<u"rollladenpreisbasis">(), rollladenpreisbasis_);
    w.Bool(WKey<u"rollladentextmarken">(), rollladentextmarken_);
    w.Int(WKey<u"grddatenchange">(), grunddatenChanged_);
    w.Int(WKey<u"preistabkennung">(), preistabKennung_);
    w.Double(WKey<u"breitetyp">(), breite_);
    w.Double(WKey<u"hoehetyp">(), hoehe_);
    for (int i = 0; i < kSatzVersionCount; ++i)
        w.Int(
            WKeyAt<W_TechnikVersionInfoListe::kSatzVersionCount, &W_TechnikVersionInfoListe::SatzVersionKey>(
                i),
            versions_[i]);
    return w.Ok() ? true : CannotSend(error, w.FailedKey().c_str());
}

// --- W_V6ErfassungsParams -------------------------------------------------------------------------------

bool W_V6ErfassungsParams::GetCallParamsForErfassung(W_ExchangeItemClass& callItem, W_Error& error) const {
    std::unique_ptr<W_ExchangeItemClass> global(new W_ExchangeItemClass(WKey<u"global">()));
    if (!global) return CannotSend(error, u"global");
    // Room for every key of both parts at once; the values share storage and are indexed together.
    constexpr size_t kGlobalKeys = 56 + 8 + W_V6ErfassungsParamsToFrom::kSatzVersionCount;
    W_ExchangeArenaWriter w(*global, kGlobalKeys);
    if (!WriteCallKeysWith(w, error) || !WriteTwoWayKeysWith(w, error)) return false;
    w.Finish();
    callItem.AddItem(std::move(global));
    return true;
}
