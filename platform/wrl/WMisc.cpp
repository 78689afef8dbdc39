/*
 * Holds independent helpers: a named value list, an error log, a millisecond timer, trace settings
 * and time totals per step. The value list keeps its entries in a vector and their positions in an
 * index by name, and each change must keep the two in step. The error log collects entries in
 * order and can append them to another log, fold them into a W_Error or export them as exchange
 * items. Trace settings are process-wide and go through one mutex.
 */
#include "wrl/WMisc.h"

#include <mutex>

// ---- W_FormularValueVarList ----------------------------------------------------------------------------

void W_FormularValueVarList::SetValue(const W_LStringW& name, const W_FormularValue& value) {
    auto it = index_.find(name);
    if (it != index_.end()) {
        // A known name keeps its place in the order; only its value changes.
        entries_[it->second].second = value;
        return;
    }
    // The size is read before the entry is appended, so it is the position the new entry will get.
    index_.emplace(name, entries_.size());
    entries_.emplace_back(name, value);
}

bool W_FormularValueVarList::GetValue(const W_LStringW& name, W_FormularValue& value) const {
    auto it = index_.find(name);
    // For an unknown name the caller's value stays as it was.
    if (it == index_.end()) return false;
    value = entries_[it->second].second;
    return true;
}

bool W_FormularValueVarList::RemoveValue(const W_LStringW& name) {
    auto it = index_.find(name);
    if (it == index_.end()) return false;
    // The position is copied out first, because erasing the index entry invalidates the iterator.
    size_t at = it->second;
    index_.erase(it);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    // Erasing moved the later entries down by one, so their positions must follow: with a, b, c at
    // 0, 1, 2, removing b takes c from 2 to 1. This makes removal linear in the size of the list.
    for (auto& [key, place] : index_)
        if (place > at) --place;
    return true;
}

void W_FormularValueVarList::RemoveAll() {
    entries_.clear();
    index_.clear();
}

// ---- W_ErrorLog ------------------------------------------------------------------------------------------

void W_ErrorLog::AddError(const W_Error& error) {
    // The log keeps its own copy, so later changes to the caller's error do not reach it. Copied
    // entries share this one const object.
    entries_.push_back({Kind::ErrorObject, W_LStringW(), std::make_shared<const W_Error>(error)});
}

void W_ErrorLog::CopyToErrorLog(W_ErrorLog& target) const {
    // A vector may not insert a range of itself, since growing invalidates the iterators. The
    // detour over a copy leaves the log with its entries doubled.
    if (&target == this) {
        std::vector<Entry> copy = entries_;
        target.entries_.insert(target.entries_.end(), copy.begin(), copy.end());
        return;
    }
    target.entries_.insert(target.entries_.end(), entries_.begin(), entries_.end());
}

void W_ErrorLog::ToError(W_Error& error, size_t count) const {
    size_t done = 0;
    for (const Entry& e : entries_) {
        // Takes the oldest entries first and at most `count` of them; 0 adds nothing.
        if (done++ >= count) break;
        switch (e.kind) {
            case Kind::Error:
                error.AddTailError(e.text, 0);
                break;
            case Kind::Warning:
            // Warnings and infos are added as details, apart from the errors proper.
            case Kind::Info:
                error.AddTailDetailError(e.text, 0);
                break;
            case Kind::ErrorObject:
                if (e.error) error.AddTailError(*e.error);
                break;
        }
    }
}

const char* W_ErrorLog::KindText(Kind kind) {
    switch (kind) {
        case Kind::Error:
            return "error";
        case Kind::Warning:
            return "warning";
        case Kind::Info:
            return "info";
        case Kind::ErrorObject:
            return "errorobject";
    }
    // Reached only by a value outside the enumeration.
    return "error";
}

namespace {
bool ReportNoMemory(const char16_t* what) {
    return WReportNoMemory(W_LStringW(u"W_ErrorLog - logentry"), W_LStringW(what));
}
}  // namespace

bool W_ErrorLog::ToExchangeItem(W_ExchangeNode* target, const W_ExchangeContainerInfo*) const {
    // A null target is refused without a memory report, even when the log is empty.
    if (!target) return false;
    // Every entry is made whole before the first one goes into the target, so that a failure leaves the
    // target as it was.
    std::vector<std::unique_ptr<W_ExchangeItemClass>> made;
    made.reserve(entries_.size());
    for (const Entry& e : entries_) {
        std::unique_ptr<W_ExchangeItemClass> entry(new W_ExchangeItemClass(W_LStringW("logentry")));
        if (!entry) return ReportNoMemory(u"the entry");
        // An error object carries no text of its own in the entry, so its text is built at export.
        const W_LStringW text = e.kind == Kind::ErrorObject && e.error ? e.error->ToText() : e.text;
        if (!entry->AddValue(W_LStringW("kind"), X_Int32(static_cast<int32_t>(e.kind))))
            return ReportNoMemory(u"\"kind\"");
        if (!entry->AddValue(W_LStringW("kindtext"), X_String(W_LStringW(KindText(e.kind)))))
            return ReportNoMemory(u"\"kindtext\"");
        if (!entry->AddValue(W_LStringW("text"), X_String(text))) return ReportNoMemory(u"\"text\"");
        made.push_back(std::move(entry));
    }
    for (auto& entry : made)
        target->AddItem(std::move(entry));
    return true;
}

// ---- W_HighResTimer -------------------------------------------------------------------------------------

void W_HighResTimer::Start() {
    // Starting again discards the earlier measurement.
    start_ = Clock::now();
    running_ = true;
    started_ = true;
}

void W_HighResTimer::Stop() {
    // A second Stop keeps the end time of the first.
    if (!running_) return;
    stop_ = Clock::now();
    running_ = false;
}

double W_HighResTimer::GetTime() const {
    if (!started_) return 0.0;
    // While the timer runs this reads the time so far without stopping it; after Stop the result
    // stays fixed.
    Clock::time_point end = running_ ? Clock::now() : stop_;
    return std::chrono::duration<double, std::milli>(end - start_).count();
}

// ---- W_Trace ---------------------------------------------------------------------------------------------

namespace {
std::mutex& TraceMutex() {
    // Built on first use, so settings can be used even while other static objects are being
    // initialised.
    static std::mutex m;
    return m;
}
std::unordered_map<W_LStringW, int>& TraceSettings() {
    static std::unordered_map<W_LStringW, int> settings;
    return settings;
}
}  // namespace

int W_Trace::GetTraceSetting(const W_LStringW& name) {
    std::lock_guard<std::mutex> lock(TraceMutex());
    auto it = TraceSettings().find(name);
    // A name that was never set reads as 0, and asking for it does not create an entry.
    return it == TraceSettings().end() ? 0 : it->second;
}

void W_Trace::SetTraceSetting(const W_LStringW& name, int value) {
    std::lock_guard<std::mutex> lock(TraceMutex());
    TraceSettings()[name] = value;
}

void W_Trace::ClearTraceSettings() {
    std::lock_guard<std::mutex> lock(TraceMutex());
    TraceSettings().clear();
}

// ---- W_PerformanceStatistics ----------------------------------------------------------------------------

namespace {
W_PerformanceStatistics*& StatisticsInstance() {
    static W_PerformanceStatistics* instance = nullptr;
    return instance;
}
}  // namespace

W_PerformanceStatistics* W_PerformanceStatistics::GetInstance() {
    // Null until SetInstance has been given an object.
    return StatisticsInstance();
}

W_PerformanceStatistics* W_PerformanceStatistics::SetInstance(W_PerformanceStatistics* instance) {
    // The former pointer goes back to the caller, who can restore it later; neither object is
    // deleted here.
    W_PerformanceStatistics* before = StatisticsInstance();
    StatisticsInstance() = instance;
    return before;
}

void W_PerformanceStatistics::AddTime(const W_LStringW& name, const W_LStringW& subName, double time) {
    // Name and sub-name together identify a step. Times of 5 and 7 for the same pair give one step
    // with total 12 and count 2. The search is linear in the number of steps.
    for (Step& s : steps_) {
        if (s.name == name && s.subName == subName) {
            s.total += time;
            ++s.count;
            return;
        }
    }
    steps_.push_back({name, subName, time, 1});
}

const W_PerformanceStatistics::Step* W_PerformanceStatistics::FindStep(const W_LStringW& name,
                                                                       const W_LStringW& subName) const {
    for (const Step& s : steps_)
        if (s.name == name && s.subName == subName) return &s;
    // A pair that was never timed gives null, which differs from a step whose total is 0.
    return nullptr;
}
