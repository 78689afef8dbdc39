// Technical-data evaluators: agents that read the stored construction data of one position (the record-kind
// archives, packed into one archive) and write a readable result into an exchange class, the result root.
// The base, and the sketch evaluator that turns the sketch records "KX" into a picture.
#pragma once

#include <memory>

#include "agents/W6erAgent.h"
#include "wrl/WArchive.h"
#include "wrl/WExchange.h"

class W_6erTechnikDatenAuswerter : public W_6erAgent {
  public:
    // Creates its own root "technikdaten_im_lesbaren_format" and owns it.
    W_6erTechnikDatenAuswerter();
    // Borrows the caller's class as root; a null root makes DoWork fail.
    explicit W_6erTechnikDatenAuswerter(W_ExchangeItemClass* root);
    // Deletes the root only when it created it.
    ~W_6erTechnikDatenAuswerter() override;

    W_LStringW ClassName() const override = 0;
    // Does DoWork need the construction data of SetTechnikData?
    virtual bool NeedsTechnikData() const = 0;
    // Runs the evaluation into the root.
    virtual bool DoWork() = 0;
    virtual W_LStringW LowerClassName() const = 0;

    // The result root (not the agent's result item, which the evaluators do not use).
    W_ExchangeItemClass* GetResult() { return root_; }
    const W_ExchangeItemClass* GetResult() const { return root_; }
    // Borrows `root` as the new root, deleting a root the evaluator created. False for null, and nothing
    // changes.
    bool SetResultData(W_ExchangeItemClass* root);
    // Unpacks the position's construction data from the archive (rewound first). False for an empty handle
    // and when the unpacked container is empty; a damaged pack is reported into GetError().
    bool SetTechnikData(W_RefBasis_SC<W_Archive>& technikData);

    // Deletes the temporary calculation files of the current document. A failed deletion is reported to
    // the active error handler and ends the walk with false; files that do not exist are passed over.
    static bool ClearAllTempAuswertFiles();

    static W_LStringW StaticClassName() { return W_LStringW(u"W_6erTechnikDatenAuswerter"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().Lower(); }

  protected:
    // A copy is a fresh evaluator with a root of its own and no construction data.
    W_6erTechnikDatenAuswerter(const W_6erTechnikDatenAuswerter& other);
    // Assignment changes nothing.
    const W_6erTechnikDatenAuswerter& operator=(const W_6erTechnikDatenAuswerter&) { return *this; }

    // The class that holds one add-on's results: the first class of the sequence, or a new class "anbaute"
    // appended to it. Null for a null sequence.
    W_ExchangeItemClass* AddAnbauKey(W_ExchangeItemSequence* sequence);
    // The sequence "anbauten" of the class, added when the class has no sequence of that name. Null for a
    // null class.
    W_ExchangeItemSequence* AddAnbautenKey(W_ExchangeItemClass* item);

    const W_ArchiveContainer& GetTechnikDaten() const { return technikDaten_; }
    W_ArchiveContainer& GetTechnikDaten() { return technikDaten_; }
    bool OwnsResultData() const { return ownRoot_ != nullptr; }

  private:
    static W_ExchangeItemClass* NewRoot();

    W_ExchangeItemClass* root_ = nullptr;  // where DoWork writes; may be null
    W_ArchiveContainer technikDaten_;
    std::unique_ptr<W_ExchangeItemClass> ownRoot_;  // the root when the evaluator created it
};

// The sketch evaluator: decodes the joined sketch records "KX" of the construction data into a drawing and
// adds it to the root as the class "picture" holding the picture "technik".
class W_6erAllgemeineDatenAuswerter : public W_6erTechnikDatenAuswerter {
  public:
    W_6erAllgemeineDatenAuswerter() = default;
    explicit W_6erAllgemeineDatenAuswerter(W_ExchangeItemClass* root) : W_6erTechnikDatenAuswerter(root) {}
    ~W_6erAllgemeineDatenAuswerter() override = default;

    W_LStringW ClassName() const override { return StaticClassName(); }
    bool NeedsTechnikData() const override { return true; }
    bool DoWork() override;
    W_LStringW LowerClassName() const override { return StaticLowerClassName(); }

    static W_LStringW StaticClassName() { return W_LStringW(u"W_6erAllgemeineDatenAuswerter"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().Lower(); }

  protected:
    W_6erAllgemeineDatenAuswerter(const W_6erAllgemeineDatenAuswerter& other)
        : W_6erTechnikDatenAuswerter(other) {}
    const W_6erAllgemeineDatenAuswerter& operator=(const W_6erAllgemeineDatenAuswerter&) { return *this; }

    bool Init() { return true; }
    // Decodes "KX" into a picture class of `root`. False for a null root, without "KX", and when decoding
    // or storing the drawing fails (the decoder's report then in GetError()).
    bool BereiteSkizzeAuf(W_ExchangeItemClass* root);
};
