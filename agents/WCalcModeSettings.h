// The calculation-mode catalogue: per letter group, the unit and display text of every mode number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "wrl/WContainers.h"
#include "wrl/WError.h"
#include "wrl/WId.h"
#include "wrl/WObject.h"
#include "wrl/WString.h"

// One calculation mode: its number, unit (the no-entry id for a mode without unit), key and display text.
class W_CalcModeEntry : public IObject {
  public:
    W_DECLARE_HEAP
    static W_LStringW StaticClassName() { return W_LStringW("WCalcModeEntry"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().Lower(); }
    W_LStringW ClassName() const override { return StaticClassName(); }

    W_CalcModeEntry(int number, const W_ID& unit, const W_LStringW& key)
        : number_(number), unit_(unit), key_(key) {}
    W_CalcModeEntry(int number, const W_ID& unit, const W_LStringW& key, const W_LStringW& text, bool flag)
        : number_(number), unit_(unit), key_(key), text_(text), flag_(flag) {}
    W_CalcModeEntry(const W_CalcModeEntry&) = default;
    W_CalcModeEntry& operator=(const W_CalcModeEntry&) = default;

    int GetNumber() const { return number_; }
    W_ID GetEinheit() const { return unit_; }
    // Whether the mode carries a unit (its unit is not the no-entry id).
    bool HasEinheit() const { return unit_ != W_WidFactory::GetWidKeinenEintrag(); }
    const W_LStringW& GetKey() const { return key_; }
    const W_LStringW& GetText() const { return text_; }
    void SetText(const W_LStringW& text) { text_ = text; }
    bool GetFlag() const { return flag_; }

  private:
    int number_;
    W_ID unit_;
    W_LStringW key_;
    W_LStringW text_;
    bool flag_ = false;
};

// The entries of one catalogue in ascending order of number; owns them. Lookups by number and by key answer
// the first matching entry in set order from an index that the first lookup after a change builds; every
// change made through the set drops it.
class W_CalcMode_Set : public W_PtrArray<W_CalcModeEntry, W_ListGrundTyp> {
    using Base = W_PtrArray<W_CalcModeEntry, W_ListGrundTyp>;

  public:
    W_CalcMode_Set();
    W_CalcMode_Set(const W_CalcMode_Set& other);
    W_CalcMode_Set& operator=(const W_CalcMode_Set& other);
    ~W_CalcMode_Set() override;

    // The list's changes. An entry that lands at the end goes into the index; any other change drops it.
    bool AddTail(W_CalcModeEntry* entry) { return Placed(Base::AddTail(entry), entry); }
    bool AddTailV(W_CalcModeEntry* entry) { return Placed(Base::AddTailV(entry), entry); }
    bool AddSortiert(W_CalcModeEntry* entry) { return Placed(Base::AddSortiert(entry), entry); }
    bool AddSortiertV(W_CalcModeEntry* entry) { return Placed(Base::AddSortiertV(entry), entry); }
    bool AddHead(W_CalcModeEntry* entry) { return Changed(Base::AddHead(entry)); }
    bool InsertAt(int index, W_CalcModeEntry* entry) { return Changed(Base::InsertAt(index, entry)); }
    bool RemoveAt(int index) { return Changed(Base::RemoveAt(index)); }
    bool RemoveHead() { return Changed(Base::RemoveHead()); }
    bool RemoveTail() { return Changed(Base::RemoveTail()); }
    W_CalcModeEntry* DetachAt(int index) {
        Changed(true);
        return Base::DetachAt(index);
    }
    void RemoveAll() {
        Changed(true);
        Base::RemoveAll();
    }
    bool LoadFromArchive(W_Archive& archive) { return Changed(Base::LoadFromArchive(archive)); }

    static W_LStringW StaticClassName() { return W_LStringW("W_CalcMode_Set"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().Lower(); }
    virtual W_LStringW ClassName() const { return StaticClassName(); }
    virtual W_LStringW LowerClassName() const { return ClassName().Lower(); }

    // Takes the entry and appends it at the tail, unless an entry of its number is present: then nothing
    // happens and the caller keeps the entry. Answers whether the set took it.
    bool Add(W_CalcModeEntry* entry);
    bool Contains(int number) const { return GetEntry(number) != nullptr; }
    // The first entry of that number, or null.
    const W_CalcModeEntry* GetEntry(int number) const;
    // The first entry whose key equals `key` ignoring case, or null.
    const W_CalcModeEntry* GetEntry(const W_LStringW& key) const;
    // The unit of the mode; the no-entry id when there is no such mode.
    W_ID GetEinheit(int number) const;
    // The keys in set order joined by ";"; with `onlyWithUnit` the modes without unit are left out.
    W_LStringW GetKeys(bool onlyWithUnit) const;
    // The display text of the mode of that key; empty when there is none.
    W_LStringW GetTranslatedKey(const W_LStringW& key) const;
    // The display text of the mode; empty when there is none or it has no unit.
    W_LStringW GetTranslatedKey(int number) const;
    // Sets the text of every mode with a unit to the resource text under prefix + key, or to that resource
    // key itself when the resource has none. The texts are cache state, hence const. Always true.
    bool Translate(const W_LStringW& prefix) const;

  protected:
    int ElementNumber(const W_CalcModeEntry& entry) const override { return entry.GetNumber(); }

  private:
    // Positions of the first entry of every number and of every case-folded key.
    struct Index {
        std::unordered_map<int, int> byNumber;
        std::unordered_map<W_LStringW, int> byKey;
    };
    // The index of the set as it is; built when missing or made for another count of entries.
    const Index& GetIndex() const;
    // The entry at `position` into the index, unless one of its number or key is there already.
    void Take(const W_CalcModeEntry& entry, int position) const;
    bool Changed(bool result) {
        index_.reset();
        return result;
    }
    // After an addition: an entry now at the end joins an index that was up to date before.
    bool Placed(bool added, const W_CalcModeEntry* entry);

    mutable std::unique_ptr<Index> index_;
    mutable int indexedCount_ = 0;
};

// One letter group's catalogue.
class W_CalcModeSettings : public IObject {
  public:
    W_DECLARE_HEAP
    W_DECLARE_CLASSNAME(W_CalcModeSettings)

    // One row of a fixed catalogue: the unit (0 for a mode without unit) and its mode numbers, ";"-separated,
    // where "a-b" stands for every number from a to b.
    struct W_FixedRow {
        int64_t unit;
        const char* numbers;
    };

    W_CalcModeSettings() = default;
    W_CalcModeSettings(const W_CalcModeSettings&) = default;
    W_CalcModeSettings& operator=(const W_CalcModeSettings&) = default;
    ~W_CalcModeSettings() override = default;

    W_LStringW GetAllKeys() const { return set.GetKeys(false); }
    // The keys of the modes that have a unit.
    W_LStringW GetValidKeys() const { return set.GetKeys(true); }
    W_ID GetEinheit(int number) const { return set.GetEinheit(number); }
    W_LStringW GetGroup() const { return group; }
    // Whether the mode is in the catalogue; a mode without unit counts as present.
    bool IsValidMode(int number) const { return set.Contains(number); }
    // Display texts, looked up in the resources on the first request.
    W_LStringW GetTranslatedKey(const W_LStringW& key) const;
    W_LStringW GetTranslatedKey(int number) const;

    bool IsInitialised() const { return initialised; }
    bool IsTranslated() const { return translated; }
    const W_LStringW& GetPrefix() const { return prefix; }
    const W_CalcMode_Set& GetSet() const { return set; }

  protected:
    // One entry per number of the ";"-separated list, each with the unit and an empty text. Stops at the
    // first token that is not an integer (false); the entries before it stay.
    bool AddEntry(const W_LStringW& numbers, const W_LStringW& letter, const W_ID& unit);
    bool AddEntry(int number, const W_LStringW& letter, const W_ID& unit, const W_LStringW& text, bool flag);

    W_CalcMode_Set set;
    W_LStringW group;
    bool initialised = false;
    mutable bool translated = false;
    W_LStringW prefix;

    // Init of a fixed catalogue: adds the rows in order, then sets the resource prefix and marks the
    // catalogue initialised. True at once when it is initialised already; false when a row fails.
    bool InitFixed(const W_LStringW& letter, const W_FixedRow* rows, size_t count);

  private:
    bool Translate() const;
};

// The letter catalogues: each Init fills its letter's table of modes once. The fixed catalogues carry their
// tables in the code; the F catalogue takes the occupied construction references of the
// construction-reference module.

class W_BCalcModeSettings : public W_CalcModeSettings {
  public:
    W_DECLARE_CLASSNAME(W_BCalcModeSettings)
    virtual bool Init();
};

class W_CCalcModeSettings : public W_CalcModeSettings {
  public:
    W_DECLARE_CLASSNAME(W_CCalcModeSettings)
    virtual bool Init();
};

class W_FCalcModeSettings : public W_CalcModeSettings {
  public:
    W_DECLARE_CLASSNAME(W_FCalcModeSettings)
    // Asks the construction-reference module for its list; every occupied reference becomes an entry with
    // the module's text. False, with the entries of the references before kept, when the module gives no
    // answer or the answer is incomplete (then reported to the active error handler). When the heap
    // refused anything on the way, a failed Init keeps no entry, so that a later Init builds it whole.
    virtual bool Init();

  protected:
    // Splits a short name such as "F12" into its first character and the integer after it; false, with a
    // detail text in `error`, when the rest is not an integer.
    bool GetFModeBezeichnung(const W_LStringW& shortName, W_LStringW& letter, int& number,
                             W_Error& error) const;

  private:
    // The module's call and the entries; true once the catalogue is initialised.
    bool BuildFromModule();
};

class W_GCalcModeSettings : public W_CalcModeSettings {
  public:
    W_DECLARE_CLASSNAME(W_GCalcModeSettings)
    virtual bool Init();
};

class W_HCalcModeSettings : public W_CalcModeSettings {
  public:
    W_DECLARE_CLASSNAME(W_HCalcModeSettings)
    virtual bool Init();
};

class W_JCalcModeSettings : public W_CalcModeSettings {
  public:
    W_DECLARE_CLASSNAME(W_JCalcModeSettings)
    virtual bool Init();
};

class W_KCalcModeSettings : public W_CalcModeSettings {
  public:
    W_DECLARE_CLASSNAME(W_KCalcModeSettings)
    virtual bool Init();
};

class W_RCalcModeSettings : public W_CalcModeSettings {
  public:
    W_DECLARE_CLASSNAME(W_RCalcModeSettings)
    virtual bool Init();
};

class W_UCalcModeSettings : public W_CalcModeSettings {
  public:
    W_DECLARE_CLASSNAME(W_UCalcModeSettings)
    virtual bool Init();
};
