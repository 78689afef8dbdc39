// Commands that the technical module offers its calling modules, and the owning list of them.
#pragma once

#include <memory>

#include "wrl/WContainers.h"
#include "wrl/WExchange.h"
#include "wrl/WObject.h"
#include "wrl/WString.h"
#include "wui/WCommand.h"

// The kind of a command (the value is sent as "cmdtyp").
enum At_TecCmdTyp : int {
    At_TecCmdTyp_NeuerFenstertyp = 1,  // new window type of a material
    At_TecCmdTyp_NeueVorlage = 2,      // new template, or new template from a single type, of a material
    At_TecCmdTyp_NeueAnbaute = 3,      // new add-on entry (roller shutter, blind, insect screen)
    At_TecCmdTyp_NeuerArtikel = 4,     // new entry of the article administration
    At_TecCmdTyp_GdEdit = 5,           // base-data edit
    At_TecCmdTyp_FensterEdit = 6,      // window-editor tab, or edit with empty info
    At_TecCmdTyp_Print = 7,            // print job
};

// The calling module a command serves (the value is sent as "cmdusedfortyp").
enum At_TecCmdUsedForTyp : int {
    At_TecCmdUsedFor_Preistabellen = 1,
    At_TecCmdUsedFor_Typverwaltung = 2,
    At_TecCmdUsedFor_WexlaHX = 3,
    At_TecCmdUsedFor_ArtikelVw = 4,
    At_TecCmdUsedFor_BauteilVw = 5,
    At_TecCmdUsedFor_Mengenlisten = 6,
};

// One command: its ids, kind, calling module, additional info and, once initialised, the UI command.
class W_HXCommand {
  public:
    W_DECLARE_HEAP

    virtual ~W_HXCommand();
    W_HXCommand(const W_HXCommand&) = delete;
    W_HXCommand& operator=(const W_HXCommand&) = delete;

    // Creates and loads the UI command once; a failed attempt leaves the command uninitialised, and a
    // later call tries again.
    bool InitCommand();
    W_LStringW GetAdditionalInfo() const { return info; }

    // A new class "cmddescription" owned by the caller, or null when the command is not initialised (or
    // the UI command cannot describe itself).
    virtual W_ExchangeItemClass* ToExchangeItem() const;

    int GetOrgResCmdId() const { return orgResCmdId; }
    int GetVirtCmdId() const { return virtCmdId; }
    bool IsInitialised() const { return initialised; }
    bool IsEnabled() const { return enabled; }
    At_TecCmdTyp GetCmdTyp() const { return cmdTyp; }
    At_TecCmdUsedForTyp GetCmdUsedForTyp() const { return cmdUsedForTyp; }
    // The UI command; null until InitCommand succeeded.
    const W_Command* GetCommand() const { return command.get(); }

  protected:
    W_HXCommand(int resourceId, bool enabled, int virtualId, At_TecCmdTyp typ, At_TecCmdUsedForTyp usedFor,
                const W_LStringW& info);

  private:
    int orgResCmdId;
    int virtCmdId;
    bool initialised = false;
    std::unique_ptr<W_Command> command;
    bool enabled;
    W_LStringW info;
    At_TecCmdTyp cmdTyp;
    At_TecCmdUsedForTyp cmdUsedForTyp;
};

// Creates a new entry: a window type, a template, an add-on or an article entry. Its info is "Entwurf".
class W_HXNewCommand : public W_HXCommand {
  public:
    W_HXNewCommand(int resourceId, bool enabled, int virtualId, At_TecCmdTyp typ, At_TecCmdUsedForTyp usedFor,
                   const W_LStringW& modulSektion, const W_LStringW& entryTyp);
    // The base's class with "modulsektion" and "hxentryyp" added, or null.
    W_ExchangeItemClass* ToExchangeItem() const override;

    const W_LStringW& GetModulSektion() const { return modulSektion; }
    const W_LStringW& GetEntryTyp() const { return entryTyp; }

  private:
    W_LStringW modulSektion;
    W_LStringW entryTyp;
};

// Base of the edit commands.
class W_HXEditCommand : public W_HXCommand {
  protected:
    W_HXEditCommand(int resourceId, bool enabled, int virtualId, At_TecCmdTyp typ,
                    At_TecCmdUsedForTyp usedFor, const W_LStringW& info)
        : W_HXCommand(resourceId, enabled, virtualId, typ, usedFor, info) {}
    ~W_HXEditCommand() override = default;
};

// Opens a tab of the window editor; the info is the tab's name.
class W_HXFensterEditCommand : public W_HXEditCommand {
  public:
    W_HXFensterEditCommand(int resourceId, bool enabled, int virtualId, At_TecCmdUsedForTyp usedFor,
                           const W_LStringW& tab)
        : W_HXEditCommand(resourceId, enabled, virtualId, At_TecCmdTyp_FensterEdit, usedFor, tab) {}
};

// Edits the base data of the roller shutter; the info is "Rolladen".
class W_HXGdEditCommand : public W_HXEditCommand {
  public:
    W_HXGdEditCommand(int resourceId, bool enabled, int virtualId, At_TecCmdUsedForTyp usedFor)
        : W_HXEditCommand(resourceId, enabled, virtualId, At_TecCmdTyp_GdEdit, usedFor,
                          W_LStringW("Rolladen")) {}
};

// Edit command with an empty info.
class W_HXAvEditCommand : public W_HXEditCommand {
  public:
    W_HXAvEditCommand(int resourceId, bool enabled, int virtualId, At_TecCmdUsedForTyp usedFor)
        : W_HXEditCommand(resourceId, enabled, virtualId, At_TecCmdTyp_FensterEdit, usedFor, W_LStringW()) {}
};

// Prints; the info is the print job's name.
class W_HXPrintCommand : public W_HXCommand {
  public:
    W_HXPrintCommand(int resourceId, bool enabled, int virtualId, At_TecCmdUsedForTyp usedFor,
                     const W_LStringW& printJob)
        : W_HXCommand(resourceId, enabled, virtualId, At_TecCmdTyp_Print, usedFor, printJob) {}
};

// The commands of a manager by command id, in a hash map of 30 buckets whose hash is the key itself. The
// list owns its commands.
class W_HXCommandListe : public W_KeyValueList_Map<int, W_HXCommand*> {
  public:
    W_HXCommandListe();
    ~W_HXCommandListe() override;
    W_HXCommandListe(const W_HXCommandListe&) = delete;
    W_HXCommandListe& operator=(const W_HXCommandListe&) = delete;

    // Initialises the commands in the map's order and stops at the first that fails (false).
    bool InitCommands();
    // Appends the class of every initialised command, in the map's order, to `target`. False, with a report
    // and `target` as it was, when the heap cannot give a command's class.
    bool AppendExchangeItems(W_ExchangeNode& target) const;
    // A new sequence "cmddescriptionlist" (owned by the caller) with the class of every initialised
    // command, in the map's order; null only when the heap fails.
    W_ExchangeItemSequence* ToExchangeItem() const;
};
