/*
 * Sends requests to the construction-reference module and hands the answers back. The three named
 * queries differ just in their service name and go through Request, which calls
 * CallFillExchangeService; that forwards to the shared WCallForeignService with the provider
 * getter, the workspace and the agent's error sink.
 */
#include "agents/WKonstruktionsBezugAgent.h"

#include "agents/WAgentServiceCall.h"
#include "settings/W6erSettings.h"

namespace {
const W_ServiceCallParticulars kKonstruktionsBezugCall{
    "konstruktionsbezug",         "konstruktionsbezug",
    /*missingReturnFails=*/false,
    /*collectLocally=*/true,      "WKonstruktionsBezugAgent", 147, 154};
}  // namespace

std::unique_ptr<W_ExchangeItemClass> W_KonstruktionsBezugAgent::CallFillExchangeService(
    const W_LStringW& serviceName, const W_ExchangeItemClass& arguments, bool& aborted) const {
    // Cleared before the call, so the caller's flag has a defined value even when the call fails
    // and null comes back.
    aborted = false;
    return WCallForeignService(
        kKonstruktionsBezugCall,
        WAgentProvider(&W_V6Settings::GetKonstruktionsBezugForeignServiceProvider, workspace_), serviceName,
        arguments, ErrorSink());
}

std::unique_ptr<W_ExchangeItemClass> W_KonstruktionsBezugAgent::Request(
    const W_LStringW& serviceName, const W_ExchangeItemClass& arguments) {
    // The flag stays local: callers of the named queries see just an answer or null.
    bool aborted = false;
    std::unique_ptr<W_ExchangeItemClass> answer = CallFillExchangeService(serviceName, arguments, aborted);
    if (aborted) return nullptr;
    return answer;
}

std::unique_ptr<W_ExchangeItemClass> W_KonstruktionsBezugAgent::GetKonstruktionsBezugListe(
    const W_ExchangeItemClass& arguments) {
    return Request("liste_KonsBezug", arguments);
}

std::unique_ptr<W_ExchangeItemClass> W_KonstruktionsBezugAgent::GetCalcModes(
    const W_ExchangeItemClass& arguments) {
    return Request("#$get_calc_modes", arguments);
}

std::unique_ptr<W_ExchangeItemClass> W_KonstruktionsBezugAgent::GetCalcModeTranslations(
    const W_ExchangeItemClass& arguments) {
    return Request("#$get_calc_modetranslations", arguments);
}
