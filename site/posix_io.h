#pragma once
// Reads and writes on one descriptor that finish the job: a call interrupted by a signal is
// made again, a short write goes on with the rest. Every file reader and writer of both
// programs goes through these, so that no caller loops on read() or write() itself.

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

// Writes all of `bytes`. False with errno set when a write fails; part of it may be written.
[[nodiscard]] bool WriteAll(int fd, std::string_view bytes);

// Fills `buffer` with up to `max` bytes, fewer only when the file ends; `got` says how many.
// False with errno set when a read fails (`got` then counts what came before).
[[nodiscard]] bool ReadFull(int fd, char* buffer, std::size_t max, std::size_t& got);

// The text of errno `code` (thread-safe, unlike strerror).
std::string ErrorText(int code);

}  // namespace orv
