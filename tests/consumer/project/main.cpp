// A host built against the installed library: it sees the export header and links the one library.
#include <HXCtrlBase32U.h>

#include <cstdio>

int main() {
    W_LStringW a("ÄRGER");
    if (a.CompareNoCase("ärger") != 0) return 1;
    W_Error error;
    error.AddTailErrKey("HXCTRL_ERR_SERVICE_ACCESS", "konstruktion");
    if (!error.Contains("HXCTRL_ERR_SERVICE_ACCESS")) return 2;
    if (W_V6Settings::HasInstance()) return 3;
    std::puts("consumer ok");
    return 0;
}
