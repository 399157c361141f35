#pragma once
// The parameters file "tumb" of an entry: its ConnectionEntry (all but the name) as 31 fields.
//
// Integers are 32-bit little-endian; a text is a 32-bit length L and L bytes, the characters
// and one NUL (L = characters + 1). A text longer than kMaxParameterText makes the file
// invalid. Files of earlier versions end after field 23, 25 or 27; the fields they lack take
// their defaults, and the three 64-bit fields are then taken from their older 32-bit forms.
// The password is stored sealed (password_seal.h); a plain one from an old file is still read.

#include <cstddef>
#include <string>
#include <string_view>

#include "connection_entry.h"
#include "entry_paths.h"

namespace orv {

// Largest L of a text, NUL included.
inline constexpr std::size_t kMaxParameterText = 512;
// Larger parameter files are not read further (a complete file is under 10 kB).
inline constexpr std::size_t kMaxParametersFileSize = 64 * 1024;
inline constexpr int kParameterFieldCount = 31;

struct ParametersDecode {
    bool ok = false;     // the fields were read up to a regular end
    int fieldsRead = 0;  // how many of the 31 fields were taken
    std::string error;   // why not ok
};

// Reads the fields of `bytes` into `entry`; the password field goes to `storedPassword` as it
// is stored (sealed or plain). Reading stops at the first invalid or truncated field; the
// fields read keep their new values, the others their old ones, except that a 64-bit field not
// reached takes its 32-bit form when that was read (a total is never lost).
ParametersDecode DecodeParameters(std::string_view bytes, ConnectionEntry& entry,
                                  std::string& storedPassword);
// The 31 fields of `entry`, with `storedPassword` as the password field. Fails when a text does
// not fit in kMaxParameterText; `error` names it.
[[nodiscard]] bool EncodeParameters(const ConnectionEntry& entry, std::string_view storedPassword,
                                    std::string& out, std::string* error = nullptr);

// Total bytes x 1000 / total milliseconds, as a decimal integer; empty unless both are above 0.
std::string AverageSpeedText(double totalBytes, double totalTime);

// Reads the parameters file of the entry named entry.name below `appRoot`. Then, whatever the
// file held: convert is cleared without a convert file, an empty temporary folder becomes the
// entry's "import" folder (created), a one-letter server URL selects local emulation and other
// URLs keep only the FTP connection types, and the last update is the snapshot's modification
// time. The entry's options come from its options file (entry_options.h). False when the file
// is missing, invalid or truncated. A sealed password that cannot be
// opened leaves the password empty and is reported in `error`; the result stays true.
// Whether the same server is open in another document is the document's concern.
[[nodiscard]] bool LoadParameters(ConnectionEntry& entry, const std::string& appRoot,
                                  std::string* error = nullptr);
// Recomputes the average speed, seals the password and writes the file atomically, and the
// options file after it; then gives
// the entry a snapshot from the template when it has none. False (and the old file untouched)
// when the password cannot be sealed, a text does not fit or the file cannot be written.
[[nodiscard]] bool SaveParameters(ConnectionEntry& entry, const std::string& appRoot,
                                  std::string* error = nullptr);

}  // namespace orv
