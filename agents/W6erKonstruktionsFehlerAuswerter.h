// The construction-error evaluator: the messages of the construction module's last run (the ERR file) and
// the errors the active error handler held, as a readable construction log in the result root.
#pragma once

#include "agents/W6erTechnikDatenAuswerter.h"

class W_6erKonstruktionsFehlerAuswerter : public W_6erTechnikDatenAuswerter {
  public:
    W_6erKonstruktionsFehlerAuswerter() = default;
    explicit W_6erKonstruktionsFehlerAuswerter(W_ExchangeItemClass* root)
        : W_6erTechnikDatenAuswerter(root) {}
    ~W_6erKonstruktionsFehlerAuswerter() override = default;

    W_LStringW ClassName() const override { return StaticClassName(); }
    // It reads the ERR file, not the construction data.
    bool NeedsTechnikData() const override { return false; }
    bool DoWork() override;
    W_LStringW LowerClassName() const override { return StaticLowerClassName(); }

    static W_LStringW StaticClassName() { return W_LStringW(u"W_6erKonstruktionsFehlerAuswerter"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().Lower(); }

  protected:
    W_6erKonstruktionsFehlerAuswerter(const W_6erKonstruktionsFehlerAuswerter& other)
        : W_6erTechnikDatenAuswerter(other) {}
    const W_6erKonstruktionsFehlerAuswerter& operator=(const W_6erKonstruktionsFehlerAuswerter&) {
        return *this;
    }

    bool Init() { return true; }
    // Adds the sequence "konstruktionslog" (the ERR file's lines, then the handler's errors as one entry)
    // and the flag "with_konstruktionsfehler" to `root`, and reports the ERR file's lines to the active
    // error handler. False for a null root (nothing written) and when the log cannot be written.
    bool BereiteFehlerAuf(W_ExchangeItemClass* root);
};
