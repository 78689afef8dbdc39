/*
 * Collects record sets from an exchange-item sequence in a buffer and gives them out again, one
 * record at a time as an archive or as whole sets copied into another document. ReadHXSets checks
 * the frame of a set and passes its records to ReadHXRecords, which fills the buffer. GetHXSatz
 * and InsertKonstruktionsdaten draw on that buffer, so they find nothing until sets have been
 * read.
 */
#include "documents/W6erHXBeleg.h"

#include <cstdint>

namespace {
const W_LStringW kMissingValue(u"WAF_ERR_MISSING_XVALUE");
const W_LStringW kSetKey(u"satzkey");
const W_LStringW kRecordList(u"satzliste");
const W_LStringW kRecordIndex(u"satzzaehler");
const W_LStringW kRecordBytes(u"technikblob");
}  // namespace

bool W_6erHXBeleg::ReadHXSets(const W_ExchangeItemSequence* sets) {
    if (!sets) return false;
    for (int i = 0; i < sets->GetCount(); ++i) {
        const W_ExchangeItem* item = sets->GetItemByIdx(i);
        const W_ExchangeItemClass* set = item ? item->GetExchangeItemClass() : nullptr;
        // A missing item, an item that is no class and a missing value all end as a null pointer
        // here, so the one check below covers them.
        const W_ExchangeValue* keyValue = set ? set->GetItemValue(kSetKey) : nullptr;
        W_LStringW key;
        if (!keyValue || !keyValue->GetStringValue(key)) {
            GetError().AddTailErrKey(kMissingValue, u"Sequence of HXSets");
            return false;
        }
        const W_ExchangeItemSequence* records = set->GetItemSequence(kRecordList);
        if (!records || records->GetCount() < 1) {
            GetError().AddTailErrKey(kMissingValue, key);
            return false;
        }
        if (!ReadHXRecords(key, *records)) return false;
    }
    return true;
}

bool W_6erHXBeleg::ReadHXRecords(const W_LStringW& key, const W_ExchangeItemSequence& records) {
    for (int i = 0; i < records.GetCount(); ++i) {
        const W_ExchangeItem* item = records.GetItemByIdx(i);
        const W_ExchangeItemClass* record = item ? item->GetExchangeItemClass() : nullptr;
        const W_ExchangeValue* indexValue = record ? record->GetItemValue(kRecordIndex) : nullptr;
        const W_ExchangeValue* bytesValue = record ? record->GetItemValue(kRecordBytes) : nullptr;
        int32_t index = 0;
        W_RefBasis_SC<W_Archive> bytes;
        // A value of another type than the form names counts as missing.
        if (!indexValue || !indexValue->GetInt32Value(index) || !bytesValue || bytesValue->IsNull() ||
            bytesValue->GetDataType() != X_TYPE_BLOB) {
            GetError().AddTailErrKey(kMissingValue, key);
            return false;
        }
        if (!bytesValue->GetBlobValue(bytes) || bytes.IsNull() || bytes->IsEmpty()) return false;
        // The buffer refuses records beyond the format's 32-bit sizes.
        if (bytes->Bufsize() > static_cast<size_t>(INT32_MAX)) return false;
        // Insert copies the bytes, so the archive may go at the end of this pass. A second record
        // with the same index is appended, not replaced, and lookups keep finding the first one.
        if (!buffer_.Insert(key, bytes->pBuffer(), static_cast<int>(bytes->Bufsize()), index, GetError()))
            return false;
    }
    return true;
}

bool W_6erHXBeleg::GetHXSatz(W_LStringW key, W_RefBasis_SC<W_Archive>& record, int index) {
    const void* data = nullptr;
    const int size = buffer_.GetSet(key, data, index);
    // GetSet gives 0 for an unknown key, an unknown index and a record without bytes alike, so
    // these cases cannot be told apart here.
    if (size <= 0 || !data) return false;
    W_Archive* copy = new W_Archive(data, static_cast<size_t>(size));
    if (!copy) {
        W_AddNoMemory(GetError(), W_LStringW(u"the record of \"") + key + u"\"");
        return false;
    }
    record = W_RefBasis_SC<W_Archive>(copy);
    return true;
}

// Nothing here takes back a set copied before a failing one, so after false the document may hold
// "KD" without the rest.
bool W_6erHXBeleg::InsertKonstruktionsdaten(W_6erBinBeleg& document) {
    if (!document.InsertSets(buffer_, u"KD")) return false;
    if (!document.InsertSets(buffer_, u"KF")) return false;
    // "KT" may be missing here or held by the document already; a copy that could not be made fails.
    if (!document.InsertSets(buffer_, u"KT") && buffer_.ContainsSet(u"KT") &&
        !document.ContainsSingleSet(u"KT"))
        return false;
    return document.InsertSets(buffer_, u"KV");
}
