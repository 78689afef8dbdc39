// A document without a file: record sets that arrive as an exchange-item sequence. Single records can be
// taken out as archives, and the core construction sets copied into a document object, which writes them.
#pragma once

#include "agents/W6erAgent.h"
#include "documents/W6erBinBeleg.h"
#include "documents/WBelegFileBuffer.h"
#include "wrl/WArchive.h"
#include "wrl/WExchange.h"

class W_6erHXBeleg : public W_6erAgent {
  public:
    W_6erHXBeleg() = default;
    ~W_6erHXBeleg() override = default;

    W_LStringW ClassName() const override { return StaticClassName(); }

    // Adds the record sets of the sequence to the buffer (which is not emptied first):
    //   set class:    "satzkey" (string), sequence "satzliste" of at least one record class
    //   record class: "satzzaehler" (32-bit integer, the index), "technikblob" (blob, the record's bytes)
    // A defective set or record gives false with "WAF_ERR_MISSING_XVALUE" in the error object; an empty
    // blob gives false without an entry. What was read before a failure stays.
    virtual bool ReadHXSets(const W_ExchangeItemSequence* sets);
    // A copy of the first record of that index in the set of that key. False (handle untouched) when there
    // is none or it has no bytes, and when the copy cannot be had (reported in the error object).
    virtual bool GetHXSatz(W_LStringW key, W_RefBasis_SC<W_Archive>& record, int index);
    // Copies the sets "KD", "KF", "KT" and "KV" into the document: "KD" and "KF" must be copied, "KT" may
    // be missing or held already, the result is that of "KV". A set the heap cannot give fails the copy.
    virtual bool InsertKonstruktionsdaten(W_6erBinBeleg& document);
    virtual W_LStringW LowerClassName() const { return StaticLowerClassName(); }

    const W_BelegFileBuffer& GetBuffer() const { return buffer_; }

    static W_LStringW StaticClassName() { return W_LStringW(u"W_6erHXBeleg"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().MakeLower(); }

  protected:
    // A copy starts empty; assignment changes nothing.
    W_6erHXBeleg(const W_6erHXBeleg& other) : W_6erAgent(other) {}
    const W_6erHXBeleg& operator=(const W_6erHXBeleg&) { return *this; }

  private:
    bool ReadHXRecords(const W_LStringW& key, const W_ExchangeItemSequence& records);

    W_BelegFileBuffer buffer_;
};
