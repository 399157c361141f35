// Safe replacement and the conflict check of the transfer worker.
//
// A send that replaces a file on the server goes to a temporary name in the same folder and is
// renamed over the old copy once complete: visitors see the old page or the new one, never half
// of one, and a cut connection leaves the old page. A new file goes straight to its name: no
// page of that name is there to be seen half-written, and a cut copy is marked as such and sent
// again by the next run.
//
// Before a file on the server is replaced or erased, one listing of its folder (per folder and
// per connection) tells whether the server's copy is still the one the tree knows; one that
// someone else changed is left alone and the node marked NF_CONFLICT.

#include <ctime>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "connection_entry.h"
#include "far_clock.h"
#include "far_copy_check.h"
#include "far_temp_name.h"
#include "sent_files.h"
#include "site_rules.h"
#include "texts.h"
#include "transfer_sink.h"
#include "transfer_worker.h"
#include "tree.h"

namespace orv {

namespace {

// The folder part of a far path ("" for the current folder) and its last component.
std::string FolderPart(const std::string& farPath) {
    const std::size_t slash = farPath.rfind('/');
    return slash == std::string::npos ? std::string() : farPath.substr(0, slash);
}

std::string NamePart(const std::string& farPath) {
    const std::size_t slash = farPath.rfind('/');
    return slash == std::string::npos ? farPath : farPath.substr(slash + 1);
}

std::string JoinFar(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

const std::vector<FindRecord>* CTransferWorker::CheckListing(const std::string& folder, bool& failed) {
    failed = false;
    const auto known = m_checkListings.find(folder);
    if (known != m_checkListings.end()) return &known->second;
    std::vector<FindRecord> records;
    FarError err;
    if (!m_far->List(folder, records, &err)) {
        // A folder the server does not have holds no copy of anything.
        if (!err.missing) {
            if (!err.text.empty()) LogResponse(err.text);
            failed = true;
            return nullptr;
        }
        records.clear();
    }
    RemoveFarLeftovers(folder, records);
    return &m_checkListings.emplace(folder, std::move(records)).first->second;
}

const FindRecord* CTransferWorker::CheckedRecord(const std::string& farPath) const {
    const auto known = m_checkListings.find(FolderPart(farPath));
    if (known == m_checkListings.end()) return nullptr;
    const std::string name = NamePart(farPath);
    for (const FindRecord& record : known->second)
        if (record.name == name) return &record;
    return nullptr;
}

void CTransferWorker::ForgetChecked(const std::string& farPath) {
    const auto known = m_checkListings.find(FolderPart(farPath));
    if (known == m_checkListings.end()) return;
    const std::string name = NamePart(farPath);
    std::erase_if(known->second, [&](const FindRecord& record) { return record.name == name; });
}

void CTransferWorker::NoteSent(const std::string& farPath, double size, const ListedTime& time) {
    const auto known = m_checkListings.find(FolderPart(farPath));
    if (known == m_checkListings.end()) return;
    ForgetChecked(farPath);
    FindRecord record;
    record.name = NamePart(farPath);
    record.size = static_cast<std::int64_t>(size);
    record.modified = time.at;
    record.resolution = time.resolution;  // 0 when the copy's time was not seen
    known->second.push_back(std::move(record));
}

bool CTransferWorker::CheckBeforeChange(memofik& node, const std::string& farPath, FarCopyCheck& outcome) {
    outcome = FarCopyCheck::Unchecked;
    // A conflict of an earlier run of this document is decided again from the server's copy.
    node.m_flags &= ~NF_CONFLICT;
    if (!m_target.entry.options.conflictCheck || !(node.m_flags & NF_FAR)) return true;
    bool failed = false;
    const std::string folder = FolderPart(farPath);
    const bool listedBefore = m_checkListings.count(folder) != 0;
    const std::uint64_t putsBefore = m_target.sent ? m_target.sent->PutCount() : 0;
    const std::vector<FindRecord>* listing = CheckListing(folder, failed);
    if (!listing) return Failed(kErrorOperation);
    if (!listedBefore && node.m_parent) AdoptListedTimes(*node.m_parent, *listing, putsBefore);
    memofik probe(nullptr, node.m_path, 0, 0, 0, 0, 0);
    m_target.rules.MarkText(probe);
    const bool text = ((node.m_flags | probe.m_flags) & NF_ASCII) != 0 && !SentAsBytes(node);
    outcome = CheckFarCopy(node, CheckedRecord(farPath), text, KnownFarTime(node));
    if (outcome != FarCopyCheck::Changed) return true;
    node.m_flags |= NF_CONFLICT;
    LogFormatted(kTextConflict, farPath);
    m_sink.Status(kStatusConflict, 1);
    return true;
}

void CTransferWorker::AdoptListedTimes(const memodir& folder, const std::vector<FindRecord>& listing,
                                       std::uint64_t putsBefore) {
    if (!m_target.sent) return;
    // The records alone are read, never the folder's other nodes: with several connections those
    // belong to other lanes, which change them meanwhile. A record another lane put after the
    // listing was asked for may stand for a copy the listing does not show yet: left undated.
    // A name the tree holds otherwise (".lnk") has no record under the listed name and is left.
    const std::string prefix = folder.m_path.empty() ? std::string() : folder.m_path + "/";
    for (const FindRecord& listed : listing) {
        if (listed.IsFolder() || !ListedTimeOf(listed).Known()) continue;
        m_target.sent->DateIfPutBefore(prefix + listed.name, putsBefore, ListedTimeOf(listed),
                                       [&listed](const SentRecord& record) {
                                           return ListedCopyAgrees(static_cast<double>(record.size), record.text,
                                                                   {}, listed);
                                       });
    }
}

void CTransferWorker::DateUndatedSends() {
    std::vector<std::pair<std::string, std::string>> sends;
    sends.swap(m_undatedSends);
    if (sends.empty() || !m_target.sent) return;
    // A folder with one copy to date has that copy looked up alone: one command and no data
    // connection where the server has MLST (a lookup falls back to the same listing otherwise).
    std::unordered_map<std::string, int> sendsIn;
    for (const auto& send : sends) ++sendsIn[FolderPart(send.first)];
    // Each folder's files by name.
    std::unordered_map<std::string, std::unordered_map<std::string, FindRecord>> listings;
    for (const auto& [farPath, nodePath] : sends) {
        if (StopCheck()) return;
        const std::string folder = FolderPart(farPath);
        auto listing = listings.find(folder);
        if (listing == listings.end() && sendsIn[folder] == 1) {
            FindRecord record;
            bool found = false;
            FarError err;
            std::unordered_map<std::string, FindRecord> byName;
            if (m_far->LookUp(farPath, record, found, &err) && found && !record.IsFolder())
                byName.emplace(NamePart(farPath), std::move(record));
            listing = listings.emplace(folder, std::move(byName)).first;
        }
        if (listing == listings.end()) {
            std::vector<FindRecord> records;
            FarError err;
            // Only a help: a listing that fails leaves the copies undated, the run as it went.
            if (!m_far->List(folder, records, &err)) records.clear();
            std::unordered_map<std::string, FindRecord> byName;
            for (FindRecord& record : records)
                if (!record.IsFolder()) byName.emplace(record.name, std::move(record));
            listing = listings.emplace(folder, std::move(byName)).first;
        }
        const auto found = listing->second.find(NamePart(farPath));
        if (found == listing->second.end() || !ListedTimeOf(found->second).Known()) continue;
        const FindRecord* listed = &found->second;
        std::optional<SentRecord> record = m_target.sent->Find(nodePath);
        if (!record || record->farDate.Known()) continue;
        if (!ListedCopyAgrees(static_cast<double>(record->size), record->text, {}, *listed)) continue;
        record->farDate = ListedTimeOf(*listed);
        m_target.sent->Put(nodePath, *record);
    }
}

bool CTransferWorker::SentAsBytes(const memofik& node) const {
    if (!m_target.sent) return false;
    const std::optional<SentRecord> record = m_target.sent->Find(node.m_path);
    return record && !record->text && static_cast<double>(record->size) == node.m_sizeFar;
}

bool CTransferWorker::FarNameTaken(const memofik& node, const std::string& farPath) const {
    if (m_checkListings.count(FolderPart(farPath))) return CheckedRecord(farPath) != nullptr;
    return (node.m_flags & NF_FAR) != 0;
}

std::string CTransferWorker::UploadTarget(const memofik& node, const std::string& farPath) {
    if (!m_target.entry.options.safeReplace || !FarNameTaken(node, farPath)) return farPath;
    return JoinFar(FolderPart(farPath), NewFarTemporaryName());
}

bool CTransferWorker::PutInPlace(const std::string& tempPath, const std::string& farPath, bool& oldErased) {
    oldErased = false;
    FarError err;
    if (m_far->Rename(tempPath, farPath, &err)) return true;
    // Some servers refuse to rename over an existing file. The old copy is erased only once the
    // new one is known to be there, whole, under its temporary name.
    FindRecord record;
    bool found = false;
    FarError lookErr;
    if (!m_far->LookUp(tempPath, record, found, &lookErr) || !found) {
        if (!err.text.empty()) LogResponse(err.text);
        return false;
    }
    LogFormatted(kTextRenameOverRefused, farPath);
    err = FarError();
    if (!m_far->DeleteFile(farPath, &err)) {
        if (!err.text.empty()) LogResponse(err.text);
        return false;
    }
    oldErased = true;
    ForgetChecked(farPath);
    if (m_far->Rename(tempPath, farPath, &err)) return true;
    if (!err.text.empty()) LogResponse(err.text);
    LogResponse(FormatText(FormatText(LoadText(kTextLeftUnderTemporary), farPath), tempPath));
    return false;
}

bool CTransferWorker::EndReplacingSend(memofik& node, bool sent, const std::string& tempPath,
                                       const std::string& farPath, const FarKnown& before) {
    bool oldErased = false;
    if (sent && PutInPlace(tempPath, farPath, oldErased)) {
        ReleaseFarTemporary(NamePart(tempPath));
        return true;
    }
    DropTemporary(tempPath);
    constexpr NodeFlags kFarKnowledge = NF_FAR | NF_FAR_CUT | NF_INCIDENT;
    node.m_flags = (node.m_flags & ~kFarKnowledge) | (before.flags & kFarKnowledge) | NF_INCIDENT;
    node.m_dateFar = before.date;
    node.m_sizeFar = before.size;
    if (oldErased) {
        node.m_flags &= ~(NF_FAR | NF_FAR_CUT);
        node.m_sizeFar = 0;
    }
    return false;
}

void CTransferWorker::DropTemporary(const std::string& tempPath) {
    // Best effort: on a cut connection the next run that lists the folder removes it.
    FarError err;
    (void)m_far->DeleteFile(tempPath, &err);
    ReleaseFarTemporary(NamePart(tempPath));
}

bool CTransferWorker::SkipFarTemporary(const std::string& folder, const FindRecord& record) {
    if (!IsFarTemporaryName(record.name) || record.IsFolder()) return false;
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    if (!IsFarLeftover(record.name, ListedToUtc(record.modified, m_target.entry.options), now)) return true;
    const std::string path = JoinFar(folder, record.name);
    FarError err;
    if (m_far->DeleteFile(path, &err))
        LogFormatted(kTextLeftoverRemoved, path);
    else if (!err.text.empty())
        LogResponse(err.text);
    return true;
}

void CTransferWorker::RemoveFarLeftovers(const std::string& folder, std::vector<FindRecord>& records) {
    std::erase_if(records, [&](const FindRecord& record) { return SkipFarTemporary(folder, record); });
}

bool CTransferWorker::KeepsConflictBelow(const memofik& node) {
    const auto* folder = dynamic_cast<const memodir*>(&node);
    if (!folder) return false;
    for (int i = 0; i < folder->ChildCount(); ++i) {
        const memofik* child = folder->Child(i);
        if (child && (child->m_flags & NF_FAR) && ((child->m_flags & NF_CONFLICT) || KeepsConflictBelow(*child)))
            return true;
    }
    return false;
}

}  // namespace orv
