#include "agents/W6erKonstruktionsFehlerAuswerter.h"

#include <memory>

#include "agents/W6erErrErrorDatenAufbereiter.h"
#include "wrl/WMisc.h"

bool W_6erKonstruktionsFehlerAuswerter::DoWork() {
    Init();
    return BereiteFehlerAuf(GetResult());
}

bool W_6erKonstruktionsFehlerAuswerter::BereiteFehlerAuf(W_ExchangeItemClass* root) {
    if (!root) return false;
    std::unique_ptr<W_ExchangeItemSequence> logItem(new W_ExchangeItemSequence(u"konstruktionslog"));
    if (!logItem) return false;

    W_ErrorLog log;
    W_6erErrErrorDatenAufbereiter reader;
    reader.GetAufbereiteteDaten(log);  // a missing or unreadable file leaves the log empty

    // The ERR file's lines alone, before the handler's errors join the log.
    W_ErrorLog errLines;
    log.CopyToErrorLog(errLines);
    W_Error errLinesError;
    errLines.ToError(errLinesError);

    IErrorHandler& handler = WGetActiveErrorHandler();
    if (handler.HasErrors()) {
        W_Error held;
        handler.TakeOverErrors(held);
        log.AddError(held);
    }
    // An empty report would leave the handler holding an error with nothing in it, and the next
    // evaluation would count it as a construction error.
    if (!errLinesError.IsEmpty()) handler.ReportError(errLinesError);

    const bool written = log.ToExchangeItem(logItem.get(), nullptr);
    root->AddItem(std::move(logItem));
    root->AddValue(u"with_konstruktionsfehler", X_Bool(!log.IsEmpty()));
    return written;
}
