// Fault injection for the file layer. Tests make the k-th file operation fail with a chosen error, end the
// process dead right after it, or run a callback just before it, to show that every road reports the
// failure, that no write leaves a torn file behind, and that another process acting at that moment cannot
// turn the operation against files outside. Disarmed, the gate costs one relaxed atomic load per operation.
#pragma once

#include <cerrno>
#include <functional>

namespace W_FileFaults {

// The kinds of operation the file layer counts. Folder opens count as Open, folder removal as Remove.
enum Op : unsigned {
    kOpen = 1u << 0,
    kRead = 1u << 1,
    kWrite = 1u << 2,
    kSync = 1u << 3,
    kRename = 1u << 4,
    kRemove = 1u << 5,
    kCreateFolder = 1u << 6,
};
constexpr unsigned kAllOps = kOpen | kRead | kWrite | kSync | kRename | kRemove | kCreateFolder;

// From now on, the `k`-th operation (1-based) whose kind is in `ops` fails with `errnum` without being
// performed; the gate then disarms itself. k <= 0 disarms.
void FailAt(int k, int errnum = EIO, unsigned ops = kAllOps) noexcept;
// From now on, the `k`-th operation whose kind is in `ops` is performed and the process then ends at once
// with `_exit(status)`: no destructor, no buffer flush, no cleanup.
void StopAfter(int k, int status, unsigned ops = kAllOps) noexcept;
// From now on, `callback` runs once just before the `k`-th operation whose kind is in `ops`, which is then
// performed as usual. The gate disarms itself before the callback runs, so the callback's own file
// operations are neither counted nor failed.
void CallBefore(int k, std::function<void()> callback, unsigned ops = kAllOps);
void Disarm() noexcept;
// True while a failure or stop is armed and its operation has not been reached yet.
bool Pending() noexcept;
// Operations of the armed kinds counted since the last FailAt or StopAfter.
int Counted() noexcept;

// For the file layer: called before an operation of kind `op`; answers the error number the operation must
// fail with, or 0 to perform it.
int Enter(Op op) noexcept;
// For the file layer: called after an operation that was performed (successfully or not).
void Leave() noexcept;

}  // namespace W_FileFaults
