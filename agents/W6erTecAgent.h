// The base of the agents that the technical host modules derive for one call of the construction module:
// it loads the call's parameters from the host's item, hands them to the construction and capture module
// through the capture call block, takes the answer back, and calls the evaluation services. A host agent
// supplies its class name and its call mode and decides when to run which step.
#pragma once

#include <memory>

#include "agents/W6erAgent.h"
#include "callparams/WV6ErfassungsParams.h"
#include "callparams/WWexlaHXHxCtrlErfParameter.h"

class W_6erTecAgent : public W_6erAgent {
  public:
    // Copies the call parameters and the call block; the error object starts empty and not in collect mode,
    // parameter item and result item start null.
    W_6erTecAgent(const W_6erTecAgent& other);
    // Assigns the call parameters and the call block; error object, parameter item and result item stay.
    W_6erTecAgent& operator=(const W_6erTecAgent& other);
    // The result item is not deleted (see W_6erAgent).
    ~W_6erTecAgent() override;

  protected:
    // The error object collects (its handling step reports nothing).
    W_6erTecAgent();

    // Re-creates the temporary folder, then loads the call parameters from the parameter item in the
    // agent's call mode. False, with "W_6erAgent - Keine Übergabeparameter von WexlaHX vorhanden", without a
    // parameter item; otherwise what loading answered. The trace switch "HXCTRL_TIMELOG" at 1 logs the step
    // times into the logger when it exists.
    virtual bool Init();
    // The call mode (1 to 26) in which the call parameters are loaded.
    virtual int GetAgentMode() = 0;
    // A host agent may override and ask it; the library does not.
    virtual bool CheckHasValidLanguageSettings() const { return true; }

    // Runs the construction with the call parameters and takes the answer back into them. Answers the
    // construction module's answer for the caller to keep, or null:
    // - null and ok false on every failure, the reasons in GetError();
    // - null and ok true when the capture was aborted ("call_return" false or construction status 1; aborted
    //   true) or the call parameters grant read access only (aborted false): nothing, or for status 1 only
    //   the error list, is taken back.
    // The extra class (may be empty) goes into "service_data" after "global"; it stays in `extra` only when
    // "global" could not be written, and is deleted with "service_data" otherwise.
    std::unique_ptr<W_ExchangeItemClass> CallKonstruktion(bool& ok,
                                                          std::unique_ptr<W_ExchangeItemClass>& extra,
                                                          bool& aborted);
    // Runs "DoAuswertung" (whole true) or "DoArtikelAuswertung" with a "service_data" class that adopts the
    // second class and then the first (either may be empty); both are deleted when the call returns. Answers
    // the evaluation module's answer, or null on failure. `aborted` is false afterwards.
    std::unique_ptr<W_ExchangeItemClass> CallAuswertung(std::unique_ptr<W_ExchangeItemClass> first,
                                                        std::unique_ptr<W_ExchangeItemClass> second,
                                                        bool& aborted, bool whole);

    // Copies the call parameters into the call block and, when that succeeds, adds the block as "global" to
    // `target`.
    bool GetCallParamsForErfassung(W_ExchangeItemClass& target);
    // Reads the answer into the call block and, when that succeeds, from there into the call parameters
    // (`aborted` tells construction status 1). False only when the block could not read the answer.
    bool GetReturnParamsAfterErfassung(const W_ExchangeItemClass* answer, bool& aborted);

    // One call of the construction module in the agents' form of the service-call shape; the answer must
    // carry "call_return", whose negation becomes `aborted` (written only on success).
    std::unique_ptr<W_ExchangeItemClass> CallKonstruktionFillExchangeService(
        const W_LStringW& serviceName, const W_ExchangeItemClass& arguments, bool& aborted) const;
    // One call of the evaluation module in the agents' form of the service-call shape; `aborted` is set to
    // false and stays so.
    std::unique_ptr<W_ExchangeItemClass> CallAuswertungFillExchangeService(
        const W_LStringW& serviceName, const W_ExchangeItemClass& arguments, bool& aborted) const;

    W_WexlaHXHxCtrlErfParameter& CallParams() { return callParams_; }
    const W_WexlaHXHxCtrlErfParameter& CallParams() const { return callParams_; }
    W_V6ErfassungsParams& ErfassungsParams() { return erfassungsParams_; }
    const W_V6ErfassungsParams& ErfassungsParams() const { return erfassungsParams_; }

  private:
    W_WexlaHXHxCtrlErfParameter callParams_;
    W_V6ErfassungsParams erfassungsParams_;
};
