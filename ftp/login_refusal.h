#pragma once
// What a 530 to USER or PASS means. Mostly the login or the password is wrong, and trying again
// only adds failed logins that make hosts ban the address. Some servers answer 530 too when the
// account has as many connections as it may have, and say so in the same reply; that one passes.

#include <string_view>

namespace orv {

// The reply text speaks of a limit on connections, clients or sessions ("530 Sorry, the maximum
// number of clients (4) for this user are already connected.", "530 Too many connections"),
// and not of failed logins or passwords.
bool ConnectionLimitText(std::string_view text);

}  // namespace orv
