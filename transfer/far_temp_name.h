#pragma once
// Temporary names on the server: an upload that replaces a file is written under such a name in
// the same folder and renamed over the old file once complete.
//
// ".orvesta-<pid>-<n>-<host>.tmp": <host> is a short tag of this machine's name, so that a later
// run can tell its own machine's leftovers (whose writer process it can look for) from those of
// another machine writing to the same server (which it cannot).

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// A new temporary name of this process (one component), marked live until ReleaseFarTemporary.
std::string NewFarTemporaryName();
// The upload under that name is over (renamed, removed or given up).
void ReleaseFarTemporary(const std::string& name);

struct FarTemporaryParts {
    std::uint64_t pid = 0;
    std::uint64_t counter = 0;
    std::uint32_t host = 0;
};
// False when `name` is not a temporary name of this form.
[[nodiscard]] bool ParseFarTemporaryName(std::string_view name, FarTemporaryParts& out);
inline bool IsFarTemporaryName(std::string_view name) {
    FarTemporaryParts parts;
    return ParseFarTemporaryName(name, parts);
}

// How long a temporary file written from another machine must have lain untouched before a run
// takes it for a leftover: far beyond any clock or zone difference and any live upload's stall
// (a live upload's file changes date as its bytes arrive).
inline constexpr std::int64_t kForeignLeftoverAge = 3 * 24 * 3600;

// True when the temporary file `name`, listed with the UTC date `listedUtc`, is a leftover that
// no live upload will ever rename: from this machine, its writer process has ended (or it is this
// process and no upload of it uses the name); from another, it is older than kForeignLeftoverAge
// at `nowUtc`.
[[nodiscard]] bool IsFarLeftover(std::string_view name, std::int64_t listedUtc, std::int64_t nowUtc);

}  // namespace orv
