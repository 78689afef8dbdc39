/*
 * Counts file operations and interferes with the chosen one. The arming functions store their own
 * parameter, then share Arm, which restarts the count, so a new arming replaces the previous one.
 * Enter counts and picks the operation; a stop takes effect only in Leave, after the operation has
 * run.
 */
#include "wrl/WFileFaults.h"

#include <unistd.h>

#include <atomic>
#include <utility>

namespace {

enum class Mode { kOff, kFail, kStop, kCall };

std::atomic<bool> g_armed{false};
Mode g_mode = Mode::kOff;
unsigned g_ops = 0;
int g_target = 0;
int g_counted = 0;
int g_errnum = 0;
int g_status = 0;
bool g_stopNow = false;
std::function<void()> g_callback;

void Arm(Mode mode, int k, unsigned ops) noexcept {
    g_mode = k > 0 ? mode : Mode::kOff;
    g_ops = ops;
    g_target = k;
    g_counted = 0;
    g_stopNow = false;
    g_armed.store(g_mode != Mode::kOff, std::memory_order_release);
}

}  // namespace

namespace W_FileFaults {

void FailAt(int k, int errnum, unsigned ops) noexcept {
    // Enter's 0 means "perform it", so an injected error must be positive.
    g_errnum = errnum > 0 ? errnum : EIO;
    Arm(Mode::kFail, k, ops);
}

void StopAfter(int k, int status, unsigned ops) noexcept {
    g_status = status;
    Arm(Mode::kStop, k, ops);
}

void CallBefore(int k, std::function<void()> callback, unsigned ops) {
    g_callback = std::move(callback);
    // An empty callback disarms through k = 0, so Enter never invokes an empty function.
    Arm(Mode::kCall, g_callback ? k : 0, ops);
}

void Disarm() noexcept {
    Arm(Mode::kOff, 0, 0);
    g_callback = nullptr;
}

bool Pending() noexcept {
    return g_armed.load(std::memory_order_acquire);
}

int Counted() noexcept {
    return g_counted;
}

int Enter(Op op) noexcept {
    if (!g_armed.load(std::memory_order_relaxed) || (g_ops & op) == 0) return 0;
    // With k = 3, matches one and two return 0 here and the third goes on.
    if (++g_counted != g_target) return 0;
    if (g_mode == Mode::kStop) {
        g_stopNow = true;
        return 0;
    }
    const Mode mode = g_mode;
    g_armed.store(false, std::memory_order_release);
    g_mode = Mode::kOff;
    if (mode == Mode::kCall) {
        // Moved to a local first, so the callback may itself arm the gate again without replacing
        // the function being run.
        std::function<void()> callback = std::move(g_callback);
        g_callback = nullptr;
        callback();
        return 0;
    }
    return g_errnum;
}

void Leave() noexcept {
    if (g_stopNow) ::_exit(g_status);
}

}  // namespace W_FileFaults
