// A worker that runs a long operation for a caller and may be asked to stop. Long-running readers ask
// IsStopRequested() between steps and end early, leaving what they made so far, when it says true.
#pragma once

#include <atomic>

class IWorkerThread {
  public:
    virtual ~IWorkerThread() = default;
    // True once the caller wants the work to end; may be asked from the working thread at any time.
    virtual bool IsStopRequested() const = 0;
};

// A worker whose stop request is set by another thread (or by a test).
class W_StoppableWorker : public IWorkerThread {
  public:
    bool IsStopRequested() const override { return stop_.load(std::memory_order_relaxed); }
    void RequestStop() { stop_.store(true, std::memory_order_relaxed); }

  private:
    std::atomic<bool> stop_{false};
};
