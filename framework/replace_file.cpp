#include "framework/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/exchange_text.h"

bool replace_file(const std::string &path, std::string_view text, std::string &failure) {
    const std::string scratch = path + ".tmp";
    file_ptr fp = open_file(scratch, "w");
    if (!fp) {
        failure = std::strerror(errno);
        return false;
    }
    // A full disk may show at any of these steps, the last one included.
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), fp.get()) == text.size() &&
                   std::fflush(fp.get()) == 0;
    int error = errno;
    if (std::fclose(fp.release()) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && std::rename(scratch.c_str(), path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        std::remove(scratch.c_str());
        failure = std::strerror(error != 0 ? error : EIO);
    }
    return written;
}
