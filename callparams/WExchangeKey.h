// Keys of exchange items made once (WKey<u"breite">()): the platform's fixed names.
#pragma once

#include "wrl/WKeyName.h"
