#pragma once
// The worker of one transfer run: connects to the far side of an entry, then pops the
// operations of the entry's stack and carries them out, updating each node's flags, dates and
// sizes so that the tree always tells what the far side holds.
//
// Everything here runs on the worker thread. While it runs, the tree and the stack belong to
// the worker; it reports only through its TransferSink and reads the stop flag, which the
// display thread sets for a rough stop.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "background_hasher.h"
#include "content_hash.h"
#include "far_copy_check.h"
#include "entry_options.h"
#include "far_side.h"
#include "site_operation.h"

namespace orv {

class KeyTable;
class OperationScheduler;
namespace fileio {
class File;
}
class TransferSink;
class SiteRules;
class SnapshotCheckpoint;
class SentFiles;
class memodir;
class memofik;
struct ConnectionEntry;

// Error codes of a run (besides those of local emulation, 737).
inline constexpr int kErrorNoSession = 103;
inline constexpr int kErrorBadUrl = 105;
inline constexpr int kErrorClient = 106;  // the client failed without a text
inline constexpr int kErrorOperation = 738;
inline constexpr int kErrorRootUnreachable = 739;

// Texts of the run's log.
inline constexpr int kTextLogin = 112;
inline constexpr int kTextCreatingFolder = 114;
inline constexpr int kTextSending = 115;
inline constexpr int kTextRemoving = 116;
inline constexpr int kTextRemovingFolder = 117;
inline constexpr int kTextChangingFolder = 120;
inline constexpr int kTextGetting = 121;
inline constexpr int kTextStopRegistered = 735;
inline constexpr int kTextEngineStackFull = 831;
inline constexpr int kTextPathRefused = 767;  // a path that could lead outside the site's folders
inline constexpr int kTextWrongSize = 840;    // a download's bytes disagree with the listed size
inline constexpr int kTextFarCopyCut = 841;   // the server's copy is what a failed send left
inline constexpr int kTextSameAsSent = 910;   // a file not sent: its bytes are those last sent
inline constexpr int kTextSameAsSentCount = 911;
inline constexpr int kTextConflict = 890;           // the server's copy changed: left alone
inline constexpr int kTextRenameOverRefused = 892;  // erased first, then renamed
inline constexpr int kTextLeftUnderTemporary = 893;
inline constexpr int kTextLeftoverRemoved = 894;
inline constexpr int kTextNothingToErase = 895;
inline constexpr int kTextFolderKept = 896;  // holds a file left alone

// Marks, in the argument word of an information or listing operation, that the engine has
// already asked for its missing ancestors: when it comes up again it runs as it is, whether or
// not they were found, so that a folder missing on the server cannot re-queue it forever.
inline constexpr std::int32_t kArgAncestorsAsked = 1;

// What a run works on: the entry, its name rules, its tree and its operation stack.
struct RunTarget {
    ConnectionEntry& entry;
    const SiteRules& rules;
    memodir& root;
    OperationStack& stack;
    // Saves the snapshot as the run goes (a document's run); the worker calls it between two
    // operations, on its own thread. Null: no saves during the run.
    SnapshotCheckpoint* checkpoint = nullptr;
    // What was last sent of each file: read to leave unchanged files alone, written after each
    // copy (the entry's options say what is used). Null: nothing recorded.
    SentFiles* sent = nullptr;
};

// The run's one line on the files left unsent because their bytes were those last sent (none
// when `count` is 0); every worker of the run counts its own.
void LogUnchangedCount(TransferSink& sink, int count);

// True when the account part of `login` is "anonymous", letter case ignored.
bool IsAnonymousLogin(const std::string& login);

// What the entry's options ask of TLS (first-contact trust aside: the far side's to say).
FtpTlsOptions TlsOptionsOf(const EntryOptions& options);

class CTransferWorker {
public:
    CTransferWorker(RunTarget target, TransferSink& sink, const std::atomic<bool>& stop,
                    FarSideFactory& factory);
    ~CTransferWorker();
    CTransferWorker(const CTransferWorker&) = delete;
    CTransferWorker& operator=(const CTransferWorker&) = delete;

    // Connect, then the whole stack, then operation 46. False at the first failure or a stop;
    // Error() then says why.
    bool Run();
    // The operations `ops` hands out, on the connection already made, until none is left. False
    // at this worker's failure or a stop (Error() says why), or when another worker of the run
    // failed (Error() 0).
    bool Operate(OperationScheduler& ops);
    // Sends text 735 and returns true when a stop was asked for.
    bool StopCheck();
    int Error() const { return m_error; }
    bool Stopped() const { return m_stopped; }

    // --- the operations, each true on success (public for the tests) ---
    bool Connect();
    bool CreateFolder(memofik& node, std::int32_t side);
    bool RemoveFolder(memofik& node, std::int32_t side);
    bool EraseFile(memofik& node, std::int32_t side);
    bool Upload(memofik& node, const std::string& localPath, const std::string& farPath, double size);
    bool Download(memofik& node, const std::string& localPath, const std::string& farPath, double size);
    bool RenameNode(memofik& first, memofik& second);
    // Access and modification time of a local file.
    bool SetFileTime(const std::string& localPath, SiteTime time);
    bool ListFolder(memofik& folder);
    // `userRequest`: operation 49 (a found folder is merged and listed), not 65585.
    bool GetEntryInfo(memofik& node, bool userRequest);
    bool GetLinkInfo(memofik& node);

    // Milliseconds and size of the last copy.
    double LastElapsed() const { return m_elapsed; }
    double LastSize() const { return m_size; }
    int FoldersSeen() const { return m_foldersSeen; }
    int FoldersListed() const { return m_foldersListed; }
    // Files left unsent because their bytes were those last sent.
    int UnchangedFiles() const { return m_unchangedFiles; }
    FarSide* Far() { return m_far.get(); }

private:
    bool Execute(const SiteOperation& op, const SiteOperation& second);
    bool CopyFile(memofik& node, std::int32_t side);
    // Puts `op` back and queues information requests for its ancestors missing far; true when
    // it did (the operation then ends as done).
    bool QueueMissingAncestors(const SiteOperation& op, bool fromSelf);
    bool PushOperation(memofik* node, std::int32_t argument, std::int32_t code);
    bool EnterRoot();
    // After the login: TLS once used is remembered, a first contact's certificate pinned.
    void NoteTls(const FtpTlsState& tls);
    bool CreateRootPath(const std::string& root);

    void LogText(int textId);
    void LogFormatted(int textId, const std::string& argument);
    void LogResponse(std::string text);
    // Records a far-side failure: its text to the log, its code (or `fallback`) as the error.
    bool FarFailed(const FarError& err, int fallback);
    bool Failed(int code);  // logs 738 for code 738, sets the error, returns false

    // The far and the local path of `node`, through the path guard (safe_path.h). A refused
    // path is logged (text 767) and fails the operation: false, error set, nothing touched.
    [[nodiscard]] bool FarPath(const memofik& node, std::string& out);
    [[nodiscard]] bool LocalPathOf(const memofik& node, std::string& out);
    // Forgets what the far side held below `node` (and, with `self`, the node's own far data),
    // first cancelling the queued operations of nodes that this may destroy.
    void ForgetFarSafely(memofik& node, bool self);
    memofik* MergeFar(memofik& node, bool asFolder, NodeFlags extra, SiteTime date, double size);
    // The date far a listed record gives `known` (null: a node not in the tree yet): in UTC by
    // the server's measured clock offset, or a date the node holds that agrees with it.
    SiteTime ListedDate(const FindRecord& record, const memofik* known) const;
    void RescanLocal(memofik& node);
    KeyTable* TableForUpload();
    // The bytes an upload of `node` sends, read from `file` (open at its start) and handed to
    // `write` in blocks of whole `chunk`s (block_pacer.h): converted text, or the file's bytes.
    // The send and the digest of what it would send both take them from here. False when
    // `write` refused, or with `readFailed` and `message` when the file could not be read.
    // `done`, when given, hears after each block the bytes of the file read so far and whether
    // they are all of it.
    bool UploadBytes(const memofik& node, fileio::File& file, const std::string& localPath, std::size_t chunk,
                     const std::function<bool(std::string_view)>& write, bool& readFailed, std::string& message,
                     const std::function<void(std::int64_t, bool)>& done = nullptr);
    // True when an upload of `node` reads the file as text (CR LF folded, converted).
    bool UploadReadsText(const memofik& node);

    // --- the record of what was sent (worker_sent.cpp) ---
    // True when the upload of `node` can be left out: the server holds the bytes this upload
    // would send, as recorded at the last send. The node is then in step, as after a send.
    bool SkipUnchangedUpload(memofik& node, const std::string& localPath, const std::string& farPath);
    // The digest and count of the bytes an upload of `node` sends; false when the file cannot
    // be read.
    bool DigestOfUpload(memofik& node, const std::string& localPath, ContentDigest& digest, std::int64_t& bytes);
    // A copy is about to change what the server or the local folder holds: its record goes, and
    // the bytes of a whole copy are digested as they pass (CopyDigest), when the entry wants it.
    void StartCopyRecord(const memofik& node);
    void CopyDigest(std::string_view bytes) {
        if (!m_digesting) return;
        m_copyHasher.Add(bytes);
        m_digestedBytes += static_cast<std::int64_t>(bytes.size());
    }
    // After a copy to `side` that ended well: the record of the node as it now stands.
    void RecordCopy(const memofik& node, std::int32_t side);
    void ForgetRecord(const memofik& node);
    // A listing merged into the tree gave the server's copy at `node`: its time is kept for a
    // fetch of it, and the record of the last copy follows what the tree now knows (it takes the
    // listed time when the listed copy is the recorded one, and goes when it is another).
    void NoteListed(const memofik& node, const FindRecord& listed);
    // The server's listed time of the copy the tree knows at `node`, from the record.
    ListedTime KnownFarTime(const memofik& node) const;
    bool GoesAsTextType(const memofik& node) const;

    // --- safe replacement and the conflict check (worker_replace.cpp) ---
    // The listing of `folder` the checks use, listed once per worker; null (with `failed`) when
    // the listing broke off. A folder the server does not have lists empty.
    const std::vector<FindRecord>* CheckListing(const std::string& folder, bool& failed);
    const FindRecord* CheckedRecord(const std::string& farPath) const;
    void ForgetChecked(const std::string& farPath);
    void NoteSent(const std::string& farPath, double size, const ListedTime& time);
    // Before the server's copy of `node` is replaced or erased: compares it with the tree's
    // (when the entry asks for it and the tree knows one) and marks a changed one NF_CONFLICT.
    // False (error set) when the folder could not be listed.
    [[nodiscard]] bool CheckBeforeChange(memofik& node, const std::string& farPath, FarCopyCheck& outcome);
    // A fresh check listing of `folder` dates the recorded copies it still shows whole and the
    // record has no time for (sent when no lookup dated them): the next check of each then
    // compares times too. A copy that someone else replaced by one of the same size before this
    // listing is taken for the recorded one, as the size check alone would take it.
    void AdoptListedTimes(const memodir& folder, const std::vector<FindRecord>& listing, std::uint64_t putsBefore);
    // After the operations: the copies fetched, and those sent into folders that had a check
    // listing, which no lookup dated, are dated by one more listing of each such folder (a folder's first upload
    // costs nothing more; the next check listing dates those copies).
    void DateUndatedSends();
    // The record of the last send says the copy the tree knows went as its bytes (binary type),
    // so the server holds exactly that many, text file or not.
    bool SentAsBytes(const memofik& node) const;
    bool FarNameTaken(const memofik& node, const std::string& farPath) const;
    // Where a send of `node` writes: `farPath`, or a temporary name beside it when it replaces a
    // copy and the entry asks for safe replacement.
    std::string UploadTarget(const memofik& node, const std::string& farPath);
    // Renames the complete temporary file over `farPath`; where the server refuses, erases the
    // old copy first (`oldErased` then says so).
    bool PutInPlace(const std::string& tempPath, const std::string& farPath, bool& oldErased);
    void DropTemporary(const std::string& tempPath);
    // What the tree knew of the server's copy before a send.
    struct FarKnown {
        NodeFlags flags;
        SiteTime date;
        double size;
    };
    // Ends a send to `tempPath` (`sent`: the temporary file is complete): puts it in place, or
    // removes it and gives the node back what it knew of the old copy, which stayed whole.
    bool EndReplacingSend(memofik& node, bool sent, const std::string& tempPath, const std::string& farPath,
                          const FarKnown& before);
    // True for a temporary name of the program in a listing of `folder` (never a node); one that
    // a cut run left is removed on the way.
    bool SkipFarTemporary(const std::string& folder, const FindRecord& record);
    void RemoveFarLeftovers(const std::string& folder, std::vector<FindRecord>& records);
    // A file below `node` on the server was left alone for a conflict: the folder stays.
    static bool KeepsConflictBelow(const memofik& node);

    RunTarget m_target;
    TransferSink& m_sink;
    const std::atomic<bool>& m_stop;
    FarSideFactory& m_factory;
    std::unique_ptr<FarSide> m_far;
    std::unique_ptr<KeyTable> m_table;
    int m_error = 0;
    bool m_stopped = false;
    int m_foldersSeen = 0;
    int m_foldersListed = 0;
    double m_elapsed = 0;
    double m_size = 0;
    BackgroundHasher m_copyHasher;
    bool m_digesting = false;
    std::int64_t m_digestedBytes = 0;
    int m_unchangedFiles = 0;
    std::unordered_map<std::string, std::vector<FindRecord>> m_checkListings;
    // The listed times this worker merged, by node path, and the server's time of the copy just
    // made (unknown when it was not seen).
    std::unordered_map<std::string, ListedTime> m_listedTimes;
    ListedTime m_copyFarTime;
    // Far path and node path of each copy sent or fetched that DateUndatedSends should date.
    std::vector<std::pair<std::string, std::string>> m_undatedSends;
};

}  // namespace orv
