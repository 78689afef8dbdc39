// Technik info types of the application framework: small descriptions of a technical position that the
// modules hand each other inside exchange classes. Each is filled from and written to an exchange class.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "wrl/WExchange.h"
#include "wrl/WExchangeBuilder.h"

// Adds values and children to an exchange class and remembers the first one that could not be created
// (the runtime heap may fail), so a writer never passes off an incomplete class as complete.
class W_ExchangeWriter {
  public:
    explicit W_ExchangeWriter(W_ExchangeItemClass& target) : target_(target) {}

    // A fixed key (WKey) is referred to; another text is taken by value and moved into the value: one
    // copy of it, not two.
    W_ExchangeWriter& String(W_ItemName key, const W_LStringW& v) {
        return Value(std::move(key), X_String(v));
    }
    W_ExchangeWriter& Int(W_ItemName key, int32_t v) { return Value(std::move(key), X_Int32(v)); }
    W_ExchangeWriter& Bool(W_ItemName key, bool v) { return Value(std::move(key), X_Bool(v)); }
    W_ExchangeWriter& Double(W_ItemName key, double v) { return Value(std::move(key), X_Double(v)); }
    W_ExchangeWriter& Id(W_ItemName key, const W_ID& v) { return Value(std::move(key), X_Id(v)); }
    template <class X>
    W_ExchangeWriter& Value(W_ItemName&& key, X&& v) {
        // The heap is asked before the key and the value are moved: on a null answer the key is still
        // there to name.
        auto* value = new W_ExchangeValue(std::move(key), std::forward<X>(v));
        return Child(key.Text(), std::unique_ptr<W_ExchangeItem>(value));
    }
    // Adopts the child; a null child (a failed allocation or copy) counts as a failure under `key`.
    W_ExchangeWriter& Child(const W_LStringW& key, std::unique_ptr<W_ExchangeItem> child) {
        if (child) {
            target_.AddItem(child.release());
        } else if (ok_) {
            ok_ = false;
            failedKey_ = key;
        }
        return *this;
    }

    bool Ok() const { return ok_; }
    const W_LStringW& FailedKey() const { return failedKey_; }

  private:
    W_ExchangeItemClass& target_;
    bool ok_ = true;
    W_LStringW failedKey_;
};

// W_ExchangeWriter's shape for the values of a class that are made together and live together: they are
// placed in the storage of one arena of their own and appended without being found by name until Finish
// (at the latest the writer's end), which indexes them all at once. Room for `count` children is
// made first (may throw std::bad_alloc); a writer adds no more than that. A value or child the heap could
// not give counts as a failure under its key, like W_ExchangeWriter's.
class W_ExchangeArenaWriter {
  public:
    W_ExchangeArenaWriter(W_ExchangeItemClass& target, size_t count)
        : target_(target), arena_(W_ExchangeArena::Create()) {
        // Making room may close the gaps of children taken out: the new ones begin after that.
        W_ExchangeBuilder::Reserve(target, count);
        mark_ = W_ExchangeBuilder::Mark(target);
    }
    // A writer left by an exception indexes what it added: within the room made, that allocates nothing.
    ~W_ExchangeArenaWriter() { Finish(); }
    W_ExchangeArenaWriter(const W_ExchangeArenaWriter&) = delete;
    W_ExchangeArenaWriter& operator=(const W_ExchangeArenaWriter&) = delete;

    W_ExchangeArenaWriter& String(W_ItemName key, W_LStringW v) {
        return Value(std::move(key), X_String(std::move(v)));
    }
    W_ExchangeArenaWriter& Int(W_ItemName key, int32_t v) { return Value(std::move(key), X_Int32(v)); }
    W_ExchangeArenaWriter& Bool(W_ItemName key, bool v) { return Value(std::move(key), X_Bool(v)); }
    W_ExchangeArenaWriter& Double(W_ItemName key, double v) { return Value(std::move(key), X_Double(v)); }
    template <class X>
    W_ExchangeArenaWriter& Value(W_ItemName&& key, X&& v) {
        // The key is moved only when the arena gave the room: on a null answer it is still there to name.
        W_ExchangeValue* value =
            arena_ ? arena_->Make<W_ExchangeValue>(std::move(key), std::forward<X>(v)) : nullptr;
        if (value)
            W_ExchangeBuilder::Append(target_, value);
        else
            Fail(key.Text());
        return *this;
    }
    // Adopts the child; a null child counts as a failure under `key`.
    W_ExchangeArenaWriter& Child(const W_LStringW& key, std::unique_ptr<W_ExchangeItem> child) {
        if (child)
            W_ExchangeBuilder::Append(target_, child.release());
        else
            Fail(key);
        return *this;
    }
    // Makes everything added so far found by name.
    void Finish() {
        W_ExchangeBuilder::Finish(target_, mark_);
        mark_ = W_ExchangeBuilder::Mark(target_);
    }

    bool Ok() const { return ok_; }
    const W_LStringW& FailedKey() const { return failedKey_; }

  private:
    void Fail(const W_LStringW& key) {
        if (!ok_) return;
        ok_ = false;
        failedKey_ = key;
    }

    W_ExchangeItemClass& target_;
    W_ExchangeArenaHold arena_;
    size_t mark_ = 0;
    bool ok_ = true;
    W_LStringW failedKey_;
};

// The value under `key` when it is present, not null and of exactly `type`; null otherwise.
inline const W_ExchangeValue* W_TypedValue(const W_ExchangeItemClass* item, const W_LStringW& key,
                                           X_DataType type) {
    const W_ExchangeValue* value = item ? item->GetItemValueNotNull(key) : nullptr;
    return value && value->GetDataType() == type ? value : nullptr;
}

// The evaluation a technical call must run for one object: price finding (old or new version), material and
// times, trade calculation (with or without list prices) or price from price tables.
class W_TechnikAuswertArt {
  public:
    enum AT_Art : int32_t {
        kPreisfindung = 0,
        kMatUndZeiten = 1,
        kHandelsKalkulation = 2,
        kHandelsKalkulationMitLp = 3,
        kPreisAusPreistabellen = 4,
    };

    W_TechnikAuswertArt() = default;
    explicit W_TechnikAuswertArt(AT_Art art, const W_LStringW& text = W_LStringW(), int32_t version = 0)
        : art_(art), text_(text), preisFindungsVersion_(version) {}

    AT_Art GetArt() const { return art_; }
    void SetArt(AT_Art art) { art_ = art; }
    bool IsPreisfindung() const { return art_ == kPreisfindung; }
    bool IsMatUndZeitenAuswertung() const { return art_ == kMatUndZeiten; }
    bool IsHandelsKalkulation() const { return art_ == kHandelsKalkulation; }
    bool IsHandelsKalkulationMitLp() const { return art_ == kHandelsKalkulationMitLp; }
    bool IsPreisAusPreistabellenAuswertung() const { return art_ == kPreisAusPreistabellen; }

    const W_LStringW& GetText() const { return text_; }
    void SetText(const W_LStringW& text) { text_ = text; }
    // The version of price finding this kind asks for (0 old, 1 new).
    int32_t GetPreisFindungsVersion() const { return preisFindungsVersion_; }
    void SetPreisFindungsVersion(int32_t version) { preisFindungsVersion_ = version; }
    // The user-defined part of the kind, null when there is none.
    const X_Blob& GetUserDefPart() const { return userDefPart_; }
    void SetUserDefPart(const X_Blob& part) { userDefPart_ = part; }
    // Whether the pool of the evaluation may be edited.
    bool IsPoolBearbeitbar() const { return poolBearbeitbar_; }
    void SetPoolBearbeitbar(bool on) { poolBearbeitbar_ = on; }

    // Fills the kind from its class: "auswertart" (int32, 0 to 4) is required; "text",
    // "preisfindungsversion", "userdefpart" and "poolbearbeitbar" are optional. False (object unchanged) when
    // the class is null or "auswertart" is missing, null, mistyped or out of range.
    bool FromExchangeItem(const W_ExchangeItemClass* item, const W_ExchangeContainerInfo* info = nullptr);
    // Writes the keys above into the class (the user-defined part only when not null).
    bool ToExchangeItem(W_ExchangeItemClass* item, const W_ExchangeContainerInfo* info = nullptr) const;

    friend bool operator==(const W_TechnikAuswertArt&, const W_TechnikAuswertArt&) = default;

  private:
    AT_Art art_ = kPreisfindung;
    W_LStringW text_;
    int32_t preisFindungsVersion_ = 0;
    X_Blob userDefPart_;
    bool poolBearbeitbar_ = false;
};

// Names the sibling module that serves a foreign add-on: module name, section and key.
class W_TechnikModulKey {
  public:
    W_TechnikModulKey() = default;
    W_TechnikModulKey(const W_LStringW& modul, const W_LStringW& sektion, const W_LStringW& key)
        : modul_(modul), sektion_(sektion), key_(key) {}

    const W_LStringW& GetModulName() const { return modul_; }
    const W_LStringW& GetSektion() const { return sektion_; }
    const W_LStringW& GetKey() const { return key_; }

    // "modulname" (string) is required; "modulsektion" and "key" are optional. False (object unchanged) when
    // the class is null or the module name is missing.
    bool FromExchangeItem(const W_ExchangeItemClass* item, const W_ExchangeContainerInfo* info = nullptr);
    bool ToExchangeItem(W_ExchangeItemClass* item, const W_ExchangeContainerInfo* info = nullptr) const;

    friend bool operator==(const W_TechnikModulKey&, const W_TechnikModulKey&) = default;

  private:
    W_LStringW modul_;
    W_LStringW sektion_;
    W_LStringW key_;
};

// State of a technical position: constructed, evaluated, faulty.
class W_TechnikPosStatus {
  public:
    explicit W_TechnikPosStatus(bool konstruiert = false) : konstruiert_(konstruiert) {}

    bool IsKonstruiert() const { return konstruiert_; }
    bool IsAusgewertet() const { return ausgewertet_; }
    bool IsFehlerhaft() const { return fehlerhaft_; }
    void SetKonstruiert(bool on) { konstruiert_ = on; }
    void SetAusgewertet(bool on) { ausgewertet_ = on; }
    void SetFehlerhaft(bool on) { fehlerhaft_ = on; }

    // "konstruiert", "ausgewertet", "fehlerhaft" (bool), each optional: a missing one keeps its value.
    // False only for a null class.
    bool FromExchangeItem(const W_ExchangeItemClass* item, const W_ExchangeContainerInfo* info = nullptr);
    bool ToExchangeItem(W_ExchangeItemClass* item, const W_ExchangeContainerInfo* info = nullptr) const;

    friend bool operator==(const W_TechnikPosStatus&, const W_TechnikPosStatus&) = default;

  private:
    bool konstruiert_ = false;
    bool ausgewertet_ = false;
    bool fehlerhaft_ = false;
};

// Measure presets of an add-on: width, height and depth, each may be absent (null).
class W_AnbauMassVorgaben {
  public:
    W_AnbauMassVorgaben() = default;

    const X_Double& GetBreite() const { return breite_; }
    const X_Double& GetHoehe() const { return hoehe_; }
    const X_Double& GetTiefe() const { return tiefe_; }
    void SetBreite(const X_Double& v) { breite_ = v; }
    void SetHoehe(const X_Double& v) { hoehe_ = v; }
    void SetTiefe(const X_Double& v) { tiefe_ = v; }

    // "breite", "hoehe", "tiefe" (double), each optional: missing or null gives null. False only for a null
    // class.
    bool FromExchangeItem(const W_ExchangeItemClass* item, const W_ExchangeContainerInfo* info = nullptr);
    // Writes the three values (null ones as null values).
    bool ToExchangeItem(W_ExchangeItemClass* item, const W_ExchangeContainerInfo* info = nullptr) const;

    friend bool operator==(const W_AnbauMassVorgaben&, const W_AnbauMassVorgaben&) = default;

  private:
    X_Double breite_;
    X_Double hoehe_;
    X_Double tiefe_;
};
