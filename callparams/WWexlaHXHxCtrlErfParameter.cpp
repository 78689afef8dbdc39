/*
 * Reads a call item of the host into the parameter object and derives the defaults that depend on
 * the call mode. The Load that starts with the mode fills the plain values; the Load that takes an
 * evaluation list then builds the evaluations and the add-on records, passing own and foreign
 * add-ons through FillAuswertData. The first has to run before the second, because it clears the
 * add-on flags and reads the module class and add-on types the second works with. The two
 * InitForUpgrade methods put fixed caller and document values in place instead of reading them
 * from an item. Failures are returned as false with an entry in the error object, while a command
 * manager that cannot be created goes to the active error handler and does not stop the load.
 */
#include "callparams/WWexlaHXHxCtrlErfParameter.h"

#include "agents/W6erAuswertung.h"
#include "callparams/WExchangeKey.h"
#include "callparams/WWexlaHXXMLParser.h"
#include "settings/W6erSettings.h"
#include "settings/WHxCommandManager.h"
#include "wui/WResource.h"

namespace {

using P = W_WexlaHXXMLParser;

const char16_t kMissingValue[] = u"WAF_ERR_MISSING_XVALUE";
// Default text for an add-on's number and price basis, so an entry without them is still recorded.
const char16_t kValueNotAvailable[] = u"valuenotavailable";

bool EqualsNoCase(const W_LStringW& text, const W_LStringW& other) {
    return text.CompareNoCase(other) == 0;
}

// Adds the missing key and has the errors handled at once. The constant false lets a caller report
// and leave in one return statement.
bool MissingHandled(W_Error& error, const char16_t* key) {
    error.AddTailErrKey(kMissingValue, W_LStringW(key));
    error.HandleErrors();
    return false;
}

// What the runtime heap could not give; false.
bool NoMemory(W_Error& error, const char16_t* what) {
    // Unlike MissingHandled this just adds the entry; handling it is left to whoever owns the
    // error object.
    error.AddTailDetailError(W_LStringW(u"No memory for ") + W_LStringW(what), 0);
    return false;
}

bool InModes(int mode, std::initializer_list<int> modes) {
    for (int m : modes)
        if (m == mode) return true;
    return false;
}

// Modes whose callers are the external capture rather than the price tables.
bool IsExterfMode(int mode) {
    // The group decides the default caller name and caller type in Load. A caller named in the
    // item takes precedence, and the step source goes by that name, not by this group.
    return InModes(mode, {7, 8, 16, 18, 21, 22});
}

// Which module's commands name the step of a virtual command, chosen by the caller.
enum class StepSource { None, TypVerwaltung, WexlaHX, Preistabellen };

// The caller's name decides first, ignoring case, and the mode matters for "ptab" alone: "ptab" in
// mode 2 gives WexlaHX, "ptab" in mode 5 gives Preistabellen, and "exterf" gives TypVerwaltung
// whatever the mode. Another name gives None, which leads to a default step.
StepSource StepSourceFor(const W_LStringW& callerName, int mode) {
    if (EqualsNoCase(callerName, WKey<u"exterf">())) return StepSource::TypVerwaltung;
    if (EqualsNoCase(callerName, WKey<u"ptab">()))
        return mode == 2 ? StepSource::WexlaHX : StepSource::Preistabellen;
    return StepSource::None;
}

// The manager of that module, created on first use by the settings; none when there are no settings or the
// manager cannot be created (reported), which leaves the step to its defaults.
W_HxCommandManager* StepCommandManager(StepSource source) {
    // HasInstance is asked before Instance, so a call without settings ends here and does not
    // reach the singleton.
    if (source == StepSource::None || !W_V6Settings::HasInstance()) return nullptr;
    W_V6Settings& settings = W_V6Settings::Instance();
    try {
        switch (source) {
            case StepSource::TypVerwaltung:
                return settings.GetHxTVCommandManager();
            case StepSource::WexlaHX:
                return settings.GetHxWexlaHXCommandManager();
            case StepSource::Preistabellen:
                return settings.GetHxPtabCommandManager();
            // Already answered by the check above; the case keeps the switch complete for the
            // enumeration.
            case StepSource::None:
                break;
        }
    } catch (const W_InfoException& e) {
        // The exception ends here. It is reported through a separate error object, so the caller's
        // error stays untouched and the load goes on with a default step.
        W_Error report;
        WRL_ReportInfoException(report, e, u"WWexlaHXHxCtrlErfParameter", __LINE__);
        WGetActiveErrorHandler().ReportError(report);
    }
    return nullptr;
}

}  // namespace

W_WexlaHXHxCtrlErfParameter::W_WexlaHXHxCtrlErfParameter() = default;

W_WexlaHXHxCtrlErfParameter::~W_WexlaHXHxCtrlErfParameter() = default;

// Searches from the front, so the entry read first wins among several of one class. Foreign
// add-ons are recorded with an empty module class and are therefore not found by a class name. The
// list keeps ownership of the returned entry.
const W_WexlaHXHxCtrlErfParameter::W_Anbaute* W_WexlaHXHxCtrlErfParameter::W_AnbautenListe::GetModuleClass(
    const W_LStringW& modulClass) const {
    for (int i = 0; i < GetCount(); ++i) {
        const W_Anbaute* anbaute = GetAt(i);
        if (anbaute->modulClass.CompareNoCase(modulClass) == 0) return anbaute;
    }
    return nullptr;
}

// Uses the module class, so that must have been read before. The mode Load does this even for
// modes 14 and 19, where it returns early.
bool W_WexlaHXHxCtrlErfParameter::InitForUpgradeAftData() {
    upgrade_ = true;
    visible_ = false;
    callerName_ = u"ptab";
    // Two spellings of the same entry kind are accepted; a module class matching neither, an empty
    // one included, counts as "ptabtyp".
    const bool ausETyp = EqualsNoCase(modulClass_, WKey<u"VORLAGE_AUS_ETYP">()) ||
                         EqualsNoCase(modulClass_, WKey<u"hxentrytyp_vorlage_aus_etyp">());
    callerType_ = ausETyp ? u"ptabeinzeltyp" : u"ptabtyp";
    // The five document and type texts receive the same word, since an upgrade call has no single
    // position to name.
    vorgangNr_ = belegNr_ = belegArt_ = posNr_ = typKurz_ = W_LStringW(u"Auftrag");
    return true;
}

// Counterpart of InitForUpgradeAftData for type data. The caller type is fixed here, so the module
// class plays no part.
bool W_WexlaHXHxCtrlErfParameter::InitForUpgradeTD() {
    upgrade_ = true;
    visible_ = false;
    callerName_ = u"exterf";
    callerType_ = u"exterftyp";
    vorgangNr_ = belegNr_ = belegArt_ = posNr_ = typKurz_ = W_LStringW(u"Typ");
    return true;
}

// Load presets the two window flags in some modes: after loading mode 5 the answer is already
// true, after mode 1 it is false until one of the flags is set.
bool W_WexlaHXHxCtrlErfParameter::HasAnyChangeFlagsSet() const {
    return bmodiChanged_ || fenstertextChanged_ || fensterpreisChanged_ || rollladentextChanged_ ||
           rollladenpreisChanged_;
}

// Builds the evaluation of the position first and then those of its own add-ons, in the order of
// the entries. A failure partway returns false and leaves the entries added so far in both lists.
bool W_WexlaHXHxCtrlErfParameter::Load(W_6erAuswertungsListe* auswertungen, int mode,
                                       const W_ExchangeItemClass* item, W_Error& error) {
    // Without a caller's list the evaluation kinds are built and dropped.
    W_6erAuswertungsListe scratch;
    // Either way the code below works with one non-null list. The scratch list lives until the end
    // of the method, so the pointer stays valid throughout.
    W_6erAuswertungsListe* list = auswertungen ? auswertungen : &scratch;

    // The results of an earlier load are cleared before the item is checked, so a null item leaves
    // empty lists and not old ones.
    anbauten_.RemoveAll();
    preisfindung_ = false;
    poolBearbeitbar_ = false;
    list->RemoveAll();
    // The presets are collected anew, so a second load does not send them twice.
    fremdMassvorgaben_.reset();
    if (!item) return MissingHandled(error, u"technikauswertart");

    W_TechnikAuswertArt art;
    if (!W_WexlaHXXMLParser::GetAuswertbasis(item, art, error)) return false;
    auswertBasis_ = art.GetText();
    preisfindung_ = art.IsPreisfindung();
    poolBearbeitbar_ = art.IsPoolBearbeitbar();

    // The last argument is true in mode 17, the mode the other Load marks as price calculation.
    std::unique_ptr<W_6erAuswertung> main = W_6erAuswertung::Create6erAuswertung(
        art, W_6erAuswertung::aObjekttyp_Position, modulClass_, mode == 17);
    if (!main) return NoMemory(error, u"the evaluation of the position");
    if (!main->SetAuswertungsDaten(item, error)) return false;
    // Ownership is given up after the data has been set; the early returns above still free the
    // evaluation through the unique_ptr.
    list->AddTail(main.release());

    // The sequence must exist, but it may be empty: a position without add-ons then succeeds with
    // its own evaluation alone.
    const W_ExchangeItemSequence* anbauten = nullptr;
    if (const W_ExchangeItem* child = item->GetItem(WKey<u"anbauten">()))
        anbauten = child->GetExchangeItemSequence();
    if (!anbauten) return MissingHandled(error, u"anbauten");

    for (int i = 0; i < anbauten->GetCount(); ++i) {
        const W_ExchangeItemClass* entry = anbauten->GetItemClassByIdx(i);
        if (!entry) continue;  // only classes describe add-ons

        const W_ExchangeValue* service = W_TypedValue(entry, WKey<u"service_obj">(), X_TYPE_BOOL);
        // A missing or false "service_obj" means an own add-on, which is sorted by its module
        // class further down.
        if (service && service->GetBoolValue()) {
            const W_ExchangeItem* presets = entry->GetItem(WKey<u"anbau_massvorgaben">());
            // Presets that are absent and presets that are not a class are treated alike, as a
            // missing value.
            if (!presets || !presets->GetExchangeItemClass())
                return MissingHandled(error, u"anbau_massvorgaben");
            if (!fremdMassvorgaben_)
                fremdMassvorgaben_.reset(
                    new W_ExchangeItemSequence(W_LStringW(u"fremdanbauten_massvorgaben")));
            // The entry belongs to the host and is const here, so the collected sequence takes a
            // copy. The sequence is created with the first foreign add-on and stays null when
            // there is none.
            if (!fremdMassvorgaben_ || !fremdMassvorgaben_->AddItem(presets->CreateCopy()))
                return NoMemory(error, u"the measure presets of a foreign add-on");
            anbauFremd_ = true;
            // No module class is passed, because a foreign add-on is identified by its technical
            // module key.
            if (!FillAuswertData(mode, true, W_LStringW(), entry, list, error)) return false;
            continue;
        }

        W_LStringW modulClass;
        if (!W_WexlaHXXMLParser::GetModulClass(entry, modulClass, error, true, W_LStringW())) return false;
        bool* present = nullptr;
        if (EqualsNoCase(modulClass, WKey<u"hxentrytyp_rolladen">()))
            present = &anbauRolladen_;
        else if (EqualsNoCase(modulClass, WKey<u"hxentrytyp_jalousie">()))
            present = &anbauJalousie_;
        else if (EqualsNoCase(modulClass, WKey<u"hxentrytyp_fliegengitter">()))
            present = &anbauFliegengitter_;
        // An entry of a kind other than these three is passed over without an error and gets no
        // record or evaluation.
        if (!present) continue;
        // Mode 12 leaves out the add-on kinds its add-on types name.
        if (mode == 12 && anbauTypes_.Find(modulClass) >= 0) continue;
        *present = true;
        // The presence flag is set before the data is read, so it stays set if this fails. An
        // entry left out in mode 12 gets neither flag nor record: with "hxentrytyp_rolladen"
        // contained in the add-on types, a roller shutter is skipped.
        if (!FillAuswertData(mode, false, modulClass, entry, list, error)) return false;
    }
    return true;
}

// Makes the record of one add-on. An own add-on also gets an evaluation, a foreign one does not,
// so the two lists can differ in length. The record is added as the last step and is freed by its
// unique_ptr on an earlier return.
bool W_WexlaHXHxCtrlErfParameter::FillAuswertData(int mode, bool serviceObj, const W_LStringW& modulClass,
                                                  const W_ExchangeItemClass* entry,
                                                  W_6erAuswertungsListe* auswertungen, W_Error& error) {
    std::unique_ptr<W_Anbaute> anbaute(new W_Anbaute());
    anbaute->foreign = serviceObj;
    if (const W_ExchangeValue* id = W_TypedValue(entry, WKey<u"id">(), X_TYPE_ID))
        anbaute->id = id->GetWidValue();
    // Number and price basis are optional: NoError keeps their absence out of the caller's error.
    W_WexlaHXXMLParser::GetFTypKurzbezeichnung(entry, anbaute->nummer, NoError(), false, kValueNotAvailable);
    W_WexlaHXXMLParser::GetStringValue(entry, WKey<u"preisbasis">(), anbaute->preisbasis, NoError(), false,
                                       kValueNotAvailable);
    if (!W_WexlaHXXMLParser::GetAuswertbasis(entry, anbaute->auswertArt, error)) return false;

    if (serviceObj) {
        // Holds one number for the whole call. With two foreign add-ons numbered A and B, in that
        // order, B remains.
        fremdVorlagennummer_ = anbaute->nummer;
        // The results of the next two reads are ignored, so position state and measure presets are
        // optional, whereas the module key below must be readable.
        W_WexlaHXXMLParser::GetTechnikPosState(entry, anbaute->posStatus, error, false);
        W_WexlaHXXMLParser::GetAnbau_Massvorgabe(entry, anbaute->massVorgaben, error, false);
        if (const W_ExchangeValue* daten = W_TypedValue(entry, WKey<u"technikdaten">(), X_TYPE_BLOB))
            anbaute->technikdaten = daten->GetBlobValue();
        if (!W_WexlaHXXMLParser::GetTechnikKey(entry, anbaute->modulKey, error)) return false;
        anbauten_.AddTail(anbaute.release());
        return true;
    }

    std::unique_ptr<W_6erAuswertung> auswertung = W_6erAuswertung::Create6erAuswertung(
        anbaute->auswertArt, W_6erAuswertung::aObjekttyp_Anbau, modulClass, mode == 17);
    if (!auswertung) return NoMemory(error, u"the evaluation of an add-on");
    if (!auswertung->SetAuswertungsDaten(entry, error)) return false;
    // Nothing after this point can return false, so an own add-on's evaluation and its record are
    // added together.
    auswertungen->AddTail(auswertung.release());

    const W_TechnikAuswertArt& art = anbaute->auswertArt;
    // For these three kinds of evaluation no price table is looked up and its name stays empty in
    // the record. For the others the name is optional, as the result is not checked.
    if (!art.IsHandelsKalkulation() && !art.IsHandelsKalkulationMitLp() && !art.IsMatUndZeitenAuswertung())
        W_WexlaHXXMLParser::GetPreistabellenbezeichnung(entry, anbaute->preistabelle, error, false,
                                                        W_LStringW());
    anbaute->modulClass = modulClass;
    anbauten_.AddTail(anbaute.release());
    return true;
}

// --- reading the call item in one of the 26 call modes -------------------------------------------------

bool W_WexlaHXHxCtrlErfParameter::Load(int mode, const W_ExchangeItemClass* item, W_Error& error) {
    if (!item) return P::Error(error, u"modulsektion");
    // The classes "technik_update" and "posaufteilung" are handed over by the host: they are taken out of
    // its item.
    W_ExchangeItemClass* hostItem = const_cast<W_ExchangeItemClass*>(item);

    bmodiChanged_ = false;
    rollladentextChanged_ = false;
    rollladenpreisChanged_ = false;
    // The other Load sets these flags and does not clear them, so running this one afterwards
    // would lose what it found.
    anbauRolladen_ = anbauJalousie_ = anbauFliegengitter_ = anbauFremd_ = false;
    // In these modes window text and window price count as changed from the start; the setters can
    // still alter both flags later.
    const bool windowChanges = InModes(mode, {2, 5, 14, 17, 19, 20, 23, 24, 25, 26});
    fenstertextChanged_ = windowChanges;
    fensterpreisChanged_ = windowChanges;
    posMode_ = InModes(mode, {1, 2, 3});

    // The section is compulsory and ends the load when it cannot be read. The module class after
    // it is optional, and an empty one leaves the entry type undecided by class.
    if (!P::GetSection(item, modulSektion_, error, true, W_LStringW())) return false;
    P::GetModulClass(item, modulClass_, error, false, W_LStringW());
    P::GetStringValue(item, WKey<u"preisbasis">(), preisbasis_, NoError(), false, W_LStringW());
    P::GetStringValue(item, WKey<u"einsatzbereich">(), einsatzbereich_, NoError(), false, W_LStringW());
    typUpgrade_ = mode == 14;
    auftragsUpgrade_ = mode == 19;

    // The upgrade modes need just the version and the identifier. Everything after this block,
    // such as caller, document numbers, base data and sizes, is not read for them and keeps its
    // former values.
    if (mode == 14 || mode == 19) {
        P::GetHXVersion(item, hxVersion_, error, false, W_LStringW());
        P::GetEKennung(item, eKennung_, error, false, u"Fenster");
        // The default serves a missing value; this check also replaces one that is present but
        // empty.
        if (eKennung_.IsEmpty()) eKennung_ = u"Fenster";
        return true;
    }

    // Reads what belongs to a single mode. A compulsory value that cannot be read ends the load
    // before the general values are touched.
    switch (mode) {
        case 17:
            if (!P::GetModulName(item, modulName_, error, true, W_LStringW())) return false;
            P::GetFTypKurzbezeichnung(item, typKurz_, error, false, W_LStringW());
            P::GetAnzahlDim(item, anzahl_, error, false);
            P::GetTiefe(item, tiefe_, error, false);
            break;
        case 16:
            if (!P::GetModulName(item, modulName_, error, true, W_LStringW())) return false;
            P::GetAusführung(item, ausfuehrung_, error, false, W_LStringW());
            P::GetAusführungDesc(item, ausfuehrungDesc_, error, false, W_LStringW());
            break;
        case 12:
            if (!P::GetAnbautenTypes(item, anbauTypes_, error, true, W_LStringW())) return false;
            break;
        case 23: {
            // Read into a local first, so a failure leaves the script held so far in place.
            std::unique_ptr<W_ExchangeItemClass> script;
            if (!P::GetWebShopChangeScript(hostItem, script, error, true)) return false;
            webShopChangeScript_ = std::move(script);
            break;
        }
        case 24:
            if (!P::GetUNECIDataFileName(item, uneciFile_, error, true, W_LStringW())) return false;
            break;
        default:
            break;
    }

    P::GetAccess(item, fullAccess_, error, false, true);

    W_Resource& resource = WGetResource();
    const W_LStringW typ = resource.GetText(u"HXCTRL_TYP", u"Typ");  // the default of both numbers
    P::GetVorgangNr(item, vorgangNr_, error, false, typ);
    P::GetBelegNr(item, belegNr_, error, false, typ);
    P::GetPosNr(item, posNr_, error, false, resource.GetText(u"HXCTRL_NEW", u"Neu"));
    P::GetBelegArt(item, belegArt_, error, false, resource.GetText(u"HXCTRL_ART", u"Typerfassung"));
    P::GetBelegArt_K(item, belegArtK_, error, false, W_LStringW());
    P::GetStueckzahl(item, stueck_, error, false, 1);

    // The same members hold different things by mode. In mode 17 the change script goes into
    // grunddaten_ and the base data into typGrunddaten_, while changeScript_ is left alone. In the
    // other modes grunddaten_ holds the base data, typGrunddaten_ the original type's base data
    // (compulsory in mode 11), and changeScript_ the script (compulsory in mode 13).
    if (mode == 17) {
        if (!P::GetChangeScript(item, grunddaten_, error, true)) return false;
        if (!P::GetGrunddaten(item, typGrunddaten_, error, true)) return false;
    } else {
        if (!P::GetGrunddaten(item, grunddaten_, error, true)) return false;
        if (!P::GetTypGrunddatenOriginal(item, typGrunddaten_, error, mode == 11)) return false;
        if (!P::GetChangeScript(item, changeScript_, error, mode == 13)) return false;
        if (mode == 26) {
            std::unique_ptr<W_ExchangeItemClass> aufteilung;
            if (!P::GetPosAufteilung(hostItem, aufteilung, error, true)) return false;
            if (aufteilung) {
                // Each of the three values is optional; one that is not found leaves its member as
                // it was.
                if (const W_ExchangeValue* v =
                        W_TypedValue(aufteilung.get(), WKey<u"aufteilung_reset">(), X_TYPE_BOOL))
                    aufteilungReset_ = v->GetBoolValue();
                if (const W_ExchangeValue* v =
                        W_TypedValue(aufteilung.get(), WKey<u"aufteilung_skizze">(), X_TYPE_BOOL))
                    aufteilungSkizze_ = v->GetBoolValue();
                if (const W_ExchangeValue* v =
                        W_TypedValue(aufteilung.get(), WKey<u"aufteilung">(), X_TYPE_STRING))
                    aufteilung_ = v->GetStringValue();
            }
        } else if (mode == 21) {
            if (!P::GetNewGrunddatenKurzbezeichnung(item, newGrunddatenKurz_, error, true, W_LStringW()))
                return false;
        }
    }

    if (!P::GetGrunddatenKurzbezeichnung(item, grunddatenKurz_, error, mode != 16, W_LStringW()))
        return false;
    // Must come before the step and the entry type are worked out, as both depend on the caller's
    // name.
    P::GetCallerTypeName(item, callerName_, error, false, IsExterfMode(mode) ? u"exterf" : u"ptab");

    // The value -1 means that no virtual command was given; the command managers are then not
    // asked at all.
    int32_t virtCommand = -1;
    P::GetVirtCommandID(item, virtCommand, error, false, -1);
    step_.Empty();
    if (virtCommand != -1) {
        if (W_HxCommandManager* manager = StepCommandManager(StepSourceFor(callerName_, mode)))
            step_ = manager->GetAdditionalInfo(virtCommand);
    }
    bool konstruktionEinsprung = false;
    P::GetWithKonstruktionEinsprung(item, konstruktionEinsprung, error, false, false);
    // The step is settled in descending order: the text of the virtual command, then "Rolladen"
    // for an entry into the construction, then "Uebersicht". Without a command, a set entry flag
    // gives "Rolladen" and a cleared one "Uebersicht".
    if (konstruktionEinsprung && step_.IsEmpty()) step_ = u"Rolladen";
    if (step_.IsEmpty()) step_ = u"Uebersicht";

    // Examples: mode 7 gives "exterftyp", mode 1 "ptabvorlage", mode 3 "ptabeinzeltyp" and mode 5
    // "ptabtyp". The module class can still replace the result below.
    const char16_t* callerTypeDefault = IsExterfMode(mode) ? u"exterftyp"
                                        : mode == 1        ? u"ptabvorlage"
                                        : mode == 3        ? u"ptabeinzeltyp"
                                                           : u"ptabtyp";
    P::GetCallerType(item, callerType_, error, false, callerTypeDefault);

    if (!P::GetBreite(item, breite_, error, mode == 2)) return false;
    if (!P::GetHoehe(item, hoehe_, error, mode == 2)) return false;
    // Mode 11 works without a size, so width and height are dropped even when the item supplies
    // them.
    if (mode == 11) {
        breite_.SetNull();
        hoehe_.SetNull();
    }

    P::GetPreistabellenbezeichnung(item, preistabelle_, error, false, u"Kunststoff 001");
    P::GetGPSrachCode(item, gpSprachCode_, error, false, W_LStringW());
    P::GetMandantenSprachCode(item, mandantenSprachCode_, error, false, W_LStringW());
    P::GetKonstruktionAussen(item, konstrAussen_, error, false, false);

    // The module class outranks the caller type read above. A window type from "exterf" keeps its
    // caller type, and a roller shutter sets the entry type alone.
    if (EqualsNoCase(modulClass_, WKey<u"hxentrytyp_fenstertyp">())) {
        entryTyp_ = aEntryTyp_Fenstertyp;
        if (!EqualsNoCase(callerName_, WKey<u"exterf">())) callerType_ = u"ptabtyp";
    } else if (EqualsNoCase(modulClass_, WKey<u"hxentrytyp_vorlage">())) {
        entryTyp_ = aEntryTyp_Vorlage;
        callerType_ = u"ptabvorlage";
    } else if (EqualsNoCase(modulClass_, WKey<u"hxentrytyp_vorlage_aus_etyp">())) {
        entryTyp_ = aEntryTyp_VorlageAusETyp;
        callerType_ = u"ptabeinzeltyp";
    } else if (EqualsNoCase(modulClass_, WKey<u"hxentrytyp_rolladen">())) {
        entryTyp_ = aEntryTyp_Rolladen;
    }
    // Applies when no entry type is set, so a type recognised from the module class is kept.
    if (entryTyp_ == aEntryTyp_None && (mode == 2 || mode == 8)) entryTyp_ = aEntryTyp_Fenstertyp;

    // Has to follow the choice of the entry type, because a window type without a short name gets
    // "typintern" where others get an empty text.
    P::GetFTypKurzbezeichnung(item, typKurz_, error, false,
                              entryTyp_ == aEntryTyp_Fenstertyp ? W_LStringW(u"typintern") : W_LStringW());
    preistabKennung_ = 0;
    P::GetPreistabellenkennung(item, preistabKennung_, error, false, 0);
    P::GetKonstruktionsdaten(item, technikdaten_, error, false);
    P::GetVorschaudaten(item, vorschaudaten_, error, false);

    bool visibleDefault = !InModes(mode, {4, 5, 11, 12, 13, 15, 17, 18, 20, 22, 23, 25, 26});
    // Mode 2 shows the capture just when a dimension is lacking: width 1200 with a null height
    // gives visible, width 1200 with height 1400 gives hidden.
    if (mode == 2) visibleDefault = breite_.IsNull() || hoehe_.IsNull();
    visible_ = visibleDefault;
    // The computed value is a default; a visibility given in the item takes precedence.
    P::GetVisible(item, visible_, error, false, visibleDefault);

    P::GetEKennung(item, eKennung_, error, false, u"Fenster");
    if (eKennung_.IsEmpty()) eKennung_ = u"Fenster";
    P::GetFolgePos(item, folgePos_, error, false, false);

    preisKalk_ = mode == 17;
    webShop_ = mode == 22;
    // Mode 24 alone is not enough, the file name must also be non-empty. A name left from an
    // earlier load has no effect in other modes.
    withUneciFile_ = mode == 24 && !uneciFile_.IsEmpty();
    return true;
}
