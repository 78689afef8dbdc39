// Builds answers of the capture module for the tests: a complete answer with every required key, which a
// test then changes key by key.
#pragma once

#include "agents/WTechnikVersionInfo.h"
#include "testing/ItemBuilder.h"
#include "waf/WTechnikInfo.h"

namespace hxtest {

class AnswerBuilder {
  public:
    // Construction status 0, evaluation status 0, all flags false, an empty "fremdanbauten_erfassungsdaten",
    // an "einzeltypinfo" with 0 and false, no error list, no base-data change, width 1000 and height 1200,
    // and the 23 record versions 1.
    AnswerBuilder() : answer_("answer") {
        answer_.Int("konstrstatus", 0).Int("auswstatus", 0);
        for (const char* flag :
             {"berechnungsmodi", "rollladenkennung", "jalousiekennung", "fliegengitterkennung", "gespiegelt"})
            answer_.Bool(flag, false);
        answer_.Class(ItemBuilder("fremdanbauten_erfassungsdaten"));
        answer_.Class(ItemBuilder("einzeltypinfo")
                          .Bool("einzeltypkennung", false)
                          .Int("felderwaagrecht", 0)
                          .Int("feldersenkrecht", 0)
                          .Bool("sonderrechteck", false));
        answer_.Bool("fehlermeldungen", false).Int("grddatenchange", 0);
        for (const char* flag :
             {"fensterpreisbasis", "fenstertextmarken", "rollladenpreisbasis", "rollladentextmarken"})
            answer_.Bool(flag, false);
        answer_.Dbl("breite", 1000.0).Dbl("hoehe", 1200.0);
        for (int i = 0; i < W_TechnikVersionInfoListe::kSatzVersionCount; ++i)
            Add(W_TechnikVersionInfoListe::SatzVersionKey(i), X_Int32(1));
    }

    // Replaces the key's value (or adds it).
    AnswerBuilder& Int(const char* key, int32_t v) { return Set(key, X_Int32(v)); }
    AnswerBuilder& Bool(const char* key, bool v) { return Set(key, X_Bool(v)); }
    AnswerBuilder& Dbl(const char* key, double v) { return Set(key, X_Double(v)); }
    AnswerBuilder& Str(const char* key, const W_LStringW& v) { return Set(key, X_String(v)); }
    AnswerBuilder& Remove(const char* key) {
        answer_.Remove(key);
        return *this;
    }
    // Replaces the child class of that name.
    AnswerBuilder& Class(ItemBuilder& child) {
        answer_.Remove(W_LStringW(child->GetName()).ToUtf8().c_str());
        answer_.Class(child);
        return *this;
    }
    AnswerBuilder& Class(ItemBuilder&& child) { return Class(child); }
    // A sequence of classes under `key`, replacing what was there.
    W_ExchangeItemSequence* Sequence(const char* key, std::initializer_list<W_ExchangeItem*> children = {}) {
        answer_.Remove(key);
        return answer_.Sequence(key, children);
    }
    // One axis-dimension entry (d1 width, d2 height).
    static W_ExchangeItem* Achsmass(double d1, double d2) {
        return ItemBuilder("achs").Dbl("d1", d1).Dbl("d2", d2).Release();
    }

    W_ExchangeItemClass* Get() const { return answer_.Get(); }
    ItemBuilder& Item() { return answer_; }

  private:
    template <class X>
    AnswerBuilder& Set(const char* key, const X& value) {
        answer_.Remove(key);
        return Add(W_LStringW(key), value);
    }
    template <class X>
    AnswerBuilder& Add(const W_LStringW& key, const X& value) {
        answer_->AddItem(new W_ExchangeValue(key, value));
        return *this;
    }
    ItemBuilder answer_;
};

// The class "technikauswertart" of an evaluation kind.
inline ItemBuilder EvaluationKind(W_TechnikAuswertArt::AT_Art art, const char16_t* text) {
    ItemBuilder kind("technikauswertart");
    kind.Int("auswertart", art).Str("text", text);
    return kind;
}

// An entry of the host's "anbauten" for an own add-on (roller shutter, blind, insect screen).
inline ItemBuilder OwnAddOn(const char16_t* modulClass, const char16_t* nr, const char16_t* preistabelle,
                            W_TechnikAuswertArt::AT_Art art, const char16_t* text) {
    ItemBuilder entry("anbaute");
    entry.Str("modulclass", modulClass).Id("id", 1).Str("nr", nr).Str("preistabelle", preistabelle);
    entry.Class(EvaluationKind(art, text));
    return entry;
}

// An entry of the host's "anbauten" for a foreign add-on served through a service object, with its measure
// presets, module key and technical data.
inline ItemBuilder ForeignAddOn(const char16_t* nr, const char16_t* preisbasis) {
    ItemBuilder entry("anbau");
    entry.Bool("service_obj", true).Id("id", 70).Str("nr", nr).Str("preisbasis", preisbasis);
    entry.Class(EvaluationKind(W_TechnikAuswertArt::kPreisfindung, u"fremd"));
    entry.Class(ItemBuilder("anbau_massvorgaben").Dbl("breite", 500));
    entry.Class(ItemBuilder("technikmodulkey").Str("modulname", u"FREMD"));
    entry.Blob("technikdaten", W_Archive("abc", 3));
    return entry;
}

}  // namespace hxtest
