/*
 * Loops over write and read until the whole count is done, the file ends or a real error occurs,
 * leaving errno for the caller to pass to ErrorText.
 */
#include "posix_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orv {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // After a short write of 3 out of 10 bytes, the next round offers the remaining 7.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool ReadFull(int fd, char* buffer, std::size_t max, std::size_t& got) {
    got = 0;
    while (got < max) {
        const ssize_t n = ::read(fd, buffer + got, max - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // End of file is success, so callers needing an exact length must check `got`.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

std::string ErrorText(int code) {
    char buffer[256];
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return text ? std::string(text) : std::string("error ") + std::to_string(code);
}

}  // namespace orv
