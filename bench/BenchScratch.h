// Scratch files of the benchmarks that write: a folder of their own for the run, and files that leave no
// dirty pages behind for the next benchmark to pay.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

// Where scratch files go: $HX_BENCH_DIR, else the system's temporary folder. fsync and inode costs depend on
// the file system, so every program that writes names the folder and its type in its output.
inline std::filesystem::path ScratchRoot() {
    const char* named = std::getenv("HX_BENCH_DIR");
    if (named != nullptr && *named != '\0') return std::filesystem::path(named);
    return std::filesystem::temp_directory_path();
}

inline std::string FileSystemType(const std::filesystem::path& folder) {
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) != 0) return "unknown";
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0xEF53:
            return "ext4";
        case 0x01021994:
            return "tmpfs";
        case 0x58465342:
            return "xfs";
        case 0x9123683E:
            return "btrfs";
        case 0x794C7630:
            return "overlayfs";
        case 0x6969:
            return "nfs";
        case 0x65735546:
            return "fuse";
        default: {
            char hex[32];
            std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(fs.f_type));
            return hex;
        }
    }
}

inline const bool kScratchContext = [] {
    const std::filesystem::path root = ScratchRoot();
    benchmark::AddCustomContext("scratch_dir", root.string());
    benchmark::AddCustomContext("scratch_fs", FileSystemType(root));
    return true;
}();

// The file `name` in a scratch folder of this run (named after `program`), removed when the run ends.
inline std::filesystem::path ScratchPath(const std::string& program, const std::string& name) {
    struct Scratch {
        explicit Scratch(const std::string& program)
            : folder(ScratchRoot() / ("hx_bench_" + program + "_" + std::to_string(::getpid()))) {
            std::filesystem::create_directories(folder);
        }
        ~Scratch() {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
        std::filesystem::path folder;
    };
    static Scratch scratch(program);
    return scratch.folder / name;
}

// Syncs the file, then removes it.
inline void SyncAndRemove(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace bench
