/*
 * Decides from the wording of a refusal whether it is about a limit on connections. The text must
 * hold a word for a limit and one for what is limited, and none that points to a failed login.
 */
#include "login_refusal.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace orv {

namespace {

bool Contains(const std::string& lowered, std::string_view word) {
    return lowered.find(word) != std::string::npos;
}

template <std::size_t N>
bool ContainsAny(const std::string& lowered, const std::array<std::string_view, N>& words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return Contains(lowered, w); });
}

}  // namespace

// Only the first 4096 bytes are searched, which bounds the work for a long reply. "Too many login
// attempts from this client" matches "too many" and "client", but "attempt" rules it out.
bool ConnectionLimitText(std::string_view text) {
    std::string lowered(text.substr(0, 4096));
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static constexpr std::array<std::string_view, 4> kLimit{"too many", "maximum number", "max number", "limit"};
    static constexpr std::array<std::string_view, 4> kWhat{"connect", "client", "session", "users"};
    // "Too many failed logins" is a ban under way: waiting is no cure for a wrong password.
    static constexpr std::array<std::string_view, 6> kLoginFault{"fail", "attempt", "password",
                                                                 "incorrect", "invalid", "denied"};
    return ContainsAny(lowered, kLimit) && ContainsAny(lowered, kWhat) && !ContainsAny(lowered, kLoginFault);
}

}  // namespace orv
