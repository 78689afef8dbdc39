// Reading the capture module's answer into the capture call block, and the base-data changes it leaves in
// the current user's "KGO" file.
#include "agents/W6erErrErrorDatenAufbereiter.h"
#include "agents/WTechnikVersionInfo.h"
#include "callparams/WExchangeKey.h"
#include "callparams/WReadWholeFile.h"
#include "callparams/WV6ErfassungsParams.h"
#include "callparams/WWexlaHXXMLParser.h"
#include "settings/W6erSettings.h"
#include "settings/WFileNameCheck.h"
#include "waf/WSettings.h"

namespace {

// Turns the capture module's answer tree into typed fields of the call block, checking ranges and
// copying subtrees on the way. GetReturnParamsAfterErfassung drives it: it first reads the pure
// results, then the values that also travelled to the module, and stops at the first part that
// fails. Some entries are mandatory and end the read with false, while others fall back to a
// default or leave only a note in the error object. Base-data changes do not come from the tree
// but from a file in the temporary folder, which can also be read on its own through
// ReadGDDataChangesFromErfassung. GetErfassungsParams later copies the finished fields out of the
// block.
const char16_t kMissingValue[] = u"WAF_ERR_MISSING_XVALUE";

bool ReadInt(const W_ExchangeItemClass* item, const W_LStringW& key, int& value, W_Error& error) {
    return W_VBParamsParser::GetItem(item, key, value, error, false);
}

bool ReadFlag(const W_ExchangeItemClass* item, const W_LStringW& key, bool& value, W_Error& error) {
    return W_VBParamsParser::GetItem(item, key, value, error, false);
}

// The number of record versions the capture module must always answer (kd to dt); the last five may be
// missing.
constexpr int kRequiredSatzVersions = 18;

}  // namespace

// --- W_V6ErfassungsParamsFrom ---------------------------------------------------------------------------

bool W_V6ErfassungsParamsFrom::Read(const W_ExchangeItemClass* answer, W_Error& error) {
    // A new answer replaces everything of an earlier one.
    static_cast<W_V6ErfassungsParamsFrom&>(*this) = W_V6ErfassungsParamsFrom();

    int konstrStatus = 0;
    if (!ReadInt(answer, WKey<u"konstrstatus">(), konstrStatus, error)) return false;
    if (konstrStatus < aKonstrStatus_0 || konstrStatus > aKonstrStatus_5) {
        error.AddTailErrKey(u"Bereichsüberschreitung: ", u"konstrstatus");
        return false;
    }
    konstrStatus_ = static_cast<AT_Konstruktionsstatus>(konstrStatus);

    int auswertStatus = 0;
    if (!ReadInt(answer, WKey<u"auswstatus">(), auswertStatus, error)) return false;
    if (auswertStatus == aAuswertStatus_None || konstrStatus_ == aKonstrStatus_KeineAuswertung) {
        auswertStatus_ = aAuswertStatus_None;
    } else if (auswertStatus >= aAuswertStatus_0 && auswertStatus <= aAuswertStatus_3) {
        auswertStatus_ = static_cast<AT_Auswertstatus>(auswertStatus);
    } else {
        error.AddTailErrKey(u"W2DSRV_AUSWERTSTATUS", u"auswstatus");
        return false;
    }

    if (!ReadFlag(answer, WKey<u"berechnungsmodi">(), bmodiChanged_, error)) return false;
    if (!ReadFlag(answer, WKey<u"rollladenkennung">(), rollladenfaehig_, error)) return false;
    if (!ReadFlag(answer, WKey<u"jalousiekennung">(), jalousiefaehig_, error)) return false;
    if (!ReadFlag(answer, WKey<u"fliegengitterkennung">(), fliegengitterfaehig_, error)) return false;
    if (!ReadFlag(answer, WKey<u"gespiegelt">(), gespiegelt_, error)) return false;

    const W_ExchangeItemClass* fremd = nullptr;
    if (!GetItem(answer, WKey<u"fremdanbauten_erfassungsdaten">(), fremd, error)) return false;
    fremdAnbaute_ = W_OwnedCopy<W_ExchangeItemClass>::Clone(fremd);
    if (!fremdAnbaute_) {
        error.AddTailErrKey(kMissingValue, u"fremdanbauten_erfassungsdaten");
        return false;
    }

    const W_ExchangeItemClass* eTypInfo = nullptr;
    if (!GetItem(answer, WKey<u"einzeltypinfo">(), eTypInfo, error)) return false;
    if (!ReadFlag(eTypInfo, WKey<u"einzeltypkennung">(), eTypFaehig_, error)) return false;
    if (!ReadInt(eTypInfo, WKey<u"felderwaagrecht">(), felderWaagrecht_, error)) return false;
    if (!ReadInt(eTypInfo, WKey<u"feldersenkrecht">(), felderSenkrecht_, error)) return false;
    if (!ReadFlag(eTypInfo, WKey<u"sonderrechteck">(), sonderrechteck_, error)) return false;

    if (!ReadFlag(answer, WKey<u"fehlermeldungen">(), hatFehlerliste_, error)) return false;
    // The messages are in the current document's ERR file, which only the settings can name.
    if (hatFehlerliste_ && W_V6Settings::HasInstance())
        W_6erErrErrorDatenAufbereiter().GetAufbereiteteDaten(fehlerliste_);

    // A base-data change that cannot be read does not stop the answer; its entries stay in `error`.
    // Changes that were there but found no memory fail the answer: they would be lost unnoticed.
    int grunddatenChange = 0;
    ReadInt(answer, WKey<u"grddatenchange">(), grunddatenChange, error);
    if (grunddatenChange != 0 && ReadGDChanges(error) == GDRead::kNoMemory) return false;

    if (ItemExists(answer, WKey<u"nothingchanged">()) &&
        !ReadFlag(answer, WKey<u"nothingchanged">(), nothingChanged_, error))
        return false;

    if (!ReadAchsmasse(answer, WKey<u"panzerachs">(), panzerAchs_, error)) return false;
    if (!ReadAchsmasse(answer, WKey<u"jalousieachs">(), jalousieAchs_, error)) return false;
    if (!ReadAchsmasse(answer, WKey<u"fliegengitterachs">(), fliegengitterAchs_, error)) return false;
    if (!ReadTecInfos(answer, error)) return false;
    return ReadUWWert(answer, error);
}

template <class List>
bool W_V6ErfassungsParamsFrom::ReadAchsmasse(const W_ExchangeItemClass* answer, const W_LStringW& key,
                                             W_OwnedCopy<List>& field, W_Error& error) {
    if (!ItemExists(answer, key)) return true;
    const W_ExchangeItemSequence* sequence = nullptr;
    // A key that is no sequence leaves its entry in `error` but does not stop the answer.
    if (!GetItem(answer, key, sequence, error) || sequence->GetCount() == 0) return true;

    std::unique_ptr<List> list(new List());
    if (!list) {  // the runtime heap failed
        error.AddTailErrKey(kMissingValue, key);
        return false;
    }
    for (int i = 0; i < sequence->GetCount(); ++i) {
        const W_ExchangeItemClass* entry = sequence->GetItemClassByIdx(i);
        double breite = 0.0;
        double hoehe = 0.0;
        if (!entry) {
            error.AddTailErrKey(kMissingValue, key);
            field.reset();
            return false;
        }
        if (!GetItem(entry, WKey<u"d1">(), breite, error) || !GetItem(entry, WKey<u"d2">(), hoehe, error)) {
            field.reset();
            return false;
        }
        list->AddTail(new W_Achsmass(breite, hoehe));
    }
    field = std::move(list);
    return true;
}

bool W_V6ErfassungsParamsFrom::ReadTecInfos(const W_ExchangeItemClass* answer, W_Error& error) {
    if (!ItemExists(answer, WKey<u"etypinfo">())) return true;
    const W_ExchangeItemSequence* sequence = nullptr;
    if (!GetItem(answer, WKey<u"etypinfo">(), sequence, error)) return false;
    if (sequence->GetCount() == 0) {
        tecInfos_.reset();
        return true;
    }
    if (tecInfos_)
        tecInfos_->RemoveAll();
    else
        tecInfos_.reset(new W_TecInfoListe());
    if (!tecInfos_) {  // the runtime heap failed
        error.AddTailErrKey(kMissingValue, u"etypinfo");
        return false;
    }

    for (int i = 0; i < sequence->GetCount(); ++i) {
        const W_ExchangeItemClass* entry = sequence->GetItemClassByIdx(i);
        if (!entry) {
            error.AddTailErrKey(kMissingValue, u"etypinfo");
            return false;
        }
        std::unique_ptr<W_TecInfo> info(new W_TecInfo());
        if (!GetItem(entry, WKey<u"nr">(), info->nummer, error, false, W_LStringW())) return false;
        if (!GetItem(entry, WKey<u"form">(), info->form, error, true, W_LStringW())) return false;
        W_Error ignored;
        GetItem(entry, WKey<u"ekennung">(), info->eKennung, ignored, false, W_LStringW());
        if (info->eKennung.IsEmpty()) info->eKennung = u"Fenster";
        tecInfos_->AddTail(info.release());
    }
    return true;
}

bool W_V6ErfassungsParamsFrom::ReadUWWert(const W_ExchangeItemClass* answer, W_Error& error) {
    if (!ItemExists(answer, WKey<u"uwwert">()) || !ItemExists(answer, WKey<u"fflaeche">())) return true;
    double uwWert = 0.0;
    double flaeche = 0.0;
    if (!GetItem(answer, WKey<u"uwwert">(), uwWert, error) ||
        !GetItem(answer, WKey<u"fflaeche">(), flaeche, error))
        return false;
    uwWert_.reset(new W_UWWertInfo(uwWert, flaeche));
    return true;
}

// Reads the change file outside a full answer. Running out of memory is the one outcome
// ReadGDChanges returns without handling its errors, so that is done here; within Read the same
// case is handled by GetReturnParamsAfterErfassung. Handling it in ReadGDChanges as well would
// process the errors twice.
bool W_V6ErfassungsParamsFrom::ReadGDDataChangesFromErfassung(W_Error& error) {
    const GDRead read = ReadGDChanges(error);
    if (read == GDRead::kNoMemory) error.HandleErrors();
    return read == GDRead::kRead;
}

// Loads the change file into gdChanges_ and separates three outcomes, because Read carries on
// after kFailed but gives up after kNoMemory. For a user with the short name "abc" the file is
// abc.KGO in the temporary folder.
W_V6ErfassungsParamsFrom::GDRead W_V6ErfassungsParamsFrom::ReadGDChanges(W_Error& error) {
    if (!W_V6Settings::HasInstance()) {
        error.AddTailError(u"file not found [KGO]", 0);
        error.HandleErrors();
        return GDRead::kFailed;
    }
    // The user's short name becomes a file name: it must stay one name inside the temporary folder.
    const W_LStringW user = WGetSettings().GetUser().GetShortName();
    if (!WCheckFileNameComponent(user, "W_V6ErfassungsParamsFrom - user short name of the KGO file"))
        return GDRead::kFailed;  // reported by the check
    W_FileName file = W_V6Settings::Instance().GetHxCtrlTempPath();
    file.ChangeName(user);
    file.ChangeExtension(u"KGO");
    if (!file.Exists()) {
        error.AddTailError(W_LStringW(u"file not found [") + file.GetFileName() + u"]", 0);
        error.HandleErrors();
        return GDRead::kFailed;
    }

    // A change file that is there but cannot be read is reported: the changes it holds would be lost.
    auto unreadable = [&](const W_Error& fileError) {
        error.AddTailError(W_LStringW(u"cannot read the changes of file [") + file.GetFileName() + u"]", 0);
        error.Append(fileError);
        error.HandleErrors();
        return GDRead::kFailed;
    };
    W_BinaryFile in;
    W_Error fileError;
    if (in.Open(W_FSPathName(file), 257, 0, fileError) != W_SUCCESS) return unreadable(fileError);
    // An archive already held is never overwritten. The file is open by now, so it has to be
    // closed before leaving.
    if (gdChanges_) {
        in.Close();
        error.AddTailError(u"Archive for Changes not NULL", 0);
        error.HandleErrors();
        return GDRead::kFailed;
    }
    if (in.GetSize() > 0) {
        bool noMemory = false;
        std::unique_ptr<W_Archive> archive = W_ReadWholeFile(in, &noMemory, &fileError);
        in.Close();
        // Tested before the missing archive, since the unreadable case would return kFailed and
        // Read would then continue without the changes.
        if (noMemory) {
            error.AddTailError(W_LStringW(u"no memory for the changes of file [") + file.GetFileName() + u"]",
                               0);
            return GDRead::kNoMemory;
        }
        if (!archive) return unreadable(fileError);
        gdChanges_ = std::move(archive);
        return GDRead::kRead;
    }
    // An empty file counts as read but leaves gdChanges_ unset, so kRead does not promise an
    // archive. CopyInto accepts such a missing source.
    in.Close();
    return GDRead::kRead;
}

// --- W_V6ErfassungsParamsToFrom -------------------------------------------------------------------------

bool W_V6ErfassungsParamsToFrom::Read(const W_ExchangeItemClass* answer, W_Error& error) {
    if (!ReadFlag(answer, WKey<u"fensterpreisbasis">(), fensterpreisbasis_, error)) return false;
    if (!ReadFlag(answer, WKey<u"fenstertextmarken">(), fenstertextmarken_, error)) return false;
    if (!ReadFlag(answer, WKey<u"rollladenpreisbasis">(), rollladenpreisbasis_, error)) return false;
    if (!ReadFlag(answer, WKey<u"rollladentextmarken">(), rollladentextmarken_, error)) return false;

    int grunddatenChanged = 0;
    grunddatenChanged_ =
        ReadInt(answer, WKey<u"grddatenchange">(), grunddatenChanged, error) ? grunddatenChanged : 0;

    if (ItemExists(answer, WKey<u"preistabkennung">())) {
        int kennung = preistabKennung_;
        if (ReadInt(answer, WKey<u"preistabkennung">(), kennung, error)) preistabKennung_ = kennung;
    } else {
        preistabKennung_ = 0;
    }

    if (!GetItem(answer, WKey<u"breite">(), breite_, error)) breite_ = 0.0;
    if (!GetItem(answer, WKey<u"hoehe">(), hoehe_, error)) hoehe_ = 0.0;

    W_Error scratch;
    for (int i = 0; i < kSatzVersionCount; ++i) {
        const bool required = i < kRequiredSatzVersions;
        int version = versions_[i];
        if (!W_VBParamsParser::GetItem(answer, W_TechnikVersionInfoListe::SatzVersionKey(i), version, scratch,
                                       !required))
            version = -1;
        versions_[i] = version;
    }
    return true;
}

// --- W_V6ErfassungsParams -------------------------------------------------------------------------------

bool W_V6ErfassungsParams::GetReturnParamsAfterErfassung(const W_ExchangeItemClass* answer, W_Error& error) {
    // The order matters: if the first read fails, the second does not run and its fields keep
    // their former values. Handling the errors here covers both reads in one place; after success,
    // notes on tolerated problems stay in the error object for the caller.
    if (!W_V6ErfassungsParamsFrom::Read(answer, error) || !W_V6ErfassungsParamsToFrom::Read(answer, error)) {
        error.HandleErrors();
        return false;
    }
    return true;
}
