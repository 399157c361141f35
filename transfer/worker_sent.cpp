// The record of what was sent: a file whose bytes are those last sent is not sent again, and
// every copy that ended well is recorded (after the server took it whole, never before).

#include <optional>
#include <vector>

#include "connection_entry.h"
#include "file_io.h"
#include "key_table.h"
#include "sent_files.h"
#include "stream_converter.h"
#include "texts.h"
#include "transfer_sink.h"
#include "transfer_worker.h"
#include "tree.h"

namespace orv {

bool CTransferWorker::SkipUnchangedUpload(memofik& node, const std::string& localPath, const std::string& farPath) {
    if (!m_target.sent || !m_target.entry.options.contentHash) return false;
    // Only over a whole copy that the snapshot still knows on the server.
    if ((node.m_flags & (NF_FAR | NF_INCIDENT | NF_FAR_CUT)) != NF_FAR) return false;
    const std::optional<SentRecord> record = m_target.sent->Find(node.m_path);
    if (!record || !record->hashed || record->text != GoesAsTextType(node)) return false;
    // A file that goes as it is: another size is other bytes, not worth reading.
    if (!UploadReadsText(node) && node.m_sizeHere != static_cast<double>(record->size)) return false;
    ContentDigest digest{};
    std::int64_t bytes = 0;
    if (!DigestOfUpload(node, localPath, digest, bytes) || bytes != record->size || digest != record->digest)
        return false;
    // As after a send of these bytes.
    node.m_sizeFar = static_cast<double>(bytes);
    node.m_dateFar = node.m_dateHere;
    SentRecord now = *record;
    now.date = node.m_dateHere;
    m_target.sent->Put(node.m_path, now);
    ++m_unchangedFiles;
    m_sink.SetCurrentFile(farPath);
    LogFormatted(kTextSameAsSent, localPath);
    return true;
}

bool CTransferWorker::DigestOfUpload(memofik& node, const std::string& localPath, ContentDigest& digest,
                                     std::int64_t& bytes) {
    fileio::File file;
    std::string message;
    if (!file.OpenRead(localPath, &message)) return false;
    ContentHasher hasher;
    bytes = 0;
    auto take = [&](std::string_view piece) {
        hasher.Add(piece);
        bytes += static_cast<std::int64_t>(piece.size());
        return !StopCheck();
    };
    // Text in the pieces of the send itself; plain bytes in large ones (a small file in one read).
    const std::size_t chunk = UploadReadsText(node) ? m_far->ChunkBytes() : kLocalChunkBytes;
    bool readFailed = false;
    const bool ok = UploadBytes(node, file, localPath, chunk, take, readFailed, message);
    (void)file.Close();
    return ok && hasher.Finish(digest);
}

// The server turns the line ends of what comes in text type into its own: the same bytes sent
// the other way are another copy.
bool CTransferWorker::GoesAsTextType(const memofik& node) const {
    return (node.m_flags & NF_ASCII) != 0 && !m_far->TextAsBytes();
}

void CTransferWorker::StartCopyRecord(const memofik& node) {
    ForgetRecord(node);
    m_digesting = m_target.sent && m_target.entry.options.contentHash;
    m_copyHasher.Reset();
    m_digestedBytes = 0;
    m_copyFarTime = {};
}

void CTransferWorker::RecordCopy(const memofik& node, std::int32_t side) {
    const bool digested = m_digesting;
    m_digesting = false;
    // A fetch that empties the server's file afterwards leaves nothing to know of it.
    if (!m_target.sent || (side == SIDE_HERE && (node.m_flags & NF_ERASE_SOURCES))) return;
    SentRecord record;
    record.date = node.m_dateHere;
    record.text = GoesAsTextType(node);
    // What the server holds now: what went up, or the whole local file that came down.
    record.size = static_cast<std::int64_t>(side == SIDE_FAR ? node.m_sizeFar : node.m_sizeHere);
    // Only the digest of the whole file counts (a fetch that appended saw only its end).
    if (digested && m_digestedBytes == record.size) record.hashed = m_copyHasher.Finish(record.digest);
    record.farDate = m_copyFarTime;
    m_target.sent->Put(node.m_path, record);
}

void CTransferWorker::NoteListed(const memofik& node, const FindRecord& listed) {
    const ListedTime time = ListedTimeOf(listed);
    if (time.Known())
        m_listedTimes[node.m_path] = time;
    else
        m_listedTimes.erase(node.m_path);
    if (!m_target.sent) return;
    std::optional<SentRecord> record = m_target.sent->Find(node.m_path);
    if (!record) return;
    if (!ListedCopyAgrees(static_cast<double>(record->size), record->text, record->farDate, listed)) {
        // The server holds another copy now, and the tree knows it: the record says nothing of it.
        m_target.sent->Forget(node.m_path);
        return;
    }
    if (!time.Known() || record->farDate == time) return;
    record->farDate = time;
    m_target.sent->Put(node.m_path, *record);
}

ListedTime CTransferWorker::KnownFarTime(const memofik& node) const {
    if (!m_target.sent) return {};
    const std::optional<SentRecord> record = m_target.sent->Find(node.m_path);
    return record ? record->farDate : ListedTime{};
}

void CTransferWorker::ForgetRecord(const memofik& node) {
    if (m_target.sent) m_target.sent->Forget(node.m_path);
}

void LogUnchangedCount(TransferSink& sink, int count) {
    if (count > 0) sink.PushResponse(FormatText(LoadText(kTextSameAsSentCount), FormatNumber(count)));
}

}  // namespace orv
