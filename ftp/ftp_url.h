#pragma once
// The server part of an entry's URL: "host", "host:2121", "[::1]:2121", optionally written
// with "ftp://" in front and a path behind (ignored).

#include <string>
#include <string_view>

namespace orv {

inline constexpr int kFtpDefaultPort = 21;

struct FtpServerAddress {
    std::string host;  // without brackets
    int port = kFtpDefaultPort;
};

// False for an empty host, another scheme ("http://..."), a bad port or characters that cannot
// be in a host name.
[[nodiscard]] bool ParseServerUrl(std::string_view url, FtpServerAddress* out);

}  // namespace orv
