#pragma once
// Whole-file writes that never leave a truncated file behind.
//
// The contents go to a new temporary file in the same folder, are flushed to the disk, and the
// temporary file is then renamed over the target. A crash or a full disk leaves either the old
// file or the new one, never a mix. The temporary file is removed when anything fails.

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

// Replaces `path` with `contents`. A new file gets the usual mode (0666 less the umask); a
// replaced file keeps its permission bits. `path` must not be a folder. On failure the old file
// is untouched and `error` (when given) says why.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view contents,
                                       std::string* error = nullptr);

// Reads at most `limit` bytes of `path` into `out`. Fails when the file cannot be opened or
// read; `tooLarge` (when given) tells whether bytes were left beyond the limit.
[[nodiscard]] bool ReadFilePrefix(const std::string& path, std::size_t limit, std::string& out,
                                  bool* tooLarge = nullptr, std::string* error = nullptr);

}  // namespace orv
