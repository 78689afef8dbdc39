// Checks of file names made from outside input (document names, user short names, table keys, list and log
// names): such a text must be one safe path component before it becomes part of a path.
#pragma once

#include "wrl/WString.h"

// One path component that stays where it is put: not empty, not "." or "..", no separator ('/' or '\'),
// no NUL or other control character.
bool WIsSafeFileNameComponent(const W_LStringW& text);

// WIsSafeFileNameComponent, and when the text is refused, a report to the active error handler: the key
// "HXCTRL_ERR_UNSAFE_FILENAME" with the text, and `what` the text was meant for as a detail.
bool WCheckFileNameComponent(const W_LStringW& text, const char* what);
