#pragma once
// The far side of an entry as the transfer worker sees it: an FTP server, or a local folder
// standing in for one (local emulation). Paths are relative to the current folder, which is the
// remote root once the worker has entered it; they use '/' and never start with one.
//
// All calls are made on the worker thread, except NetHandle's Close, which a rough stop makes
// from the display thread. Failures are values: false, with `err` filled (a text from the
// server or the system goes to the log; an empty text means none came).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "far_clock.h"
#include "ftp_listing.h"
#include "node_flags.h"
#include "tls_options.h"

namespace orv {

class NetHandle;
struct EntryOptions;
class TransferSink;

// Local emulation: the letter of the server URL names no folder.
inline constexpr int kErrorUnmounted = 737;

struct FarError {
    int code = 0;      // 0 = none; the worker's error codes otherwise
    std::string text;  // readable; never holds the password
    // The far side answered that the path does not exist or cannot be listed (FTP 450 or 550),
    // rather than failing to answer.
    bool missing = false;
    // The server's certificate was refused: its SHA-256 fingerprint, which the user may trust.
    std::string certificateSha256{};
    // The server refused the login as wrong: trying again cannot help and may get the address banned.
    bool loginRefused = false;
};

struct FarLogin {
    std::string serverUrl;  // as written in the entry
    std::string user;       // the account part of the login
    std::string password;
    int timeoutSeconds = 600;
    // TLS as the entry's options say; whether a first contact may pin is the far side's to say.
    FtpTlsOptions tls;
    // Called just before the login proper; false (a stop request) ends the connection attempt.
    std::function<bool()> beforeLogin;
    // The entry's options, or null. A far side that measures the offset of the server's listing
    // clock keeps it here, before it returns the listing or closes the file it measured with.
    EntryOptions* options = nullptr;
};

class FarSide {
public:
    virtual ~FarSide() = default;

    virtual bool IsEmulation() const = 0;
    // Bytes per chunk of a transfer: the unit of progress, conversion and stop checks.
    virtual std::size_t ChunkBytes() const = 0;

    // Reaches the far side and logs in; afterwards the current folder is the far side's top.
    virtual bool Connect(const FarLogin& login, FarError* err) = 0;
    // Text logged with "changing to the folder" for the top reached by Connect.
    virtual std::string TopName() const = 0;
    // The server's last reply after the login (its welcome text), empty when there is none.
    virtual std::string LoginResponse() const { return {}; }
    // What the connection did about TLS (nothing for a far side without it).
    virtual FtpTlsState TlsState() const { return {}; }

    virtual bool ChangeFolder(const std::string& path, FarError* err) = 0;
    virtual bool CreateFolder(const std::string& path, FarError* err) = 0;
    virtual bool RemoveFolder(const std::string& path, FarError* err) = 0;
    virtual bool DeleteFile(const std::string& path, FarError* err) = 0;
    virtual bool Rename(const std::string& from, const std::string& to, FarError* err) = 0;

    // One file open at a time, for reading or for writing. `text`: lines end with LF on this
    // side of the call, whatever the far side stores (unless TextAsBytes: then a text file's
    // bytes pass as they are, in both directions). A nonzero `offset` starts the reading
    // there (resume); a far side that cannot position fails the call, and the caller may then
    // open the file again from its start.
    // True when the far side keeps text files as the bytes it is given, with LF line ends of
    // its own (a Unix server): text then goes as it is stored here, unfolded.
    virtual bool TextAsBytes() const { return false; }
    virtual bool OpenRead(const std::string& path, bool text, std::int64_t offset, FarError* err) = 0;
    virtual bool OpenWrite(const std::string& path, bool text, FarError* err) = 0;
    // Fills `buffer` completely unless the file ends; `got` < `max` means it ended.
    virtual bool Read(char* buffer, std::size_t max, std::size_t& got, FarError* err) = 0;
    virtual bool Write(std::string_view bytes, FarError* err) = 0;
    // Of the `written` bytes given to Write for the file open for writing (or the last one),
    // those the far side is known to hold: all of them after a Close that succeeded; before
    // that, possibly fewer, when bytes are still on their way; after a failure, the last figure
    // known before it. The default suits far sides that write through.
    virtual std::int64_t WrittenTaken(std::int64_t written) const { return written; }
    // Ends the open file; for a written file, false means the far side did not take it all.
    virtual bool Close(FarError* err) = 0;
    // The listed time of the file last written and closed, when the far side looked it up
    // after closing it (unknown otherwise; no lookup is made for it).
    virtual ListedTime WrittenListedTime() const { return {}; }
    // Drops the open file after a failure or a stop, without waiting for the far side's verdict.
    virtual void Abandon() = 0;

    // The entries of the folder `path` ("" = the current folder), "." and ".." left out. False
    // when the listing failed; `err.missing` then tells a folder the far side says it does not
    // have or will not list (which counts as empty) from a listing that broke off.
    virtual bool List(const std::string& path, std::vector<FindRecord>& out, FarError* err) = 0;
    // The entry of one path: `found` false when it does not exist.
    virtual bool LookUp(const std::string& path, FindRecord& out, bool& found, FarError* err) = 0;
    // Access and modification time of a far file; only local emulation can set it.
    virtual bool SetFileTime(const std::string& path, SiteTime time, FarError* err) = 0;
};

// Builds the far side of an entry: local emulation for a one-character server URL, FTP
// otherwise. The worker reports the session's notices through `sink`.
class FarSideFactory {
public:
    virtual ~FarSideFactory() = default;
    virtual std::unique_ptr<FarSide> Make(bool emulation, TransferSink& sink) = 0;
    // The run that made far sides is over: nothing may report to its sinks any more. Called on
    // the display thread.
    virtual void RunEnded() {}
};

}  // namespace orv
