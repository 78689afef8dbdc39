// The agent that asks the construction-reference module for its list of construction references and for
// calculation modes and their translations.
#pragma once

#include <memory>

#include "agents/W6erAgent.h"
#include "wrl/WExchange.h"

class IWorkSpace;

class W_KonstruktionsBezugAgent : public W_6erAgent {
  public:
    W_DECLARE_HEAP

    // The workspace is borrowed, may be null, and is handed to the provider getter.
    explicit W_KonstruktionsBezugAgent(IWorkSpace* workspace) : workspace_(workspace) {}
    ~W_KonstruktionsBezugAgent() override = default;
    W_KonstruktionsBezugAgent(const W_KonstruktionsBezugAgent&) = delete;
    W_KonstruktionsBezugAgent& operator=(const W_KonstruktionsBezugAgent&) = delete;

    W_LStringW ClassName() const override { return StaticClassName(); }
    virtual W_LStringW LowerClassName() const { return StaticLowerClassName(); }

    static W_LStringW StaticClassName() { return W_LStringW(u"W_KonstruktionsBezugAgent"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().MakeLower(); }

    // One call of the construction-reference module in the agents' form of the service-call shape; only
    // "return" is checked and `aborted` is always false afterwards. Null on failure, the reasons in
    // GetError(). The arguments stay the caller's; the answer is the caller's.
    std::unique_ptr<W_ExchangeItemClass> CallFillExchangeService(const W_LStringW& serviceName,
                                                                 const W_ExchangeItemClass& arguments,
                                                                 bool& aborted) const;

    // "liste_KonsBezug": the construction references.
    std::unique_ptr<W_ExchangeItemClass> GetKonstruktionsBezugListe(const W_ExchangeItemClass& arguments);
    // "#$get_calc_modes".
    std::unique_ptr<W_ExchangeItemClass> GetCalcModes(const W_ExchangeItemClass& arguments);
    // "#$get_calc_modetranslations".
    std::unique_ptr<W_ExchangeItemClass> GetCalcModeTranslations(const W_ExchangeItemClass& arguments);

  private:
    std::unique_ptr<W_ExchangeItemClass> Request(const W_LStringW& serviceName,
                                                 const W_ExchangeItemClass& arguments);

    IWorkSpace* workspace_ = nullptr;  // borrowed
};
