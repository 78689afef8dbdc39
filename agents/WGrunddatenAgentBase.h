// The agent that asks the base-data module to convert a position's base data into the formats of the
// legacy technical data ("$Convert_to_v6", "$Convert_to_v6x") or into the exchange form ("$Convert_to_plx").
#pragma once

#include <memory>

#include "agents/W6erAgent.h"
#include "wrl/WArchive.h"
#include "wrl/WExchange.h"

class IWorkSpace;
class W_WexlaHXHxCtrlErfParameter;

class W_GrunddatenAgentBase : public W_6erAgent {
  public:
    W_DECLARE_HEAP

    // `access` true means full access; the workspace is borrowed and handed to the provider getter.
    W_GrunddatenAgentBase(bool access, const W_LStringW& modulSektion, IWorkSpace* workspace);
    W_GrunddatenAgentBase(const W_LStringW& modulSektion, IWorkSpace* workspace);
    explicit W_GrunddatenAgentBase(IWorkSpace* workspace);
    ~W_GrunddatenAgentBase() override = default;

    W_LStringW ClassName() const override { return StaticClassName(); }
    virtual W_LStringW LowerClassName() const { return StaticLowerClassName(); }

    static W_LStringW StaticClassName() { return W_LStringW(u"W_GrunddatenAgentBase"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().MakeLower(); }

    // "$Convert_to_v6" with the call parameters' base data: the answer's "grunddaten" (required) becomes
    // `grunddaten`, "beschlagdaten" and "kantelkalkulation" their outputs when present, and "tec_merkmale"
    // replaces the call parameters' technical features. An aborted call ("call_return" false) gives true and
    // leaves every output as it was.
    bool ConvertGrunddatenTo6erFormat(W_WexlaHXHxCtrlErfParameter& params,
                                      W_RefBasis_SC<W_Archive>& grunddaten,
                                      W_RefBasis_SC<W_Archive>& beschlagdaten, bool& aborted,
                                      bool& kantelkalkulation);
    // "$Convert_to_v6x": "grunddaten" and "xgrunddaten" (both required) and "beschlagdaten" (when present).
    // On failure no output is touched; an aborted call gives true and touches none.
    bool ConvertGrunddatenToExtended6erFormat(const W_RefBasis_SC<W_Archive>& grunddatenIn,
                                              W_RefBasis_SC<W_Archive>& grunddatenOut,
                                              W_RefBasis_SC<W_Archive>& xgrunddaten,
                                              W_RefBasis_SC<W_Archive>& beschlagdaten, bool& aborted);
    // The same, keeping only the extended base data.
    bool ConvertGrunddatenToExtended6erFormat(const W_RefBasis_SC<W_Archive>& grunddatenIn,
                                              W_RefBasis_SC<W_Archive>& xgrunddaten, bool& aborted);
    // "$Convert_to_plx" for the given module section: the answer's class "grunddaten" becomes `result`
    // (the caller's from then on). False, without an entry, when the answer holds no such class.
    bool ConvertGrunddatenToPLXFormat(const W_LStringW& modulSektion,
                                      const W_RefBasis_SC<W_Archive>& grunddaten,
                                      std::unique_ptr<W_ExchangeItemClass>& result, bool& aborted);

  protected:
    // A fresh agent: empty module section, no workspace, full access; nothing of a copied source is taken.
    W_GrunddatenAgentBase();
    W_GrunddatenAgentBase(const W_GrunddatenAgentBase&);
    // Changes nothing.
    W_GrunddatenAgentBase& operator=(const W_GrunddatenAgentBase&) { return *this; }

    // One call of the base-data module in the agents' form of the service-call shape; only "return" is
    // checked. Null on failure, the reasons in GetError().
    std::unique_ptr<W_ExchangeItemClass> CallFillExchangeService(const W_LStringW& serviceName,
                                                                 const W_ExchangeItemClass& arguments) const;
    // The same, also requiring "call_return": `aborted` is set to false first and, on success, to the
    // negation of "call_return".
    std::unique_ptr<W_ExchangeItemClass> CallFillExchangeService(const W_LStringW& serviceName,
                                                                 const W_ExchangeItemClass& arguments,
                                                                 bool& aborted) const;

    IWorkSpace* GetWorkSpace() const { return workspace_; }
    const W_LStringW& GetModulSektion() const { return modulSektion_; }
    bool GetAccess() const { return access_; }

  private:
    // Adds "modulsektion", the blob "grunddaten" and "access" to a conversion's argument class; false when
    // the heap could not give one of them.
    bool AddConvertArguments(W_ExchangeItemClass& arguments, const W_LStringW& modulSektion,
                             const W_RefBasis_SC<W_Archive>& grunddaten) const;
    // The answer's blob `key` when present and not null; with `required`, a missing one adds
    // "WAF_ERR_MISSING_XVALUE" with the key to GetError().
    bool GetAnswerBlob(const W_ExchangeItemClass& answer, const W_LStringW& key, bool required,
                       W_RefBasis_SC<W_Archive>& value) const;

    IWorkSpace* workspace_ = nullptr;  // borrowed
    W_LStringW modulSektion_;
    bool access_ = true;
};
