// Wraps a drawing archive as a named picture and writes it into an exchange class.
#pragma once

#include "wrl/WArchive.h"
#include "wrl/WExchange.h"

class W_PictureHolder {
  public:
    W_DECLARE_HEAP
    // Keeps the archive (shared) under the picture name.
    void SetPicture(const W_LStringW& name, const W_RefBasis_SC<W_Archive>& archive);
    bool HasPicture() const { return !archive_.IsNull(); }
    const W_LStringW& GetName() const { return name_; }
    const W_RefBasis_SC<W_Archive>& GetArchive() const { return archive_; }

    // Writes "name" (string) and "data" (blob, a copy of the archive) into `item`; an empty holder writes
    // nothing. False without an item, and when the heap cannot give a value or the copy: that is reported
    // to the active error handler and the item stays as it was.
    bool ToExchangeItem(W_ExchangeItemClass* item, W_ExchangeContainerInfo* info) const;
    // Reads what ToExchangeItem wrote; false when "data" is missing.
    bool FromExchangeItem(const W_ExchangeItemClass* item, W_ExchangeContainerInfo* info);

  private:
    W_LStringW name_;
    W_RefBasis_SC<W_Archive> archive_;
};
