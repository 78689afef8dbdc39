#include "agents/WGrunddatenAgentBase.h"

#include "agents/WAgentServiceCall.h"
#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "settings/W6erSettings.h"

namespace {

const W_ServiceCallParticulars kGrunddatenCall{
    "grunddaten", "grunddaten", /*missingReturnFails=*/false, /*collectLocally=*/true, "WGrunddatenAgentBase",
    267,          274};
const W_ServiceCallParticulars kGrunddatenCallWithCallReturn{
    "grunddaten", "grunddaten", /*missingReturnFails=*/false, /*collectLocally=*/true, "WGrunddatenAgentBase",
    346,          353};

X_Blob BlobOf(const W_RefBasis_SC<W_Archive>& archive) {
    // A null archive still gives an empty blob, so the argument is present under its name in
    // either case.
    return archive.IsNull() ? X_Blob() : X_Blob(archive);
}

// Arguments the runtime heap could not make whole are not sent; false.
bool NoMemoryForArguments(W_Error& error, const char16_t* serviceName) {
    error.AddTailDetailError(W_LStringW(u"No memory for the arguments of \"") + serviceName + u"\"", 0);
    return false;
}

}  // namespace

W_GrunddatenAgentBase::W_GrunddatenAgentBase(bool access, const W_LStringW& modulSektion,
                                             IWorkSpace* workspace)
    : workspace_(workspace), modulSektion_(modulSektion), access_(access) {}

// This and the next constructor fix the access to true; AddConvertArguments sends that value along
// with each conversion.
W_GrunddatenAgentBase::W_GrunddatenAgentBase(const W_LStringW& modulSektion, IWorkSpace* workspace)
    : W_GrunddatenAgentBase(true, modulSektion, workspace) {}

W_GrunddatenAgentBase::W_GrunddatenAgentBase(IWorkSpace* workspace)
    : W_GrunddatenAgentBase(true, W_LStringW(), workspace) {}

W_GrunddatenAgentBase::W_GrunddatenAgentBase() = default;

W_GrunddatenAgentBase::W_GrunddatenAgentBase(const W_GrunddatenAgentBase& other) : W_6erAgent(other) {}

// ---------------------------------------------------------------------------------------------------------
// Service calls

std::unique_ptr<W_ExchangeItemClass> W_GrunddatenAgentBase::CallFillExchangeService(
    const W_LStringW& serviceName, const W_ExchangeItemClass& arguments) const {
    // No answer check is passed, so this overload does not look at "call_return"; a caller that
    // has to know of an abort takes the one below.
    return WCallForeignService(kGrunddatenCall,
                               WAgentProvider(&W_V6Settings::GetGrunddatenForeignServiceProvider, workspace_),
                               serviceName, arguments, ErrorSink());
}

std::unique_ptr<W_ExchangeItemClass> W_GrunddatenAgentBase::CallFillExchangeService(
    const W_LStringW& serviceName, const W_ExchangeItemClass& arguments, bool& aborted) const {
    // Reset before the call, so a null answer comes with `aborted` false and a failure is not
    // mistaken for an abort. The check writes `callReturn` during the call: a "call_return" of
    // false gives `aborted` true.
    aborted = false;
    bool callReturn = true;
    std::unique_ptr<W_ExchangeItemClass> answer =
        WCallForeignService(kGrunddatenCallWithCallReturn,
                            WAgentProvider(&W_V6Settings::GetGrunddatenForeignServiceProvider, workspace_),
                            serviceName, arguments, ErrorSink(), WRequireCallReturn(callReturn));
    if (answer) aborted = !callReturn;
    return answer;
}

// ---------------------------------------------------------------------------------------------------------
// Conversions

bool W_GrunddatenAgentBase::AddConvertArguments(W_ExchangeItemClass& arguments,
                                                const W_LStringW& modulSektion,
                                                const W_RefBasis_SC<W_Archive>& grunddaten) const {
    // Stops at the first value that could not be added; a null from AddValue counts as lack of
    // memory, and the caller then sends nothing.
    return arguments.AddValue("modulsektion", X_String(modulSektion)) != nullptr &&
           arguments.AddValue("grunddaten", BlobOf(grunddaten)) != nullptr &&
           arguments.AddValue("access", X_Bool(access_)) != nullptr;
}

bool W_GrunddatenAgentBase::GetAnswerBlob(const W_ExchangeItemClass& answer, const W_LStringW& key,
                                          bool required, W_RefBasis_SC<W_Archive>& value) const {
    const W_ExchangeValue* item = answer.GetItemValueNotNull(key);
    W_RefBasis_SC<W_Archive> blob;
    // `value` is replaced only by a blob that is really there and otherwise keeps what the caller
    // had. `required` decides just whether a missing blob leaves an error; the result is false
    // either way.
    if (item != nullptr && item->GetBlobValue(blob) && !blob.IsNull()) {
        value = blob;
        return true;
    }
    if (required) ErrorSink().AddTailErrKey(kMissingXValueErrKey, key);
    return false;
}

bool W_GrunddatenAgentBase::ConvertGrunddatenTo6erFormat(W_WexlaHXHxCtrlErfParameter& params,
                                                         W_RefBasis_SC<W_Archive>& grunddaten,
                                                         W_RefBasis_SC<W_Archive>& beschlagdaten,
                                                         bool& aborted, bool& kantelkalkulation) {
    // Without a settings singleton the switch counts as not fetched; the call itself then reports why it
    // cannot reach the module.
    const int exakteLaenge =
        W_V6Settings::HasInstance() ? W_V6Settings::Instance().GetBerechnungExakteLangeSprossen() : -1;
    W_ExchangeItemClass arguments(u"service_data");
    if (!AddConvertArguments(arguments, modulSektion_, params.GetGrunddaten()) ||
        !arguments.AddValue("laengenberech_sprossen", X_Int32(exakteLaenge == -1 ? 0 : exakteLaenge)) ||
        !arguments.AddValue("isfolgepos", X_Bool(params.GetIsFolgePos())))
        return NoMemoryForArguments(ErrorSink(), u"$Convert_to_v6");

    std::unique_ptr<W_ExchangeItemClass> answer =
        CallFillExchangeService("$Convert_to_v6", arguments, aborted);
    if (!answer) return false;
    if (aborted) return true;

    if (!GetAnswerBlob(*answer, "grunddaten", true, grunddaten)) return false;
    GetAnswerBlob(*answer, "beschlagdaten", false, beschlagdaten);
    if (const W_ExchangeValue* kantel = answer->GetItemValueNotNull("kantelkalkulation"))
        kantelkalkulation = kantel->GetBoolValue();
    // The technical features move out of the answer into the call parameters; an item of that name that is
    // not a sequence is no set of features and stays with the answer.
    W_ExchangeItem* merkmale = answer->GetItem("tec_merkmale");
    if (merkmale != nullptr && merkmale->GetExchangeItemSequence() != nullptr &&
        answer->ExtractItemAlive(merkmale)) {
        params.SetTechnischeMerkmaleSeq(merkmale->GetExchangeItemSequence());
    }
    return true;
}

bool W_GrunddatenAgentBase::ConvertGrunddatenToExtended6erFormat(const W_RefBasis_SC<W_Archive>& grunddatenIn,
                                                                 W_RefBasis_SC<W_Archive>& grunddatenOut,
                                                                 W_RefBasis_SC<W_Archive>& xgrunddaten,
                                                                 W_RefBasis_SC<W_Archive>& beschlagdaten,
                                                                 bool& aborted) {
    W_ExchangeItemClass arguments(u"service_data");
    if (!AddConvertArguments(arguments, modulSektion_, grunddatenIn))
        return NoMemoryForArguments(ErrorSink(), u"$Convert_to_v6x");
    std::unique_ptr<W_ExchangeItemClass> answer =
        CallFillExchangeService("$Convert_to_v6x", arguments, aborted);
    if (!answer) return false;
    if (aborted) return true;

    // In the answer's order: the base data goes out before the extended base data is looked for, so a
    // missing "xgrunddaten" fails with the base-data output already replaced.
    if (!GetAnswerBlob(*answer, "grunddaten", true, grunddatenOut)) return false;
    if (!GetAnswerBlob(*answer, "xgrunddaten", true, xgrunddaten)) return false;
    GetAnswerBlob(*answer, "beschlagdaten", false, beschlagdaten);
    return true;
}

bool W_GrunddatenAgentBase::ConvertGrunddatenToExtended6erFormat(const W_RefBasis_SC<W_Archive>& grunddatenIn,
                                                                 W_RefBasis_SC<W_Archive>& xgrunddaten,
                                                                 bool& aborted) {
    // These take the outputs this overload does not hand on; a missing "grunddaten" still fails
    // the conversion although its value is dropped here.
    W_RefBasis_SC<W_Archive> grunddatenOut;
    W_RefBasis_SC<W_Archive> beschlagdaten;
    return ConvertGrunddatenToExtended6erFormat(grunddatenIn, grunddatenOut, xgrunddaten, beschlagdaten,
                                                aborted);
}

bool W_GrunddatenAgentBase::ConvertGrunddatenToPLXFormat(const W_LStringW& modulSektion,
                                                         const W_RefBasis_SC<W_Archive>& grunddaten,
                                                         std::unique_ptr<W_ExchangeItemClass>& result,
                                                         bool& aborted) {
    W_ExchangeItemClass arguments(u"service_data");
    if (!AddConvertArguments(arguments, modulSektion, grunddaten))
        return NoMemoryForArguments(ErrorSink(), u"$Convert_to_plx");
    std::unique_ptr<W_ExchangeItemClass> answer =
        CallFillExchangeService("$Convert_to_plx", arguments, aborted);
    if (!answer) return false;
    W_ExchangeItemClass* converted = answer->GetItemClass("grunddaten");
    if (converted == nullptr || !answer->ExtractItemAlive(converted)) return false;
    result.reset(converted);
    return true;
}
