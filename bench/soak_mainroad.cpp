// Soak of the main road: many technical calls in one process with the fakes on the module-server bus.
// Measures peak memory (VmHWM, ru_maxrss), the heap's bytes in use (small blocks and mapped blocks alike)
// and the bytes it holds from the system after the first 100 calls and at the end, and the record of the
// library's active error handler. Exits non-zero when a call fails, when peak or in-use memory grew by 10%
// or more after call 100, held memory by 10% and 1 MiB, or when the handler's record outgrew its bound.
// Usage: soak_mainroad [calls [large]]   (default 10000 calls of the small construction; "large": many
// records and a long sketch)
// Under AddressSanitizer run it with ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=0: the quarantine would
// hold freed blocks and raise the peak; the heap's in-use and held bytes read 0 there and are not compared.
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "testing/MainRoad.h"
#include "wrl/WError.h"

namespace {

constexpr int kWarmUp = 100;
constexpr size_t kRecordBound = 1000;  // what the library's default handler keeps at most
// The heap's arenas move their top in steps (a free block left between two in use keeps the top up): held
// memory counts as grown only past this as well as past 10%, so one step of a small heap is not growth.
constexpr size_t kHeldSlack = size_t{1} << 20;

struct Figures {
    long hwmKiB = 0;     // VmHWM: the process's peak resident set
    long maxRssKiB = 0;  // ru_maxrss
    size_t inUse = 0;    // heap bytes in use: blocks of the arenas and blocks mapped on their own
    size_t held = 0;     // heap bytes held from the system: the arenas and the mapped blocks
    size_t record = 0;   // errors, notices and texts the active error handler holds
};

long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

Figures Measure() {
    Figures f;
    f.hwmKiB = StatusKiB("VmHWM");
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0) f.maxRssKiB = usage.ru_maxrss;
    const struct mallinfo2 heap = mallinfo2();
    f.inUse = heap.uordblks + heap.hblkhd;
    f.held = heap.arena + heap.hblkhd;
    if (auto* handler = dynamic_cast<W_RecordingErrorHandler*>(&WGetActiveErrorHandler()))
        f.record = handler->Errors().size() + handler->Notices().size() + handler->Texts().size();
    else
        f.record = static_cast<size_t>(-1);
    return f;
}

void Print(const char* when, int calls, const Figures& f) {
    std::printf(
        "%-6s after %6d calls: VmHWM %ld KiB, ru_maxrss %ld KiB, in use %zu bytes, held %zu bytes, handler "
        "record %zu\n",
        when, calls, f.hwmKiB, f.maxRssKiB, f.inUse, f.held, f.record);
}

double Growth(double before, double after) {
    return before > 0 ? (after - before) / before : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (calls <= kWarmUp) {
        std::fprintf(stderr, "soak_mainroad: give more than %d calls\n", kWarmUp);
        return 2;
    }
    const bool large = argc > 2 && std::string(argv[2]) == "large";
    hxtest::MainRoad road(/*defaultHandler=*/true,
                          large ? hxtest::ConstructionSize{400, 256, 1000} : hxtest::ConstructionSize{});
    if (!road.Ready()) {
        std::fprintf(stderr, "soak_mainroad: the main road could not be set up\n");
        return 2;
    }
    Figures warm;
    std::string failure;
    for (int i = 1; i <= calls; ++i) {
        if (!road.Run(failure)) {
            std::fprintf(stderr, "soak_mainroad: call %d failed at %s\n", i, failure.c_str());
            return 1;
        }
        if (i == kWarmUp) {
            warm = Measure();
            Print("warm", i, warm);
        }
    }
    const Figures end = Measure();
    Print("end", calls, end);

    const double hwm = Growth(static_cast<double>(warm.hwmKiB), static_cast<double>(end.hwmKiB));
    const double inUse = Growth(static_cast<double>(warm.inUse), static_cast<double>(end.inUse));
    const double held = Growth(static_cast<double>(warm.held), static_cast<double>(end.held));
    std::printf(
        "growth after call %d: peak %+.2f%%, in use %+.2f%%, held %+.2f%%; handler record %zu -> %zu (bound "
        "%zu)\n",
        kWarmUp, hwm * 100, inUse * 100, held * 100, warm.record, end.record, kRecordBound);
    bool ok = true;
    if (hwm >= 0.10) {
        std::fprintf(stderr, "soak_mainroad: peak memory grew by %.1f%%\n", hwm * 100);
        ok = false;
    }
    if (inUse >= 0.10) {
        std::fprintf(stderr, "soak_mainroad: heap in use grew by %.1f%%\n", inUse * 100);
        ok = false;
    }
    if (held >= 0.10 && end.held > warm.held + kHeldSlack) {
        std::fprintf(stderr, "soak_mainroad: heap held from the system grew by %.1f%%\n", held * 100);
        ok = false;
    }
    if (end.record > kRecordBound) {
        std::fprintf(stderr, "soak_mainroad: the handler's record is unbounded (%zu entries)\n", end.record);
        ok = false;
    }
    return ok ? 0 : 1;
}
