// What every harness needs: a scratch folder to work in, with the variator's
// error log sent nowhere, and the input written as the file a reader opens.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz_support {

inline std::string &scratch_folder() {
    static std::string path;
    return path;
}

// Once per process: millions of inputs must not fill a disk with log lines.
// Memory-backed /dev/shm, where there is one, makes the writes cheap.
inline void enter_scratch_folder() {
    const char *base = std::getenv("TMPDIR");
    if (base == nullptr) {
        base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    }
    std::string pattern = std::string(base) + "/fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0 ||
        symlink("/dev/null", "brenk_error.log") != 0) {
        std::perror("fuzz scratch folder");
        std::abort();
    }
    scratch_folder() = pattern;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(scratch_folder(), ec);
    });
}

inline void write_input(const std::string &path, const std::uint8_t *data, std::size_t size) {
    std::FILE *fp = std::fopen(path.c_str(), "wb");
    if (fp == nullptr || std::fwrite(data, 1, size, fp) != size || std::fclose(fp) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}

// A finding the sanitizers cannot see: a reader broke its own promise.
inline void require(bool holds, const char *what) {
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

} // namespace fuzz_support
