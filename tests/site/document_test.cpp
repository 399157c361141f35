/*
 * Drives CVaskoDoc through opening, saving and running operations on a temporary application root,
 * without contacting a server. The fixture puts a snapshot template, a small local site and one
 * saved entry on disk, and the tests open documents on it with a RecordingHost in place of the
 * user interface. When a document starts a run, the host copies the operation stack, lets the test
 * alter the tree, clears the stack and returns a scripted result. The tests then compare the
 * copied stack, the recorded messages, the tree's states and the files. The host must outlive its
 * documents, because a document can still post a command while it is destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "parameters_file.h"
#include "temp_dir.h"
#include "texts.h"
#include "vasko_doc.h"

namespace orv {
namespace {

// A run that ended well, with what its copies took.
TransferResult Done(double time = 0, double bytes = 0) {
    TransferResult done;
    done.ok = true;
    done.totalTime = time;
    done.totalBytes = bytes;
    return done;
}

// Reads in binary so that snapshots compare byte for byte. A file that cannot be opened gives an
// empty string rather than an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Records what the document asks of the user interface; runs transfers with a scripted effect.
class RecordingHost : public UiHost {
public:
    void showMessage(int textId) override { messages.push_back(textId); }
    void busyText(std::string_view text) override { busy.emplace_back(text); }
    // The order matters: the stack is copied before the effect can change the tree, and emptied
    // before returning, so the document finds no operation left over from this run.
    TransferResult runTransfers(CVaskoDoc& doc, int attempts) override {
        ++runs;
        lastAttempts = attempts;
        stacks.clear();
        // The top of the stack is executed first, so walking from Top() down to 0 puts the first
        // operation to run at stacks[0]. With two operations pushed, index 1 is copied before
        // index 0.
        for (int i = doc.Stack().Top(); i >= 0; --i) stacks.push_back(doc.Stack().At(i));
        if (effect) effect(doc);
        doc.Stack().Clear();
        return result;
    }
    void postCommand(int command) override { posted.push_back(command); }

    std::vector<int> messages;
    std::vector<std::string> busy;
    std::vector<SiteOperation> stacks;  // in execution order
    std::vector<int> posted;
    // Left empty, a run changes nothing in the tree; a test sets it to imitate what the transfers
    // would have done to the nodes.
    std::function<void(CVaskoDoc&)> effect;
    TransferResult result = Done();
    // Stays at 0 when the document refuses a command before starting a run, which is how tests
    // tell a refusal from a run that did nothing.
    int runs = 0;
    int lastAttempts = 0;
};

// An application root with the system folder's template and one entry whose local folder
// holds a small site.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLanguage(Language::English);
        dir.MakeDir("root/0 0systeme");
        // This template is what a damaged snapshot is replaced with, so the reset test needs it in
        // place before a document is opened.
        std::filesystem::copy_file(std::string(ORV_SOURCE_DIR) + "/res/system/plok",
                                   dir / "root/0 0systeme/plok");
        dir.Write("site/index.htm", "<html></html>");
        dir.Write("site/img/logo.gif", "GIF89a");
        MakeEntry("site1", "ftp.example.org", "me@acct");
    }

    // Entries made here share one local folder and differ in name, server, login and type. The
    // function returns void because ASSERT_TRUE leaves by a plain return; a failure there ends
    // this helper, not the calling test.
    void MakeEntry(const std::string& name, const std::string& url, const std::string& login,
                   int type = CT_FTP_BOTH) {
        ConnectionEntry e;
        e.name = name;
        e.serverUrl = url;
        e.login = login;
        e.localFolder = dir / "site";
        e.connectionType = type;
        // Just the folder is made, with no snapshot inside, so the first open of the entry knows
        // nothing about the far side.
        dir.MakeDir("root/" + name);
        ASSERT_TRUE(SaveParameters(e, AppRoot()));
    }

    std::string AppRoot() const { return dir / "root"; }
    std::string Plok(const std::string& name = "site1") const { return dir / ("root/" + name + "/plok"); }
    // Uses EXPECT because an ASSERT cannot be used in a function that returns a value. A failed
    // open marks the test as failed but still hands the document back.
    std::unique_ptr<CVaskoDoc> Open(const std::string& name = "site1") {
        auto doc = std::make_unique<CVaskoDoc>(host, AppRoot(), name, Plok(name));
        EXPECT_TRUE(doc->OnOpenDocument());
        return doc;
    }

    test::TempDir dir;
    RecordingHost host;
};

TEST_F(DocumentTest, FreshEntryShowsTheLocalSiteToExport) {
    auto doc = Open();
    memodir* root = doc->Root();
    ASSERT_NE(root, nullptr);
    // Both bits have to be set: the root counts as present here and far even though nothing has
    // been transferred, while its children exist on the local side alone.
    EXPECT_EQ(root->m_flags & (NF_HERE | NF_FAR), NF_HERE | NF_FAR);
    memofik* index = root->FindByPath("index.htm");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->State(), ST_EXPORT);
    // The entry keeps the default text extensions, txt htm html cgi, so index.htm is marked for
    // text transfer.
    EXPECT_TRUE(index->m_flags & NF_ASCII);
    memofik* img = root->FindByPath("img");
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->State(), ST_CREATE_FOLDER_FAR);
    EXPECT_EQ(doc->Title(), "site1");
    EXPECT_GE(doc->m_number, 1);
}

TEST_F(DocumentTest, GarbageSnapshotIsResetAndReported) {
    // A known version word followed by garbage is damaged; an unknown word would be an empty site.
    { std::ofstream(Plok(), std::ios::binary | std::ios::trunc) << std::string("\x06\xD3\xE2\xF1", 4) << "garbage!"; }
    // Built directly because Open() expects success and this open must fail.
    CVaskoDoc doc(host, AppRoot(), "site1", Plok());
    EXPECT_FALSE(doc.OnOpenDocument());
    EXPECT_EQ(host.messages, std::vector<int>{kTextInvalidSnapshot});
    // The bad snapshot is overwritten with the template's bytes, and its former content stays
    // beside it under the .damaged suffix.
    EXPECT_EQ(ReadAll(Plok()), ReadAll(dir / "root/0 0systeme/plok"));
    EXPECT_TRUE(std::filesystem::exists(Plok() + ".damaged"));

    // The first document is still in scope, so this open also shows that a failed open does not
    // keep the entry locked.
    auto again = Open();  // reopened: only the local side is known
    EXPECT_EQ(again->Root()->FindByPath("index.htm")->State(), ST_EXPORT);
}

TEST_F(DocumentTest, SaveGoesToOwnPathAndKeepsTotalsUntilATransfer) {
    auto doc = Open();
    const std::string other = dir / "elsewhere.plok";
    // The path argument is not followed: the call succeeds, yet no file appears there.
    ASSERT_TRUE(doc->OnSaveDocument(other));
    EXPECT_FALSE(std::filesystem::exists(other));
    ASSERT_TRUE(doc->Save());
    EXPECT_EQ(doc->Entry().totalBytes, 0);
    EXPECT_EQ(doc->Entry().status, 0);
    EXPECT_EQ(doc->Entry().contentsKnown, 1);

    host.result = Done(1000, 2000);
    memofik* index = doc->Root()->FindByPath("index.htm");
    // The selection is passed as a count and an array of node pointers, so the address of a single
    // pointer serves as an array of one.
    ASSERT_EQ(doc->UpdateSelection(1, &index), RunOutcome::Ran);  // refreshes and saves
    EXPECT_EQ(doc->Entry().totalBytes, 2000);
    EXPECT_EQ(doc->Entry().totalTime, 1000);
    // 2000 bytes in 1000 units of time give 2000, the figure for bytes per second when time is
    // counted in milliseconds.
    EXPECT_EQ(doc->Entry().averageSpeed, "2000");
    // A save with no run in between must leave the totals of the last run as they are.
    ASSERT_TRUE(doc->Save());
    EXPECT_EQ(doc->Entry().totalBytes, 2000);
}

TEST_F(DocumentTest, SelectionInsideNewFoldersCreatesThemFirst) {
    dir.Write("site/a/b/new.txt", "x");
    auto doc = Open();
    memofik* file = doc->Root()->FindByPath("a/b/new.txt");
    ASSERT_NE(file, nullptr);
    host.effect = [](CVaskoDoc&) {};
    // Just the file is selected, yet three operations result: a, then a/b, then the copy. In
    // another order the copy would have no far folder to go into.
    ASSERT_EQ(doc->UpdateSelection(1, &file), RunOutcome::Ran);
    ASSERT_EQ(host.stacks.size(), 3u);
    EXPECT_EQ(host.stacks[0].node->m_path, "a");
    EXPECT_EQ(host.stacks[0].code, OP_CREATE_FOLDER);
    EXPECT_EQ(host.stacks[1].node->m_path, "a/b");
    EXPECT_EQ(host.stacks[2].node, file);
    EXPECT_EQ(host.stacks[2].code, OP_COPY_FILE);
    EXPECT_EQ(host.stacks[2].argument, SIDE_FAR);
    // The same number as the default retries of a new entry; information runs ask for a single
    // attempt instead.
    EXPECT_EQ(host.lastAttempts, 3);
}

// The stack grows with the command: more than the 8,192 operations it once held is one run.
TEST_F(DocumentTest, ACommandOfAnySizeRunsWhole) {
    constexpr int kFiles = 8300;
    for (int i = 0; i < kFiles; ++i) dir.Write("site/many/f" + std::to_string(i), "");
    auto doc = Open();
    memodir* root = doc->Root();
    // Selecting the root stands for selecting the whole tree below it.
    ASSERT_EQ(doc->UpdateSelection(1, reinterpret_cast<memofik* const*>(&root)), RunOutcome::Ran);
    EXPECT_EQ(host.runs, 1);
    EXPECT_EQ(host.messages, std::vector<int>{});
    // The fixture's index.htm, img and img/logo.gif, then many and every file in it.
    ASSERT_EQ(host.stacks.size(), kFiles + 4u);
    // The folders img and many are created, not copied, so 8302 of the 8304 operations are file
    // copies: 8300 in many plus index.htm and logo.gif.
    EXPECT_EQ(std::count_if(host.stacks.begin(), host.stacks.end(),
                            [](const SiteOperation& op) { return op.code == OP_COPY_FILE; }),
              kFiles + 2);
}

// Operations that cannot all be held (no memory; a limit stands for it here) run nothing.
TEST_F(DocumentTest, OperationsThatCannotAllBeHeldRunNothing) {
    auto doc = Open();
    // The fixture's site needs three operations, for index.htm, img and img/logo.gif, so a limit
    // of two is exceeded by one.
    doc->Stack() = OperationStack(2);
    memodir* root = doc->Root();
    ASSERT_EQ(doc->UpdateSelection(1, reinterpret_cast<memofik* const*>(&root)), RunOutcome::TooMany);
    EXPECT_EQ(host.runs, 0);
    EXPECT_EQ(host.messages, std::vector<int>{kTextTooManyOperations});
    // The operations that did fit are discarded too; left on the stack, they would be carried out
    // by the next command.
    EXPECT_TRUE(doc->Stack().Empty());
}

TEST_F(DocumentTest, SameServerAndLoginOpenTwiceGetsStatus99) {
    MakeEntry("site2", "ftp.example.org", "me@acct");
    // Same server and same account part after the @, but another login: the comparison takes the
    // whole login, so this entry does not count as a duplicate.
    MakeEntry("site3", "ftp.example.org", "other@acct");
    // The three documents must be alive together, since the check looks at what is open at the
    // time. The first one opened keeps its status; the later duplicate gets the special one.
    auto first = Open("site1");
    auto second = Open("site2");
    auto third = Open("site3");
    EXPECT_NE(first->Entry().status, kStatusSameServerOpen);
    EXPECT_EQ(second->Entry().status, kStatusSameServerOpen);
    EXPECT_NE(third->Entry().status, kStatusSameServerOpen);
    EXPECT_EQ(CVaskoDoc::DocumentsOpen(), 3);
}

TEST_F(DocumentTest, ReadOnlyEntryImportsEverything) {
    MakeEntry("mirror", "ftp.example.org", "me", CT_FTP_READ);
    auto doc = Open("mirror");
    // The root carries the import mark itself, while folders and files below it, at either depth,
    // carry the inherited form.
    EXPECT_TRUE(doc->Root()->m_flags & NF_IMPORT);
    for (const char* p : {"index.htm", "img", "img/logo.gif"}) {
        EXPECT_TRUE(doc->Root()->FindByPath(p)->m_flags & NF_IMPORT_INHERITED) << p;
    }
}

TEST_F(DocumentTest, PairAndInfoRunsFillTheStackAsTheEngineExpects) {
    auto doc = Open();
    memofik* a = doc->Root()->FindByPath("index.htm");
    memofik* b = doc->Root()->FindByPath("img/logo.gif");
    // The pair is pushed in reverse, b and then a, so that a comes off first.
    ASSERT_EQ(doc->RunPair(a, b), RunOutcome::Ran);
    ASSERT_EQ(host.stacks.size(), 2u);
    EXPECT_EQ(host.stacks[0].node, a);  // popped first
    EXPECT_EQ(host.stacks[1].node, b);
    EXPECT_EQ(host.stacks[0].code, OP_RENAME);

    memofik* both[] = {a, b};
    ASSERT_EQ(doc->RunInfo(2, both), RunOutcome::Ran);
    EXPECT_EQ(host.lastAttempts, 1);
    ASSERT_EQ(host.stacks.size(), 2u);
    // A selection is pushed in array order, so its last node, b, is executed first, the opposite
    // of RunPair.
    EXPECT_EQ(host.stacks[0].node, b);
    EXPECT_EQ(host.stacks[0].code, OP_INFO);
    // Neither node is a link, so nothing is pushed and the command ends without a run.
    EXPECT_EQ(doc->RunLinkInfo(2, both), RunOutcome::NothingToDo);
}

// A run may destroy the folder the listing shows; the document must not keep pointing at it.
TEST_F(DocumentTest, ShownFolderIsFoundAgainAfterARun) {
    auto doc = Open();
    memofik* index = doc->Root()->FindByPath("index.htm");
    doc->m_currentFolder = static_cast<memodir*>(doc->Root()->FindByPath("img"));
    ASSERT_EQ(doc->RunInfo(1, &index), RunOutcome::Ran);
    ASSERT_NE(doc->m_currentFolder, nullptr);
    // Compared by path and not by address, because the folder may be a different object after the
    // run.
    EXPECT_EQ(doc->m_currentFolder->m_path, "img");

    host.effect = [](CVaskoDoc& d) {
        memofik* img = d.Root()->FindByPath("img");
        // A node present on neither side is dropped by CompactAndRecount, so img is gone when the
        // run returns and the shown folder falls back to the root.
        img->m_flags &= ~(NF_HERE | NF_FAR);
        d.Root()->CompactAndRecount();
    };
    ASSERT_EQ(doc->RunInfo(1, &index), RunOutcome::Ran);
    EXPECT_EQ(doc->m_currentFolder, doc->Root());
}

TEST_F(DocumentTest, ReopenCommandIsPostedWhenDestroyed) {
    auto doc = Open();
    doc->PrepareReopen();
    // PrepareReopen just marks the document; the command goes out during destruction, so the
    // document has to be destroyed before the host is checked.
    doc.reset();
    EXPECT_EQ(host.posted, std::vector<int>{kCommandReopen});
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Builds snapshot bytes by hand, low byte first whatever the machine's own order. The calls return
// the object so that a record can be written as one chain.
class Bytes {
public:
    Bytes& U32(std::uint32_t v) {
        // 0xF1E2D305 becomes the bytes 05 D3 E2 F1.
        for (int i = 0; i < 4; ++i) m_s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& F64(double d) {
        std::uint64_t v;
        // Copies the bit pattern of the double without converting its value; 42.0 is
        // 0x4045000000000000, written as six zero bytes, then 45 and 40.
        std::memcpy(&v, &d, 8);
        for (int i = 0; i < 8; ++i) m_s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& Str(const std::string& s) {
        // The length takes a single byte, so a string may have at most 255 characters. "img" is
        // written as 03 and its three letters.
        m_s += static_cast<char>(s.size());
        m_s += s;
        return *this;
    }
    const std::string& Get() const { return m_s; }

private:
    std::string m_s;
};

TEST_F(DocumentTest, LegacySnapshotIsReadThenSavedInTheCurrentFormat) {
    Bytes b;
    // The version word is followed by the record with an empty name. Its six fields, a string, two
    // integers, a double and two integers, recur in the same order in the records below.
    b.U32(0xF1E2D305).Str("").U32(0).U32(0).F64(0).U32(0).U32(0);
    b.Str("img").U32(1).U32(1000).F64(0).U32(0).U32(0);          // record 1: folder
    b.Str("img/old.gif").U32(0).U32(1000).F64(42).U32(1).U32(0);  // record 2: file in it
    b.Str("....");
    { std::ofstream(Plok(), std::ios::binary | std::ios::trunc) << b.Get(); }
    auto doc = Open();
    memofik* old = doc->Root()->FindByPath("img/old.gif");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->m_sizeFar, 42);
    // The file is known on the far side from the snapshot but is not in the local site, so it is
    // due to be erased there.
    EXPECT_EQ(old->State(), ST_ERASE_FAR);
    ASSERT_TRUE(doc->Save());
    const std::string saved = ReadAll(Plok());
    ASSERT_GE(saved.size(), 4u);
    // The old version word begins with byte 05 and the current one with 06; the other three bytes
    // are equal.
    EXPECT_EQ(saved.substr(0, 4), std::string("\x06\xD3\xE2\xF1", 4));
}

}  // namespace
}  // namespace orv
