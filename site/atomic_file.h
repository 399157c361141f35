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

// Temporary files of the program's writers sit beside the file they will replace, under a
// short name of their own, ".orvesta-<pid>-<n>.tmp": one derived from the target's name could
// pass the length limit of a name. Permutel's page writer uses ".permutel-<pid>-<n>.tmp".
enum class TempWriter { Orvesta, Permutel };

// Creates a new temporary file beside `path` (mode 0666 less the umask). Returns its descriptor
// and fills `tempPath`, or returns -1 with errno set.
[[nodiscard]] int CreateTemporaryBeside(const std::string& path, std::string& tempPath,
                                        TempWriter writer = TempWriter::Orvesta);
// The same for a file that is to replace `path`: when `path` is a regular file already, the new
// one has its permission bits.
[[nodiscard]] int CreateReplacementBeside(const std::string& path, std::string& tempPath);
// Flushes the temporary file to the disk, closes it and renames it over `path`, then makes the
// rename durable. `fd` is closed in every case; on failure the temporary file is removed and
// errno says why.
[[nodiscard]] bool CommitTemporary(int fd, const std::string& tempPath, const std::string& path);
// True for the name (one component) of a temporary file of either program.
bool IsTemporaryName(std::string_view name);
// True for such a name whose writer process has ended: nobody will ever rename that file.
bool IsStaleTemporaryName(std::string_view name);

// Reads at most `limit` bytes of `path` into `out`. Fails when the file cannot be opened or
// read; `tooLarge` (when given) tells whether bytes were left beyond the limit.
[[nodiscard]] bool ReadFilePrefix(const std::string& path, std::size_t limit, std::string& out,
                                  bool* tooLarge = nullptr, std::string* error = nullptr);

}  // namespace orv
