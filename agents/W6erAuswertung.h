// Evaluation kinds: which evaluation a technical call runs for one object (the position or one of its
// add-ons) and the data that evaluation needs; the owning list of them and the per-part evaluation object.
#pragma once

#include <memory>

#include "waf/WTechnikInfo.h"
#include "wrl/WContainers.h"
#include "wrl/WExchange.h"

// Models what kind of evaluation a technical call runs and carries the data it needs. An abstract
// base holds the shared fields and offers type tests and typed views that answer false or null
// until a concrete kind overrides them; the trade calculation builds on material and times, the
// two price kinds sit directly on the base. An object is made by the factory or by CreateCopy,
// filled from an exchange item and later written to one. The list and the per-part object own such
// kinds through base pointers and copy them deeply.
class W_6erPreisFindungsAuswertung;
class W_6erMaterialUndZeitenAuswertung;
class W_6erPreisAusPreistabellenAuswertung;

// Base of the evaluation kinds.
class W_6erAuswertung {
  public:
    W_DECLARE_HEAP
    enum AT_AuswertungsObjekttyp : int32_t {
        // The value an object has until the factory or SetAuswertungsObjekttyp assigns another
        // one.
        aObjekttyp_None = 0,
        aObjekttyp_Position = 1,
        aObjekttyp_Anbau = 2,
    };

    // Virtual because the kinds are owned and destroyed through pointers to this base.
    virtual ~W_6erAuswertung() = default;

    // These tests are not mutually exclusive: a trade calculation inherits the true answer of
    // IsMatUndZeitenAuswertung and adds its own. Code that treats the two differently must ask for
    // the trade calculation first.
    virtual bool IsPreisFindungsAuswertung() const { return false; }
    virtual bool IsMatUndZeitenAuswertung() const { return false; }
    virtual bool IsPreisAusPreistabellenAuswertung() const { return false; }
    virtual bool IsHandelsKalkulationsAuswertung() const { return false; }
    // Pure on purpose of the hierarchy: a new kind does not compile as a concrete class until it
    // has stated its needs for price tables and material prices.
    virtual bool NeedsPreisTabelle() const = 0;
    virtual bool WithMaterialPreisErmittlung() const = 0;
    // The typed views replace casts: a kind returns itself from the getter of its class and
    // inherits null for the others. There is no view for the trade calculation, which shows up as
    // material and times.
    virtual const W_6erPreisFindungsAuswertung* GetPreisFindungsAuswertung() const { return nullptr; }
    virtual W_6erPreisFindungsAuswertung* GetPreisFindungsAuswertung() { return nullptr; }
    virtual const W_6erMaterialUndZeitenAuswertung* GetMaterialUndZeitenAuswertung() const { return nullptr; }
    virtual W_6erMaterialUndZeitenAuswertung* GetMaterialUndZeitenAuswertung() { return nullptr; }
    virtual const W_6erPreisAusPreistabellenAuswertung* GetPreisAusPreistabellenAuswertung() const {
        return nullptr;
    }
    virtual W_6erPreisAusPreistabellenAuswertung* GetPreisAusPreistabellenAuswertung() { return nullptr; }

    // Reads the kind's data from a class item; only appends errors.
    virtual bool SetAuswertungsDaten(const W_ExchangeItem* item, W_Error& error) = 0;
    // Writes the kind's data into a class item (the reference object id is never written).
    virtual bool WriteAuswertungsDaten(W_ExchangeItem* item, W_Error& error) = 0;
    // A copy of the own class with all data; null when the allocation fails.
    virtual std::unique_ptr<W_6erAuswertung> CreateCopy() const = 0;

    // Each class hides the static functions with its own, so a call through a class name answers
    // for that class, while ClassName answers for the actual object.
    static W_LStringW StaticClassName() { return W_LStringW(u"W_6erAuswertung"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().Lower(); }
    virtual W_LStringW ClassName() const { return StaticClassName(); }
    // Built on the virtual ClassName, so derived kinds get the right lower-case name without an
    // override.
    virtual W_LStringW LowerClassName() const { return ClassName().Lower(); }

    // A new evaluation kind of the class the platform's kind calls for, owned by the caller; null when the
    // allocation fails. `materialUndZeiten` forces a material-and-times evaluation.
    static std::unique_ptr<W_6erAuswertung> Create6erAuswertung(const W_TechnikAuswertArt& art,
                                                                AT_AuswertungsObjekttyp typ,
                                                                const W_LStringW& modulClass,
                                                                bool materialUndZeiten);

    // There is no public setter: the id changes through reading an item or through copying.
    const W_ID& GetRefObjId() const { return refObjId_; }
    const W_LStringW& GetModulClass() const { return modulClass_; }
    void SetModulClass(const W_LStringW& modulClass) { modulClass_ = modulClass; }
    AT_AuswertungsObjekttyp GetAuswertungsObjekttyp() const { return objektTyp_; }
    void SetAuswertungsObjekttyp(AT_AuswertungsObjekttyp typ) { objektTyp_ = typ; }
    const W_TechnikAuswertArt& GetAuswertArt() const { return art_; }
    // Changes the stored kind but not the class of the object, which was fixed at creation; the
    // type tests go on answering for the class.
    void SetAuswertArt(const W_TechnikAuswertArt& art) { art_ = art; }

  protected:
    // Construction and copying are protected so that outside code cannot slice a kind through the
    // base; CreateCopy is the way to duplicate one.
    W_6erAuswertung() = default;
    W_6erAuswertung(const W_6erAuswertung&) = default;
    W_6erAuswertung& operator=(const W_6erAuswertung&) = default;

    // Copies id, evaluation kind, object type and module class into the target; false for a null target.
    virtual bool CopyBaseDataTo(W_6erAuswertung* target) const;

    // The class view of the item, or null after appending the class-name error.
    const W_ExchangeItemClass* ClassOf(const W_ExchangeItem* item, W_Error& error) const;
    // Reads the required "id" into the reference object id.
    bool ReadRefObjId(const W_ExchangeItemClass* item, W_Error& error);
    // Writes the class "technikauswertart" with the evaluation kind.
    void WriteAuswertArt(W_ExchangeWriter& writer) const;

  private:
    // Holds its default until SetAuswertungsDaten has found the required "id".
    W_ID refObjId_;
    W_LStringW modulClass_;
    W_TechnikAuswertArt art_;
    AT_AuswertungsObjekttyp objektTyp_ = aObjekttyp_None;
};

// Material and times.
class W_6erMaterialUndZeitenAuswertung : public W_6erAuswertung {
  public:
    // The flag is the caller's choice; the factory passes true for this kind.
    explicit W_6erMaterialUndZeitenAuswertung(bool withMaterialPreisErmittlung)
        : withMaterialPreis_(withMaterialPreisErmittlung) {}
    W_6erMaterialUndZeitenAuswertung(const W_6erMaterialUndZeitenAuswertung&) = default;
    W_6erMaterialUndZeitenAuswertung& operator=(const W_6erMaterialUndZeitenAuswertung&) = default;
    ~W_6erMaterialUndZeitenAuswertung() override = default;

    bool IsMatUndZeitenAuswertung() const override { return true; }
    // No price table is needed, whatever the material price flag says.
    bool NeedsPreisTabelle() const override { return false; }
    bool WithMaterialPreisErmittlung() const override { return withMaterialPreis_; }
    // Serves the derived trade calculation too, so a non-null answer does not prove that the
    // object is exactly of this class.
    const W_6erMaterialUndZeitenAuswertung* GetMaterialUndZeitenAuswertung() const override { return this; }
    W_6erMaterialUndZeitenAuswertung* GetMaterialUndZeitenAuswertung() override { return this; }
    bool SetAuswertungsDaten(const W_ExchangeItem* item, W_Error& error) override;
    bool WriteAuswertungsDaten(W_ExchangeItem* item, W_Error& error) override;
    std::unique_ptr<W_6erAuswertung> CreateCopy() const override;

    static W_LStringW StaticClassName() { return W_LStringW(u"W_6erMaterialUndZeitenAuswertung"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().Lower(); }
    W_LStringW ClassName() const override { return StaticClassName(); }

  protected:
    W_6erMaterialUndZeitenAuswertung() = default;
    bool CopyBaseDataTo(W_6erAuswertung* target) const override;

  private:
    // Travels between objects through CopyBaseDataTo but does not appear in exchange items, so an
    // item cannot change it.
    bool withMaterialPreis_ = false;
};

// Trade calculation, with or without list prices; always with material price finding.
class W_6erHandelskalkulationsAuswertung : public W_6erMaterialUndZeitenAuswertung {
  public:
    // The fixed true makes WithMaterialPreisErmittlung, inherited from the base kind, answer true.
    W_6erHandelskalkulationsAuswertung() : W_6erMaterialUndZeitenAuswertung(true) {}
    W_6erHandelskalkulationsAuswertung(const W_6erHandelskalkulationsAuswertung&) = default;
    W_6erHandelskalkulationsAuswertung& operator=(const W_6erHandelskalkulationsAuswertung&) = default;
    ~W_6erHandelskalkulationsAuswertung() override = default;

    // Adds to the inherited answers: IsMatUndZeitenAuswertung stays true and NeedsPreisTabelle
    // stays false.
    bool IsHandelsKalkulationsAuswertung() const override { return true; }
    bool SetAuswertungsDaten(const W_ExchangeItem* item, W_Error& error) override;
    bool WriteAuswertungsDaten(W_ExchangeItem* item, W_Error& error) override;
    std::unique_ptr<W_6erAuswertung> CreateCopy() const override;

    // The data supplier's id; null when the item named none.
    const X_Id& GetDatengeberID() const { return datengeber_; }

    static W_LStringW StaticClassName() { return W_LStringW(u"W_6erHandelskalkulationsAuswertung"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().Lower(); }
    W_LStringW ClassName() const override { return StaticClassName(); }

  protected:
    // Requires a target of this class and then passes through the material-and-times step, which
    // copies the price flag and the base fields.
    bool CopyBaseDataTo(W_6erAuswertung* target) const override;

  private:
    // Can be null, which keeps "no supplier named" apart from any id; the writer tests exactly
    // this.
    X_Id datengeber_;
};

// Price from price tables.
class W_6erPreisAusPreistabellenAuswertung : public W_6erAuswertung {
  public:
    W_6erPreisAusPreistabellenAuswertung() = default;
    W_6erPreisAusPreistabellenAuswertung(const W_6erPreisAusPreistabellenAuswertung&) = default;
    W_6erPreisAusPreistabellenAuswertung& operator=(const W_6erPreisAusPreistabellenAuswertung&) = default;
    ~W_6erPreisAusPreistabellenAuswertung() override = default;

    bool IsPreisAusPreistabellenAuswertung() const override { return true; }
    // The table is identified by a short name, which reading requires, and by an id, which may be
    // absent.
    bool NeedsPreisTabelle() const override { return true; }
    bool WithMaterialPreisErmittlung() const override { return true; }
    const W_6erPreisAusPreistabellenAuswertung* GetPreisAusPreistabellenAuswertung() const override {
        return this;
    }
    W_6erPreisAusPreistabellenAuswertung* GetPreisAusPreistabellenAuswertung() override { return this; }
    bool SetAuswertungsDaten(const W_ExchangeItem* item, W_Error& error) override;
    bool WriteAuswertungsDaten(W_ExchangeItem* item, W_Error& error) override;
    std::unique_ptr<W_6erAuswertung> CreateCopy() const override;

    const W_ID& GetPreistabellenId() const { return preistabellenId_; }
    // Id and short name are set independently; a caller that switches to another table has to
    // change both.
    void SetPreistabellenId(const W_ID& id) { preistabellenId_ = id; }
    const W_LStringW& GetPreisTabellenKurzBez() const { return kurzBez_; }
    void SetPreisTabellenKurzBez(const W_LStringW& text) { kurzBez_ = text; }
    // Has no setter: the formula comes from the item or from a copied object.
    const W_LStringW& GetPreistabellenFormel() const { return formel_; }

    static W_LStringW StaticClassName() { return W_LStringW(u"W_6erPreisAusPreistabellenAuswertung"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().Lower(); }
    W_LStringW ClassName() const override { return StaticClassName(); }

  private:
    // Optional in the item; a read without it resets this to the default id.
    W_ID preistabellenId_;
    W_LStringW kurzBez_;
    // Required in the item, and read last, so its absence fails a read whose other values are
    // already stored.
    W_LStringW formel_;
};

// Price finding in an old (0) or new (1) version.
class W_6erPreisFindungsAuswertung : public W_6erAuswertung {
  public:
    // The version is kept as given. With a value of 2, for example, IsOldPreisFindung and
    // IsNewPreisFindung both answer false, so neither test may be taken as the opposite of the
    // other.
    explicit W_6erPreisFindungsAuswertung(int version) : version_(version) {}
    W_6erPreisFindungsAuswertung(const W_6erPreisFindungsAuswertung&) = default;
    W_6erPreisFindungsAuswertung& operator=(const W_6erPreisFindungsAuswertung&) = default;
    ~W_6erPreisFindungsAuswertung() override = default;

    bool IsPreisFindungsAuswertung() const override { return true; }
    // A table is needed for this kind, yet SetAuswertungsDaten accepts an item that names none and
    // stores an empty name and a default id.
    bool NeedsPreisTabelle() const override { return true; }
    bool WithMaterialPreisErmittlung() const override { return true; }
    const W_6erPreisFindungsAuswertung* GetPreisFindungsAuswertung() const override { return this; }
    W_6erPreisFindungsAuswertung* GetPreisFindungsAuswertung() override { return this; }
    bool SetAuswertungsDaten(const W_ExchangeItem* item, W_Error& error) override;
    bool WriteAuswertungsDaten(W_ExchangeItem* item, W_Error& error) override;
    std::unique_ptr<W_6erAuswertung> CreateCopy() const override;
    virtual bool IsOldPreisFindung() const { return version_ == GetVersionOldPreisFindung(); }
    virtual bool IsNewPreisFindung() const { return version_ == GetVersionNewPreisFindung(); }

    static int GetVersionOldPreisFindung() { return 0; }
    static int GetVersionNewPreisFindung() { return 1; }
    int GetVersion() const { return version_; }

    const W_ID& GetPreistabellenId() const { return preistabellenId_; }
    void SetPreistabellenId(const W_ID& id) { preistabellenId_ = id; }
    const W_LStringW& GetPreisTabellenKurzBez() const { return kurzBez_; }
    void SetPreisTabellenKurzBez(const W_LStringW& text) { kurzBez_ = text; }
    W_ID GetDatengeberID() const { return datengeber_; }
    // Name and user-defined part come from the stored evaluation kind, not from fields of this
    // class, so SetAuswertArt changes them as well.
    W_LStringW GetPreisFindungsName() const { return GetAuswertArt().GetText(); }
    X_Blob GetUserDefPart() const { return GetAuswertArt().GetUserDefPart(); }
    bool HasUserDefPart() const { return !GetAuswertArt().GetUserDefPart().IsNull(); }

    static W_LStringW StaticClassName() { return W_LStringW(u"W_6erPreisFindungsAuswertung"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().Lower(); }
    W_LStringW ClassName() const override { return StaticClassName(); }

  private:
    // Fixed by the constructor and without a setter; a plain assignment between two objects does
    // carry it over.
    int version_;
    W_ID preistabellenId_;
    W_LStringW kurzBez_;
    // Becomes W_ID(0) when a read finds no "iddatengeber"; the trade calculation uses null for the
    // same case.
    W_ID datengeber_;
};

// The owning list of evaluation kinds; copies copy every kind with its own class.
class W_6erAuswertungsListe : public W_PtrArray<W_6erAuswertung, W_ListGrundTyp> {
  public:
    W_6erAuswertungsListe();
    // Copies element by element, so the two lists share no evaluation and can be changed or
    // destroyed separately.
    W_6erAuswertungsListe(const W_6erAuswertungsListe& other);
    W_6erAuswertungsListe& operator=(const W_6erAuswertungsListe& other);
    ~W_6erAuswertungsListe() override;

  protected:
    // The hook through which the list duplicates an element; the returned object belongs to the
    // caller.
    W_6erAuswertung* pCreateElementCopy(const W_6erAuswertung& element) const override;
};

// At most one evaluation kind for each of the five parts of a position; it owns them.
class W_6erAuswertungsObj {
  public:
    W_DECLARE_HEAP
    W_6erAuswertungsObj() = default;
    // Copies are deep: each filled slot gets a new evaluation of the same class.
    W_6erAuswertungsObj(const W_6erAuswertungsObj& other);
    W_6erAuswertungsObj& operator=(const W_6erAuswertungsObj& other);
    virtual ~W_6erAuswertungsObj() = default;

    static W_LStringW StaticClassName() { return W_LStringW(u"W_6erAuswertungsObj"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().Lower(); }
    virtual W_LStringW ClassName() const { return StaticClassName(); }
    virtual W_LStringW LowerClassName() const { return ClassName().Lower(); }

// Generates the accessors of one part. For Rolladen these are both forms of GetRolladenAuswertung,
// IsRolladenAuswertung, SetRolladenAuswertung and WriteRolladenAuswertungsDaten. The argument is
// pasted behind a k, so it must match an enumerator of Part. The Is function merely tells whether
// the slot is filled. The setter destroys the previous evaluation, which ends the life of pointers
// the getters returned, and a null argument empties the slot.
#define HX_AUSWERTUNGS_PART(Part)                                                                       \
    const W_6erAuswertung* Get##Part##Auswertung() const {                                              \
        return Slot(k##Part).get();                                                                     \
    }                                                                                                   \
    W_6erAuswertung* Get##Part##Auswertung() {                                                          \
        return Slot(k##Part).get();                                                                     \
    }                                                                                                   \
    bool Is##Part##Auswertung() const {                                                                 \
        return Slot(k##Part) != nullptr;                                                                \
    }                                                                                                   \
    void Set##Part##Auswertung(std::unique_ptr<W_6erAuswertung> auswertung) {                           \
        Slot(k##Part) = std::move(auswertung);                                                          \
    }                                                                                                   \
    bool Write##Part##AuswertungsDaten(W_ExchangeItem* item, W_Error& error) {                          \
        return WritePart(k##Part, u"W_6erAuswertungsObj::Write" #Part "AuswertungsDaten", item, error); \
    }
    // A further part needs its enumerator in Part and its own expansion here.
    HX_AUSWERTUNGS_PART(Positions)
    HX_AUSWERTUNGS_PART(Rolladen)
    HX_AUSWERTUNGS_PART(Jalousie)
    HX_AUSWERTUNGS_PART(Fliegengitter)
    HX_AUSWERTUNGS_PART(Technikartikel)
#undef HX_AUSWERTUNGS_PART

  private:
    // The enumerators index parts_, and kPartCount has to stay last: the values 0 to 4 before it
    // make it 5, the size of the array.
    enum Part { kPositions, kRolladen, kJalousie, kFliegengitter, kTechnikartikel, kPartCount };
    // Does no range check; callers pass one of the part enumerators, not kPartCount.
    std::unique_ptr<W_6erAuswertung>& Slot(Part part) {
        return parts_[part];
    }
    const std::unique_ptr<W_6erAuswertung>& Slot(Part part) const {
        return parts_[part];
    }
    // The common body behind the generated write functions, which differ in just the slot and the
    // operation name.
    bool WritePart(Part part, const char16_t* operation, W_ExchangeItem* item, W_Error& error);

    // A null entry means that this part is not evaluated.
    std::unique_ptr<W_6erAuswertung> parts_[kPartCount];
};
