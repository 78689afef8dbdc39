/*
 * Reads typed column values out as text or numbers and keeps columns and rows in the order they
 * were added. Lookups hand out pointers to objects the list or the sequence still owns.
 */
#include "wdi/WDataObject.h"

W_LStringW W_DataValue::GetText() const {
    switch (GetType()) {
        case Type::Integer:
            return MakeString(static_cast<long long>(std::get<int64_t>(data_)));
        case Type::Real:
            return MakeString(std::get<double>(data_));
        case Type::Text:
            return std::get<W_LStringW>(data_);
        case Type::Null:
        case Type::Blob:
            break;
    }
    return W_LStringW();
}

bool W_DataValue::GetInt64(int64_t& value) const {
    const int64_t* v = std::get_if<int64_t>(&data_);
    if (!v) return false;
    value = *v;
    return true;
}

// An integer answers too, widened to double, so 20 reads as 20.0. The reverse does not hold:
// GetInt64 refuses a real.
bool W_DataValue::GetReal(double& value) const {
    if (const double* v = std::get_if<double>(&data_)) {
        value = *v;
        return true;
    }
    if (const int64_t* v = std::get_if<int64_t>(&data_)) {
        value = static_cast<double>(*v);
        return true;
    }
    return false;
}

void W_DataValueList::Add(const W_LStringW& column, W_DataValue value) {
    columns_.push_back(Column{column, std::move(value)});
}

// The first match wins, so of two columns differing only in case the later one is reachable by
// index alone. A later Add may move the columns and leave this pointer dangling.
const W_DataValue* W_DataValueList::GetAt(const W_LStringW& column) const {
    for (const Column& c : columns_)
        if (c.name.EqualsNoCase(column)) return &c.value;
    return nullptr;
}

W_DynamicDataObject* W_DynamicDataObjectSequence::GetElement(int index) {
    if (index < 0 || index >= GetAnzahl()) return nullptr;
    return rows_[static_cast<size_t>(index)].get();
}

const W_DynamicDataObject* W_DynamicDataObjectSequence::GetElement(int index) const {
    if (index < 0 || index >= GetAnzahl()) return nullptr;
    return rows_[static_cast<size_t>(index)].get();
}

void W_DynamicDataObjectSequence::Add(std::unique_ptr<W_DynamicDataObject> row) {
    // A null row is dropped, so a null from GetElement can only mean an index outside the
    // sequence.
    if (row) rows_.push_back(std::move(row));
}
