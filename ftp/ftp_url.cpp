/*
 * Turns the URL of an entry into the host, port and TLS mode to connect to. The parser narrows one
 * view of the text step by step: blanks, scheme, path, credentials, then host and port. Each cut
 * relies on those before it, so the order matters. A second function only puts a default scheme in
 * front of a URL that has none.
 */
#include "ftp_url.h"

#include <cctype>

namespace orv {

namespace {

// Only `s` is lowered, so `prefix` must be given in lower case or it can never match.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
}

bool HostCharOk(char c, bool bracketed) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_') return true;
    if (u >= 0x80) return true;  // internationalised names go to the resolver as they are
    // A bracketed literal such as "[fe80::1%eth0]" needs ':' for the address and '%' for the zone.
    return bracketed && (c == ':' || c == '%');
}

}  // namespace

std::string WithFtpScheme(std::string_view url) {
    // The trimmed view serves only the test; a URL that already has a scheme is returned with its
    // leading blanks.
    std::string_view trimmed = url;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
    if (StartsWithNoCase(trimmed, "ftp://") || StartsWithNoCase(trimmed, "ftps://")) return std::string(url);
    return "ftp://" + std::string(url);
}

// `out` is written only at the very end, so a refused URL leaves the caller's value untouched.
bool ParseServerUrl(std::string_view url, FtpServerAddress* out) {
    while (!url.empty() && (url.front() == ' ' || url.front() == '\t')) url.remove_prefix(1);
    while (!url.empty() && (url.back() == ' ' || url.back() == '\t')) url.remove_suffix(1);
    bool implicitTls = false;
    if (StartsWithNoCase(url, "ftp://")) {
        url.remove_prefix(6);
    } else if (StartsWithNoCase(url, "ftps://")) {
        url.remove_prefix(7);
        implicitTls = true;
    }
    if (url.find("://") != std::string_view::npos) return false;  // another service
    const auto slash = url.find('/');
    if (slash != std::string_view::npos) url = url.substr(0, slash);
    // The last '@' counts, so "user:p@ss@host" still yields "host". The path is gone by now, so an
    // '@' in it plays no part.
    const auto at = url.rfind('@');  // credentials come from the entry, not from the URL
    if (at != std::string_view::npos) url.remove_prefix(at + 1);

    std::string_view host;
    std::string_view port;
    bool bracketed = false;
    if (!url.empty() && url.front() == '[') {
        const auto close = url.find(']');
        if (close == std::string_view::npos) return false;
        host = url.substr(1, close - 1);
        bracketed = true;
        std::string_view rest = url.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
            if (port.empty()) return false;
        }
    } else {
        // Splitting at the first colon refuses an IPv6 address without brackets: "::1" gives an
        // empty host, and "fe80::1" gives the port ":1", which is no number.
        const auto colon = url.find(':');
        host = url.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = url.substr(colon + 1);
            if (port.empty()) return false;
        }
    }
    if (host.empty()) return false;
    for (char c : host) {
        if (!HostCharOk(c, bracketed)) return false;
    }
    int number = implicitTls ? kFtpsDefaultPort : kFtpDefaultPort;
    if (!port.empty()) {
        // Five digits reach at most 99999, so the sum below cannot overflow an int; "65536" gets
        // through here and fails the range check.
        if (port.size() > 5) return false;
        number = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return false;
            number = number * 10 + (c - '0');
        }
        if (number < 1 || number > 65535) return false;
    }
    out->host = std::string(host);
    out->port = number;
    out->implicitTls = implicitTls;
    return true;
}

}  // namespace orv
