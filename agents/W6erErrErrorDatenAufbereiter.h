// The reader of the construction module's ERR file: fixed 608-byte records, one per message line, read into
// a caller's error object (the error lines only) or into a construction log (every line by its kind).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "agents/W6erAgent.h"
#include "wrl/WFile.h"
#include "wrl/WMisc.h"

// One record of the ERR file.
class W_ERRRecord {
  public:
    static constexpr size_t kRecordSize = 608;
    static constexpr size_t kTextOffset = 68;
    static constexpr int kMaxTextLength = 250;

    W_ERRRecord() = default;
    // Decodes a record of kRecordSize bytes; none for any other size.
    static std::optional<W_ERRRecord> FromBytes(std::span<const uint8_t> bytes);

    int16_t GetKind() const { return kind_; }
    bool IsErrorLine() const { return kind_ == 1; }
    bool IsWarningLine() const { return kind_ == 2; }
    bool IsInfoLine() const { return kind_ == 3; }
    // Continues the kind of the line before it.
    bool IsContinuation() const { return kind_ == 4; }
    // The message: the UTF-16 characters up to the first NUL, at most kMaxTextLength of them.
    const W_LStringW& GetText() const { return text_; }

  private:
    int16_t kind_ = 0;
    W_LStringW text_;
};

class W_6erErrErrorDatenAufbereiter : public W_6erAgent {
  public:
    W_6erErrErrorDatenAufbereiter() = default;
    ~W_6erErrErrorDatenAufbereiter() override = default;

    W_LStringW ClassName() const override { return StaticClassName(); }
    virtual W_LStringW LowerClassName() const { return StaticLowerClassName(); }

    // The error lines (kind 1) of the current ERR file, appended to `error` as error texts. A missing file
    // gives true and nothing; a file that cannot be read gives false, its report in GetError() and at the
    // active error handler.
    bool GetAufbereiteteDaten(W_Error& error) const;
    // Every line of the current ERR file into `log` by its kind; a continuation takes the kind of the line
    // before it. A missing file gives true; a file that cannot be read is reported to the active error
    // handler and gives false; a record of unknown kind is reported there once and skipped.
    bool GetAufbereiteteDaten(W_ErrorLog& log) const;

    // The same for a named ERR file.
    bool GetAufbereiteteDaten(const W_FileName& errFile, W_Error& error) const;
    bool GetAufbereiteteDaten(const W_FileName& errFile, W_ErrorLog& log) const;

    static W_LStringW StaticClassName() { return W_LStringW(u"W_6erErrErrorDatenAufbereiter"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().MakeLower(); }

  protected:
    W_6erErrErrorDatenAufbereiter(const W_6erErrErrorDatenAufbereiter& other) : W_6erAgent(other) {}
    const W_6erErrErrorDatenAufbereiter& operator=(const W_6erErrErrorDatenAufbereiter&) { return *this; }

  private:
    static W_FileName CurrentErrFile();
};
