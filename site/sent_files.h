#pragma once
// What was last sent of each file of an entry: the local file's date at that send, how it went
// (as text or not), the bytes handed to the server (after conversion) and their digest. Kept in
// the file "sent" beside the snapshot, keyed by the node's path, so that the snapshot's own
// format stays as it is. A fetched file is recorded the same way: its bytes are then what the
// server holds.
//
// The file is only ever a help: missing, damaged or from another version, it counts as empty,
// and an empty record only means that the files are compared and sent as without it.
//
// Threads: every method may be called from any thread (the transfer workers and the document's
// thread); one lock guards the records.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "content_hash.h"
#include "far_clock.h"
#include "node_flags.h"

namespace orv {

struct SentRecord {
    SiteTime date = 0;      // the local file's date when it was sent
    bool text = false;      // went in text type (the server may have changed its line ends)
    std::int64_t size = 0;  // bytes handed to the server
    bool hashed = false;    // `digest` holds the digest of those bytes
    ContentDigest digest{};
    // The server's listed time of the copy this record stands for, when a listing or a lookup
    // gave it (unknown otherwise): a copy listed later with another time is someone else's.
    ListedTime farDate{};

    bool operator==(const SentRecord&) const = default;
};

// Larger files are not read (a site of a million files needs about 150 MB).
inline constexpr std::size_t kMaxSentFileSize = std::size_t{512} << 20;

class SentFiles {
public:
    std::optional<SentRecord> Find(const std::string& path) const;
    // A path holding a line end, or starting with '/' (no node's path does), is not recorded
    // (its file is then simply compared as before).
    void Put(const std::string& path, const SentRecord& record);
    // How many records were put so far, as a mark: a listing asked for at a mark may show an
    // older copy of a file whose record was put after it.
    std::uint64_t PutCount() const;
    // Gives the record of `path` the server's time of its copy, `time`, when it has none yet,
    // was put before `mark` and `agrees` with it.
    void DateIfPutBefore(const std::string& path, std::uint64_t mark, const ListedTime& time,
                         const std::function<bool(const SentRecord&)>& agrees);
    void Forget(const std::string& path);
    // A rename on the server: the record of `from`, and those below it when it is a folder,
    // move to `to`; whatever `to` had recorded goes.
    void Rename(const std::string& from, const std::string& to);
    // Drops the records whose path `keep` refuses.
    void KeepOnly(const std::function<bool(const std::string&)>& keep);
    std::size_t Size() const;
    void Clear();
    // Records changed since the last Load, Decode or full Save.
    bool Changed() const;

    // The text of the file, without the records of the paths in `leaveOut` (when given).
    std::string Encode(const std::unordered_set<std::string>* leaveOut = nullptr) const;
    // Replaces the records with those of `text`. Anything but a whole, intact file of this
    // version leaves no record and returns false.
    bool Decode(std::string_view text);

    // A missing file leaves no record and returns true; an unreadable or damaged one leaves
    // none and returns false.
    bool Load(const std::string& file);
    // Written atomically; see Encode for `leaveOut` (the records stay held, and Changed()).
    [[nodiscard]] bool Save(const std::string& file, const std::unordered_set<std::string>* leaveOut = nullptr,
                            std::string* error = nullptr);

private:
    std::string EncodeLocked(const std::unordered_set<std::string>* leaveOut) const;

    mutable std::mutex m_mutex;
    std::unordered_map<std::string, SentRecord> m_records;
    // The PutCount() at which each path's record was put in this process; records read from the
    // file, and paths not here, count as put before any mark.
    std::unordered_map<std::string, std::uint64_t> m_putAt;
    std::uint64_t m_puts = 0;
    bool m_changed = false;
};

// The record file of an entry folder.
std::string SentFilePath(const std::string& entryFolder);

}  // namespace orv
