// File copies of the transfer worker: uploads (text files converted on the way when the entry
// asks for it) and downloads (appending, resuming, or replacing through a temporary file).

#include <chrono>
#include <string>
#include <vector>

#include "connection_entry.h"
#include "file_io.h"
#include "key_table.h"
#include "site_rules.h"
#include "stream_converter.h"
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
    return static_cast<std::int64_t>(size / static_cast<double>(chunk)) + 1;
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
        ok = Upload(node, local, far, size);
        if (ok && m_far->IsEmulation()) {
            FarError err;
            ok = m_far->SetFileTime(far, node.m_dateHere, &err);
            if (!ok && !err.text.empty()) LogResponse(err.text);
        }
    } else {
        size = node.m_sizeFar;
        ok = Download(node, local, far, size);
        if (ok) ok = SetFileTime(local, node.m_dateFar);
    }
    if (!ok) {
        if (m_stopped) return false;
        if (m_error != kErrorOperation) LogText(kErrorOperation);
        m_error = kErrorOperation;
        return false;
    }
    m_sink.OnCopied(m_elapsed, size);
    return true;
}

bool CTransferWorker::Upload(memofik& node, const std::string& localPath, const std::string& farPath,
                             double size) {
    const Clock::time_point start = Clock::now();
    const bool text = (node.m_flags & NF_ASCII) != 0;
    KeyTable* table = text && m_target.entry.convert != 0 ? TableForUpload() : nullptr;
    m_size = size;

    fileio::File file;
    std::string message;
    if (!file.OpenRead(localPath, &message)) {
        LogResponse(message);
        node.m_flags |= NF_INCIDENT;
        return false;
    }
    FarError err;
    if (!m_far->OpenWrite(farPath, text, &err)) {
        if (!err.text.empty()) LogResponse(err.text);
        (void)file.Close();
        node.m_flags |= NF_INCIDENT;
        return false;
    }
    node.m_flags |= NF_FAR;
    node.m_sizeFar = 0;
    const std::size_t chunk = m_far->ChunkBytes();
    m_sink.Status(kStatusFileChunks, ChunksFor(node.m_sizeHere, chunk));
    LogFormatted(kTextSending, localPath);

    bool readFailed = false;
    // Every write counts for the progress and the size far, then gets its stop check.
    auto sendBytes = [&](std::string_view bytes) {
        if (!m_far->Write(bytes, &err)) return false;
        node.m_sizeFar += static_cast<double>(bytes.size());
        m_sink.Status(kStatusFileBytes, static_cast<std::int64_t>(node.m_sizeFar));
        return !StopCheck();
    };
    bool ok = true;
    if (text) {
        auto reader = [&](char* buffer, std::size_t max, std::size_t& got) {
            if (file.ReadFull(buffer, max, got, &message)) return true;
            readFailed = true;
            return false;
        };
        ok = RunTextUpload(reader, sendBytes, table, AccentsForPath(localPath), chunk).ok();
    } else {
        std::vector<char> buffer(chunk);
        while (ok) {
            std::size_t got = 0;
            if (!file.ReadFull(buffer.data(), chunk, got, &message)) {
                readFailed = true;
                ok = false;
                break;
            }
            if (got > 0)
                ok = sendBytes(std::string_view(buffer.data(), got));
            else
                ok = !StopCheck();
            if (got < chunk) break;
        }
    }
    // A far file that is not taken whole on closing is a failed write.
    if (!ok)
        m_far->Abandon();
    else
        ok = m_far->Close(&err);
    (void)file.Close();
    node.m_dateFar = node.m_dateHere;
    if (!ok) {
        if (readFailed)
            LogResponse(message);
        else if (!m_stopped && !err.text.empty())
            LogResponse(err.text);
        node.m_flags |= NF_INCIDENT;
        return false;
    }
    m_elapsed = MillisecondsSince(start);
    m_sink.SetCurrentFile(farPath);
    node.m_flags |= NF_FAR;
    node.m_flags &= ~NF_INCIDENT;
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
    const std::size_t chunk = m_far->ChunkBytes();
    m_sink.Status(kStatusFileChunks, ChunksFor(node.m_sizeFar, chunk));
    LogFormatted(kTextGetting, farPath);

    std::vector<char> buffer(chunk);
    std::int64_t received = 0;
    bool ok = true;
    while (true) {
        std::size_t got = 0;
        if (!m_far->Read(buffer.data(), chunk, got, &err)) {
            if (!err.text.empty()) LogResponse(err.text);
            ok = false;
            break;
        }
        received += static_cast<std::int64_t>(got);
        m_sink.Status(kStatusFileBytes, received);
        if (got > 0 && !file.WriteAll(std::string_view(buffer.data(), got), &message)) {
            LogResponse(message);
            ok = false;
            break;
        }
        node.m_sizeHere += static_cast<double>(got);
        if (StopCheck()) {
            ok = false;
            break;
        }
        if (got < chunk) break;
    }
    if (!ok)
        m_far->Abandon();
    else if (!m_far->Close(&err)) {
        if (!err.text.empty()) LogResponse(err.text);
        ok = false;
    }
    if (!file.Close(&message) && ok) {
        LogResponse(message);
        ok = false;
    }
    if (ok && !tempPath.empty() && !fileio::RenameOver(tempPath, localPath, &message)) {
        LogResponse(message);
        ok = false;
    }
    if (!ok) {
        // The temporary file goes: what is here is what was here before.
        if (!tempPath.empty()) {
            (void)fileio::RemoveFile(tempPath, nullptr);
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
    node.m_flags &= ~NF_INCIDENT;
    m_elapsed = MillisecondsSince(start);
    return true;
}

}  // namespace orv
