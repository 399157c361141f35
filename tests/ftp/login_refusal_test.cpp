// Which 530 replies to a login speak of a connection limit (worth another try later) rather than
// of a wrong login or password.

#include <gtest/gtest.h>

#include <string>

#include "login_refusal.h"

namespace orv {
namespace {

TEST(LoginRefusal, ALimitOnConnectionsIsToldFromAWrongLogin) {
    const struct {
        std::string text;
        bool limit;
    } cases[] = {
        // ProFTPD's own texts for its Max* limits, as it answers them to PASS.
        {"Sorry, the maximum number of clients (1) for this user are already connected.", true},
        {"Sorry, the maximum number of allowed clients (10) are already connected.", true},
        {"Sorry, the maximum number of hosts (2) for this user are already connected.", true},
        {"Too many connections for this user.", true},
        {"TOO MANY USERS, try later", true},
        {"Login incorrect.", false},
        {"Authentication failed.", false},
        {"Not logged in.", false},
        {"Permission denied.", false},
        // A ban under way: waiting cures nothing, the password is wrong.
        {"Too many failed login attempts from your connection.", false},
        {"Too many connections with a wrong password", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ConnectionLimitText(c.text), c.limit) << c.text;
}

}  // namespace
}  // namespace orv
