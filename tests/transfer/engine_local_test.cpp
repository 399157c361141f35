// Local emulation end to end: the tree, the comparison and the transfer run on real folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine_site.h"
#include "texts.h"
#include "transfer_session.h"
#include "transfer_worker.h"

namespace orv {
namespace {

using enginetest::EngineSite;
using enginetest::Exists;
using enginetest::ModTime;
using enginetest::Slurp;

// Runs the engine with an ordinary folder as the far side, so both sides can be prepared and
// checked directly on disk. The usual path is to write files, call Load for the local side and
// ReadFarListing for the far side, set flags on nodes, and let UpdateAll transfer what the
// comparison asks for. Flags changed by hand take effect on the states once FullRefresh or another
// listing has run. Tests that need a particular direction or order clear the stack, fill it
// themselves and call the runner. Afterwards they check the files as well as the nodes, which a
// run must keep in step.
constexpr std::int64_t kOld = 1600000000;
constexpr std::int64_t kNew = 1700000000;

TEST(EngineLocal, UploadsTheWholeSiteThenOnlyTheChangedFile) {
    EngineSite site;
    site.dir.Write("here/index.html", "<p>one</p>\n");
    site.dir.Write("here/img/logo.gif", std::string("GIF89a\r\n\0\x01", 10));
    // Mixed line ends on purpose: the existing CR LF must not turn into CR CR LF, while the bare
    // LF must gain its CR.
    site.dir.Write("here/img/deep/notes.txt", "a\r\nb\n");
    site.dir.SetTime("here/index.html", kOld);
    site.dir.SetTime("here/img/logo.gif", kOld);
    site.Load();

    TransferResult first = site.UpdateAll();
    ASSERT_TRUE(first.ok) << site.LogText();
    // Text files are read as text and stored with CR LF; binary files byte for byte.
    EXPECT_EQ(Slurp(site.Far("index.html")), "<p>one</p>\r\n");
    EXPECT_EQ(Slurp(site.Far("img/logo.gif")), std::string("GIF89a\r\n\0\x01", 10));
    EXPECT_EQ(Slurp(site.Far("img/deep/notes.txt")), "a\r\nb\r\n");
    // The far copy takes over the local date, which lets a later comparison see the two as equal.
    EXPECT_EQ(ModTime(site.Far("index.html")), kOld);
    // Counted as the files lie on the local disk: 11 + 10 + 5 = 26 bytes, although the far copies
    // take up 12 + 10 + 6 = 28.
    EXPECT_EQ(first.totalBytes, 11 + 10 + 5);
    for (const char* path : {"index.html", "img/logo.gif", "img/deep/notes.txt"}) {
        memofik* node = site.Node(path);
        ASSERT_NE(node, nullptr) << path;
        EXPECT_EQ(node->State(), ST_FILE_OK) << path;
        EXPECT_TRUE(node->m_flags & NF_FAR) << path;
    }
    // One file has three sizes here: 5 bytes locally, 6 on the far disk, and 4 in the node, where
    // each of its two line ends counts as one character.
    EXPECT_EQ(site.Node("img/deep/notes.txt")->m_sizeFar, 4);  // the size sent, in text mode

    site.dir.Write("here/index.html", "<p>two</p>\n<p>more</p>\n");
    site.dir.SetTime("here/index.html", kNew);
    site.Load();
    ASSERT_EQ(site.Node("index.html")->State(), ST_EXPORT);
    // The log keeps growing over runs, so the count below has to start behind the messages of the
    // first upload.
    const std::size_t logBefore = site.runner->Log().size();
    TransferResult second = site.UpdateAll();
    ASSERT_TRUE(second.ok) << site.LogText();
    // The two lines have 11 and 12 bytes with LF ends, and the unchanged files add nothing.
    EXPECT_EQ(second.totalBytes, 23);
    EXPECT_EQ(Slurp(site.Far("index.html")), "<p>two</p>\r\n<p>more</p>\r\n");
    EXPECT_EQ(ModTime(site.Far("index.html")), kNew);
    // Formatting with an empty name leaves the fixed wording, whose first 7 characters then serve
    // to recognise the message whatever file it names.
    const std::string sending = FormatText(LoadText(kTextSending), "");
    int sends = 0;
    for (std::size_t i = logBefore; i < site.runner->Log().size(); ++i)
        sends += site.runner->Log()[i].rfind(sending.substr(0, 7), 0) == 0;
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(CTransferSession::Get(false), nullptr);  // local emulation needs no FTP session
}

TEST(EngineLocal, FoldersAreCreatedBeforeTheirContentsAndRemovedAfterThem) {
    EngineSite site;
    site.dir.Write("here/a/b/page.htm", "x\n");
    site.Load();
    ASSERT_TRUE(site.UpdateAll().ok) << site.LogText();
    ASSERT_TRUE(Exists(site.Far("a/b/page.htm")));

    // The local folder goes away: the server copy is erased, contents first.
    std::filesystem::remove_all(site.Here("a"));
    // A new tree has no record of the first upload, so the listing must supply the far side before
    // the state can call for an erasure.
    site.NewTree();
    site.Load();
    ASSERT_EQ(site.ReadFarListing().ok, true) << site.LogText();
    ASSERT_EQ(site.Node("a")->State(), ST_ERASE_FOLDER_FAR);
    ASSERT_TRUE(site.UpdateAll().ok) << site.LogText();
    // The folder can be gone only if "page.htm" and "b" were removed before it.
    EXPECT_FALSE(Exists(site.Far("a")));
    EXPECT_EQ(site.Node("a"), nullptr);  // on neither side any more
}

TEST(EngineLocal, ReverseDirectionFetchesWhatOnlyTheServerHas) {
    EngineSite site;
    site.dir.Write("far/docs/guide.txt", "line 1\r\nline 2\r\n");
    site.dir.Write("far/docs/photo.jpg", std::string(70000, '\x7f'));  // more than one chunk
    site.dir.SetTime("far/docs/photo.jpg", kOld);
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
    // With true the comparison runs in reverse: what exists only on the far side is to be fetched,
    // where false would have it erased.
    FullRefresh(*site.root, true);
    // Whatever was queued before must go, so that the run holds just the operations of the
    // reversed comparison.
    site.stack.Clear();
    site.root->ListOperations(site.stack);
    site.last = site.runner->Run(site.Target(), 3);
    ASSERT_TRUE(site.last.ok) << site.LogText();
    // A text download undoes the upload's conversion: CR LF on the far side becomes LF here.
    EXPECT_EQ(Slurp(site.Here("docs/guide.txt")), "line 1\nline 2\n");
    EXPECT_EQ(Slurp(site.Here("docs/photo.jpg")), std::string(70000, '\x7f'));
    EXPECT_EQ(ModTime(site.Here("docs/photo.jpg")), kOld);  // the local copy gets the far date
    memofik* photo = site.Node("docs/photo.jpg");
    ASSERT_NE(photo, nullptr);
    EXPECT_TRUE(photo->m_flags & NF_HERE);
    // The run itself updates the node; no Load comes between the transfer and these checks.
    EXPECT_EQ(photo->m_sizeHere, 70000);
    EXPECT_EQ(photo->m_dateHere, kOld);
}

// An entry without a local folder has no local side: fetching fails and writes nothing anywhere.
TEST(EngineLocal, NoLocalFolderMeansNoLocalSide) {
    EngineSite site;
    // This has to be cleared before Load, which reads the local side.
    site.entry.localFolder.clear();
    // Joined to an empty folder name, the path would become "/zz-orvesta-probe.txt" in the root of
    // the disk. The unusual name makes it unlikely that such a file exists already.
    site.dir.Write("far/zz-orvesta-probe.txt", "x");
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
    FullRefresh(*site.root, true);
    ASSERT_EQ(site.Node("zz-orvesta-probe.txt")->State(), ST_IMPORT);
    site.stack.Clear();
    site.root->ListOperations(site.stack);
    EXPECT_FALSE(site.runner->Run(site.Target(), 1).ok);
    EXPECT_FALSE(Exists("/zz-orvesta-probe.txt"));
    // The failed download leaves its mark on the node, and a later run can use it to resume.
    EXPECT_TRUE(site.Node("zz-orvesta-probe.txt")->m_flags & NF_INCIDENT);
}

// Import of one binary file, local copy present, in each update mode.
struct ImportCase {
    const char* name;
    UpdateMode mode;
    bool eraseSources;
    // The contents are plain C strings, so they must not hold a zero byte: writing and the size
    // check would both stop there.
    const char* here;
    const char* expectHere;
    const char* expectFar;
};

// In the "complete" case the local file has 10 bytes, so fetching starts at offset 10 and adds
// "ABCDEF". The five x stay, which shows that the first 10 bytes were neither compared nor fetched
// again. Appending puts all 16 far bytes behind the 4 of "LOG:", giving 20.
TEST(EngineLocal, ImportInItsThreeModes) {
    const ImportCase cases[] = {
        // Replacing fetches the whole file; completing resumes at the local size; appending adds
        // the whole far file behind the local one, and with "erase sources" empties the far file.
        {"replace", UM_REPLACE, false, "old local text", "0123456789ABCDEF", "0123456789ABCDEF"},
        {"complete", UM_COMPLETE, false, "01234xxxxx", "01234xxxxxABCDEF", "0123456789ABCDEF"},
        {"append", UM_APPEND, false, "LOG:", "LOG:0123456789ABCDEF", "0123456789ABCDEF"},
        {"append-erase", UM_APPEND, true, "LOG:", "LOG:0123456789ABCDEF", ""},
    };
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own site, because a run changes files and flags that the next case
        // would inherit.
        EngineSite site;
        site.dir.Write("here/in/data.bin", c.here);
        site.dir.Write("far/in/data.bin", "0123456789ABCDEF");
        site.dir.SetTime("here/in/data.bin", kOld);
        site.dir.SetTime("far/in/data.bin", kNew);
        site.Load();
        // The first listing gives the node its far side; the choices below are made on that node
        // and have to survive the second listing.
        ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
        memofik* node = site.Node("in/data.bin");
        ASSERT_NE(node, nullptr);
        node->SetImport(true);
        node->SetUpdateMode(c.mode);
        if (c.eraseSources) node->m_flags |= NF_ERASE_SOURCES;
        // Reading the server again must keep the mode the user chose for the node.
        ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
        EXPECT_EQ(ModeOf(node->m_flags), c.mode);
        ASSERT_EQ(node->State(), ST_IMPORT);
        ASSERT_TRUE(site.UpdateAll().ok) << site.LogText();
        EXPECT_EQ(Slurp(site.Here("in/data.bin")), c.expectHere);
        EXPECT_EQ(Slurp(site.Far("in/data.bin")), c.expectFar);
        // The node must match the finished file, 16 or 20 bytes, not the number of bytes fetched,
        // which is 6 when completing.
        EXPECT_EQ(node->m_sizeHere, std::string(c.expectHere).size());
        EXPECT_FALSE(node->m_flags & NF_INCIDENT);
    }
}

TEST(EngineLocal, AnIncidentResumesEvenInReplacingMode) {
    EngineSite site;
    site.dir.Write("here/big.bin", "01234");
    site.dir.Write("far/big.bin", "0123456789");
    site.dir.SetTime("far/big.bin", kNew);
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok);
    memofik* node = site.Node("big.bin");
    node->SetImport(true);
    // The local 5 bytes are the start of the far file, as a broken download leaves them. The flag
    // makes the run go on from offset 5 although the node was not set to complete.
    node->m_flags |= NF_INCIDENT;  // the last download broke off
    FullRefresh(*site.root, false);
    ASSERT_TRUE(site.UpdateAll().ok) << site.LogText();
    EXPECT_EQ(Slurp(site.Here("big.bin")), "0123456789");
    // The total is the full far size of 10, even though half of the file is already here.
    EXPECT_EQ(site.last.totalBytes, 10);
}

TEST(EngineLocal, AFailedReplacingDownloadLeavesTheLocalFileAsItWas) {
    EngineSite site;
    site.dir.Write("here/page.txt", "precious");
    site.dir.Write("far/page.txt", "newer");
    site.dir.SetTime("far/page.txt", kNew);
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok);
    memofik* node = site.Node("page.txt");
    node->SetImport(true);
    // The state must be settled while the far file is still known. The tree is not told of the
    // removal below, so the download stays queued and fails when it runs.
    FullRefresh(*site.root, false);
    // The far file goes away before the run: its download cannot be opened.
    std::filesystem::remove(site.Far("page.txt"));
    site.stack.Clear();
    site.root->ListOperations(site.stack);
    TransferResult result = site.runner->Run(site.Target(), 1);
    EXPECT_FALSE(result.ok);
    // The connection itself succeeds, so the error is that of a failed operation, not one of
    // connecting.
    EXPECT_EQ(result.errorCode, kErrorOperation);
    // The old text can survive only if a replacing download leaves the local file alone until the
    // new content has arrived.
    EXPECT_EQ(Slurp(site.Here("page.txt")), "precious");
    EXPECT_TRUE(node->m_flags & NF_INCIDENT);
    for (const auto& entry : std::filesystem::directory_iterator(site.Here("")))
        EXPECT_EQ(entry.path().filename(), "page.txt");  // no temporary file left behind
}

TEST(EngineLocal, ErasingTheWebContentsKeepsExcludedNames) {
    EngineSite site;
    // Set before Load and the listing, so that the rule already applies when nodes are created.
    site.entry.ignoreExtensions = "bak";
    site.dir.Write("far/a.html", "a");
    site.dir.Write("far/keep.bak", "k");
    site.dir.Write("far/sub/c.gif", "c");
    site.dir.Write("far/private/d.txt", "d");
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
    EXPECT_EQ(site.Node("keep.bak"), nullptr);  // rejected by the rules: never in the tree
    // Two kinds of exclusion are tested: the extension rule keeps a name out of the tree, while
    // this flag needs an existing node and protects the folder with its contents.
    site.Node("private")->SetIgnore(true);
    FullRefresh(*site.root, false);

    site.stack.Clear();
    (void)site.root->ListEraseFar(site.stack, false);
    ASSERT_TRUE(site.RunAndRefresh(3).ok) << site.LogText();
    EXPECT_FALSE(Exists(site.Far("a.html")));
    EXPECT_FALSE(Exists(site.Far("sub")));
    EXPECT_TRUE(Exists(site.Far("keep.bak")));
    // The kept file also means that its folder had to stay, so the erasure must skip "private"
    // itself and not just what it holds.
    EXPECT_TRUE(Exists(site.Far("private/d.txt")));
}

TEST(EngineLocal, ReadsTheFarListingIntoAnEmptySnapshot) {
    EngineSite site;
    site.entry.ignoreExtensions = "tmp";
    site.dir.Write("far/index.htm", "12345");
    site.dir.Write("far/x.tmp", "t");
    site.dir.Write("far/a/b/deep.gif", "123");
    site.dir.Write("far/bad\nname", "?");  // a control character: never a node path
    site.dir.MakeDir("far/empty");
    site.dir.SetTime("far/index.htm", kOld);
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();

    memofik* index = site.Node("index.htm");
    ASSERT_NE(index, nullptr);
    // The mask leaves out unrelated flags. The result must be far and text but not here, since the
    // local folder has no such file.
    EXPECT_EQ(index->m_flags & (NF_FAR | NF_HERE | NF_ASCII), NF_FAR | NF_ASCII);
    EXPECT_EQ(index->m_sizeFar, 5);
    EXPECT_EQ(index->m_dateFar, kOld);
    ASSERT_NE(site.Node("a/b/deep.gif"), nullptr);
    EXPECT_TRUE(site.Node("a/b")->IsFolder());
    // A folder without files must get its node from the listing itself, as no path below it could
    // bring it in.
    EXPECT_NE(site.Node("empty"), nullptr);
    EXPECT_EQ(site.Node("x.tmp"), nullptr);
    // The bad name lies directly in the far root, so looking at the root's direct children is
    // enough. Child may return null, hence the test in the loop.
    for (int i = 0; i < site.root->ChildCount(); ++i)
        if (memofik* child = site.root->Child(i)) {
            EXPECT_EQ(child->m_path.find('\n'), std::string::npos);
        }
    // Nothing here: everything on the server is to be erased.
    EXPECT_EQ(index->State(), ST_ERASE_FAR);
    // A name left out of the tree must be left alone on the disk as well.
    EXPECT_TRUE(Exists(site.Far("bad\nname")));
}

// A listing forgets what it held below its folder; an operation still queued on a node that
// this destroys is cancelled rather than run on freed memory.
TEST(EngineLocal, AListingCancelsQueuedOperationsOfTheNodesItForgets) {
    EngineSite site;
    site.dir.Write("far/gone.gif", "g");
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok);
    // This pointer dangles once the run has destroyed the node, so the last check looks the node
    // up by name instead.
    memofik* gone = site.Node("gone.gif");
    ASSERT_NE(gone, nullptr);
    // Removed behind the tree's back, so that the next listing no longer finds the file and drops
    // its node.
    std::filesystem::remove(site.Far("gone.gif"));

    // The stack gives back the last entry first: the listing, pushed second, destroys the node
    // while its erasure is still waiting below.
    site.stack.Clear();
    (void)site.stack.Push(gone, SIDE_FAR, OP_ERASE_FILE);
    (void)site.stack.Push(site.root.get(), 0, OP_LIST_FOLDER);
    TransferResult result = site.runner->Run(site.Target(), 1);
    // A cancelled operation does not count as a failure.
    EXPECT_TRUE(result.ok) << site.LogText();
    EXPECT_EQ(site.Node("gone.gif"), nullptr);
}

TEST(EngineLocal, ARenamePairMovesTheServerFile) {
    EngineSite site;
    site.dir.Write("far/old.html", "page\r\n");
    site.dir.Write("here/new.html", "page\n");
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok);
    memofik* first = site.Node("old.html");
    memofik* second = site.Node("new.html");
    ASSERT_EQ(first->State(), ST_ERASE_FAR);
    ASSERT_EQ(second->State(), ST_EXPORT);

    // Left to the comparison, these two nodes would cost an upload and an erasure. The queued pair
    // replaces both; the existing name goes on last and so comes off first.
    site.stack.Clear();
    (void)site.stack.Push(second, 0, OP_RENAME);
    (void)site.stack.Push(first, 0, OP_RENAME);
    ASSERT_TRUE(site.RunAndRefresh(3).ok) << site.LogText();
    EXPECT_FALSE(Exists(site.Far("old.html")));
    EXPECT_EQ(Slurp(site.Far("new.html")), "page\r\n");
    // Looked up again rather than taken from the earlier pointer, since the refresh after the run
    // may have replaced nodes.
    memofik* moved = site.Node("new.html");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->m_flags & (NF_HERE | NF_FAR), NF_HERE | NF_FAR);
}

TEST(EngineLocal, ConvertedUploadResolvesKeysAndAccentsOnlyInPages) {
    EngineSite site;
    // A key line is followed by its text, here "12 EUR" for "Price". The page below writes the key
    // in small letters, so upper and lower case must not matter.
    site.dir.Write("keys.pmt", "#apport Price\n12 EUR\n");
    site.entry.convert = 1;
    site.entry.convertFile = site.dir / "keys.pmt";
    site.dir.Write("here/shop.html", "\xA7price\xA7 \xE9\xC9\xA9\n");
    site.dir.Write("here/shop.txt", "\xA7Price\xA7 \xE9\n");
    site.dir.Write("here/raw.dat", "\xA7Price\xA7 \xE9\n");
    site.Load();
    ASSERT_TRUE(site.UpdateAll().ok) << site.LogText();
    // In the page the key is replaced, \xE9 becomes a named entity and \xA9 a numeric one, while
    // \xC9 passes unchanged. The text file gets its key replaced but keeps \xE9, and the binary
    // file stays as it is, down to the bare LF.
    EXPECT_EQ(Slurp(site.Far("shop.html")), "12 EUR &eacute;\xC9&#169;\r\n");
    EXPECT_EQ(Slurp(site.Far("shop.txt")), "12 EUR \xE9\r\n");
    EXPECT_EQ(Slurp(site.Far("raw.dat")), "\xA7Price\xA7 \xE9\n");
    // 7 for "12 EUR " with its space, 8 for "&eacute;", 1 for \xC9, 6 for "&#169;" and 1 for the
    // line end make 23; the file on disk has one more for the CR.
    EXPECT_EQ(site.Node("shop.html")->m_sizeFar, 23);  // the converted size, LF line ends
}

// Connecting: the disk, and the remote root.
struct ConnectCase {
    const char* name;
    // In local emulation the address is a drive letter, accepted in either case.
    const char* url;
    const char* root;
    // Null leaves the far disk without any prepared folder.
    const char* existing;  // folder made on the far disk first
    bool ok;
    int error;
    // Null skips the check, for cases in which no upload can take place.
    const char* reached;  // folder that exists afterwards
};

// For "a/b/c" with just "a" present, "b" and "c" are created and the file lands in "c". A root
// that starts with a dot must exist already, and a doubled slash fails even though "a" is there,
// with the error of an operation instead of an unreachable root.
TEST(EngineLocal, ConnectReachesOrCreatesTheRemoteRoot) {
    const ConnectCase cases[] = {
        {"unmapped letter", "Q", "", nullptr, false, kErrorUnmounted, nullptr},
        {"root created below an existing folder", "Z", "a/b/c", "a", true, 0, "a/b/c"},
        {"root with a trailing slash", "z", "site/", nullptr, true, 0, "site"},
        {"dot root is not created", "Z", "./missing", nullptr, false, kErrorRootUnreachable, nullptr},
        {"doubled slash is not created", "Z", "a//b", "a", false, kErrorOperation, nullptr},
        {"absolute root that exists", "Z", "/top", "top", true, 0, "top"},
    };
    for (const ConnectCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSite site;
        site.entry.serverUrl = c.url;
        site.entry.subAccountFolder = c.root;
        if (c.existing) site.dir.MakeDir(std::string("far/") + c.existing);
        site.dir.Write("here/f.gif", "gif");
        site.Load();
        // No listing comes first, so reaching or creating the root is left entirely to this run.
        TransferResult result = site.UpdateAll();
        EXPECT_EQ(result.ok, c.ok) << site.LogText();
        EXPECT_EQ(result.errorCode, c.error);
        if (c.reached) {
            // Finding the uploaded file there proves more than the folder's existence: the run
            // used the new root as its base.
            EXPECT_TRUE(Exists(site.Far(std::string(c.reached) + "/f.gif")));
        }
    }
}

}  // namespace
}  // namespace orv
