/*
 * Carries out one construction or evaluation call for a derived agent. Init has to run first,
 * because it fills callParams_ from the parameter item. CallKonstruktion then sends those values
 * through erfassungsParams_ into a "service_data" class, calls the foreign service and brings the
 * answer back by the same route in reverse. The evaluation uses neither member and passes on just
 * the classes it is given.
 */
#include "agents/W6erTecAgent.h"

#include "agents/WAgentServiceCall.h"
#include "callparams/WExchangeKey.h"
#include "settings/W6erSettings.h"
#include "settings/WHxCtrlLogger.h"
#include "wrl/WMisc.h"

namespace {

const W_ServiceCallParticulars kKonstruktionCall{"konstruktion",
                                                 "konstruktion",
                                                 /*missingReturnFails=*/false,
                                                 /*collectLocally=*/true,
                                                 "W6erTecAgent",
                                                 257,
                                                 264};
const W_ServiceCallParticulars kAuswertungCall{
    "auswertung", "auswertung", /*missingReturnFails=*/false, /*collectLocally=*/true, "W6erTecAgent",
    321,          328};

// The logger when the trace switch asks for step times; the logger is looked at only then.
W_HxCtrlLogger* TimeLogger() {
    // With another setting, or without a logger, the result is null; Init tests that pointer
    // before each use of its timer and so measures nothing.
    if (W_Trace::GetTraceSetting(WKey<u"HXCTRL_TIMELOG">()) != 1) return nullptr;
    return W_HxCtrlLogger::GetInstance();
}

}  // namespace

W_6erTecAgent::W_6erTecAgent() {
    GetError().SetSammelModus(true);
}

W_6erTecAgent::W_6erTecAgent(const W_6erTecAgent& other)
    : W_6erAgent(other), callParams_(other.callParams_), erfassungsParams_(other.erfassungsParams_) {}

W_6erTecAgent& W_6erTecAgent::operator=(const W_6erTecAgent& other) {
    if (this != &other) {
        W_6erAgent::operator=(other);
        callParams_ = other.callParams_;
        erfassungsParams_ = other.erfassungsParams_;
    }
    return *this;
}

W_6erTecAgent::~W_6erTecAgent() = default;

bool W_6erTecAgent::Init() {
    W_HxCtrlLogger* logger = TimeLogger();
    W_HighResTimer timer;
    if (logger != nullptr) timer.Start();

    W_V6Settings::Instance().InitTempPath();  // a folder that cannot be re-created does not stop the call
    if (logger != nullptr) {
        timer.Stop();
        logger->AddTime("hxctrl_W_6erTecAgent_Init_InitTempPath", timer.GetTime());
        timer.Restart();
    }

    const W_ExchangeItemClass* parameter = GetParameter();
    if (parameter == nullptr) {
        GetError().AddTailError(u"W_6erAgent - Keine Übergabeparameter von WexlaHX vorhanden", 0);
        return false;
    }
    const bool loaded = callParams_.Load(GetAgentMode(), parameter, GetError());
    if (logger != nullptr) {
        timer.Stop();
        logger->AddTime("hxctrl_W_6erTecAgent_Init_Load", timer.GetTime());
    }
    return loaded;
}

// ---------------------------------------------------------------------------------------------------------
// The construction

bool W_6erTecAgent::GetCallParamsForErfassung(W_ExchangeItemClass& target) {
    // The order counts: the second step writes out what the first has just put into
    // erfassungsParams_, so swapping them would send the block's previous values. If the first
    // fails, `target` gains nothing.
    return callParams_.SetErfassungsParams(erfassungsParams_, GetError()) &&
           erfassungsParams_.GetCallParamsForErfassung(target, GetError());
}

bool W_6erTecAgent::GetReturnParamsAfterErfassung(const W_ExchangeItemClass* answer, bool& aborted) {
    // On this early return callParams_ and `aborted` are untouched, so the previous parameters
    // survive an unreadable answer.
    if (!erfassungsParams_.GetReturnParamsAfterErfassung(answer, GetError())) return false;
    // False when the answer's objects could not be copied: the answer would be taken over incomplete.
    return callParams_.GetErfassungsParams(erfassungsParams_, aborted, GetError());
}

std::unique_ptr<W_ExchangeItemClass> W_6erTecAgent::CallKonstruktion(
    bool& ok, std::unique_ptr<W_ExchangeItemClass>& extra, bool& aborted) {
    // Set first so that an early null counts as a failure unless a later line turns it true. Null
    // alone is ambiguous: "call_return" false ends with ok true and aborted true, a failed service
    // with ok false and `aborted` as the caller passed it. Hence `aborted` means something only
    // when ok is true.
    ok = false;
    W_ExchangeItemClass arguments(WKey<u"service_data">());
    if (!GetCallParamsForErfassung(arguments)) return nullptr;  // the extra class stays the caller's
    if (extra) arguments.AddItem(std::move(extra));

    const W_LStringW& service =
        erfassungsParams_.GetVisible() ? WKey<u"GetKonstruktion">() : WKey<u"GetKonstruktionBatch">();
    std::unique_ptr<W_ExchangeItemClass> answer =
        CallKonstruktionFillExchangeService(service, arguments, aborted);
    if (!answer) return nullptr;

    // An aborted capture or read-only access takes nothing back.
    if (aborted || !callParams_.GetHasFullAccess()) {
        ok = true;
        return nullptr;
    }
    // `aborted` is false on arrival here, so if it is true afterwards, the construction status set
    // it and not "call_return".
    if (!GetReturnParamsAfterErfassung(answer.get(), aborted)) return nullptr;
    ok = true;
    if (aborted) return nullptr;  // construction status 1: only the error list was taken
    return answer;
}

std::unique_ptr<W_ExchangeItemClass> W_6erTecAgent::CallKonstruktionFillExchangeService(
    const W_LStringW& serviceName, const W_ExchangeItemClass& arguments, bool& aborted) const {
    bool callReturn = true;
    std::unique_ptr<W_ExchangeItemClass> answer = WCallForeignService(
        kKonstruktionCall, WSettingsProvider(&W_V6Settings::GetKonstruktionForeignServiceProvider),
        serviceName, arguments, ErrorSink(), WRequireCallReturn(callReturn));
    // Without an answer callReturn may still have its starting value true, which would read as
    // "not aborted"; the caller's value is therefore left alone.
    if (answer) aborted = !callReturn;
    return answer;
}

// ---------------------------------------------------------------------------------------------------------
// The evaluation

std::unique_ptr<W_ExchangeItemClass> W_6erTecAgent::CallAuswertung(
    std::unique_ptr<W_ExchangeItemClass> first, std::unique_ptr<W_ExchangeItemClass> second, bool& aborted,
    bool whole) {
    W_ExchangeItemClass arguments(WKey<u"service_data">());
    // The second class goes in ahead of the first, and a null one is skipped; with both null the
    // service gets an empty "service_data".
    if (second) arguments.AddItem(std::move(second));
    if (first) arguments.AddItem(std::move(first));
    return CallAuswertungFillExchangeService(whole ? WKey<u"DoAuswertung">() : WKey<u"DoArtikelAuswertung">(),
                                             arguments, aborted);
}

std::unique_ptr<W_ExchangeItemClass> W_6erTecAgent::CallAuswertungFillExchangeService(
    const W_LStringW& serviceName, const W_ExchangeItemClass& arguments, bool& aborted) const {
    // Cleared before the call, so the value is defined even on failure. No "call_return" is asked
    // for here, unlike in the construction call.
    aborted = false;
    return WCallForeignService(kAuswertungCall,
                               WSettingsProvider(&W_V6Settings::GetAuswertungForeignServiceProvider),
                               serviceName, arguments, ErrorSink());
}
