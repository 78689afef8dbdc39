/*
 * Runs one foreign service call: fetches the provider, calls the service, judges "return" and
 * turns a failure into null plus entries in the error object. WCallForeignService picks the error
 * object that collects details and owns the answer; RunCall does the steps that may throw and
 * gives back an Outcome. That outcome decides which section the final access entry carries.
 */
#include "settings/WServiceCallShape.h"

#include "settings/W6erSettings.h"

namespace {
enum class Outcome { Ok, FalseReturn, Failed };

// The part of a call that may throw: provider, service, "return" and the caller's check. Reports go to
// `report`; the answer obtained so far stays in `answer`.
Outcome RunCall(const W_ServiceCallParticulars& particulars, const W_ServiceProviderGetter& getProvider,
                const W_LStringW& serviceName, const W_ExchangeItemClass& argument, W_Error& report,
                const W_ServiceAnswerCheck& check, std::unique_ptr<W_ExchangeItemClass>& answer) {
    // An empty getter is treated like a missing provider; calling an empty std::function would
    // throw instead.
    IForeignServiceProvider* provider = getProvider ? getProvider(report) : nullptr;
    if (provider == nullptr) {
        if (particulars.collectLocally)
            report.AddTailErrKey(kServiceAccessErrKey, particulars.sectionOnFailure);
        return Outcome::Failed;
    }
    // The answer is stored through the reference at once, so the caller can still discard it when
    // a later step fails or throws.
    answer = provider->FillExchangeContainer(serviceName, argument, &report, nullptr);
    if (!answer) return Outcome::Failed;
    const W_ExchangeValue* result = answer->GetItemValue("return");
    if (result == nullptr || result->IsNull()) {
        if (particulars.missingReturnFails) {
            report.AddTailErrKey(kMissingXValueErrKey, "return");
            return Outcome::Failed;
        }
    } else if (!result->GetBoolValue()) {
        // A false "return" adds no entry here and skips the check; the separate outcome selects
        // sectionOnFalseReturn.
        return Outcome::FalseReturn;
    }
    if (check && !check(*answer, report)) return Outcome::Failed;
    return Outcome::Ok;
}
}  // namespace

W_ServiceProviderGetter WSettingsProvider(W_SettingsProviderForwarder forwarder) {
    // The singleton is asked inside the lambda, not when the getter is built, so its exception is
    // raised within the try block of WCallForeignService.
    return [forwarder](W_Error& error) -> IForeignServiceProvider* {
        return (W_V6Settings::Instance().*forwarder)(error, nullptr, false);
    };
}

std::unique_ptr<W_ExchangeItemClass> WCallForeignService(const W_ServiceCallParticulars& particulars,
                                                         const W_ServiceProviderGetter& getProvider,
                                                         const W_LStringW& serviceName,
                                                         const W_ExchangeItemClass& argument, W_Error& error,
                                                         const W_ServiceAnswerCheck& check) {
    W_Error local;
    local.SetSammelModus(true);
    W_Error& report = particulars.collectLocally ? local : error;
    std::unique_ptr<W_ExchangeItemClass> answer;
    Outcome outcome = Outcome::Failed;
    try {
        outcome = RunCall(particulars, getProvider, serviceName, argument, report, check, answer);
    } catch (const W_InfoException& exception) {
        WRL_ReportInfoException(report, exception, particulars.source, particulars.infoExceptionLine);
        outcome = Outcome::Failed;
    } catch (...) {
        WRL_ReportUncaughtException(report, "...", particulars.source, particulars.otherExceptionLine);
        outcome = Outcome::Failed;
    }
    if (outcome == Outcome::Ok) return answer;

    answer.reset();
    const W_LStringW& section =
        outcome == Outcome::FalseReturn ? particulars.sectionOnFalseReturn : particulars.sectionOnFailure;
    // In collect mode the access key comes first and the details follow as a nested entry. In
    // direct mode the details are already in `error`, so the key follows them.
    error.AddTailErrKey(kServiceAccessErrKey, section);
    if (particulars.collectLocally) error.AddTailError(local);
    return nullptr;
}
