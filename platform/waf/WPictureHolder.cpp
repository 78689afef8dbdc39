#include "waf/WPictureHolder.h"

void W_PictureHolder::SetPicture(const W_LStringW& name, const W_RefBasis_SC<W_Archive>& archive) {
    name_ = name;
    archive_ = archive;
}

bool W_PictureHolder::ToExchangeItem(W_ExchangeItemClass* item, W_ExchangeContainerInfo*) const {
    if (!item) return false;
    if (archive_.IsNull()) return true;
    item->AddItem(new W_ExchangeValue("name", X_String(name_)));
    W_RefBasis_SC<W_Archive> copy(new W_Archive(*archive_));
    item->AddItem(new W_ExchangeValue("data", X_Blob(copy)));
    return true;
}

bool W_PictureHolder::FromExchangeItem(const W_ExchangeItemClass* item, W_ExchangeContainerInfo*) {
    if (!item) return false;
    const W_ExchangeValue* data = item->GetItemValueNotNull("data");
    W_RefBasis_SC<W_Archive> blob;
    if (!data || !data->GetBlobValue(blob)) return false;
    const W_ExchangeValue* name = item->GetItemValueNotNull("name");
    name_ = name ? name->GetStringValue() : W_LStringW();
    archive_ = blob;
    return true;
}
