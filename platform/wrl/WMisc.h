// Runtime services: formula value lists, the error log, the high-resolution timer, trace switches and
// step-time statistics.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "wrl/WError.h"
#include "wrl/WExchange.h"
#include "wrl/WString.h"

// A number with its unit text, as price formulas read it.
class W_FormularValue {
  public:
    W_FormularValue() = default;
    W_FormularValue(double value, const W_LStringW& unit) : value_(value), unit_(unit) {}
    double GetValue() const { return value_; }
    const W_LStringW& GetUnit() const { return unit_; }
    friend bool operator==(const W_FormularValue&, const W_FormularValue&) = default;

  private:
    double value_ = 0.0;
    W_LStringW unit_;
};

// Values by name (names compared exactly), kept in the order the names were first set. Lookup is constant
// time.
class W_FormularValueVarList {
  public:
    // Sets the value under the name; a name set again keeps its place.
    void SetValue(const W_LStringW& name, const W_FormularValue& value);
    // False, and `value` unchanged, when the name is absent.
    bool GetValue(const W_LStringW& name, W_FormularValue& value) const;
    bool Contains(const W_LStringW& name) const { return index_.count(name) != 0; }
    bool RemoveValue(const W_LStringW& name);
    void RemoveAll();
    int GetCount() const { return static_cast<int>(entries_.size()); }
    bool IsEmpty() const { return entries_.empty(); }
    // Entry by place in insertion order (index checked with at()).
    const W_LStringW& GetNameAt(int index) const { return entries_.at(static_cast<size_t>(index)).first; }
    const W_FormularValue& GetValueAt(int index) const {
        return entries_.at(static_cast<size_t>(index)).second;
    }

  private:
    std::vector<std::pair<W_LStringW, W_FormularValue>> entries_;
    std::unordered_map<W_LStringW, size_t> index_;
};

// A log of entries of three kinds, and whole error objects, in the order they were added.
class W_ErrorLog {
  public:
    enum class Kind : int { Error = 1, Warning = 2, Info = 3, ErrorObject = 4 };
    struct Entry {
        Kind kind = Kind::Error;
        W_LStringW text;
        std::shared_ptr<const W_Error> error;  // for ErrorObject entries
    };

    void AddErrorText(const W_LStringW& text) { entries_.push_back({Kind::Error, text, nullptr}); }
    void AddWarningText(const W_LStringW& text) { entries_.push_back({Kind::Warning, text, nullptr}); }
    void AddInfoText(const W_LStringW& text) { entries_.push_back({Kind::Info, text, nullptr}); }
    // Adds a copy of the error object as one entry.
    void AddError(const W_Error& error);

    bool IsEmpty() const { return entries_.empty(); }
    int GetCount() const { return static_cast<int>(entries_.size()); }
    const Entry& GetEntry(int index) const { return entries_.at(static_cast<size_t>(index)); }
    void RemoveAll() { entries_.clear(); }

    // Appends this log's entries to `target`.
    void CopyToErrorLog(W_ErrorLog& target) const;
    // Appends at most `count` entries to `error`: error texts as errors, warnings and infos as details,
    // error objects nested as errors.
    void ToError(W_Error& error, size_t count = std::numeric_limits<size_t>::max()) const;
    // Appends one class "logentry" per entry to `target`: "kind" (int32: 1 error, 2 warning, 3 info,
    // 4 error object), "kindtext" ("error", "warning", "info", "errorobject") and "text" (for an error
    // object its readable form). False when target is null.
    bool ToExchangeItem(W_ExchangeNode* target, const W_ExchangeContainerInfo* info = nullptr) const;

    static const char* KindText(Kind kind);

  private:
    std::vector<Entry> entries_;
};

// Measures elapsed time on a monotonic clock. GetTime answers milliseconds: up to Stop, or up to now while
// running.
class W_HighResTimer {
  public:
    void Start();
    void Stop();
    // Starts again from zero.
    void Restart() { Start(); }
    bool IsRunning() const { return running_; }
    double GetTime() const;

  private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point start_{};
    Clock::time_point stop_{};
    bool running_ = false;
    bool started_ = false;
};

// Trace switches by name, set by the host; an unset switch is 0. Process-wide and thread-safe.
class W_Trace {
  public:
    static int GetTraceSetting(const W_LStringW& name);
    static void SetTraceSetting(const W_LStringW& name, int value);
    static void ClearTraceSettings();
};

// Step times by name and sub-name, summed per step. The host installs the process-wide instance; without
// one GetInstance answers null and nothing is collected.
class W_PerformanceStatistics {
  public:
    struct Step {
        W_LStringW name;
        W_LStringW subName;
        double total = 0.0;
        int count = 0;
    };

    static W_PerformanceStatistics* GetInstance();
    // Installs the instance (borrowed; null removes it). Answers the one installed before.
    static W_PerformanceStatistics* SetInstance(W_PerformanceStatistics* instance);

    void AddTime(const W_LStringW& name, const W_LStringW& subName, double time);
    // Steps in the order they first occurred.
    const std::vector<Step>& GetSteps() const { return steps_; }
    const Step* FindStep(const W_LStringW& name, const W_LStringW& subName) const;
    void RemoveAll() { steps_.clear(); }

  private:
    std::vector<Step> steps_;
};
