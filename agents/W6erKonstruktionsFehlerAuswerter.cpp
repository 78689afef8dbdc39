#include "agents/W6erKonstruktionsFehlerAuswerter.h"

#include <memory>

#include "agents/W6erErrErrorDatenAufbereiter.h"
#include "wrl/WMisc.h"

namespace {
const char16_t kWhere[] = u"W_6erKonstruktionsFehlerAuswerter - konstruktionslog";
}  // namespace

bool W_6erKonstruktionsFehlerAuswerter::DoWork() {
    Init();
    return BereiteFehlerAuf(GetResult());
}

bool W_6erKonstruktionsFehlerAuswerter::BereiteFehlerAuf(W_ExchangeItemClass* root) {
    if (!root) return false;
    std::unique_ptr<W_ExchangeItemSequence> logItem(new W_ExchangeItemSequence(u"konstruktionslog"));
    if (!logItem) return WReportNoMemory(kWhere, u"the log");

    W_ErrorLog log;
    W_6erErrErrorDatenAufbereiter reader;
    reader.GetAufbereiteteDaten(log);  // a missing or unreadable file leaves the log empty

    // The ERR file's lines alone, before the handler's errors join the log.
    W_ErrorLog errLines;
    log.CopyToErrorLog(errLines);
    W_Error errLinesError;
    errLines.ToError(errLinesError);

    IErrorHandler& handler = WGetActiveErrorHandler();
    W_Error held;
    if (handler.HasErrors()) {
        handler.TakeOverErrors(held);
        log.AddError(held);
    }
    // An empty report would leave the handler holding an error with nothing in it, and the next
    // evaluation would count it as a construction error.
    if (!errLinesError.IsEmpty()) handler.ReportError(errLinesError);

    // The log and the flag go into the root together or not at all; on failure the handler gets back the
    // errors it held, so that nothing is lost.
    const int before = root->GetCount();
    bool written = log.ToExchangeItem(logItem.get(), nullptr);  // reports its own failure
    if (written && !root->AddItem(std::move(logItem))) written = WReportNoMemory(kWhere, u"the log");
    if (written && !root->AddValue(u"with_konstruktionsfehler", X_Bool(!log.IsEmpty())))
        written = WReportNoMemory(kWhere, u"\"with_konstruktionsfehler\"");
    if (!written) {
        while (root->GetCount() > before)
            root->RemoveItem(root->GetItemByIdx(root->GetCount() - 1));
        if (!held.IsEmpty()) handler.ReportError(held);
    }
    return written;
}
