#include "settings/WHxCommandManager.h"

#include "settings/W6erSettings.h"
#include "wrl/WError.h"

namespace {

// A window-editor tab: its command id and name.
struct TabRow {
    int id;
    const char* tab;
};

// A new-entry command of the article administration or an add-on.
struct EntryRow {
    int id;
    const char* entryTyp;
};

void ReportInitFailure(const char* text) {
    W_Error error;
    error.AddTailDetailError(W_LStringW(text), 0);
    WGetActiveErrorHandler().ReportError(error);
}

}  // namespace

// Meant to run once per object: a second run would offer keys the list already holds, AddCommand
// would refuse them and Init would return false. After a failure the commands added so far stay in
// the list.
bool W_HxCommandManager::Init() {
    if (!SetCommandList()) {
        ReportInitFailure("CommandList for WexlaHX could not be set");
        return false;
    }
    if (!InitCommandList()) {
        ReportInitFailure("CommandList for WexlaHX could not be initialized");
        return false;
    }
    return true;
}

bool W_HxCommandManager::InitCommandList() {
    return commands.InitCommands();
}

// Ownership passes to the list only at the release. A duplicate id in a table shows up here as
// false and makes Init fail.
bool W_HxCommandManager::AddCommand(int key, std::unique_ptr<W_HXCommand> command) {
    if (!command) return false;
    W_HXCommand* present = nullptr;
    if (commands.Lookup(key, present)) return false;  // the earlier command stays; the offered one dies here
    commands.SetAt(key, command.release());
    return true;
}

// An unknown key gives an empty text, which a command with an empty info gives as well.
W_LStringW W_HxCommandManager::GetAdditionalInfo(int key) const {
    W_HXCommand* command = nullptr;
    if (!commands.Lookup(key, command) || !command) return W_LStringW();
    return command->GetAdditionalInfo();
}

bool W_HxCommandManager::ToExchangeItem(W_ExchangeItem* target) const {
    if (!target) return false;
    W_ExchangeItemSequence* sequence = target->GetExchangeItemSequence();
    if (!sequence) return false;
    return commands.AppendExchangeItems(*sequence);
}

// The helpers hand AddCommand whatever the heap gave: a failed allocation arrives as null and is refused,
// which makes the table's SetCommandList fail.
bool W_HxCommandManager::AddNewCommand(int id, At_TecCmdTyp typ, const W_LStringW& modulSektion,
                                       const W_LStringW& entryTyp) {
    // The one id serves as list key, resource id and virtual id. GetUsedModul supplies the calling
    // module, so the same helper serves every manager. Commands made here are always enabled; only
    // AddPrintCommand lets the caller choose.
    return AddCommand(id, std::unique_ptr<W_HXCommand>(
                              new W_HXNewCommand(id, true, id, typ, GetUsedModul(), modulSektion, entryTyp)));
}

bool W_HxCommandManager::AddFensterEditCommand(int id, const W_LStringW& tab) {
    return AddCommand(
        id, std::unique_ptr<W_HXCommand>(new W_HXFensterEditCommand(id, true, id, GetUsedModul(), tab)));
}

bool W_HxCommandManager::AddGdEditCommand(int id) {
    return AddCommand(id, std::unique_ptr<W_HXCommand>(new W_HXGdEditCommand(id, true, id, GetUsedModul())));
}

bool W_HxCommandManager::AddPrintCommand(int id, const W_LStringW& printJob, bool enabled) {
    return AddCommand(
        id, std::unique_ptr<W_HXCommand>(new W_HXPrintCommand(id, enabled, id, GetUsedModul(), printJob)));
}

bool W_HxTVCommandManager::SetCommandList() {
    static const char* const kMaterials[] = {"holz", "kunststoff", "alu", "holzalu", "aluplus"};
    static const EntryRow kAnbauten[] = {
        {20715, "hxentrytyp_rolladen"}, {20716, "hxentrytyp_jalousie"}, {20717, "hxentrytyp_fliegengitter"}};
    static const TabRow kTabs[] = {{20721, "Uebersicht"}, {20722, "Bemassung"}, {20725, "Beschlag"},
                                   {20724, "Fluegel"},    {20723, "Rahmen"},    {20727, "Sprossen"},
                                   {20726, "Fuellungen"}};
    bool ok = true;
    int id = 20700;
    // Each material takes three consecutive ids in the order of kMaterials: "holz" 20700 to 20702,
    // "kunststoff" 20703 to 20705, and so on up to "aluplus" 20712 to 20714. The add-ons start
    // right after that at 20715, so a sixth material would take their ids, the add-on rows would
    // be refused and the result would be false. Reordering the names changes the ids.
    for (const char* material : kMaterials) {
        const W_LStringW section(material);
        // The &= evaluates its right side even when ok is already false, so one refused command
        // does not keep the rest from being added.
        ok &= AddNewCommand(id++, At_TecCmdTyp_NeuerFenstertyp, section, W_LStringW("hxentrytyp_fenstertyp"));
        ok &= AddNewCommand(id++, At_TecCmdTyp_NeueVorlage, section, W_LStringW("hxentrytyp_vorlage"));
        ok &=
            AddNewCommand(id++, At_TecCmdTyp_NeueVorlage, section, W_LStringW("hxentrytyp_vorlage_aus_etyp"));
    }
    for (const EntryRow& row : kAnbauten)
        ok &= AddNewCommand(row.id, At_TecCmdTyp_NeueAnbaute, W_LStringW("*"), W_LStringW(row.entryTyp));
    ok &= AddGdEditCommand(20720);
    for (const TabRow& row : kTabs)
        ok &= AddFensterEditCommand(row.id, W_LStringW(row.tab));
    return ok;
}

bool W_HxPtabCommandManager::SetCommandList() {
    static const TabRow kTabs[] = {{20731, "Uebersicht"}, {20738, "Entwurf"},           {20732, "Bemassung"},
                                   {20735, "Beschlag"},   {20734, "Fluegel"},           {20733, "Rahmen"},
                                   {20737, "Sprossen"},   {20736, "Fuellungen"},        {20739, "Anbaute"},
                                   {20760, "Handelstyp"}, {20761, "Konstruktionsbezug"}};
    bool ok = AddGdEditCommand(20730);
    for (const TabRow& row : kTabs)
        ok &= AddFensterEditCommand(row.id, W_LStringW(row.tab));
    return ok;
}

// These tabs use the same ids as in W_HxPtabCommandManager; the calling module stored in each
// command tells them apart.
bool W_HxWexlaHXCommandManager::SetCommandList() {
    static const TabRow kTabs[] = {{20731, "Uebersicht"}, {20732, "Bemassung"}, {20735, "Beschlag"},
                                   {20734, "Fluegel"},    {20733, "Rahmen"},    {20737, "Sprossen"},
                                   {20736, "Fuellungen"}};
    bool ok = true;
    for (const TabRow& row : kTabs)
        ok &= AddFensterEditCommand(row.id, W_LStringW(row.tab));
    return ok;
}

bool W_HxArtVwCommandManager::SetCommandList() {
    static const EntryRow kArtikel[] = {{20750, "hxentrytyp_technikprofil"},
                                        {20751, "hxentrytyp_technikbeschlag"},
                                        {20753, "hxentrytyp_aluplusprofil"},
                                        {20752, "hxentrytyp_rolladenprofil"}};
    bool ok = true;
    // Row order does not settle the order of the output: the descriptions are written in the map's
    // order.
    for (const EntryRow& row : kArtikel)
        ok &= AddNewCommand(row.id, At_TecCmdTyp_NeuerArtikel, W_LStringW("*"), W_LStringW(row.entryTyp));
    return ok;
}

bool W_HxBaVwCommandManager::SetCommandList() {
    // The right is queried while the list is being built, and this sends a service request.
    // Without the right the print command is still added, but InitCommand puts it in the disabled
    // state, so callers find it under 20740 either way.
    bool ok =
        AddPrintCommand(20740, W_LStringW("PrintAvListen"), W_V6Settings::Instance().SupportsAVListenDruck());
    ok &= AddFensterEditCommand(20731, W_LStringW("Uebersicht"));
    return ok;
}

bool W_HxVgVwCommandManager::SetCommandList() {
    // As with the print command above, a missing right disables the command and does not make this
    // method fail; false means only that the command could not be added.
    return AddPrintCommand(20745, W_LStringW("PrintMengenlisten"),
                           W_V6Settings::Instance().SupportsMengenListenDruck());
}
