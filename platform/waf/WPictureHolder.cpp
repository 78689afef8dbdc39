/*
 * Moves a picture between a holder and an exchange class as the two values "name" and "data". Both
 * directions finish the steps that can fail before they change their target, so a false result
 * leaves it untouched.
 */
#include "waf/WPictureHolder.h"

#include <memory>

void W_PictureHolder::SetPicture(const W_LStringW& name, const W_RefBasis_SC<W_Archive>& archive) {
    name_ = name;
    archive_ = archive;
}

namespace {
// The result is handed on as ToExchangeItem's own result, so it has to stay false.
bool ReportNoMemory(const char16_t* key) {
    return WReportNoMemory(W_LStringW(u"W_PictureHolder - picture"), W_LStringW(u"\"") + key + u"\"");
}
}  // namespace

bool W_PictureHolder::ToExchangeItem(W_ExchangeItemClass* item, W_ExchangeContainerInfo*) const {
    if (!item) return false;
    // This counts as success, yet FromExchangeItem returns false for an item that holds no "data".
    if (archive_.IsNull()) return true;
    // Both values are made before either goes into the item, so that a failure leaves the item as it was.
    std::unique_ptr<W_ExchangeValue> name(new W_ExchangeValue("name", X_String(name_)));
    if (!name) return ReportNoMemory(u"name");
    // The item gets its own archive, so later changes to the held one do not reach it.
    W_RefBasis_SC<W_Archive> copy(new W_Archive(*archive_));
    if (copy.IsNull()) return ReportNoMemory(u"data");
    std::unique_ptr<W_ExchangeValue> data(new W_ExchangeValue("data", X_Blob(copy)));
    if (!data) return ReportNoMemory(u"data");
    item->AddItem(std::move(name));
    item->AddItem(std::move(data));
    return true;
}

bool W_PictureHolder::FromExchangeItem(const W_ExchangeItemClass* item, W_ExchangeContainerInfo*) {
    if (!item) return false;
    const W_ExchangeValue* data = item->GetItemValueNotNull(WKey<u"data">());
    W_RefBasis_SC<W_Archive> blob;
    // Reading into a local first keeps the old name and archive when "data" is missing or holds no
    // blob.
    if (!data || !data->GetBlobValue(blob)) return false;
    const W_ExchangeValue* name = item->GetItemValueNotNull(WKey<u"name">());
    // A missing name is accepted and clears the old one, which belonged to the previous picture.
    name_ = name ? name->GetStringValue() : W_LStringW();
    archive_ = blob;
    return true;
}
