#pragma once
// The server part of an entry's URL: "host", "host:2121", "[::1]:2121", optionally written
// with "ftp://" in front and a path behind (ignored). "ftps://host" means TLS from the first
// byte (implicit TLS), on port 990 unless another is given.

#include <string>
#include <string_view>

namespace orv {

inline constexpr int kFtpDefaultPort = 21;
inline constexpr int kFtpsDefaultPort = 990;

struct FtpServerAddress {
    std::string host;  // without brackets
    int port = kFtpDefaultPort;
    bool implicitTls = false;
};

// A URL that names its scheme ("ftp://", "ftps://") as it is; any other gets "ftp://" in front.
std::string WithFtpScheme(std::string_view url);

// False for an empty host, another scheme ("http://..."), a bad port or characters that cannot
// be in a host name.
[[nodiscard]] bool ParseServerUrl(std::string_view url, FtpServerAddress* out);

}  // namespace orv
