// Command managers: for each calling module the fixed table of commands that the technical module offers it.
#pragma once

#include <memory>

#include "settings/WHXCommand.h"
#include "wrl/WExchange.h"
#include "wrl/WObject.h"

// Base of the six managers; owns its commands through the command list.
class W_HxCommandManager : public IObject {
  public:
    W_DECLARE_HEAP
    W_DECLARE_CLASSNAME(W_HxCommandManager)

    W_HxCommandManager() = default;
    ~W_HxCommandManager() override = default;
    W_HxCommandManager(const W_HxCommandManager&) = delete;
    W_HxCommandManager& operator=(const W_HxCommandManager&) = delete;

    // Fills the command list from the manager's table and initialises the commands. A failure is reported
    // to the active error handler; the manager stays usable with the commands it holds.
    bool Init();
    // Stores the command under the key unless the key is taken. The list adopts the command; a command
    // that is not stored (key taken) is destroyed. True when stored.
    bool AddCommand(int key, std::unique_ptr<W_HXCommand> command);
    // The additional info of the command under the key, or the empty text.
    W_LStringW GetAdditionalInfo(int key) const;
    // Appends the "cmddescription" class of every initialised command to the sequence `target`; false,
    // adding nothing, when `target` is null or not a sequence, or when the heap cannot give a command's
    // class (then reported).
    bool ToExchangeItem(W_ExchangeItem* target) const;

    const W_HXCommandListe& GetCommands() const { return commands; }

  protected:
    virtual bool SetCommandList() = 0;
    virtual bool InitCommandList();
    virtual At_TecCmdUsedForTyp GetUsedModul() const = 0;

    // Table helpers: each adds one command for the manager's calling module under its id (key, resource id
    // and virtual id are the same number).
    bool AddNewCommand(int id, At_TecCmdTyp typ, const W_LStringW& modulSektion, const W_LStringW& entryTyp);
    bool AddFensterEditCommand(int id, const W_LStringW& tab);
    bool AddGdEditCommand(int id);
    bool AddPrintCommand(int id, const W_LStringW& printJob, bool enabled);

  private:
    W_HXCommandListe commands;
};

// Price tables.
class W_HxPtabCommandManager : public W_HxCommandManager {
  public:
    W_DECLARE_CLASSNAME(W_HxPtabCommandManager)

  protected:
    bool SetCommandList() override;
    At_TecCmdUsedForTyp GetUsedModul() const override { return At_TecCmdUsedFor_Preistabellen; }
};

// Type administration.
class W_HxTVCommandManager : public W_HxCommandManager {
  public:
    W_DECLARE_CLASSNAME(W_HxTVCommandManager)

  protected:
    bool SetCommandList() override;
    At_TecCmdUsedForTyp GetUsedModul() const override { return At_TecCmdUsedFor_Typverwaltung; }
};

// Main application module.
class W_HxWexlaHXCommandManager : public W_HxCommandManager {
  public:
    W_DECLARE_CLASSNAME(W_HxWexlaHXCommandManager)

  protected:
    bool SetCommandList() override;
    At_TecCmdUsedForTyp GetUsedModul() const override { return At_TecCmdUsedFor_WexlaHX; }
};

// Article administration.
class W_HxArtVwCommandManager : public W_HxCommandManager {
  public:
    W_DECLARE_CLASSNAME(W_HxArtVwCommandManager)

  protected:
    bool SetCommandList() override;
    At_TecCmdUsedForTyp GetUsedModul() const override { return At_TecCmdUsedFor_ArtikelVw; }
};

// Component administration.
class W_HxBaVwCommandManager : public W_HxCommandManager {
  public:
    W_DECLARE_CLASSNAME(W_HxBaVwCommandManager)

  protected:
    bool SetCommandList() override;
    At_TecCmdUsedForTyp GetUsedModul() const override { return At_TecCmdUsedFor_BauteilVw; }
};

// Quantity lists.
class W_HxVgVwCommandManager : public W_HxCommandManager {
  public:
    W_DECLARE_CLASSNAME(W_HxVgVwCommandManager)

  protected:
    bool SetCommandList() override;
    At_TecCmdUsedForTyp GetUsedModul() const override { return At_TecCmdUsedFor_Mengenlisten; }
};
