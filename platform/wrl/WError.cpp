/*
 * Collects error entries in order, renders and searches them, and delivers them to whichever
 * handler is active. The Add... methods build a W_ErrorEntry and pass it to Add, which places it
 * at the head or tail; Append bypasses Add and copies entries over directly. A nested error is
 * held as a shared immutable snapshot, so objects form trees, which Contains and ToText walk with
 * an explicit stack. HandleErrors passes the object to the handler in g_activeHandler, or to a
 * recording default while that pointer is null. The functions at the end turn allocation failures
 * and caught exceptions into entries.
 */
#include "wrl/WError.h"

#include <algorithm>

void W_Error::Add(W_ErrorEntry entry, bool head) {
    if (discard_) return;
    if (head) {
        if (front_ == 0) {
            // Room for as many head entries as are held, so that the moves stay linear overall.
            const size_t room = std::max<size_t>(4, entries_.size());
            // With 10 entries held, 10 blank slots go in front, front_ becomes 10 and the new
            // entry lands in slot 9; the next nine head additions just fill slots. An empty object
            // gets 4 slots.
            entries_.insert(entries_.begin(), room, W_ErrorEntry{});
            front_ = room;
        }
        entries_[--front_] = std::move(entry);
    } else {
        entries_.push_back(std::move(entry));
    }
}

namespace {
W_ErrorEntry MakeEntry(W_ErrorEntry::Kind kind, const W_LStringW& text, const W_LStringW& parameter,
                       int number) {
    W_ErrorEntry e;
    e.kind = kind;
    e.text = text;
    e.parameter = parameter;
    e.number = number;
    return e;
}

// The snapshot is taken before the entry is added, so an object can be nested in itself without
// forming a cycle. Later changes to `other` do not reach it.
W_ErrorEntry MakeNested(W_ErrorEntry::Kind kind, const W_Error& other) {
    W_ErrorEntry e;
    e.kind = kind;
    W_Error copy = other;
    copy.SetSammelModus(false);
    // Copies of the enclosing object share this snapshot through the pointer instead of
    // duplicating the whole subtree.
    e.nested = std::make_shared<const W_Error>(std::move(copy));
    return e;
}
}  // namespace

void W_Error::AddTailError(const W_LStringW& text, int number) {
    Add(MakeEntry(W_ErrorEntry::Kind::Text, text, W_LStringW(), number), false);
}
// Successive head additions end up in reverse call order: adding A, then B, gives B, A.
void W_Error::AddHeadError(const W_LStringW& text, int number) {
    Add(MakeEntry(W_ErrorEntry::Kind::Text, text, W_LStringW(), number), true);
}
void W_Error::AddTailErrKey(const W_LStringW& key, const W_LStringW& parameter) {
    Add(MakeEntry(W_ErrorEntry::Kind::Key, key, parameter, 0), false);
}
void W_Error::AddHeadErrKey(const W_LStringW& key, const W_LStringW& parameter) {
    Add(MakeEntry(W_ErrorEntry::Kind::Key, key, parameter, 0), true);
}
void W_Error::AddTailDetailError(const W_LStringW& text, int number) {
    Add(MakeEntry(W_ErrorEntry::Kind::DetailText, text, W_LStringW(), number), false);
}
void W_Error::AddHeadDetailError(const W_LStringW& text, int number) {
    Add(MakeEntry(W_ErrorEntry::Kind::DetailText, text, W_LStringW(), number), true);
}
void W_Error::AddTailDetailKey(const W_LStringW& key, const W_LStringW& parameter) {
    Add(MakeEntry(W_ErrorEntry::Kind::DetailKey, key, parameter, 0), false);
}
void W_Error::AddHeadDetailKey(const W_LStringW& key, const W_LStringW& parameter) {
    Add(MakeEntry(W_ErrorEntry::Kind::DetailKey, key, parameter, 0), true);
}
void W_Error::AddTailError(const W_Error& other) {
    Add(MakeNested(W_ErrorEntry::Kind::NestedError, other), false);
}
void W_Error::AddHeadError(const W_Error& other) {
    Add(MakeNested(W_ErrorEntry::Kind::NestedError, other), true);
}
void W_Error::AddTailDetailError(const W_Error& other) {
    Add(MakeNested(W_ErrorEntry::Kind::NestedDetail, other), false);
}
void W_Error::AddHeadDetailError(const W_Error& other) {
    Add(MakeNested(W_ErrorEntry::Kind::NestedDetail, other), true);
}

void W_Error::Append(const W_Error& other) {
    if (discard_ || &other == this) {
        if (&other == this && !discard_) {
            // Inserting a vector's own range into itself is not allowed, since growth would
            // invalidate the source iterators, so the entries are copied out first.
            std::vector<W_ErrorEntry> copy(Entries().begin(), Entries().end());
            entries_.insert(entries_.end(), copy.begin(), copy.end());
        }
        return;
    }
    // Only entries are taken over; the collect mode of `other` has no effect here.
    entries_.insert(entries_.end(), other.Entries().begin(), other.Entries().end());
}

W_Error W_Error::MitSammelModus() const {
    W_Error copy = *this;
    copy.discard_ = false;
    copy.collect_ = true;
    return copy;
}

// The result is true in collect mode too, so it tells whether errors exist, not whether they were
// reported. As the entries stay, a second call reports them again.
bool W_Error::HandleErrors() {
    if (IsEmpty()) return false;
    if (!collect_ && !discard_) WGetActiveErrorHandler().ReportError(*this);
    return true;
}

// Compares only the text or key, not the parameter. The raw pointers on the work list stay valid
// because the entries being walked own the nested objects.
bool W_Error::Contains(const W_LStringW& textOrKey) const {
    // Iterative walk: nested errors may be deep.
    std::vector<const W_Error*> todo{this};
    while (!todo.empty()) {
        const W_Error* e = todo.back();
        todo.pop_back();
        for (const W_ErrorEntry& entry : e->Entries()) {
            if (entry.nested) {
                todo.push_back(entry.nested.get());
            } else if (entry.text == textOrKey) {
                return true;
            }
        }
    }
    return false;
}

W_LStringW W_Error::ToText() const {
    W_LStringW out;
    struct Item {
        const W_Error* error;
        size_t index;
        int depth;
    };
    std::vector<Item> stack{{this, 0, 0}};
    while (!stack.empty()) {
        Item& top = stack.back();
        if (top.index >= top.error->Entries().size()) {
            stack.pop_back();
            continue;
        }
        // The index advances before a nested object is pushed, so the walk resumes behind that
        // entry once the nested one is finished.
        const W_ErrorEntry& e = top.error->Entries()[top.index++];
        // Copied because pushing onto the stack below may reallocate it and leave `top` dangling.
        const int depth = top.depth;
        // Two spaces per level, plus two for a detail: a detail inside a once-nested error is
        // indented by four.
        W_LStringW line(depth * 2, u' ');
        if (e.IsDetail()) line += "  ";
        if (e.nested) {
            out += line + (e.kind == W_ErrorEntry::Kind::NestedDetail ? "[detail]" : "[error]") + u'\n';
            stack.push_back({e.nested.get(), 0, depth + 1});
            continue;
        }
        line += e.text;
        if (!e.parameter.IsEmpty()) line += W_LStringW(": ") + e.parameter;
        // Number 0 counts as no number. Text "disk" with number 5 gives "disk (5)", with 0 just
        // "disk".
        if (e.number != 0) line += W_LStringW(" (") + MakeString(e.number) + ")";
        out += line + u'\n';
    }
    return out;
}

W_Error& W_Error::NoErrorSink() {
    static W_Error sink = [] {
        W_Error e;
        e.discard_ = true;
        return e;
    }();
    return sink;
}

// --- active error handler -------------------------------------------------------------------------------

void W_RecordingErrorHandler::ReportError(const W_Error& error) {
    // This test must come first: with capacity 0 the next line would erase from an empty vector.
    if (capacity_ == 0) return;
    // With capacity 3 and A, B, C held, reporting D leaves B, C, D. Errors, notices and texts each
    // have the full capacity to themselves.
    if (errors_.size() >= capacity_) errors_.erase(errors_.begin());
    errors_.push_back(error);
}

void W_RecordingErrorHandler::ReportNotice(const W_Error& notice) {
    if (capacity_ == 0) return;
    if (notices_.size() >= capacity_) notices_.erase(notices_.begin());
    notices_.push_back(notice);
}

void W_RecordingErrorHandler::ReportText(const W_LStringW& text) {
    if (capacity_ == 0) return;
    if (texts_.size() >= capacity_) texts_.erase(texts_.begin());
    texts_.push_back(text);
}

// Notices and texts stay in the handler; only errors are handed over.
bool W_RecordingErrorHandler::TakeOverErrors(W_Error& target) {
    if (errors_.empty()) return false;
    for (const W_Error& e : errors_)
        target.AddTailError(e);
    errors_.clear();
    return true;
}

void W_RecordingErrorHandler::Clear() {
    errors_.clear();
    notices_.clear();
    texts_.clear();
}

// Searches the errors only, not notices or texts.
bool W_RecordingErrorHandler::Contains(const W_LStringW& textOrKey) const {
    return std::any_of(errors_.begin(), errors_.end(),
                       [&](const W_Error& e) { return e.Contains(textOrKey); });
}

namespace {
W_RecordingErrorHandler& DefaultHandler() {
    // Built on first use, so errors reported during static initialisation of other code already
    // find a handler.
    static W_RecordingErrorHandler handler(1000);
    return handler;
}
IErrorHandler* g_activeHandler = nullptr;
}  // namespace

IErrorHandler& WGetActiveErrorHandler() {
    return g_activeHandler ? *g_activeHandler : DefaultHandler();
}

IErrorHandler* WSetActiveErrorHandler(IErrorHandler* handler) {
    // Fetched before the pointer changes. It is never null: if no handler was installed, the
    // default one's address is returned, and passing that back later makes it active again.
    IErrorHandler* before = &WGetActiveErrorHandler();
    g_activeHandler = handler;
    return before;
}

bool WReportNoMemory(const W_LStringW& where, const W_LStringW& what) {
    W_Error error;
    error.AddTailError(where + u": no memory for " + what, 0);
    // The error object is local, so a handler that keeps it must copy it, as
    // W_RecordingErrorHandler does.
    WGetActiveErrorHandler().ReportError(error);
    return false;
}

void WRL_ReportInfoException(W_Error& error, const W_InfoException& exception, const W_LStringW& sourceName,
                             int line) {
    // The carried error becomes one nested entry, followed by two details: first where the
    // exception was raised, then where it was caught.
    error.AddTailError(exception.GetError());
    error.AddTailDetailError(W_LStringW("W_InfoException raised in ") + exception.GetSource() + " line " +
                                 MakeString(exception.GetLine()),
                             0);
    error.AddTailDetailError(W_LStringW("caught in ") + sourceName + " line " + MakeString(line), 0);
}

void WRL_ReportUncaughtException(W_Error& error, const W_LStringW& text, const W_LStringW& sourceName,
                                 int line) {
    // Here the text is a plain entry rather than a nested one, and only the catching place is
    // known for the detail.
    error.AddTailError(text, 0);
    error.AddTailDetailError(W_LStringW("caught in ") + sourceName + " line " + MakeString(line), 0);
}
