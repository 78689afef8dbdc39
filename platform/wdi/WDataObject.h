// Rows of a database query: a value per column, a row as a named value list, and the ordered sequence of
// rows a query answers.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "wrl/WString.h"

// One column value of a row: null, an integer, a real number, a text or a blob.
class W_DataValue {
  public:
    enum class Type { Null, Integer, Real, Text, Blob };

    W_DataValue() = default;
    explicit W_DataValue(int64_t value) : data_(value) {}
    explicit W_DataValue(double value) : data_(value) {}
    explicit W_DataValue(const W_LStringW& value) : data_(value) {}
    explicit W_DataValue(std::vector<uint8_t> blob) : data_(std::move(blob)) {}

    Type GetType() const { return static_cast<Type>(data_.index()); }
    bool IsNull() const { return GetType() == Type::Null; }
    // The value as text: numbers in their usual form, a blob and null as empty text.
    W_LStringW GetText() const;
    // Reporting getters: false (out value unchanged) when the value is not of that type.
    bool GetInt64(int64_t& value) const;
    bool GetReal(double& value) const;
    const std::vector<uint8_t>* GetBlob() const { return std::get_if<std::vector<uint8_t>>(&data_); }

  private:
    std::variant<std::monostate, int64_t, double, W_LStringW, std::vector<uint8_t>> data_;
};

// The values of one row by column name, in column order. Column names are compared ignoring case, as SQL
// does.
class W_DataValueList {
  public:
    void Add(const W_LStringW& column, W_DataValue value);
    // The value of that column, or null when the row has no such column.
    const W_DataValue* GetAt(const W_LStringW& column) const;
    int GetCount() const { return static_cast<int>(columns_.size()); }
    const W_LStringW& GetName(int index) const { return columns_.at(index).name; }
    const W_DataValue& GetValue(int index) const { return columns_.at(index).value; }

  private:
    struct Column {
        W_LStringW name;
        W_DataValue value;
    };
    std::vector<Column> columns_;
};

// One row.
class W_DynamicDataObject {
  public:
    W_DataValueList& GetValueList() { return values_; }
    const W_DataValueList& GetValueList() const { return values_; }

  private:
    W_DataValueList values_;
};

// The rows of a query in the order the database delivered them; owns them.
class W_DynamicDataObjectSequence {
  public:
    int GetAnzahl() const { return static_cast<int>(rows_.size()); }
    // Row `index`, or null outside the sequence.
    W_DynamicDataObject* GetElement(int index);
    const W_DynamicDataObject* GetElement(int index) const;
    void Add(std::unique_ptr<W_DynamicDataObject> row);

  private:
    std::vector<std::unique_ptr<W_DynamicDataObject>> rows_;
};
