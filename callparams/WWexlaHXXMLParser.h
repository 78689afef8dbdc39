// Keyed value readers over exchange classes: the strict readers of the host's call item and the lenient
// readers of the capture module's answer.
#pragma once

#include <cstdint>
#include <memory>

#include "waf/WTechnikInfo.h"
#include "wrl/WExchange.h"

// Strict readers: a value must be present, not null and of exactly the expected data type. A required value
// that is not usable is reported at once ("WAF_ERR_MISSING_XVALUE" with the key, errors handled); an optional
// one gives its default. Never instantiated: every operation is static.
class W_WexlaHXXMLParser : public IObject {
  public:
    W_LStringW ClassName() const override = 0;

    // Typed readers.
    static bool GetStringValue(const W_ExchangeItemClass* item, const W_LStringW& key, W_LStringW& value,
                               W_Error& error, bool required, const W_LStringW& def);
    static bool GetInt32Value(const W_ExchangeItemClass* item, const W_LStringW& key, int32_t& value,
                              W_Error& error, bool required, int32_t def);
    static bool GetBoolValue(const W_ExchangeItemClass* item, const W_LStringW& key, bool& value,
                             W_Error& error, bool required, bool def);
    static bool GetDoubleValue(const W_ExchangeItemClass* item, const W_LStringW& key, X_Double& value,
                               W_Error& error, bool required);
    static bool GetBlobValue(const W_ExchangeItemClass* item, const W_LStringW& key,
                             W_RefBasis_SC<W_Archive>& value, W_Error& error, bool required);
    static bool GetWidValue(const W_ExchangeItemClass* item, const W_LStringW& key, W_ID& value,
                            W_Error& error, bool required);

    // Child readers: the out pointer becomes the child's view (null when the child is of another kind); an
    // absent child leaves it as it was.
    static bool GetClass(const W_ExchangeItemClass* item, const W_LStringW& key,
                         const W_ExchangeItemClass*& value, W_Error& error, bool required);
    static bool GetClassAlive(W_ExchangeItemClass* item, const W_LStringW& key, W_ExchangeItemClass*& value,
                              W_Error& error, bool required);
    static bool GetSequence(const W_ExchangeItemClass* item, const W_LStringW& key,
                            const W_ExchangeItemSequence*& value, W_Error& error, bool required);
    static bool GetSequenceAlive(W_ExchangeItemClass* item, const W_LStringW& key,
                                 W_ExchangeItemSequence*& value, W_Error& error, bool required);
    static bool GetStringKeySequence(const W_ExchangeItemClass* item, const W_LStringW& key,
                                     const W_ExchangeStringKeySequence*& value, W_Error& error,
                                     bool required);

    // Adds "WAF_ERR_MISSING_XVALUE" with the key, handles the errors and answers false.
    static bool Error(W_Error& error, const W_LStringW& key);

    // Named getters, one per key of the call item.
#define HX_XML_TEXT(Name, Key)                                                                          \
    static bool Name(const W_ExchangeItemClass* item, W_LStringW& value, W_Error& error, bool required, \
                     const W_LStringW& def);
#define HX_XML_INT(Name, Key)                                                                        \
    static bool Name(const W_ExchangeItemClass* item, int32_t& value, W_Error& error, bool required, \
                     int32_t def);
#define HX_XML_FLAG(Name, Key) \
    static bool Name(const W_ExchangeItemClass* item, bool& value, W_Error& error, bool required, bool def);
#define HX_XML_DOUBLE(Name, Key) \
    static bool Name(const W_ExchangeItemClass* item, X_Double& value, W_Error& error, bool required);
#define HX_XML_BLOB(Name, Key)                                                                         \
    static bool Name(const W_ExchangeItemClass* item, W_RefBasis_SC<W_Archive>& value, W_Error& error, \
                     bool required);
#define HX_XML_ID(Name, Key) \
    static bool Name(const W_ExchangeItemClass* item, W_ID& value, W_Error& error, bool required);
#define HX_XML_CLASS(Name, Key)                                                                          \
    static bool Name(const W_ExchangeItemClass* item, const W_ExchangeItemClass*& value, W_Error& error, \
                     bool required);
#define HX_XML_SEQUENCE(Name, Key)                                                                          \
    static bool Name(const W_ExchangeItemClass* item, const W_ExchangeItemSequence*& value, W_Error& error, \
                     bool required);
#define HX_XML_SEQUENCE_ALIVE(Name, Key)                                                        \
    static bool Name(W_ExchangeItemClass* item, W_ExchangeItemSequence*& value, W_Error& error, \
                     bool required);
#include "callparams/WWexlaHXXMLParserKeys.h"

    // Classes taken out of the call item ("posaufteilung", "technik_update"): the caller owns the class
    // afterwards. The out pointer is emptied first, so a failed read never leaves a stale owner behind.
    static bool GetPosAufteilung(W_ExchangeItemClass* item, std::unique_ptr<W_ExchangeItemClass>& value,
                                 W_Error& error, bool required);
    static bool GetWebShopChangeScript(W_ExchangeItemClass* item, std::unique_ptr<W_ExchangeItemClass>& value,
                                       W_Error& error, bool required);

    // Getters with rules of their own.
    static bool GetRolladenGewicht(const W_ExchangeItemClass* item, X_Double& value, W_Error& error,
                                   bool required, double def);
    static bool GetAnbau_Massvorgabe(const W_ExchangeItemClass* item, W_AnbauMassVorgaben& presets,
                                     W_Error& error, bool required);
    static bool GetTechnikPosState(const W_ExchangeItemClass* item, W_TechnikPosStatus& status,
                                   W_Error& error, bool required);
    static bool GetAuswertbasis(const W_ExchangeItemClass* item, W_TechnikAuswertArt& art, W_Error& error);
    static bool GetTechnikKey(const W_ExchangeItemClass* item, W_TechnikModulKey& key, W_Error& error);
};

// Lenient readers of the capture module's answer: a number or flag may come as text; the caller says whether
// the key may be missing. They only collect errors.
class W_VBParamsParser : public IObject {
  public:
    W_LStringW ClassName() const override = 0;

    static bool GetItem(const W_ExchangeItemClass* item, const W_LStringW& key, int& value, W_Error& error,
                        bool missingAllowed);
    static bool GetItem(const W_ExchangeItemClass* item, const W_LStringW& key, bool& value, W_Error& error,
                        bool missingAllowed);
};
