// The error object passed through nearly every operation, the process-wide active error handler, and the
// exception thrown by failed lazy initialisation.
#pragma once

#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "wrl/WString.h"

class W_Error;

// One entry of an error object.
struct W_ErrorEntry {
    enum class Kind {
        Text,          // an error text with a number
        Key,           // an error key with a parameter text
        DetailText,    // a detail text with a number
        DetailKey,     // a detail key with a parameter text
        NestedError,   // a whole other error object, added as error
        NestedDetail,  // a whole other error object, added as detail
    };
    Kind kind = Kind::Text;
    W_LStringW text;  // the text or the key
    W_LStringW parameter;
    int number = 0;
    std::shared_ptr<const W_Error> nested;  // immutable snapshot of a nested error

    bool IsDetail() const {
        return kind == Kind::DetailText || kind == Kind::DetailKey || kind == Kind::NestedDetail;
    }
};

// An ordered list of error entries. HandleErrors does nothing in collect mode; otherwise it reports a copy
// of the entries to the active error handler and keeps them.
class W_Error {
  public:
    W_Error() = default;
    // Copies are ordinary error objects; assigning to the shared sink keeps it a sink.
    W_Error(const W_Error& other)
        : entries_(other.Entries().begin(), other.Entries().end()), collect_(other.collect_) {}
    W_Error(W_Error&& other) noexcept
        : entries_(std::move(other.entries_)), front_(other.front_), collect_(other.collect_) {
        other.entries_.clear();
        other.front_ = 0;
    }
    W_Error& operator=(const W_Error& other) {
        if (this != &other && !discard_) {
            entries_.assign(other.Entries().begin(), other.Entries().end());
            front_ = 0;
            collect_ = other.collect_;
        }
        return *this;
    }
    W_Error& operator=(W_Error&& other) noexcept {
        if (this != &other && !discard_) {
            entries_ = std::move(other.entries_);
            front_ = other.front_;
            collect_ = other.collect_;
            other.entries_.clear();
            other.front_ = 0;
        }
        return *this;
    }

    void AddTailError(const W_LStringW& text, int number = 0);
    void AddHeadError(const W_LStringW& text, int number = 0);
    void AddTailErrKey(const W_LStringW& key, const W_LStringW& parameter = W_LStringW());
    void AddHeadErrKey(const W_LStringW& key, const W_LStringW& parameter = W_LStringW());
    void AddTailDetailError(const W_LStringW& text, int number = 0);
    void AddHeadDetailError(const W_LStringW& text, int number = 0);
    void AddTailDetailKey(const W_LStringW& key, const W_LStringW& parameter = W_LStringW());
    void AddHeadDetailKey(const W_LStringW& key, const W_LStringW& parameter = W_LStringW());
    // Nesting: the other error object is copied in as one entry.
    void AddTailError(const W_Error& other);
    void AddHeadError(const W_Error& other);
    void AddTailDetailError(const W_Error& other);
    void AddHeadDetailError(const W_Error& other);
    // Appends the other object's entries one by one (no nesting).
    void Append(const W_Error& other);

    // Collect mode: HandleErrors keeps the entries without reporting them.
    void SetSammelModus(bool on) { collect_ = on; }
    bool IsSammelModus() const { return collect_; }
    // A copy of this object switched to collect mode.
    W_Error MitSammelModus() const;

    // Reports a copy of the entries to the active error handler unless in collect mode; keeps them.
    // Answers whether there were entries.
    bool HandleErrors();

    bool HasErrors() const { return entries_.size() > front_; }
    bool IsEmpty() const { return !HasErrors(); }
    int GetCount() const { return static_cast<int>(entries_.size() - front_); }
    // The entries in their order (valid until the object changes).
    std::span<const W_ErrorEntry> Entries() const {
        return std::span<const W_ErrorEntry>(entries_).subspan(front_);
    }
    const W_ErrorEntry& GetEntry(int index) const {
        if (index < 0 || index >= GetCount()) throw std::out_of_range("W_Error::GetEntry");
        return entries_[front_ + static_cast<size_t>(index)];
    }
    void Clear() {
        entries_.clear();
        front_ = 0;
    }

    // Is there an entry (at any depth) whose text or key equals `textOrKey`?
    bool Contains(const W_LStringW& textOrKey) const;
    // Readable form of every entry, one per line, nested ones indented.
    W_LStringW ToText() const;

    // The shared sink of callers that ignore errors: whatever it is given is dropped.
    static W_Error& NoErrorSink();

  private:
    void Add(W_ErrorEntry entry, bool head);

    // The entries are entries_[front_...]; the slots before front_ are room for additions at the head, so
    // that adding there is constant time on average.
    std::vector<W_ErrorEntry> entries_;
    size_t front_ = 0;
    bool collect_ = false;
    bool discard_ = false;
};

// The shared error object for callers that ignore errors.
inline W_Error& NoError() {
    return W_Error::NoErrorSink();
}

// The process-wide handler that takes errors where no caller's error object is at hand. The host may
// replace it; the default one keeps what it was given (bounded) and hands it over on request.
class IErrorHandler {
  public:
    virtual ~IErrorHandler() = default;
    // The error report.
    virtual void ReportError(const W_Error& error) = 0;
    // A notice that is no error (an input feature no longer supported, say), with its details in order.
    virtual void ReportNotice(const W_Error& notice) = 0;
    // A single warning text.
    virtual void ReportText(const W_LStringW& text) = 0;
    // Does the handler hold errors not yet handed over?
    virtual bool HasErrors() const = 0;
    // Moves every held error into `target` (each as one nested error entry) and forgets them; answers
    // whether anything was handed over.
    virtual bool TakeOverErrors(W_Error& target) = 0;
};

// Keeps reported errors in order, at most `capacity` of them (older ones are dropped first); a capacity of 0
// drops everything, for callers that want reports silenced.
class W_RecordingErrorHandler : public IErrorHandler {
  public:
    explicit W_RecordingErrorHandler(size_t capacity = 1000) : capacity_(capacity) {}
    void ReportError(const W_Error& error) override;
    void ReportNotice(const W_Error& notice) override;
    void ReportText(const W_LStringW& text) override;
    bool HasErrors() const override { return !errors_.empty(); }
    bool TakeOverErrors(W_Error& target) override;

    const std::vector<W_Error>& Errors() const { return errors_; }
    const std::vector<W_Error>& Notices() const { return notices_; }
    const std::vector<W_LStringW>& Texts() const { return texts_; }
    void Clear();
    // Is there a reported error holding `textOrKey` at any depth?
    bool Contains(const W_LStringW& textOrKey) const;

  private:
    size_t capacity_;
    std::vector<W_Error> errors_;
    std::vector<W_Error> notices_;
    std::vector<W_LStringW> texts_;
};

IErrorHandler& WGetActiveErrorHandler();
// Installs the host's handler (borrowed; it must outlive its installation). Null restores the default one.
// Answers the handler that was active before.
IErrorHandler* WSetActiveErrorHandler(IErrorHandler* handler);
// Reports `where` + ": no memory for " + `what` to the active error handler, for an operation without a
// caller's error object whose allocation the heap refused. Answers false, the operation's result.
bool WReportNoMemory(const W_LStringW& where, const W_LStringW& what);

// Thrown by failed lazy initialisation: where it was raised and what went wrong.
class W_InfoException : public std::exception {
  public:
    W_InfoException(const W_LStringW& source, int line, const W_Error& error)
        : source_(source), line_(line), error_(error) {}
    const char* what() const noexcept override { return "W_InfoException"; }
    const W_LStringW& GetSource() const { return source_; }
    int GetLine() const { return line_; }
    const W_Error& GetError() const { return error_; }

  private:
    W_LStringW source_;
    int line_;
    W_Error error_;
};

// Reports a caught W_InfoException into `error`: where it was caught and what it carried.
void WRL_ReportInfoException(W_Error& error, const W_InfoException& exception, const W_LStringW& sourceName,
                             int line);
// Reports any other caught exception into `error`: the text and where it was caught.
void WRL_ReportUncaughtException(W_Error& error, const W_LStringW& text, const W_LStringW& sourceName,
                                 int line);
