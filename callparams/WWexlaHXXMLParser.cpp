/*
 * Reads typed values and child items out of exchange classes by key and reports unusable ones in a
 * W_Error. The strict readers ask for one data type and end in NotUsable, where `required` decides
 * between an error and a quiet success with a default or null result. The child readers do the
 * same through ChildResult but hand out pointers into the item, except for the two getters built
 * on TakeClass, which move the class out to the caller. Named getters only bind a fixed key to one
 * of these readers. W_VBParamsParser works separately through LenientRead, which also accepts
 * numbers given as text and leaves the caller's value alone when a permitted key is absent.
 */
#include "callparams/WWexlaHXXMLParser.h"

namespace {

// Strict and lenient failures share this error key, so the second argument, the key of the value,
// is what tells them apart in the error list.
const char16_t kMissingValue[] = u"WAF_ERR_MISSING_XVALUE";

// Common tail of the strict readers when the value is not usable.
bool NotUsable(W_Error& error, const W_LStringW& key, bool required) {
    // An optional value that can't be used still gives true and leaves `error` untouched. True
    // therefore doesn't prove that a value was found; a caller that must know has to look at the
    // value or the pointer.
    return required ? W_WexlaHXXMLParser::Error(error, key) : true;
}

// Common tail of the child readers once the view is known.
template <class View>
bool ChildResult(bool exists, View* view, W_Error& error, const W_LStringW& key, bool required) {
    // `exists` is needed besides `view` because the callers write the pointer only when the key is
    // there. With an absent key, `view` is still whatever the caller passed in, and a leftover
    // pointer would otherwise count as a find.
    if (exists && view) return true;
    // Reached for an absent key and also for an entry of another kind, whose view is null. If
    // optional, both give true, but the pointer is null only in the second case; in the first it
    // keeps its earlier content.
    return NotUsable(error, key, required);
}

// Takes the class under `key` out of `item`; the caller owns it then.
bool TakeClass(W_ExchangeItemClass* item, const W_LStringW& key, std::unique_ptr<W_ExchangeItemClass>& value,
               W_Error& error, bool required) {
    // Emptied before the lookup, which destroys a class still held from an earlier call, so that a
    // failed or empty read can't be mistaken for a fresh result.
    value.reset();
    // Has to start as null: GetClassAlive doesn't write it when the key is absent, and the test
    // below relies on that.
    W_ExchangeItemClass* child = nullptr;
    // Fails only for a required class; an absent optional one passes with `child` null and leaves
    // `value` empty.
    if (!W_WexlaHXXMLParser::GetClassAlive(item, key, child, error, required)) return false;
    // Ownership is taken only once the item has given the child up. Putting it into `value`
    // without that would leave two owners deleting the same class.
    if (child && item->ExtractItemAlive(child)) value.reset(child);
    return true;
}

}  // namespace

// Returns false in all cases, so that a reader can record the failure and leave in one return
// statement.
bool W_WexlaHXXMLParser::Error(W_Error& error, const W_LStringW& key) {
    error.AddTailErrKey(kMissingValue, key);
    // The strict path has the errors handled at once; LenientRead only appends them and leaves the
    // handling to its caller.
    error.HandleErrors();
    return false;
}

// Pattern of the strict value readers. A usable value is stored and gives true; otherwise an
// optional read stores `def` and gives true, while a required one records the key and gives false.
bool W_WexlaHXXMLParser::GetStringValue(const W_ExchangeItemClass* item, const W_LStringW& key,
                                        W_LStringW& value, W_Error& error, bool required,
                                        const W_LStringW& def) {
    if (const W_ExchangeValue* v = W_TypedValue(item, key, X_TYPE_STRING)) {
        value = v->GetStringValue();
        return true;
    }
    // On a required miss `value` keeps what the caller had in it, so it must not be taken for a
    // result after false.
    if (!required) value = def;
    return NotUsable(error, key, required);
}

bool W_WexlaHXXMLParser::GetInt32Value(const W_ExchangeItemClass* item, const W_LStringW& key, int32_t& value,
                                       W_Error& error, bool required, int32_t def) {
    if (const W_ExchangeValue* v = W_TypedValue(item, key, X_TYPE_INT32)) {
        value = v->GetInt32Value();
        return true;
    }
    // With required false and def 7, an unusable entry yields 7 and true; with required true,
    // `value` stays as it was and the result is false.
    if (!required) value = def;
    return NotUsable(error, key, required);
}

bool W_WexlaHXXMLParser::GetBoolValue(const W_ExchangeItemClass* item, const W_LStringW& key, bool& value,
                                      W_Error& error, bool required, bool def) {
    if (const W_ExchangeValue* v = W_TypedValue(item, key, X_TYPE_BOOL)) {
        value = v->GetBoolValue();
        return true;
    }
    // The flag takes `def` only for an optional read, so true together with the default value may
    // mean either a stored flag or none.
    if (!required) value = def;
    return NotUsable(error, key, required);
}

// Has no default parameter: a null X_Double stands for the missing optional value, which lets a
// caller tell it from a stored 0.0. GetRolladenGewicht builds its default on this.
bool W_WexlaHXXMLParser::GetDoubleValue(const W_ExchangeItemClass* item, const W_LStringW& key,
                                        X_Double& value, W_Error& error, bool required) {
    if (const W_ExchangeValue* v = W_TypedValue(item, key, X_TYPE_DOUBLE)) {
        value = v->GetDoubleValue();
        return true;
    }
    if (!required) value.SetNull();
    return NotUsable(error, key, required);
}

bool W_WexlaHXXMLParser::GetBlobValue(const W_ExchangeItemClass* item, const W_LStringW& key,
                                      W_RefBasis_SC<W_Archive>& value, W_Error& error, bool required) {
    if (const W_ExchangeValue* v = W_TypedValue(item, key, X_TYPE_BLOB)) {
        value = v->GetBlobValue();
        return true;
    }
    // Drops the caller's reference, so an archive from an earlier read doesn't pass for this
    // one's.
    if (!required) value.SetNull();
    return NotUsable(error, key, required);
}

bool W_WexlaHXXMLParser::GetWidValue(const W_ExchangeItemClass* item, const W_LStringW& key, W_ID& value,
                                     W_Error& error, bool required) {
    if (const W_ExchangeValue* v = W_TypedValue(item, key, X_TYPE_ID)) {
        value = v->GetWidValue();
        return true;
    }
    // A default-constructed id replaces the old one, since there is no separate null state to set
    // here.
    if (!required) value = W_ID();
    return NotUsable(error, key, required);
}

// The pointer handed out still belongs to `item` and must not be deleted or used after the item is
// gone. Callers should initialise it to null, because an absent key leaves it unwritten.
bool W_WexlaHXXMLParser::GetClass(const W_ExchangeItemClass* item, const W_LStringW& key,
                                  const W_ExchangeItemClass*& value, W_Error& error, bool required) {
    const W_ExchangeItem* child = item ? item->GetItem(key) : nullptr;
    if (child) value = child->GetExchangeItemClass();
    return ChildResult(child != nullptr, value, error, key, required);
}

// Same lookup on a changeable item. The class stays in the item here too; TakeClass goes one step
// further and extracts it.
bool W_WexlaHXXMLParser::GetClassAlive(W_ExchangeItemClass* item, const W_LStringW& key,
                                       W_ExchangeItemClass*& value, W_Error& error, bool required) {
    W_ExchangeItem* child = item ? item->GetItem(key) : nullptr;
    if (child) value = child->GetExchangeItemClass();
    return ChildResult(child != nullptr, value, error, key, required);
}

// A child that is present but no sequence sets `value` to null, which is an error only if
// required.
bool W_WexlaHXXMLParser::GetSequence(const W_ExchangeItemClass* item, const W_LStringW& key,
                                     const W_ExchangeItemSequence*& value, W_Error& error, bool required) {
    const W_ExchangeItem* child = item ? item->GetItem(key) : nullptr;
    if (child) value = child->GetExchangeItemSequence();
    return ChildResult(child != nullptr, value, error, key, required);
}

// For callers that change the sequence in place; it remains owned by `item`.
bool W_WexlaHXXMLParser::GetSequenceAlive(W_ExchangeItemClass* item, const W_LStringW& key,
                                          W_ExchangeItemSequence*& value, W_Error& error, bool required) {
    W_ExchangeItem* child = item ? item->GetItem(key) : nullptr;
    if (child) value = child->GetExchangeItemSequence();
    return ChildResult(child != nullptr, value, error, key, required);
}

// Follows the rules of GetClass: the pointer is borrowed, and it isn't written when the key is
// absent.
bool W_WexlaHXXMLParser::GetStringKeySequence(const W_ExchangeItemClass* item, const W_LStringW& key,
                                              const W_ExchangeStringKeySequence*& value, W_Error& error,
                                              bool required) {
    const W_ExchangeItem* child = item ? item->GetItem(key) : nullptr;
    if (child) value = child->GetExchangeStringKeySequence();
    return ChildResult(child != nullptr, value, error, key, required);
}

// The named getters: each forwards to the typed reader of its type with its fixed key, made once.
#define HX_XML_TEXT(Name, Key)                                                                        \
    bool W_WexlaHXXMLParser::Name(const W_ExchangeItemClass* item, W_LStringW& value, W_Error& error, \
                                  bool required, const W_LStringW& def) {                             \
        static const W_LStringW key(u"" Key);                                                         \
        return GetStringValue(item, key, value, error, required, def);                                \
    }
// `Key` has to be a string literal: it is joined to u"" and so becomes char16_t text. The static
// key is built at the first call of the getter and then reused, sparing a new string per read.
#define HX_XML_INT(Name, Key)                                                                      \
    bool W_WexlaHXXMLParser::Name(const W_ExchangeItemClass* item, int32_t& value, W_Error& error, \
                                  bool required, int32_t def) {                                    \
        static const W_LStringW key(u"" Key);                                                      \
        return GetInt32Value(item, key, value, error, required, def);                              \
    }
#define HX_XML_FLAG(Name, Key)                                                                  \
    bool W_WexlaHXXMLParser::Name(const W_ExchangeItemClass* item, bool& value, W_Error& error, \
                                  bool required, bool def) {                                    \
        static const W_LStringW key(u"" Key);                                                   \
        return GetBoolValue(item, key, value, error, required, def);                            \
    }
// Takes no default, as GetDoubleValue reports a missing optional number by a null value.
#define HX_XML_DOUBLE(Name, Key)                                                                    \
    bool W_WexlaHXXMLParser::Name(const W_ExchangeItemClass* item, X_Double& value, W_Error& error, \
                                  bool required) {                                                  \
        static const W_LStringW key(u"" Key);                                                       \
        return GetDoubleValue(item, key, value, error, required);                                   \
    }
#define HX_XML_BLOB(Name, Key)                                                                      \
    bool W_WexlaHXXMLParser::Name(const W_ExchangeItemClass* item, W_RefBasis_SC<W_Archive>& value, \
                                  W_Error& error, bool required) {                                  \
        static const W_LStringW key(u"" Key);                                                       \
        return GetBlobValue(item, key, value, error, required);                                     \
    }
#define HX_XML_ID(Name, Key)                                                                    \
    bool W_WexlaHXXMLParser::Name(const W_ExchangeItemClass* item, W_ID& value, W_Error& error, \
                                  bool required) {                                              \
        static const W_LStringW key(u"" Key);                                                   \
        return GetWidValue(item, key, value, error, required);                                  \
    }
// `value` is only a borrowed view and keeps its old content if the key is absent, so pass it in as
// null.
#define HX_XML_CLASS(Name, Key)                                                                       \
    bool W_WexlaHXXMLParser::Name(const W_ExchangeItemClass* item, const W_ExchangeItemClass*& value, \
                                  W_Error& error, bool required) {                                    \
        static const W_LStringW key(u"" Key);                                                         \
        return GetClass(item, key, value, error, required);                                           \
    }
#define HX_XML_SEQUENCE(Name, Key)                                                                       \
    bool W_WexlaHXXMLParser::Name(const W_ExchangeItemClass* item, const W_ExchangeItemSequence*& value, \
                                  W_Error& error, bool required) {                                       \
        static const W_LStringW key(u"" Key);                                                            \
        return GetSequence(item, key, value, error, required);                                           \
    }
// Needs a changeable item, since the sequence it hands out may be modified in place.
#define HX_XML_SEQUENCE_ALIVE(Name, Key)                                                                     \
    bool W_WexlaHXXMLParser::Name(W_ExchangeItemClass* item, W_ExchangeItemSequence*& value, W_Error& error, \
                                  bool required) {                                                           \
        static const W_LStringW key(u"" Key);                                                                \
        return GetSequenceAlive(item, key, value, error, required);                                          \
    }
#include "callparams/WWexlaHXXMLParserKeys.h"

// Changes `item`: the class moves out of it into `value`, so a repeated call no longer finds that
// class.
bool W_WexlaHXXMLParser::GetPosAufteilung(W_ExchangeItemClass* item,
                                          std::unique_ptr<W_ExchangeItemClass>& value, W_Error& error,
                                          bool required) {
    return TakeClass(item, u"posaufteilung", value, error, required);
}

// Also takes the class out of `item`; with required false, an absent one leaves `value` empty and
// still gives true.
bool W_WexlaHXXMLParser::GetWebShopChangeScript(W_ExchangeItemClass* item,
                                                std::unique_ptr<W_ExchangeItemClass>& value, W_Error& error,
                                                bool required) {
    return TakeClass(item, u"technik_update", value, error, required);
}

// Adds the default that GetDoubleValue lacks. An optional read without a weight comes back as null
// and becomes `def`: FillAnbautendata passes 0.0 and thus gets 0.0.
bool W_WexlaHXXMLParser::GetRolladenGewicht(const W_ExchangeItemClass* item, X_Double& value, W_Error& error,
                                            bool required, double def) {
    const bool ok = GetDoubleValue(item, u"rollladengewicht", value, error, required);
    // Tests the value and not `ok`, because a missing optional weight also returns true. After a
    // required miss `ok` stays false, and `def` is filled in only if the caller's value was null
    // beforehand.
    if (value.IsNull()) value = def;
    return ok;
}

namespace {

// Reads the class under `key` into a technik info object; an absent optional class leaves it unchanged.
template <class Info>
bool ReadInfo(const W_ExchangeItemClass* item, const W_LStringW& key, Info& info, W_Error& error,
              bool required) {
    // Null at the start, as GetClass leaves it alone for an absent key and the last line would
    // otherwise read through a wild pointer.
    const W_ExchangeItemClass* child = nullptr;
    if (!W_WexlaHXXMLParser::GetClass(item, key, child, error, required)) return false;
    // An optional entry that is no class also ends here with `child` null and counts as success.
    // If the conversion itself fails, its false is passed on without a missing-value error being
    // added here.
    return child ? info.FromExchangeItem(child, nullptr) : true;
}

}  // namespace

bool W_WexlaHXXMLParser::GetAnbau_Massvorgabe(const W_ExchangeItemClass* item, W_AnbauMassVorgaben& presets,
                                              W_Error& error, bool required) {
    return ReadInfo(item, u"anbau_massvorgaben", presets, error, required);
}

bool W_WexlaHXXMLParser::GetTechnikPosState(const W_ExchangeItemClass* item, W_TechnikPosStatus& status,
                                            W_Error& error, bool required) {
    return ReadInfo(item, u"technikposstatus", status, error, required);
}

// Offers no `required` choice: without this class the read fails and the error is recorded.
bool W_WexlaHXXMLParser::GetAuswertbasis(const W_ExchangeItemClass* item, W_TechnikAuswertArt& art,
                                         W_Error& error) {
    return ReadInfo(item, u"technikauswertart", art, error, true);
}

// Always required, like the evaluation kind above; on a missing class `key` is left as the caller
// passed it.
bool W_WexlaHXXMLParser::GetTechnikKey(const W_ExchangeItemClass* item, W_TechnikModulKey& key,
                                       W_Error& error) {
    return ReadInfo(item, u"technikmodulkey", key, error, true);
}

namespace {

// Common steps of the lenient readers: absent, text converted by `fromText`, native type taken by
// `fromValue`.
template <class FromText, class FromValue>
bool LenientRead(const W_ExchangeItemClass* item, const W_LStringW& key, W_Error& error, bool missingAllowed,
                 X_DataType nativeType, FromText fromText, FromValue fromValue) {
    // A null item is treated like an absent key, so `missingAllowed` decides about both.
    const W_ExchangeValue* value = item ? item->GetItemValue(key) : nullptr;
    // `missingAllowed` forgives absence only. A value that is there but can't be converted, or has
    // another type, fails even when the flag is set.
    if (!value) {
        // Neither callback has run, so the caller's variable keeps its content; preset it with the
        // wanted default.
        if (missingAllowed) return true;
        error.AddTailErrKey(kMissingValue, key);
        return false;
    }
    if (value->GetDataType() == X_TYPE_STRING) {
        // The converter's result decides: false means that the text is no usable number, and it is
        // reported under the same error key as a missing one.
        if (fromText(value->GetStringValue())) return true;
        error.AddTailErrKey(kMissingValue, key);
        return false;
    }
    // No conversion between native types takes place: an INT32 entry read as a flag is refused,
    // although the text "1" would be accepted.
    if (value->GetDataType() == nativeType) {
        fromValue(*value);
        return true;
    }
    error.AddTailErrKey(kMissingValue, key);
    // The extra detail separates a wrong type from an absent value or unreadable text, which add
    // the key alone.
    error.AddTailDetailError(u"invalid datatype", 0);
    return false;
}

}  // namespace

// Accepts an INT32 value or text that GetInt can read, so 12 and "12" both give 12.
bool W_VBParamsParser::GetItem(const W_ExchangeItemClass* item, const W_LStringW& key, int& value,
                               W_Error& error, bool missingAllowed) {
    return LenientRead(
        item, key, error, missingAllowed, X_TYPE_INT32,
        [&](const W_LStringW& text) { return text.GetInt(value); },
        [&](const W_ExchangeValue& v) { value = v.GetInt32Value(); });
}

// Accepts a BOOL value or numeric text, where any number but zero means true: "0" gives false, "2"
// gives true.
bool W_VBParamsParser::GetItem(const W_ExchangeItemClass* item, const W_LStringW& key, bool& value,
                               W_Error& error, bool missingAllowed) {
    return LenientRead(
        item, key, error, missingAllowed, X_TYPE_BOOL,
        [&](const W_LStringW& text) {
            // Parsed into a local first, so that unreadable text leaves the caller's flag
            // unchanged.
            int number = 0;
            if (!text.GetInt(number)) return false;
            value = number != 0;
            return true;
        },
        [&](const W_ExchangeValue& v) { value = v.GetBoolValue(); });
}
