// The calculation-mode facades: one class per letter group answers queries on its modes through the
// group's catalogue, which the settings singleton creates and fills on first use. The base builds the
// lists by which a host learns every group's modes.
#pragma once

#include <memory>

#include "wrl/WExchange.h"
#include "wrl/WId.h"
#include "wrl/WString.h"

class W_6erBerModus {
  public:
    W_6erBerModus() = default;
    W_6erBerModus(const W_6erBerModus&) = default;
    W_6erBerModus& operator=(const W_6erBerModus&) = default;
    virtual ~W_6erBerModus() = default;

    // "calcmoderesult": a sequence "calcmodes" with one class "group" ("name", "keys": the valid keys
    // joined by ";") per letter, in the order B, K, H, P, R, J, G, F, C. Null when the heap fails.
    static std::unique_ptr<W_ExchangeItemClass> GetCalcModes();
    // "translationresult": a sequence "translations" with one class "translation" ("key"; for the F keys
    // also "trans", the construction reference's text) per valid key, the letters in the order B, K, H, R,
    // G, J, F, C, P. Null when the heap fails.
    static std::unique_ptr<W_ExchangeItemClass> GetCalcModesTranslations();
};

// Per letter: the unit of a mode (the no-entry id when the mode is not in the catalogue), its display
// text (empty for an unknown mode or one without unit), whether it is in the catalogue at all, and whether
// it is there with a unit.
#define W_DECLARE_BERMODUS_FACADE(Facade)                    \
    class Facade : public W_6erBerModus {                    \
      public:                                                \
        ~Facade() override = default;                        \
        static W_ID GetModusEinheit(int number);             \
        static W_LStringW GetTranslatedModusKey(int number); \
        static bool IsValidModus(int number);                \
        static bool IsValidModusEinheit(int number);         \
    };

W_DECLARE_BERMODUS_FACADE(W_6erBBerModus)
W_DECLARE_BERMODUS_FACADE(W_6erCBerModus)
W_DECLARE_BERMODUS_FACADE(W_6erFBerModus)
W_DECLARE_BERMODUS_FACADE(W_6erGBerModus)
W_DECLARE_BERMODUS_FACADE(W_6erHBerModus)
W_DECLARE_BERMODUS_FACADE(W_6erJBerModus)
W_DECLARE_BERMODUS_FACADE(W_6erKBerModus)
W_DECLARE_BERMODUS_FACADE(W_6erRBerModus)
W_DECLARE_BERMODUS_FACADE(W_6erUBerModus)

#undef W_DECLARE_BERMODUS_FACADE
