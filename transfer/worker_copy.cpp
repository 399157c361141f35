// File copies of the transfer worker: uploads (text files converted on the way when the entry
// asks for it) and downloads (appending, resuming, or replacing through a temporary file).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "block_pacer.h"
#include "connection_entry.h"
#include "far_temp_name.h"
#include "file_io.h"
#include "key_table.h"
#include "site_rules.h"
#include "stream_converter.h"
#include "texts.h"
#include "transfer_sink.h"
#include "transfer_worker.h"
#include "tree.h"

namespace orv {

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::int64_t ChunksFor(double size, std::size_t chunk) {
    // A listed size can be anything a server says; the count must stay a number.
    const double chunks = std::clamp(size / static_cast<double>(chunk), 0.0, 4e18);
    return static_cast<std::int64_t>(chunks) + 1;
}

// The received byte counts that agree with the size the listing gave: exactly the bytes still to
// come for a binary copy; a text copy may lose up to one byte in two (CR LF becomes LF). The
// listed size of a link that was never looked up is the link's own: it says nothing.
struct ExpectedBytes {
    double low = 0;
    double high = std::numeric_limits<double>::infinity();
    bool Agrees(double received) const { return received >= low && received <= high; }
};

ExpectedBytes ExpectedFor(const memofik& node, bool text, double offset) {
    ExpectedBytes e;
    if ((node.m_flags & (NF_LINK | NF_LINK_RESOLVED)) == NF_LINK) return e;
    if (text) {
        e.low = std::ceil(node.m_sizeFar / 2);
        e.high = node.m_sizeFar;
    } else {
        e.low = e.high = node.m_sizeFar - offset;
    }
    return e;
}

// The chunks of one file as the display counts them, however large the blocks that move it: one
// per whole chunk moved, and at the end of the file all that were announced (a text shrinks on
// its way when its CR LF become LF). Made when the copy starts, gone when it is over: by then a
// send has named its far path as the current file, which the display may now replace.
class ChunkCounter {
public:
    ChunkCounter(TransferSink& sink, std::size_t chunk, std::int64_t announced, const std::string& farPath)
        : m_sink(sink), m_chunk(static_cast<std::int64_t>(chunk)), m_announced(announced) {
        m_sink.StartFile(announced, farPath);
    }
    ~ChunkCounter() { m_sink.FileEnded(); }
    ChunkCounter(const ChunkCounter&) = delete;
    ChunkCounter& operator=(const ChunkCounter&) = delete;
    // `shown`: the byte figure to display; `moved`: the bytes of the file read or received.
    void Report(std::int64_t shown, std::int64_t moved, bool end) {
        std::int64_t chunks = moved / m_chunk;
        if (end) chunks = std::max(chunks + 1, m_announced);
        m_sink.FileProgress(shown, chunks - m_reported);
        m_reported = chunks;
    }

private:
    TransferSink& m_sink;
    std::int64_t m_chunk;
    std::int64_t m_announced;
    std::int64_t m_reported = 0;
};

std::string FolderOf(const std::string& farPath) {
    const std::size_t slash = farPath.rfind('/');
    return slash == std::string::npos ? std::string() : farPath.substr(0, slash);
}

std::string LastComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

KeyTable* CTransferWorker::TableForUpload() {
    if (!m_table) {
        // Read once per worker; a keys file that cannot be read leaves the table empty, so
        // references are written back unchanged and accents are still converted.
        m_table = std::make_unique<KeyTable>();
        (void)m_table->Load(m_target.entry.convertFile, KeyDialect::Orvesta);
    }
    return m_table.get();
}

bool CTransferWorker::CopyFile(memofik& node, std::int32_t side) {
    std::string local;
    std::string far;
    if (!FarPath(node, far) || !LocalPathOf(node, local)) {
        node.m_flags |= NF_INCIDENT;  // not copied, as any copy that fails
        return false;
    }
    bool ok = false;
    double size = 0;
    if (side == SIDE_FAR) {
        size = node.m_sizeHere;
        if (SkipUnchangedUpload(node, local, far)) return true;
        if (m_stopped) return false;
        FarCopyCheck check = FarCopyCheck::Unchecked;
        if (!CheckBeforeChange(node, far, check)) return false;
        if (check == FarCopyCheck::Changed) return true;  // someone else's copy: left alone
        StartCopyRecord(node);
        ok = Upload(node, local, far, size);
        if (ok && m_far->IsEmulation()) {
            FarError err;
            ok = m_far->SetFileTime(far, node.m_dateHere, &err);
            if (!ok && !err.text.empty()) LogResponse(err.text);
            // A local look costs nothing: the copy's own date then dates it.
            FindRecord record;
            bool found = false;
            if (ok && m_far->LookUp(far, record, found, &err) && found) m_copyFarTime = ListedTimeOf(record);
        }
    } else {
        size = node.m_sizeFar;
        StartCopyRecord(node);
        ok = Download(node, local, far, size);
        if (ok) ok = SetFileTime(local, node.m_dateFar);
        // The copy fetched is the one this worker's listing gave, when it listed it.
        const auto listed = m_listedTimes.find(node.m_path);
        if (ok && listed != m_listedTimes.end()) m_copyFarTime = listed->second;
    }
    if (!ok) {
        if (m_stopped) return false;
        if (m_error != kErrorOperation) LogText(kErrorOperation);
        m_error = kErrorOperation;
        return false;
    }
    RecordCopy(node, side);
    // A fetched copy is dated after the run too; a sent one where its folder was listed for the
    // check anyway (a first upload of a folder stays as cheap as it was).
    if (!m_copyFarTime.Known() && m_target.sent && (side == SIDE_HERE || m_checkListings.count(FolderOf(far))))
        m_undatedSends.emplace_back(far, node.m_path);
    // A download's size was checked against what arrived: only a good copy counts.
    m_sink.OnCopied(m_elapsed, size);
    return true;
}

bool CTransferWorker::UploadReadsText(const memofik& node) {
    // A server that keeps text as it gets it receives the file's own bytes, unless they are
    // converted (the conversion reads the file as text).
    const bool text = (node.m_flags & NF_ASCII) != 0;
    return text && (m_target.entry.convert != 0 || !m_far->TextAsBytes());
}

bool CTransferWorker::UploadBytes(const memofik& node, fileio::File& file, const std::string& localPath,
                                  std::size_t chunk, const ChunkWriter& write, bool& readFailed,
                                  std::string& message, const std::function<void(std::int64_t, bool)>& done) {
    const bool text = (node.m_flags & NF_ASCII) != 0;
    KeyTable* table = text && m_target.entry.convert != 0 ? TableForUpload() : nullptr;
    BlockPacer pacer(chunk);
    std::int64_t read = 0;  // bytes of the file read so far
    bool end = false;
    Clock::time_point blockStart;
    // After every block: the pacer learns how long it took, the caller how far the file is.
    auto writeBlock = [&](std::string_view bytes) {
        if (!write(bytes)) return false;
        pacer.Took(Clock::now() - blockStart);
        if (done) done(read, end);
        return true;
    };
    bool ok = true;
    if (UploadReadsText(node)) {
        auto reader = [&](char* buffer, std::size_t max, std::size_t& got) {
            blockStart = Clock::now();
            if (!file.ReadFull(buffer, max, got, &message)) {
                readFailed = true;
                return false;
            }
            read += static_cast<std::int64_t>(got);
            end = got < max;
            return true;
        };
        // A converted page is read once up to where its encoding shows, then from its start.
        TextEncoding encoding = TextEncoding::Windows1252;
        if (table != nullptr &&
            (!SniffTextEncoding(reader, kLocalChunkBytes, encoding) || !file.Seek(0, &message))) {
            readFailed = true;
            ok = false;
        }
        read = 0;  // the look at the encoding moved nothing
        if (ok)
            ok = RunTextUpload(
                     reader, writeBlock, table, AccentsForPath(localPath), [&] { return pacer.Next(); },
                     encoding)
                     .ok();
    } else {
        std::vector<char> buffer;
        while (ok) {
            const std::size_t want = pacer.Next();
            if (buffer.size() < want) buffer.resize(want);
            blockStart = Clock::now();
            std::size_t got = 0;
            if (!file.ReadFull(buffer.data(), want, got, &message)) {
                readFailed = true;
                ok = false;
                break;
            }
            read += static_cast<std::int64_t>(got);
            end = got < want;
            if (got > 0)
                ok = writeBlock(std::string_view(buffer.data(), got));
            else
                ok = !StopCheck();
            if (end) break;
        }
    }
    // The end of a file that fills its last block is a read of nothing: it still counts.
    if (ok && done) done(read, true);
    return ok;
}

bool CTransferWorker::Upload(memofik& node, const std::string& localPath, const std::string& farPath,
                             double size) {
    const Clock::time_point start = Clock::now();
    const bool text = (node.m_flags & NF_ASCII) != 0;
    m_size = size;

    fileio::File file;
    std::string message;
    if (!file.OpenRead(localPath, &message)) {
        LogResponse(message);
        node.m_flags |= NF_INCIDENT;
        return false;
    }
    FarError err;
    // A replacing send may go to a temporary name; the old copy then stays whole until the end.
    const std::string target = UploadTarget(node, farPath);
    const FarKnown before{node.m_flags, node.m_dateFar, node.m_sizeFar};
    if (!m_far->OpenWrite(target, text, &err)) {
        if (!err.text.empty()) LogResponse(err.text);
        (void)file.Close();
        if (target != farPath) ReleaseFarTemporary(LastComponent(target));
        node.m_flags |= NF_INCIDENT;
        return false;
    }
    node.m_flags |= NF_FAR;
    node.m_sizeFar = 0;
    const std::size_t chunk = m_far->ChunkBytes();
    ChunkCounter counter(m_sink, chunk, ChunksFor(node.m_sizeHere, chunk), farPath);
    LogFormatted(kTextSending, localPath);

    bool readFailed = false;
    std::int64_t written = 0;
    // The progress and the size far count only what the far side has taken: bytes still on
    // their way (buffers, send queue) may never reach the server's copy.
    auto sendBytes = [&](std::string_view bytes) {
        if (!m_far->Write(bytes, &err)) return false;
        CopyDigest(bytes);
        written += static_cast<std::int64_t>(bytes.size());
        node.m_sizeFar = static_cast<double>(m_far->WrittenTaken(written));
        return !StopCheck();
    };
    auto blockDone = [&](std::int64_t read, bool end) {
        counter.Report(static_cast<std::int64_t>(node.m_sizeFar), read, end);
    };
    bool ok = UploadBytes(node, file, localPath, chunk, sendBytes, readFailed, message, blockDone);
    // A far file that is not taken whole on closing is a failed write.
    if (!ok)
        m_far->Abandon();
    else
        ok = m_far->Close(&err);
    (void)file.Close();
    // Uploads always start at byte 0, so this figure is never a point to resume from.
    node.m_sizeFar = static_cast<double>(m_far->WrittenTaken(written));
    node.m_dateFar = node.m_dateHere;
    if (!ok) {
        if (readFailed)
            LogResponse(message);
        else if (!m_stopped && !err.text.empty())
            LogResponse(err.text);
        if (target != farPath) return EndReplacingSend(node, false, target, farPath, before);
        // The server's copy was opened for writing: it is no longer known whole.
        node.m_flags |= NF_INCIDENT | NF_FAR_CUT;
        return false;
    }
    // A temporary file renamed over the old copy keeps its date: it dates the copy.
    m_copyFarTime = m_far->WrittenListedTime();
    if (target != farPath && !EndReplacingSend(node, true, target, farPath, before)) return false;
    NoteSent(farPath, node.m_sizeFar, m_copyFarTime);
    m_elapsed = MillisecondsSince(start);
    m_sink.SetCurrentFile(farPath);
    node.m_flags |= NF_FAR;
    node.m_flags &= ~(NF_INCIDENT | NF_FAR_CUT);
    return true;
}

void CTransferWorker::RescanLocal(memofik& node) {
    if (node.m_parent) node.m_parent->ScanOne(LastComponent(node.m_path), m_target.rules);
}

bool CTransferWorker::Download(memofik& node, const std::string& localPath, const std::string& farPath,
                               double size) {
    const Clock::time_point start = Clock::now();
    const NodeFlags flags = node.m_flags;
    const bool text = (flags & NF_ASCII) != 0;
    const UpdateMode mode = ModeOf(flags);
    const double sizeHereBefore = node.m_sizeHere;
    m_size = size;

    if ((flags & (NF_INCIDENT | NF_FAR_CUT)) == (NF_INCIDENT | NF_FAR_CUT)) {
        // The server holds what a failed send left of this file: it never replaces a local one.
        LogFormatted(kTextFarCopyCut, farPath);
        return false;
    }

    // Appending and resuming keep what is here; only imported binary files that exist here.
    bool append = false;
    bool resume = false;
    if ((flags & NF_IMPORT_MASK) && !text && (flags & NF_HERE) &&
        (mode != UM_REPLACE || (flags & NF_INCIDENT))) {
        if (mode == UM_APPEND)
            append = true;
        else
            resume = true;
    }
    const bool eraseSources = (flags & NF_ERASE_SOURCES) && mode == UM_APPEND;

    FarError err;
    if (resume && !m_far->OpenRead(farPath, text, static_cast<std::int64_t>(node.m_sizeHere), &err)) {
        // The far side cannot resume: the file is fetched whole and replaces the local one.
        if (!m_far->IsEmulation() && !err.text.empty()) LogResponse(err.text);
        err = FarError();
        resume = false;
    }
    if (!resume && !m_far->OpenRead(farPath, text, 0, &err)) {
        if (!err.text.empty()) LogResponse(err.text);
        node.m_flags |= NF_INCIDENT;
        return false;
    }
    const bool appending = append || resume;

    // A replacing download goes to a temporary file, so a failure leaves the old file as it was.
    fileio::File file;
    std::string message;
    std::string tempPath;
    const bool opened = appending ? file.OpenWrite(localPath, true, &message)
                                  : file.OpenTempBeside(localPath, tempPath, &message);
    if (!opened) {
        LogResponse(message);
        m_far->Abandon();
        node.m_flags |= NF_INCIDENT;
        return false;
    }
    if (!appending) node.m_sizeHere = 0;
    const ExpectedBytes expected = ExpectedFor(node, text, resume ? sizeHereBefore : 0);
    const std::size_t chunk = m_far->ChunkBytes();
    ChunkCounter counter(m_sink, chunk, ChunksFor(node.m_sizeFar, chunk), farPath);
    LogFormatted(kTextGetting, farPath);

    std::vector<char> buffer;
    std::int64_t received = 0;
    BlockPacer pacer(chunk);
    bool ok = true;
    while (true) {
        const std::size_t want = pacer.Next();
        if (buffer.size() < want) buffer.resize(want);
        const Clock::time_point blockStart = Clock::now();
        std::size_t got = 0;
        if (!m_far->Read(buffer.data(), want, got, &err)) {
            if (!err.text.empty()) LogResponse(err.text);
            ok = false;
            break;
        }
        received += static_cast<std::int64_t>(got);
        counter.Report(received, received, got < want);
        if (got > 0 && !file.WriteAll(std::string_view(buffer.data(), got), &message)) {
            LogResponse(message);
            ok = false;
            break;
        }
        CopyDigest(std::string_view(buffer.data(), got));
        node.m_sizeHere += static_cast<double>(got);
        pacer.Took(Clock::now() - blockStart);
        // More than the listing announced: no need to take the rest.
        if (static_cast<double>(received) > expected.high) break;
        if (StopCheck()) {
            ok = false;
            break;
        }
        if (got < want) break;
    }
    if (ok && !expected.Agrees(static_cast<double>(received))) {
        // Short of the listed size, or beyond it: the bytes are not the file the listing showed.
        const std::string line = FormatText(LoadText(kTextWrongSize), FormatNumber(received));
        LogResponse(FormatText(FormatText(line, FormatSize(node.m_sizeFar)), farPath));
        ok = false;
    }
    if (!ok)
        m_far->Abandon();
    else if (!m_far->Close(&err)) {
        if (!err.text.empty()) LogResponse(err.text);
        ok = false;
    }
    // A replacing download reaches the disk before it takes the old file's place.
    if (ok && !tempPath.empty()) {
        if (!file.CommitOver(tempPath, localPath, &message)) {
            LogResponse(message);
            ok = false;
        }
        tempPath.clear();  // committed, or removed by the failed commit
    } else if (!file.Close(&message) && ok) {
        LogResponse(message);
        ok = false;
    }
    if (!ok) {
        // The temporary file goes: what is here is what was here before.
        if (!appending) {
            if (!tempPath.empty()) (void)fileio::RemoveFile(tempPath, nullptr);
            node.m_sizeHere = sizeHereBefore;
        }
        RescanLocal(node);
        node.m_flags |= NF_INCIDENT;
        return false;
    }
    RescanLocal(node);
    node.m_flags |= NF_HERE;
    node.m_dateHere = node.m_dateFar;
    if (eraseSources) {
        // Opening the far file for writing and closing it at once leaves it empty.
        if (!m_far->OpenWrite(farPath, text, &err) || !m_far->Close(&err)) {
            if (!err.text.empty()) LogResponse(err.text);
            node.m_flags |= NF_INCIDENT;
            return false;
        }
        node.m_sizeFar = 0;
    }
    node.m_flags &= ~(NF_INCIDENT | NF_FAR_CUT);
    m_elapsed = MillisecondsSince(start);
    return true;
}

}  // namespace orv
