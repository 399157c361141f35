#pragma once
// The options of an entry beyond its parameters file: a small text file "options" beside
// "tumb", one "key = value" per line, read and written with the entry. A missing file, a
// missing key or a value that does not parse means the default. Lines this version does not
// know (other keys, comments) are written back as they were, so a newer version's options
// survive an older one.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

enum class TlsMode : std::int32_t {
    Plain,        // plain FTP, TLS never asked for
    WhenOffered,  // TLS when the server offers it; once used, never plain again silently
    Required,     // no TLS, no login
};

inline constexpr int kMinConnections = 1;
inline constexpr int kMaxConnections = 8;

struct EntryOptions {
    TlsMode tls = TlsMode::WhenOffered;
    // The SHA-256 fingerprint of the one certificate accepted for this entry although it does
    // not verify, as 32 upper-case hex pairs joined by ':'; empty when none is pinned.
    std::string tlsPin;
    // The server was reached over TLS once: from then on a server without TLS fails the run.
    bool tlsSeen = false;
    // Uploads replacing a server file go to a temporary name and are renamed over it.
    bool safeReplace = true;
    // A server file is replaced or erased only while it is still the copy the snapshot knows.
    bool conflictCheck = true;
    // A text file is sent when its date differs from the one recorded at the last send, in
    // either direction (not only when it is newer).
    bool sendOnDateChange = false;
    // A file whose bytes are those last sent is marked in step without a transfer.
    bool contentHash = true;
    // Connections a run may open at once.
    int connections = 4;
    // Server listing time minus UTC, in seconds, as last measured.
    bool clockOffsetKnown = false;
    std::int64_t clockOffsetSeconds = 0;

    // Lines of the file that are not options of this version, in their order.
    std::vector<std::string> otherLines;

    bool operator==(const EntryOptions&) const = default;
};

// Reads the text of an options file; never fails (see the header).
EntryOptions ParseEntryOptions(std::string_view text);
// The text of an options file: the known keys, then the other lines.
std::string FormatEntryOptions(const EntryOptions& options);

// The options file of an entry folder.
std::string OptionsFilePath(const std::string& entryFolder);
// A missing file gives the defaults and true; false only when the file exists and cannot be
// read (the options then keep their defaults).
[[nodiscard]] bool LoadEntryOptions(const std::string& path, EntryOptions& out, std::string* error = nullptr);
// Written atomically.
[[nodiscard]] bool SaveEntryOptions(const std::string& path, const EntryOptions& options,
                                    std::string* error = nullptr);

std::string_view TlsModeName(TlsMode mode);

}  // namespace orv
