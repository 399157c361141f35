#pragma once
// The parameters of one connection entry (one web site).

#include <cstdint>
#include <string>

#include "entry_options.h"
#include "node_flags.h"

namespace orv {

enum ConnectionType : std::int32_t {
    CT_FTP_BOTH = 0,   // "<-> FTP"
    CT_FTP_WRITE = 1,  // "  -> FTP"
    CT_FTP_READ = 2,   // "  <- FTP": the local folder is a copy of the server
    CT_LOCAL = 3,      // "<-> local": a one-letter server URL names a local folder
    CT_HTTP = 4,
    CT_GOPHER = 5,
    CT_SMTP_POP3 = 6,
};

struct ConnectionEntry {
    ConnectionEntry();  // every field at its default; last update = now

    // contents known := 0, status := -1, temporary folder, average speed and reserved text
    // emptied, both totals := 0. The site's addresses and login stay.
    void ResetEntry();

    // Where new entries take their password from (a setting; empty unless configured).
    // Process-wide; set by the application at start-up.
    static void SetDefaultPassword(std::string password);

    std::string name;
    std::string asciiExtensions = "txt htm html cgi";
    std::int64_t lastUpdate = 0;  // seconds since 1970
    std::int32_t contentsKnown = 0;
    std::int32_t status = -1;  // -1 to update, 0 up to date, 99 same server open elsewhere
    std::string serverUrl;
    std::string password;  // in clear in memory only; sealed in the parameters file
    std::string login;
    std::string subAccountFolder;
    std::string localFolder;
    std::string ignoreExtensions;
    std::int32_t convert = 0;
    double allowedSpace = 5000000;
    std::string webAddress;
    std::string reserved;
    std::int32_t addNoext = 0;
    std::int32_t ignoreDotFiles = 0;
    std::string tempFolder;
    std::int32_t manageRobots = 0;
    std::int32_t connectionType = CT_FTP_BOTH;
    std::string averageSpeed;
    std::int32_t timeout = 600;  // seconds
    std::int32_t retries = 3;
    std::string onlyExtensions;
    double totalTime = 0;   // milliseconds
    double totalBytes = 0;  // bytes
    std::string convertFile;

    // Kept in the entry's "options" file, not in "tumb".
    EntryOptions options;
};

// The account part of a login "user@account" (the whole login when it has no '@').
std::string AccountOf(const std::string& login);

}  // namespace orv
