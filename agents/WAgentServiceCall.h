// What the agents' service calls share beyond the service-call shape: the provider getter that hands on
// the agent's workspace, and the check of the answer's "call_return".
#pragma once

#include "settings/WServiceCallShape.h"

// The getter that asks the settings singleton's forwarder with `workspace` (borrowed, may be null) and no
// ping, at the time of the call.
W_ServiceProviderGetter WAgentProvider(W_SettingsProviderForwarder forwarder, IWorkSpace* workspace);

// Requires the boolean "call_return": a missing or null one fails the call after "WAF_ERR_MISSING_XVALUE"
// with "call_return"; otherwise its value goes to `callReturn` (a value of another type counts as false).
// `callReturn` must outlive the call that runs the check.
W_ServiceAnswerCheck WRequireCallReturn(bool& callReturn);
