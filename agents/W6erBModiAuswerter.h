// The calculation-mode evaluator: reads the calculation-mode records of a position's construction data
// into eight process-wide value lists, by which price formulas and evaluations take mode values by name,
// and into the result "bermodibin" (one class per mode with a value) with the weight "gewicht".
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

#include "agents/W6erTechnikDatenAuswerter.h"
#include "wrl/WExchange.h"
#include "wrl/WMisc.h"
#include "wrl/WString.h"

// A bounds-checked cursor over the bytes of one calculation-mode record. A read that does not fit throws
// W_BModiBufferError and leaves the offset where it was. A default cursor stands for "no record".
class W_BModiBuffer {
  public:
    W_BModiBuffer() = default;
    W_BModiBuffer(const uint8_t* data, size_t size) : data_(data), size_(size), present_(true) {}

    bool IsNull() const { return !present_; }
    const uint8_t* GetData() const { return data_; }
    size_t GetSize() const { return size_; }
    size_t GetOffset() const { return offset_; }
    size_t Remaining() const { return size_ - offset_; }

    // The byte at `offset` from the record's start (the cursor stays).
    uint8_t ByteAt(size_t offset) const;
    void Skip(size_t count);
    int16_t ReadInt16();
    uint16_t ReadUInt16();
    // A 32-bit IEEE float, widened.
    double ReadFloat();

  private:
    // The next `count` bytes; throws when fewer are left.
    const uint8_t* Take(size_t count);

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t offset_ = 0;
    bool present_ = false;
};

// A calculation-mode record ends before its layout does.
class W_BModiBufferError : public std::exception {
  public:
    const char* what() const noexcept override { return "calculation-mode record too short"; }
};

class W_6erBModiAuswerter : public W_6erTechnikDatenAuswerter {
  public:
    W_6erBModiAuswerter() = default;
    explicit W_6erBModiAuswerter(W_ExchangeItemClass* root) : W_6erTechnikDatenAuswerter(root) {}
    ~W_6erBModiAuswerter() override = default;

    W_LStringW ClassName() const override = 0;
    bool NeedsTechnikData() const override { return true; }
    // Empties the eight lists, then evaluates the construction data into them and into the result root.
    bool DoWork() override;
    W_LStringW LowerClassName() const override = 0;
    // Fills the lists from records the caller hands over (each from its first byte, head included); a null
    // R, J, G, C or F record is taken from the construction data. Does not empty the lists first, and
    // writes no result.
    virtual bool BerechnungsModiAuswerten(W_BModiBuffer& pb, W_BModiBuffer& kb, W_BModiBuffer& rb,
                                          W_BModiBuffer& jb, W_BModiBuffer& gb, W_BModiBuffer& cb,
                                          W_BModiBuffer& fm) = 0;

    // A new evaluator for one of the materials "holz", "holzalu", "alu", "kunststoff", "aluplus" (compared
    // ignoring case; kept as written); null for any other.
    static std::unique_ptr<W_6erTechnikDatenAuswerter> CreateAuswerter(const W_LStringW& material);
    static std::unique_ptr<W_6erBModiAuswerter> CreateAuswerterForFertigung(const W_LStringW& material);

    // The process-wide value lists; each keeps the values of the last evaluation until the next DoWork.
    static W_FormularValueVarList& GetPositionsBerModi();
    static W_FormularValueVarList& GetRollladenBerModi();
    static W_FormularValueVarList& GetJalousieBerModi();
    static W_FormularValueVarList& GetFliegengitterBerModi();
    static W_FormularValueVarList& GetFuellungenBerModi();
    static W_FormularValueVarList& GetKonstruktionsbezugBerModi();
    static W_FormularValueVarList& GetAlleBerechnungsModi();
    static W_FormularValueVarList& GetBModiHandel();

    static W_LStringW StaticClassName() { return W_LStringW(u"W_6erBModiAuswerter"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().Lower(); }

  protected:
    // A copy is a fresh evaluator: own root, no construction data, no zero filling done.
    W_6erBModiAuswerter(const W_6erBModiAuswerter& other) : W_6erTechnikDatenAuswerter(other) {}
    const W_6erBModiAuswerter& operator=(const W_6erBModiAuswerter&) { return *this; }

    // The evaluation into `result`.
    virtual bool BereiteBerModiAuf(W_ExchangeItemClass* result) = 0;

    // Empties the eight lists; the zero fills are then due again.
    bool Init();
    // Moves both cursors past the heads of "PB|1|1" and "Kb|1|1". A record too short for its head is
    // reported; false then.
    bool SetPositionBModiAllgemeinBuffer(W_BModiBuffer& pb, W_BModiBuffer& kb) const;
    // Takes "PB|1|1" and "Kb|1|1" of the construction data into pb and kb and runs the general step; null
    // without either record or without a result class.
    std::unique_ptr<W_ExchangeItemSequence> BereiteBModiAllgemeinAuf(W_BModiBuffer& pb, W_BModiBuffer& kb,
                                                                     W_ExchangeItemClass* result);
    // The heads, then R, J, G, C and F (their results not looked at), then B: the sequence "bermodi", with
    // pb at the H count and kb at the H values. Null when B fails or a record ends early (reported).
    std::unique_ptr<W_ExchangeItemSequence> BereiteBerechnungsModiAllgemeinAuf(
        W_BModiBuffer& pb, W_BModiBuffer& kb, W_BModiBuffer& rb, W_BModiBuffer& jb, W_BModiBuffer& gb,
        W_BModiBuffer& cb, W_BModiBuffer& fm, W_ExchangeItemClass* result);
    // The sequence in archive form as the blob "bermodibin"; null when the heap fails.
    std::unique_ptr<W_ExchangeValue> GetBModiSequenceToTransfer(const W_ExchangeItemSequence* sequence) const;

    // The preparations per product kind. The one-value kinds take their record (null: from the
    // construction data) and leave the caller's cursor alone; false when there is no record or its count
    // does not match. B, H, K and P move pb and kb past their values. All but F let a short record's
    // W_BModiBufferError pass to the caller; F reports it and answers false.
    bool BereiteBModiRolladenAuf(W_ExchangeItemSequence& sequence, const W_BModiBuffer& rb);
    bool BereiteBModiJalousieAuf(W_ExchangeItemSequence& sequence, const W_BModiBuffer& jb);
    bool BereiteBModiFliegengitterAuf(W_ExchangeItemSequence& sequence, const W_BModiBuffer& gb);
    bool BereiteBModiFuellungenAuf(W_ExchangeItemSequence& sequence, const W_BModiBuffer& cb);
    bool BereiteBModiKonstruktionsbezugAuf(W_ExchangeItemSequence& sequence, const W_BModiBuffer& fm);
    bool BereiteBModiPositionAuf(W_BModiBuffer& pb, W_BModiBuffer& kb, W_ExchangeItemSequence& sequence);
    bool BreiteBerModiHolzAuf(int count, W_BModiBuffer& pb, W_BModiBuffer& kb,
                              W_ExchangeItemSequence& sequence);
    bool BreiteBerModiKunststoffAuf(int count, W_BModiBuffer& pb, W_BModiBuffer& kb,
                                    W_ExchangeItemSequence& sequence);
    bool BreiteBerModiAluPlusAuf(int count, W_BModiBuffer& pb, W_BModiBuffer& kb,
                                 W_ExchangeItemSequence& sequence);

    // Reports a record that ended early, or any other failure while records are read, to the active error
    // handler.
    static void ReportInvalidBuffer(int line);
    // The head length of the records: 24 bytes in the Unicode installation, otherwise 12.
    static size_t HeadLength();

  private:
    struct OneValueKind;
    struct TwoValueKind;
    bool PrepareOneValueKind(const OneValueKind& kind, W_ExchangeItemSequence& sequence,
                             const W_BModiBuffer& given);
    void PrepareTwoValueKind(const TwoValueKind& kind, int modes, W_BModiBuffer& pb, W_BModiBuffer& kb,
                             W_ExchangeItemSequence& sequence);
    void FillRollladenZeros();
    void FillOtherKindsZeros();

    // The record kind + "|1|1" of the construction data, or a null cursor.
    W_BModiBuffer GetArchiveBuffer(const W_LStringW& kind) const;

    bool otherKindsZerosDone_ = false;     // R, G, J zeros in the positions list
    bool rollladenZerosDone_ = false;      // the other letters' zeros in the roller-shutter list
    bool complementaryZerosDone_ = false;  // P zeros (K evaluation) or K zeros (P evaluation)
};

// The evaluator of every material.
class W_6erAllgBModiAuswerter : public W_6erBModiAuswerter {
  public:
    explicit W_6erAllgBModiAuswerter(const W_LStringW& material) : material_(material) {}
    ~W_6erAllgBModiAuswerter() override = default;

    W_LStringW ClassName() const override { return StaticClassName(); }
    W_LStringW LowerClassName() const override { return StaticLowerClassName(); }
    bool BerechnungsModiAuswerten(W_BModiBuffer& pb, W_BModiBuffer& kb, W_BModiBuffer& rb, W_BModiBuffer& jb,
                                  W_BModiBuffer& gb, W_BModiBuffer& cb, W_BModiBuffer& fm) override;

    const W_LStringW& GetMaterial() const { return material_; }

    static W_LStringW StaticClassName() { return W_LStringW(u"W_6erAllgBModiAuswerter"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().Lower(); }

  protected:
    // A fresh evaluator with an empty material.
    W_6erAllgBModiAuswerter(const W_6erAllgBModiAuswerter& other) : W_6erBModiAuswerter(other) {}
    const W_6erAllgBModiAuswerter& operator=(const W_6erAllgBModiAuswerter&) { return *this; }

    bool BereiteBerModiAuf(W_ExchangeItemClass* result) override;

  private:
    // H, then K or P ("aluplus" in any case): the part that follows the general step.
    bool PrepareHolzAndProfile(W_BModiBuffer& pb, W_BModiBuffer& kb, W_ExchangeItemSequence& sequence);

    W_LStringW material_;
};
