// The base of every agent: a one-shot worker that a host constructs, feeds with a parameter item, runs and
// then reads (its result item and its error object).
#pragma once

#include <cstdint>

#include "wrl/WError.h"
#include "wrl/WExchange.h"
#include "wrl/WObject.h"
#include "wrl/WString.h"

class W_6erAgent : public IObject {
  public:
    W_DECLARE_HEAP

    W_6erAgent() = default;
    // Leaves the result item alone: a result that was not reset stays alive.
    ~W_6erAgent() override = default;

    W_LStringW ClassName() const override = 0;
    // Deletes the result item (if any); afterwards GetResult answers null.
    virtual void ResetResult();

    W_Error& GetError() { return error_; }
    const W_Error& GetError() const { return error_; }
    // The result item, or null; it stays the agent's.
    W_ExchangeItemClass* GetResult() { return result_; }
    const W_ExchangeItemClass* GetResult() const { return result_; }
    // Borrows the host's parameter item, which must outlive every operation that reads it.
    void SetParameter(const W_ExchangeItemClass* parameter) { parameter_ = parameter; }

    static W_LStringW StaticClassName() { return W_LStringW(u"W_6erAgent"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().MakeLower(); }

  protected:
    // A copy is a fresh agent: nothing of the source is taken over.
    W_6erAgent(const W_6erAgent&) : IObject() {}
    // Assignment changes nothing.
    const W_6erAgent& operator=(const W_6erAgent&) { return *this; }

    // The one-letter material code of the legacy technical data for a material name ("holz" H,
    // "holzalu" U, "alu" A, "kunststoff" K, "aluplus" P; compared ignoring case, untrimmed). False, and the
    // letter untouched, for any other name.
    bool GetSD0MatArtKennung(const W_LStringW& material, uint8_t& letter) const;

    const W_ExchangeItemClass* GetParameter() const { return parameter_; }
    // The error object for operations that are constant towards the caller but still report.
    W_Error& ErrorSink() const { return error_; }
    // Hands a new result item to the agent, deleting the one it held.
    void SetResult(W_ExchangeItemClass* result);

  private:
    mutable W_Error error_;
    const W_ExchangeItemClass* parameter_ = nullptr;  // borrowed
    W_ExchangeItemClass* result_ = nullptr;           // owned until ResetResult
};
