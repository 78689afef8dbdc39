/*
 * Converts four records to and from exchange classes, each through a reader and a writer that must
 * agree on keys and value types. Readers fetch values by key and type with W_TypedValue; writers
 * send everything through one W_ExchangeWriter and return its Ok(). The records differ in what an
 * absent value does: it can fail the read, fall back to a default or keep the member's old value.
 */
#include "waf/WTechnikInfo.h"

namespace {

// Leaves `out` as it was when no string is found under the key, so the caller's preset value
// serves as the default.
void ReadString(const W_ExchangeItemClass* item, const W_LStringW& key, W_LStringW& out) {
    if (const W_ExchangeValue* v = W_TypedValue(item, key, X_TYPE_STRING)) out = v->GetStringValue();
}

void ReadBool(const W_ExchangeItemClass* item, const W_LStringW& key, bool& out) {
    if (const W_ExchangeValue* v = W_TypedValue(item, key, X_TYPE_BOOL)) out = v->GetBoolValue();
}

// Unlike the two helpers above, this answers a default X_Double when the value is absent, so the
// caller's old number is not kept.
X_Double ReadDouble(const W_ExchangeItemClass* item, const W_LStringW& key) {
    X_Double out;
    if (const W_ExchangeValue* v = W_TypedValue(item, key, X_TYPE_DOUBLE)) out = v->GetDoubleValue();
    return out;
}

}  // namespace

bool W_TechnikAuswertArt::FromExchangeItem(const W_ExchangeItemClass* item, const W_ExchangeContainerInfo*) {
    if (!item) return false;
    const W_ExchangeValue* art = W_TypedValue(item, WKey<u"auswertart">(), X_TYPE_INT32);
    if (!art) return false;
    const int32_t number = art->GetInt32Value();
    // Checked before the cast so that art_ only takes numbers between these two kinds. A kind
    // added beyond either end needs the bound moved, or it is written but refused on reading.
    if (number < kPreisfindung || number > kPreisAusPreistabellen) return false;

    // Collecting into a fresh object gives absent optional values their defaults instead of
    // leftovers from an earlier read.
    W_TechnikAuswertArt read;
    read.art_ = static_cast<AT_Art>(number);
    ReadString(item, WKey<u"text">(), read.text_);
    if (const W_ExchangeValue* v = W_TypedValue(item, WKey<u"preisfindungsversion">(), X_TYPE_INT32))
        read.preisFindungsVersion_ = v->GetInt32Value();
    if (const W_ExchangeValue* v = W_TypedValue(item, WKey<u"userdefpart">(), X_TYPE_BLOB))
        read.userDefPart_ = v->GetBlobValue();
    ReadBool(item, WKey<u"poolbearbeitbar">(), read.poolBearbeitbar_);
    *this = std::move(read);
    return true;
}

bool W_TechnikAuswertArt::ToExchangeItem(W_ExchangeItemClass* item, const W_ExchangeContainerInfo*) const {
    if (!item) return false;
    W_ExchangeWriter w(*item);
    w.Int(WKey<u"auswertart">(), art_);
    w.String(WKey<u"text">(), text_);
    w.Int(WKey<u"preisfindungsversion">(), preisFindungsVersion_);
    // A null blob is left out, and the reader turns the missing key back into null.
    if (!userDefPart_.IsNull()) w.Value(WKey<u"userdefpart">(), userDefPart_);
    w.Bool(WKey<u"poolbearbeitbar">(), poolBearbeitbar_);
    // The calls above are not checked one by one; a failure among them shows only here.
    return w.Ok();
}

bool W_TechnikModulKey::FromExchangeItem(const W_ExchangeItemClass* item, const W_ExchangeContainerInfo*) {
    if (!item) return false;
    // The module name is the one required value. Its presence counts, not its content, so an empty
    // name is accepted; section and key may be missing.
    const W_ExchangeValue* modul = W_TypedValue(item, WKey<u"modulname">(), X_TYPE_STRING);
    if (!modul) return false;
    W_TechnikModulKey read;
    read.modul_ = modul->GetStringValue();
    ReadString(item, WKey<u"modulsektion">(), read.sektion_);
    ReadString(item, WKey<u"key">(), read.key_);
    *this = std::move(read);
    return true;
}

bool W_TechnikModulKey::ToExchangeItem(W_ExchangeItemClass* item, const W_ExchangeContainerInfo*) const {
    if (!item) return false;
    W_ExchangeWriter w(*item);
    w.String(WKey<u"modulname">(), modul_);
    w.String(WKey<u"modulsektion">(), sektion_);
    w.String(WKey<u"key">(), key_);
    return w.Ok();
}

bool W_TechnikPosStatus::FromExchangeItem(const W_ExchangeItemClass* item, const W_ExchangeContainerInfo*) {
    if (!item) return false;
    // The flags are read straight into the members, and absent ones keep their state. An item
    // holding only "ausgewertet" = true sets that flag, leaves the other two alone and still gives
    // true.
    ReadBool(item, WKey<u"konstruiert">(), konstruiert_);
    ReadBool(item, WKey<u"ausgewertet">(), ausgewertet_);
    ReadBool(item, WKey<u"fehlerhaft">(), fehlerhaft_);
    return true;
}

bool W_TechnikPosStatus::ToExchangeItem(W_ExchangeItemClass* item, const W_ExchangeContainerInfo*) const {
    if (!item) return false;
    W_ExchangeWriter w(*item);
    w.Bool(WKey<u"konstruiert">(), konstruiert_);
    w.Bool(WKey<u"ausgewertet">(), ausgewertet_);
    w.Bool(WKey<u"fehlerhaft">(), fehlerhaft_);
    return w.Ok();
}

bool W_AnbauMassVorgaben::FromExchangeItem(const W_ExchangeItemClass* item, const W_ExchangeContainerInfo*) {
    if (!item) return false;
    // All three members are overwritten, present or not: an item with only "breite" = 1200 sets
    // breite_ and puts hoehe_ and tiefe_ back to a default X_Double.
    breite_ = ReadDouble(item, WKey<u"breite">());
    hoehe_ = ReadDouble(item, WKey<u"hoehe">());
    tiefe_ = ReadDouble(item, WKey<u"tiefe">());
    return true;
}

bool W_AnbauMassVorgaben::ToExchangeItem(W_ExchangeItemClass* item, const W_ExchangeContainerInfo*) const {
    if (!item) return false;
    W_ExchangeWriter w(*item);
    w.Value(WKey<u"breite">(), breite_);
    w.Value(WKey<u"hoehe">(), hoehe_);
    w.Value(WKey<u"tiefe">(), tiefe_);
    return w.Ok();
}
