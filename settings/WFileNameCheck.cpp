/*
 * Judges a text character by character as a single path component. The second function wraps the
 * first and adds only the error report, so both refuse the same texts, such as "a/b" or "..".
 */
#include "settings/WFileNameCheck.h"

#include "wrl/WError.h"

bool WIsSafeFileNameComponent(const W_LStringW& text) {
    if (text.IsEmpty() || text == u"." || text == u"..") return false;
    for (char16_t ch : text.Str())
        if (ch < 0x20 || ch == 0x7F || ch == u'/' || ch == u'\\') return false;
    return true;
}

bool WCheckFileNameComponent(const W_LStringW& text, const char* what) {
    if (WIsSafeFileNameComponent(text)) return true;
    W_Error error;
    error.AddTailErrKey("HXCTRL_ERR_UNSAFE_FILENAME", text);
    error.AddTailDetailError(W_LStringW(what), 0);
    WGetActiveErrorHandler().ReportError(error);
    return false;
}
