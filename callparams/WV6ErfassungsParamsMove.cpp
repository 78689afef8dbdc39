// Moving the call parameters into the capture call block before the capture module runs, and its answer
// back out of the block afterwards.
#include "callparams/WExchangeKey.h"
#include "callparams/WReadWholeFile.h"
#include "callparams/WV6ErfassungsParams.h"
#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "settings/W6erSettings.h"

namespace {

bool EqualsNoCase(const W_LStringW& text, const W_LStringW& other) {
    return text.CompareNoCase(other) == 0;
}

// Reports a tree or list that could not be copied, under the key it travels by.
bool CopyFailed(W_Error& error, const W_LStringW& key) {
    error.AddTailErrKey(u"WAF_ERR_MISSING_XVALUE", key);
    return false;
}

// A deep copy of `source` into `target`; false (reported under `key`) when a source is there and its copy
// could not be made.
template <class T>
bool CopyInto(std::unique_ptr<T>& target, const T* source, const char16_t* key, W_Error& error) {
    target = W_OwnedCopy<T>::Clone(source);
    return !source || target ? true : CopyFailed(error, W_LStringW(key));
}

}  // namespace

bool W_WexlaHXHxCtrlErfParameter::SetErfassungsParams(W_V6ErfassungsParams& block, W_Error& error) {
    block.SetAccess(fullAccess_ ? W_V6ErfassungsParamsTo::aAccess_Full
                                : W_V6ErfassungsParamsTo::aAccess_ReadOnly);
    block.SetMaterialArt(modulSektion_);
    block.SetTextVorgangnummer(vorgangNr_);
    block.SetTextBelegnummer(belegNr_);
    block.SetTextBelegart(belegArt_);
    block.SetBelegart_K(belegArtK_);
    block.SetTextPosition(posNr_);
    block.SetIsTypUpgrade(typUpgrade_);
    block.SetIsAuftragsUpgrade(auftragsUpgrade_);
    block.SetCallStep(step_);
    block.SetAufruf(callerName_);
    block.SetAufrufTyp(callerType_);
    if (W_V6Settings::HasInstance()) block.SetBelegFileName(W_V6Settings::Instance().GetBelegNameFileName());
    block.SetFileSize(fileSize_);

    const bool dimensions = !breite_.IsNull() && !hoehe_.IsNull();
    block.SetDimensionSet(dimensions);
    block.SetHoehe(dimensions ? hoehe_.Get() : 0.0);
    block.SetBreite(dimensions ? breite_.Get() : 0.0);

    block.SetFenstertypKurzbezeichnung(typKurz_);
    block.SetPreistabellenKurzbezeichnung(preistabelle_);
    block.SetGPSprachCode(gpSprachCode_);
    block.SetMandatenSprache(mandantenSprachCode_);
    block.SetKonstruktionAussen(konstrAussen_);
    block.SetPreistabellenKennung(preistabKennung_);
    block.SetIsPreistabellenkalkulation(preisKalk_);
    block.SetHasPreisfindung(preisfindung_);
    block.SetPoolBearbeitbar(poolBearbeitbar_);
    block.SetMode(upgrade_ || !technikdaten_.IsNull() ? W_V6ErfassungsParamsTo::aMode_Update
                                                      : W_V6ErfassungsParamsTo::aMode_New);
    block.SetPosMode(posMode_ ? W_V6ErfassungsParamsTo::aMode_New : W_V6ErfassungsParamsTo::aMode_Update);

    block.SetFensterpreisbasisChanged(fensterpreisChanged_);
    block.SetFensterTextmarkenChanged(fenstertextChanged_);
    block.SetRollladenpreisbasisChanged(rollladenpreisChanged_);
    block.SetRollladentextmarkenChanged(rollladentextChanged_);
    block.SetGrundDatenChanged(grunddatenChanged_);
    block.SetVisible(visible_);
    block.SetFolgePos(folgePos_);

    block.SetWebShopDaten(webShop_);
    // The block keeps copies of its own: these trees stay this object's. A copy that cannot be made fails
    // the move (and the block then writes no "global").
    bool copied = true;
    if (!block.SetWebShopChangeScript(webShopChangeScript_.get()))
        copied = CopyFailed(error, webShopChangeScript_->GetName());
    block.SetWithUneciFile(withUneciFile_);
    block.SetUNECIDataFileName(uneciFile_);
    if (!block.SetAnbauMassvorgabe(fremdMassvorgaben_.get()))
        copied = CopyFailed(error, fremdMassvorgaben_->GetName());
    block.SetFremdAnbauteVorlagennummer(fremdVorlagennummer_);

    block.SetEKennung(eKennung_);
    block.SetPosAufteil_Reset(aufteilungReset_);
    block.SetPosAufteil_Skizze(aufteilungSkizze_);
    block.SetPosAufteil_Aufteilung(aufteilung_);
    block.SetAuswertBasis(auswertBasis_);

    for (int i = 0; i < W_TechnikVersionInfoListe::kSatzVersionCount; ++i)
        block.SetSatzVersion(i, versionInfo_.GetSatzVersion(W_TechnikVersionInfoListe::SatzVersionKey(i)));

    // The add-ons of the three own kinds; a later entry of a kind overwrites an earlier one.
    for (int i = 0; i < anbauten_.GetCount(); ++i) {
        const W_Anbaute* anbaute = anbauten_.GetAt(i);
        const W_LStringW& modulClass = anbaute->modulClass;
        const W_TechnikAuswertArt& art = anbaute->auswertArt;
        if (EqualsNoCase(modulClass, WKey<u"hxentrytyp_rolladen">())) {
            block.SetHasRolladen(anbauRolladen_);
            block.SetAnbauAuswertbasis(art.GetText());
            block.SetAnbauPreistabelle(anbaute->preistabelle);
            block.SetAnbauHasPreisfindung(art.IsPreisfindung());
            block.SetAnbauVorlagennummer(anbaute->nummer);
        } else if (EqualsNoCase(modulClass, WKey<u"hxentrytyp_jalousie">())) {
            block.SetHasJalousie(anbauJalousie_);
            block.SetJalousieAuswertbasis(art.GetText());
            block.SetJalousiePreistabelle(anbaute->preistabelle);
            block.SetJalousieHasPreisfindung(art.IsPreisfindung());
            block.SetJalousieVorlagennummer(anbaute->nummer);
        } else if (EqualsNoCase(modulClass, WKey<u"hxentrytyp_fliegengitter">())) {
            block.SetHasFliegengitter(anbauFliegengitter_);
            block.SetFliegengitterAuswertbasis(art.GetText());
            block.SetFliegengitterPreistabelle(anbaute->preistabelle);
            block.SetFliegengitterHasPreisfindung(art.IsPreisfindung());
            block.SetFliegengitterVorlagennummer(anbaute->nummer);
        }
    }
    return copied;
}

bool W_WexlaHXHxCtrlErfParameter::GetErfassungsParams(W_V6ErfassungsParams& block, bool& aborted,
                                                      W_Error& error) {
    aborted = block.GetKonstruktionsStatus() == W_V6ErfassungsParamsFrom::aKonstrStatus_Abgebrochen;
    if (aborted) {
        // An error list without entries (only warnings in the ERR file) would give the caller an error
        // that says nothing.
        if (block.HatFehlerliste()) {
            W_Error messages;
            block.GetFehlerliste(messages);
            if (!messages.IsEmpty()) error.AddTailError(messages);
        }
        return true;
    }

    // Copies of the block's answer objects: this object owns them, whatever becomes of the block. They are
    // all made before anything changes, so a copy that cannot be made leaves this object as it was.
    std::unique_ptr<W_Archive> gdChanges;
    std::unique_ptr<W_ExchangeItemClass> fremdAnbaute;
    std::unique_ptr<W_PanzerAchsmassListe> panzerAchs;
    std::unique_ptr<W_JalousieAchsmassListe> jalousieAchs;
    std::unique_ptr<W_FliegengitterAchsmassListe> fliegengitterAchs;
    std::unique_ptr<W_TecInfoListe> tecInfos;
    std::unique_ptr<W_UWWertInfo> uwWert;
    bool copied = CopyInto(gdChanges, block.GetGDChangesArchive(), u"grddatenchange", error);
    copied &= CopyInto(fremdAnbaute, block.GetFremdAnbaute(), u"fremdanbauten_erfassungsdaten", error);
    copied &= CopyInto(panzerAchs, block.GetPanzerAchsmasse(), u"panzerachs", error);
    copied &= CopyInto(jalousieAchs, block.GetJalousieAchsmasse(), u"jalousieachs", error);
    copied &= CopyInto(fliegengitterAchs, block.GetFliegengitterAchsmasse(), u"fliegengitterachs", error);
    copied &= CopyInto(tecInfos, block.GetTecInfos(), u"etypinfo", error);
    copied &= CopyInto(uwWert, block.GetUWWertInfo(), u"uwwert", error);

    // The preview the capture module left in the user's preview file, when there is one; a file that
    // cannot be read keeps the former preview, but one that finds no memory fails the move.
    std::unique_ptr<W_Archive> preview;
    if (W_V6Settings::HasInstance()) {
        const W_FileName file = W_V6Settings::Instance().GetPreviewFileName();
        W_BinaryFile in;
        if (!file.IsEmpty() && file.Exists() && in.Open(W_FSPathName(file), 257, 0, NoError()) == W_SUCCESS) {
            bool noMemory = false;
            preview = W_ReadWholeFile(in, &noMemory);
            in.Close();
            if (noMemory) copied = CopyFailed(error, W_LStringW(u"vorschaudaten"));
        }
    }
    if (!copied) return false;

    const int32_t konstrStatus = block.GetKonstruktionsStatus();
    auswertbar_ = konstrStatus != W_V6ErfassungsParamsFrom::aKonstrStatus_KeineAuswertung &&
                  konstrStatus != W_V6ErfassungsParamsFrom::aKonstrStatus_NichtAuswertbar;
    const int32_t auswertStatus = block.GetAuswertStatus();
    auswertungDone_ = auswertStatus == W_V6ErfassungsParamsFrom::aAuswertStatus_0 ||
                      auswertStatus == W_V6ErfassungsParamsFrom::aAuswertStatus_2;
    bmodiChanged_ = block.GetBModiChanged();
    fenstertextChanged_ = block.GetFensterTextmarkenChanged();
    fensterpreisChanged_ = block.GetFensterpreisbasisChanged();
    rollladentextChanged_ = block.GetRollladentextmarkenChanged();
    rollladenpreisChanged_ = block.GetRollladenpreisbasisChanged();
    preistabKennung_ = block.GetPreistabellenKennung();
    rollladenfaehig_ = block.GetIsRollladenfaehig();
    jalousiefaehig_ = block.GetIsJalousiefaehig();
    fliegengitterfaehig_ = block.GetIsFliegengitterfaehig();
    breite_ = block.GetBreite();
    hoehe_ = block.GetHoehe();
    grunddatenChanged_ = block.W_V6ErfassungsParamsToFrom::GetGrunddatenChanged();

    gdChangesFromErf_ = std::move(gdChanges);
    fremdAnbaute_ = std::move(fremdAnbaute);
    if (block.HatFehlerliste()) block.GetFehlerliste(erfassungsFehler_);
    panzerAchs_ = std::move(panzerAchs);
    jalousieAchs_ = std::move(jalousieAchs);
    fliegengitterAchs_ = std::move(fliegengitterAchs);
    tecInfos_ = std::move(tecInfos);
    uwWert_ = std::move(uwWert);

    userAttribut_[0] = block.GetIsIsETypFaehig() ? u"1" : u"0";
    userAttribut_[1] = MakeString(static_cast<int>(block.GetFelderWaagrecht()));
    userAttribut_[2] = MakeString(static_cast<int>(block.GetFelderSenkrecht()));

    if (preview) vorschaudaten_ = W_RefBasis_SC<W_Archive>(preview.release());

    for (int i = 0; i < W_TechnikVersionInfoListe::kSatzVersionCount; ++i)
        versionInfo_.SetSatzVersion(W_TechnikVersionInfoListe::SatzVersionKey(i), block.GetSatzVersion(i));
    return true;
}
