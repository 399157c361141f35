/*
 * Walks the tree and turns in-step files into files to send when neither the snapshot's date nor
 * the last send's record matches their local date.
 */
#include "sent_date_rule.h"

#include "sent_files.h"
#include "tree.h"

namespace orv {

namespace {

bool DateChanged(const memofik& file, const SentFiles& sent) {
    if (file.m_dateHere == file.m_dateFar) return false;
    // A listing gives the snapshot the server's own date: the record still knows the send's.
    const std::optional<SentRecord> record = sent.Find(file.m_path);
    // Local 100, server 130: a record of 100 means unchanged; a record of 90, or none, means
    // changed.
    return !record || record->date != file.m_dateHere;
}

}  // namespace

void MarkSentDateChanges(memodir& root, const SentFiles& sent) {
    for (int i = 0; i < root.ChildCount(); ++i) {
        memofik* child = root.Child(i);
        if (!child) continue;
        if (child->IsFolder()) {
            MarkSentDateChanges(*static_cast<memodir*>(child), sent);
            continue;
        }
        const bool bothSides = (child->m_flags & (NF_HERE | NF_FAR)) == (NF_HERE | NF_FAR);
        if (child->State() != ST_FILE_OK || !bothSides || !DateChanged(*child, sent)) continue;
        child->SetState(ST_EXPORT);
        // At this depth `root` is the file's own folder.
        root.PropagateChange();
    }
}

}  // namespace orv
