#pragma once
// One open entry: its parameters, its site tree, the rules for names, the operation stack that
// carries work to the transfer engine, the comparison direction and the totals since the last save.
//
// Used on the user-interface thread, except while a transfer runs: then the worker thread owns the
// tree and the stack, and the user interface only services the transfer dialog.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "comparison.h"
#include "connection_entry.h"
#include "entry_lock.h"
#include "sent_files.h"
#include "site_operation.h"
#include "site_rules.h"
#include "snapshot_checkpoint.h"
#include "tree.h"
#include "ui_host.h"

namespace orv {

// Text shown when the operations of a command cannot all be held (no memory for them).
inline constexpr int kTextTooManyOperations = 830;
inline constexpr int kTextInvalidSnapshot = 821;
// "This entry is already open in another Orvesta ... (process %s)".
inline constexpr int kTextEntryLocked = 3008;
// Menu command the document asks for when it is closed to be reopened.
inline constexpr int kCommandReopen = 733;
inline constexpr int kStatusSameServerOpen = 99;

// What a run command did.
enum class RunOutcome {
    NothingToDo,  // the stack stayed empty: no dialog was shown
    Ran,          // the transfer dialog ran; see LastTransfer()
    TooMany,      // the operations could not all be held: message shown, nothing ran
    EraseRefused, // a mass erase nobody confirmed (UiHost::confirmMassErase): nothing ran
};

class CVaskoDoc {
public:
    // Creates the document of entry `entryName` below `appRoot` whose snapshot is `snapshotPath`:
    // reads the parameters and builds the name rules. The tree is read by OnOpenDocument.
    CVaskoDoc(UiHost& host, std::string appRoot, std::string entryName, std::string snapshotPath);
    ~CVaskoDoc();
    CVaskoDoc(const CVaskoDoc&) = delete;
    CVaskoDoc& operator=(const CVaskoDoc&) = delete;

    // Entries are created by the connection manager, never empty from the File menu.
    bool OnNewDocument() { return false; }
    // Takes the entry's lock (see entry_lock.h), reads the snapshot, scans the local folder and
    // computes the states. On an unreadable snapshot the file is reset to the template, text 821
    // is shown and the result is false. When another document or process holds the entry, text
    // kTextEntryLocked is shown (with the holder's process id) and the result is false.
    bool OnOpenDocument();
    // A document that only reads (the dry run of the command line) takes no lock and never
    // saves. Set before OnOpenDocument.
    void SetReadOnly(bool on) { m_readOnly = on; }
    bool ReadOnly() const { return m_readOnly; }
    // Saves the snapshot and the parameters to the document's own path, whatever path is given.
    bool OnSaveDocument(std::string_view anyPath);
    void OnCloseDocument();
    void SetTitle(std::string_view /*any*/) { m_title = m_entry->name; }
    const std::string& Title() const { return m_title; }
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }

    void Refresh();
    bool RefreshAndSave();
    bool Save() { return OnSaveDocument(m_path); }

    RunOutcome UpdateSelection(int count, memofik* const* nodes);
    RunOutcome EraseFarContents();
    RunOutcome RunPair(memofik* first, memofik* second);
    RunOutcome RunInfo(int count, memofik* const* nodes);
    RunOutcome RunLinkInfo(int count, memofik* const* nodes);
    RunOutcome ImportAll();
    // The to-do report; `limit` as in the free BuildReport (the window's by default).
    void BuildReport(std::string& text, memofik* const* nodes, int count,
                     std::size_t limit = kReportLimit) const;

    // Command "refresh": the document is to be closed and opened again by the application.
    void PrepareReopen() { m_closeCommand = kCommandReopen; }

    bool IgnoredByParameters(std::string_view directory, std::string& name, bool isFolder,
                             bool allowRename) const {
        return m_rules.IgnoredByParameters(directory, name, isFolder, allowRename);
    }
    bool IgnoreTestForNode(memofik& node, bool allowRename) const {
        return m_rules.IgnoreTestForNode(node, allowRename);
    }
    void MarkText(memofik& node) const { m_rules.MarkText(node); }

    ConnectionEntry& Entry() { return *m_entry; }
    const ConnectionEntry& Entry() const { return *m_entry; }
    const SiteRules& Rules() const { return m_rules; }
    memodir* Root() { return m_root.get(); }
    OperationStack& Stack() { return m_stack; }
    const std::string& Path() const { return m_path; }
    const std::string& AppRoot() const { return m_appRoot; }
    const TransferResult& LastTransfer() const { return m_lastTransfer; }
    // Saves the snapshot while a run goes on; the transfer worker calls it between operations.
    SnapshotCheckpoint& Checkpoint() { return m_checkpoint; }
    // What was last sent of each file (the "sent" file beside the snapshot); the transfer
    // worker records each copy there, from its own thread.
    SentFiles& Sent() { return m_sent; }
    const SentFiles& Sent() const { return m_sent; }

    static int DocumentsCreated();
    static int DocumentsOpen();

    int m_closeCommand = 0;
    int m_number = 0;
    memodir* m_currentFolder = nullptr;  // the folder the listing shows; not owned
    int m_reverse = 0;
    double m_pendingTime = 0;   // milliseconds since the last save
    double m_pendingBytes = 0;  // bytes since the last save
    int m_treeShown = 1;
    int m_busy = 0;

private:
    // Runs the stack already filled, in the transfer dialog; refuses a stack that could not
    // hold every operation of the command.
    RunOutcome RunStack(int attempts);
    void PostLoad();
    // The comparison of the full refresh, with the entry's options on dates.
    void ComputeAllStates();
    std::string SentPath() const;
    // Before a run: the record file loses the records of the files the run may send, so that a
    // run cut off before the next save leaves no record older than the server's copy.
    void SaveSentWithoutQueued();
    // The shown folder is kept by path across work that may destroy nodes.
    struct ShownFolder {
        bool any = false;
        std::string path;
    };
    ShownFolder ForgetShownFolder();
    void FindShownFolder(const ShownFolder& shown);

    UiHost& m_host;
    std::string m_appRoot;
    std::unique_ptr<ConnectionEntry> m_entry;
    std::string m_path;
    std::string m_title;
    std::unique_ptr<memodir> m_root;
    OperationStack m_stack;
    SiteRules m_rules;
    TransferResult m_lastTransfer;
    SnapshotCheckpoint m_checkpoint{m_path};
    SentFiles m_sent;
    EntryLock m_lock;
    bool m_readOnly = false;
    bool m_modified = false;
    bool m_closed = false;
};

}  // namespace orv
