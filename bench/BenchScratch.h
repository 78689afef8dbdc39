// Scratch files of the benchmarks that write: a folder of their own for the run, and files that leave no
// dirty pages behind for the next benchmark to pay.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

// The file `name` in a scratch folder of this run (named after `program`), removed when the run ends.
inline std::filesystem::path ScratchPath(const std::string& program, const std::string& name) {
    struct Scratch {
        explicit Scratch(const std::string& program)
            : folder(std::filesystem::temp_directory_path() /
                     ("hx_bench_" + program + "_" + std::to_string(::getpid()))) {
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
