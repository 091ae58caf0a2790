// What every harness needs: a scratch folder to work in, with the variator's
// error log sent nowhere, and the input written as the file a reader opens.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_support {

// Once per process: millions of inputs must not fill a disk with log lines.
inline void enter_scratch_folder() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0 ||
        symlink("/dev/null", "brenk_error.log") != 0) {
        std::perror("fuzz scratch folder");
        std::abort();
    }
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
