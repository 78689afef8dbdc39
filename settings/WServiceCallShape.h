// The one shape of every service call the library makes to a sibling module: take the module's provider,
// call the service, judge the answer's "return", and report every failure under "HXCTRL_ERR_SERVICE_ACCESS"
// with the calling class's section. No exception leaves a call.
#pragma once

#include <functional>
#include <memory>

#include "waf/WForeignService.h"
#include "wrl/WError.h"
#include "wrl/WExchange.h"

// What distinguishes one calling class's service calls from another's.
struct W_ServiceCallParticulars {
    // Parameter of "HXCTRL_ERR_SERVICE_ACCESS" when the answer's "return" is false.
    W_LStringW sectionOnFalseReturn;
    // Parameter of "HXCTRL_ERR_SERVICE_ACCESS" for every other failure.
    W_LStringW sectionOnFailure;
    // An answer without "return" (or with a null one) fails after "WAF_ERR_MISSING_XVALUE" / "return";
    // otherwise such an answer is accepted as it is.
    bool missingReturnFails = false;
    // The agents' form: the provider getter, the module and the answer check report into a local error
    // object in collect mode; on failure the caller's error object gets "HXCTRL_ERR_SERVICE_ACCESS" with the
    // section and then the local object as one nested entry. A missing provider puts that key into the local
    // object first, and caught exceptions are reported into it. Otherwise everything goes to the caller's
    // error object directly.
    bool collectLocally = false;
    // Where caught exceptions are reported from: the source file's name and the lines for a
    // W_InfoException and for any other exception.
    W_LStringW source;
    int infoExceptionLine = 0;
    int otherExceptionLine = 0;
};

class W_V6Settings;

// Gives the module's provider (borrowed) or null; reports into the error object it is handed.
using W_ServiceProviderGetter = std::function<IForeignServiceProvider*(W_Error& error)>;
// A provider forwarder of the settings singleton.
using W_SettingsProviderForwarder = IForeignServiceProvider* (W_V6Settings::*)(W_Error&, IWorkSpace*, bool);
// The getter that asks the settings singleton's forwarder (no workspace, no ping) at the time of the call.
// Without a singleton the call fails like any other failure, through the exception the singleton raises.
W_ServiceProviderGetter WSettingsProvider(W_SettingsProviderForwarder forwarder);
// A further check of an answer that passed the "return" check. False fails the call; the check reports why
// into the error object it is handed.
using W_ServiceAnswerCheck = std::function<bool(const W_ExchangeItemClass& answer, W_Error& error)>;

// The error key of every failed service call and the key of a missing answer value.
inline constexpr const char* kServiceAccessErrKey = "HXCTRL_ERR_SERVICE_ACCESS";
inline constexpr const char* kMissingXValueErrKey = "WAF_ERR_MISSING_XVALUE";

// Runs one service call. The argument stays the caller's; the answer, when there is one, is the caller's.
// A "return" that is present, not null and false (or of another type than boolean) fails the call.
// Every failure, a caught exception included, gives null; an answer obtained before the failure is
// deleted, so nothing half-checked is handed out.
std::unique_ptr<W_ExchangeItemClass> WCallForeignService(const W_ServiceCallParticulars& particulars,
                                                         const W_ServiceProviderGetter& getProvider,
                                                         const W_LStringW& serviceName,
                                                         const W_ExchangeItemClass& argument, W_Error& error,
                                                         const W_ServiceAnswerCheck& check = nullptr);
