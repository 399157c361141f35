// The selection properties on a real document: what a selection is on each side, its flags as
// three-state values, and the chosen changes applied and saved (read back by a second opening).
#include "selection_props.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "parameters_file.h"
#include "temp_dir.h"
#include "texts.h"
#include "vasko_doc.h"

namespace orv {
namespace {

class QuietHost : public UiHost {
public:
    void showMessage(int textId) override { messages.push_back(textId); }
    void busyText(std::string_view) override {}
    TransferResult runTransfers(CVaskoDoc& doc, int) override {
        ++runs;
        // The stack is read from its top down, which is the order in which operations run. The
        // copy has to come before Clear(), since nothing is left to record afterwards.
        for (int i = doc.Stack().Top(); i >= 0; --i) ran.push_back(doc.Stack().At(i));
        doc.Stack().Clear();
        TransferResult done;
        done.ok = true;
        return done;
    }
    void postCommand(int) override {}
    std::vector<int> messages;
    std::vector<SiteOperation> ran;  // in execution order
    int runs = 0;
};

// Binary mode keeps the bytes unconverted, so two calls can be compared exactly. A file that
// cannot be opened gives an empty string, not an error.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// An entry whose local folder holds index.htm, a.htm, b.htm and img/{logo.gif,photo.jpg}; the
// server is said to hold index.htm, b.htm and old.htm (not here).
class SelectionPropsTest : public ::testing::Test {
protected:
    // The content lengths matter to the size checks: a.htm has 4 bytes, logo.gif 6 and photo.jpg
    // 8. The target folder is made before the copy because copy_file does not create it; a failed
    // copy throws and fails the test.
    void SetUp() override {
        SetLanguage(Language::English);
        dir.MakeDir("root/0 0systeme");
        std::filesystem::copy_file(std::string(ORV_SOURCE_DIR) + "/res/system/plok",
                                   dir / "root/0 0systeme/plok");
        dir.Write("site/index.htm", "<html></html>");
        dir.Write("site/a.htm", "aaaa");
        dir.Write("site/b.htm", "bb");
        dir.Write("site/img/logo.gif", "GIF89a");
        dir.Write("site/img/photo.jpg", "JFIF....");
    }

    // Called a second time in one test, this reads back what the first document saved. The checks
    // inside are EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    std::unique_ptr<CVaskoDoc> Open(int type = CT_FTP_BOTH) {
        ConnectionEntry e;
        e.name = "site";
        e.serverUrl = "ftp.example.org";
        e.login = "me";
        e.localFolder = dir / "site";
        e.connectionType = type;
        dir.MakeDir("root/site");
        // The parameters are written on the first opening only. A later call in the same test
        // therefore reuses the stored entry, and a different type passed then would not be saved.
        if (!std::filesystem::exists(dir / "root/site/tumb")) {
            EXPECT_TRUE(SaveParameters(e, dir / "root"));
        }
        auto doc = std::make_unique<CVaskoDoc>(host, dir / "root", "site", Plok());
        EXPECT_TRUE(doc->OnOpenDocument());
        return doc;
    }
    std::string Plok() const { return dir / "root/site/plok"; }

    // The server side of the fixture, as a listing would leave it.
    static void AddServerFiles(CVaskoDoc& doc) {
        // Two of these names also exist locally and old.htm does not, so the tree ends up with
        // files on both sides, one on the server alone, and a.htm here alone. The date 1000 and
        // size 7 come back as the web side's values in the tests.
        for (const char* name : {"index.htm", "b.htm", "old.htm"}) {
            memofik tmpl(nullptr, name, 0, 0, 1000, 0, 7);
            (void)doc.Root()->AddFarFile(tmpl, false);
        }
        doc.Refresh();
    }
    static memofik* Node(CVaskoDoc& doc, const char* path) { return doc.Root()->FindByPath(path); }

    // Both members outlive the documents, which are locals of the test bodies and so are destroyed
    // before the fixture is.
    test::TempDir dir;
    QuietHost host;
};

TEST_F(SelectionPropsTest, AFolderAloneCountsItsSubtreeAndItselfOnEachSide) {
    auto doc = Open();
    // The cast is unchecked and relies on SetUp having made img a folder.
    auto* img = static_cast<memodir*>(Node(*doc, "img"));
    const SelectionSummary s = SummarizeSelection(*doc, {img});
    // Selecting img counts logo.gif and photo.jpg as files and img itself as the one folder; the
    // size is 6 + 8 = 14.
    EXPECT_EQ(s.local.files, 2u);
    EXPECT_EQ(s.local.folders, 1u);
    EXPECT_EQ(s.local.size, 14);
    // The path list names what was selected, not the files counted below it.
    EXPECT_EQ(s.local.paths, std::vector<std::string>{dir / "site/img"});
    EXPECT_FALSE(s.local.hasDate);
    // Not on the server yet: nothing on its side.
    EXPECT_EQ(s.web.files, 0u);
    EXPECT_EQ(s.web.folders, 0u);
    EXPECT_TRUE(s.web.paths.empty());

    const SelectionSummary whole = SummarizeSelection(*doc, {doc->Root()});
    // The five files are index.htm, a.htm, b.htm and the two images; the two folders are img and
    // the root itself.
    EXPECT_EQ(whole.local.files, 5u);
    EXPECT_EQ(whole.local.folders, 2u);
    EXPECT_EQ(whole.web.paths, std::vector<std::string>{"/"});  // the root is on both sides
}

// One file that exists here alone and one that exists on the server alone make a rename possible.
// They are passed in local-first order on purpose, so that the summary has to swap them.
TEST_F(SelectionPropsTest, ARenamePairPutsTheServerFileFirst) {
    auto doc = Open();
    AddServerFiles(*doc);
    memofik* here = Node(*doc, "a.htm");
    memofik* far = Node(*doc, "old.htm");
    const SelectionSummary s = SummarizeSelection(*doc, {here, far});
    ASSERT_TRUE(s.renamePossible);
    EXPECT_EQ(s.nodes, (std::vector<memofik*>{far, here}));
    EXPECT_EQ(s.web.paths, std::vector<std::string>{"old.htm"});
    EXPECT_EQ(s.local.paths, std::vector<std::string>{dir / "site/a.htm"});
    EXPECT_TRUE(s.web.hasDate);
    EXPECT_EQ(s.web.date, 1000);
    EXPECT_EQ(s.web.size, 7);
    EXPECT_EQ(s.local.size, 4);
    // Each file counts on its own side, so the pair gives one and one.
    EXPECT_EQ(s.web.files + s.local.files, 2u);

    // The rename runs the engine's pair: the server file first, the local name second.
    ASSERT_EQ(RunSelectionTransfer(*doc, s, SA_RENAME), RunOutcome::Ran);
    // Index 0 is what lay on top of the stack, so the server file must be the operation taken
    // first, with the local file giving the new name after it.
    ASSERT_EQ(host.ran.size(), 2u);
    EXPECT_EQ(host.ran[0].node, far);
    EXPECT_EQ(host.ran[1].node, here);
    EXPECT_EQ(host.ran[0].code, OP_RENAME);
}

// Neither file is missing on a side, so there is no old and new name to pair. With two files on a
// side, no single date can stand for the selection either.
TEST_F(SelectionPropsTest, FilesOnBothSidesAreNoPairAndHaveNoDate) {
    auto doc = Open();
    AddServerFiles(*doc);
    const SelectionSummary s = SummarizeSelection(*doc, {Node(*doc, "index.htm"), Node(*doc, "b.htm")});
    EXPECT_FALSE(s.renamePossible);
    EXPECT_EQ(s.web.files, 2u);
    EXPECT_EQ(s.local.files, 2u);
    EXPECT_FALSE(s.web.hasDate);
    EXPECT_FALSE(s.local.hasDate);
    EXPECT_EQ(s.web.paths, (std::vector<std::string>{"index.htm", "b.htm"}));
    // The refusal must come before the host is called, which the run counter of 0 confirms.
    EXPECT_EQ(RunSelectionTransfer(*doc, s, SA_RENAME), RunOutcome::NothingToDo);
    EXPECT_EQ(host.runs, 0);
}

// Over a mixed selection the boxes open mixed; a box left mixed changes nothing, one set to a
// value changes every node, and what changed is what the saved snapshot holds (it keeps the
// nodes the server has).
TEST_F(SelectionPropsTest, MixedSelectionChangesOnlyTheBoxesTheUserSet) {
    // The first two exist on both sides and old.htm on the server alone, hence the counts of 3 web
    // files and 2 local files further down.
    const char* const paths[] = {"index.htm", "b.htm", "old.htm"};
    {
        auto doc = Open();
        AddServerFiles(*doc);
        // One node of three gets ignore, another gets deny and the append mode, and none gets
        // import. That is what makes the first two boxes mixed, import off and the update mode
        // undecided.
        Node(*doc, "old.htm")->SetIgnore(true);
        Node(*doc, "b.htm")->m_flags |= NF_DENY;
        Node(*doc, "b.htm")->SetUpdateMode(UM_APPEND);
        ASSERT_TRUE(doc->RefreshAndSave());
    }
    // Taken before the document is opened again, so the later comparison also shows that opening
    // does not rewrite the file.
    const std::string before = Slurp(Plok());
    auto doc = Open();
    std::vector<memofik*> nodes;
    for (const char* path : paths) nodes.push_back(Node(*doc, path));
    const SelectionSummary s = SummarizeSelection(*doc, nodes);
    EXPECT_EQ(s.ignore, TS_MIXED);
    EXPECT_EQ(s.deny, TS_MIXED);
    EXPECT_EQ(s.import, TS_OFF);
    EXPECT_EQ(s.updateMode, kModeUnchanged);
    EXPECT_EQ(s.web.files, 3u);
    EXPECT_EQ(s.local.files, 2u);

    // OK without touching anything: nothing changes and nothing is stored.
    SelectionChoice untouched{s.deny, s.ignore, s.import, s.eraseSources, kModeUnchanged, SA_APPLY};
    EXPECT_EQ(ApplySelectionChoice(*doc, s, untouched), SelectionChange::None);
    // With None there is nothing to store, and that still counts as success.
    EXPECT_TRUE(FinishSelectionChange(*doc, SelectionChange::None));
    EXPECT_EQ(Slurp(Plok()), before);

    // Deny on for all, erase sources on, the update mode given; ignore stays mixed.
    SelectionChoice choice{TS_ON, TS_MIXED, TS_OFF, TS_ON, UM_COMPLETE, SA_APPLY};
    // The fields run deny, ignore, import, erase sources, mode, action. Import is passed as off,
    // which it already was, so deny, erase sources and the mode are what change.
    const SelectionChange change = ApplySelectionChoice(*doc, s, choice);
    EXPECT_EQ(change, SelectionChange::Flags);
    ASSERT_TRUE(FinishSelectionChange(*doc, change));
    // The document is dropped before the next opening, so the flags checked below can come from
    // the saved file and not from memory.
    doc.reset();

    auto again = Open();
    for (const char* path : paths) {
        const memofik* n = Node(*again, path);
        ASSERT_NE(n, nullptr) << path;
        EXPECT_TRUE(n->m_flags & NF_DENY) << path;
        EXPECT_TRUE(n->m_flags & NF_ERASE_SOURCES) << path;
        // For b.htm this also shows that the new mode replaces the append mode it had, and is not
        // merged with it.
        EXPECT_EQ(ModeOf(n->m_flags), UM_COMPLETE) << path;
    }
    // The mixed ignore box left each node its own value: set on old.htm, clear on index.htm.
    EXPECT_TRUE(Node(*again, "old.htm")->m_flags & NF_IGNORE);
    EXPECT_FALSE(Node(*again, "index.htm")->m_flags & NF_IGNORE);
}

TEST_F(SelectionPropsTest, DenyStaysOnTheFolderAndIgnoreReachesItsSubtree) {
    auto doc = Open();
    memofik* img = Node(*doc, "img");
    SelectionSummary s = SummarizeSelection(*doc, {img});
    // The other boxes get their present values, so deny is the one change asked for.
    SelectionChoice deny{TS_ON, s.ignore, s.import, s.eraseSources, kModeUnchanged, SA_APPLY};
    EXPECT_EQ(ApplySelectionChoice(*doc, s, deny), SelectionChange::Flags);
    EXPECT_TRUE(img->m_flags & NF_DENY);
    EXPECT_FALSE(Node(*doc, "img/logo.gif")->m_flags & NF_DENY);

    // The summary is taken again because deny is now on. Passing the new s.deny along keeps it on
    // while ignore is changed.
    s = SummarizeSelection(*doc, {img});
    SelectionChoice ignore{s.deny, TS_ON, s.import, s.eraseSources, kModeUnchanged, SA_APPLY};
    // Ignoring a folder changes the state of the nodes below it, so the result is Structure where
    // deny gave Flags. The inherited bit on logo.gif is checked after FinishSelectionChange has
    // run.
    EXPECT_EQ(ApplySelectionChoice(*doc, s, ignore), SelectionChange::Structure);
    ASSERT_TRUE(FinishSelectionChange(*doc, SelectionChange::Structure));
    EXPECT_TRUE(Node(*doc, "img/logo.gif")->m_flags & NF_IGNORE_INHERITED);
    EXPECT_EQ(Node(*doc, "img/logo.gif")->State(), ST_FILE_EXCLUDED);
}

// A write-only connection makes the summary restricted. Deny, import and erase sources are all
// asked for here, yet the result is None and the three bits stay clear.
TEST_F(SelectionPropsTest, ARestrictedEntryKeepsImportDenyAndEraseSources) {
    auto doc = Open(CT_FTP_WRITE);
    memofik* index = Node(*doc, "index.htm");
    const SelectionSummary s = SummarizeSelection(*doc, {index});
    EXPECT_TRUE(s.restricted);
    SelectionChoice choice{TS_ON, TS_OFF, TS_ON, TS_ON, kModeUnchanged, SA_APPLY};
    EXPECT_EQ(ApplySelectionChoice(*doc, s, choice), SelectionChange::None);
    EXPECT_EQ(index->m_flags & (NF_DENY | NF_IMPORT | NF_ERASE_SOURCES), 0u);
}

// "Up to date" makes the selection present on the server as it is here; "needs update" forgets
// the server's side again, so every file is to send.
TEST_F(SelectionPropsTest, UpToDateAndNeedsUpdateChangeTheComparison) {
    auto doc = Open();
    doc->m_currentFolder = doc->Root();
    // A file and a folder are chosen together to show that the folder's content is marked too:
    // photo.jpg is never named, yet it ends up as up to date.
    std::vector<memofik*> nodes{Node(*doc, "a.htm"), Node(*doc, "img")};
    SelectionSummary s = SummarizeSelection(*doc, nodes);
    SelectionChoice done{s.deny, s.ignore, s.import, s.eraseSources, kModeUnchanged, SA_UP_TO_DATE};
    EXPECT_EQ(ApplySelectionChoice(*doc, s, done), SelectionChange::Structure);
    ASSERT_TRUE(FinishSelectionChange(*doc, SelectionChange::Structure));
    EXPECT_EQ(Node(*doc, "a.htm")->State(), ST_FILE_OK);
    EXPECT_EQ(Node(*doc, "img/photo.jpg")->State(), ST_FILE_OK);
    // b.htm was not selected, so it is still to be sent.
    EXPECT_EQ(Node(*doc, "b.htm")->State(), ST_EXPORT);

    // The two images now count on the web side, although nothing was transferred: marking them was
    // enough.
    s = SummarizeSelection(*doc, {Node(*doc, "img")});
    EXPECT_EQ(s.web.files, 2u);
    SelectionChoice again{s.deny, s.ignore, s.import, s.eraseSources, kModeUnchanged, SA_NEEDS_UPDATE};
    EXPECT_EQ(ApplySelectionChoice(*doc, s, again), SelectionChange::Structure);
    ASSERT_TRUE(FinishSelectionChange(*doc, SelectionChange::Structure));
    EXPECT_EQ(Node(*doc, "img/photo.jpg")->State(), ST_EXPORT);
    // a.htm was left out of the second selection and keeps the state that the first one gave it.
    EXPECT_EQ(Node(*doc, "a.htm")->State(), ST_FILE_OK);
}

TEST_F(SelectionPropsTest, IncidentsAreClearedOnlyWhenOneIsPresent) {
    auto doc = Open();
    memofik* a = Node(*doc, "a.htm");
    memofik* b = Node(*doc, "b.htm");
    SelectionSummary s = SummarizeSelection(*doc, {a, b});
    EXPECT_FALSE(s.incidentPresent);
    // This choice is built from the first summary and used again after the second. That works
    // because setting the incident bit changes none of the boxes it carries.
    SelectionChoice clear{s.deny, s.ignore, s.import, s.eraseSources, kModeUnchanged, SA_CLEAR_INCIDENTS};
    EXPECT_EQ(ApplySelectionChoice(*doc, s, clear), SelectionChange::None);

    // One node with the bit is enough for the whole selection to report an incident.
    a->m_flags |= NF_INCIDENT;
    s = SummarizeSelection(*doc, {a, b});
    EXPECT_TRUE(s.incidentPresent);
    EXPECT_EQ(ApplySelectionChoice(*doc, s, clear), SelectionChange::Structure);
    EXPECT_FALSE(a->m_flags & NF_INCIDENT);
}

TEST_F(SelectionPropsTest, EraseSourcesCountsFoldersAsNotHavingIt) {
    auto doc = Open();
    memofik* a = Node(*doc, "a.htm");
    memofik* img = Node(*doc, "img");
    a->m_flags |= NF_ERASE_SOURCES;
    // The bit is set on the folder as well, yet the pair reads as mixed: a folder counts as not
    // having it, whatever its flags say. The file alone reads as on.
    img->m_flags |= NF_ERASE_SOURCES;
    EXPECT_EQ(SummarizeSelection(*doc, {a, img}).eraseSources, TS_MIXED);
    EXPECT_EQ(SummarizeSelection(*doc, {a}).eraseSources, TS_ON);
}

}  // namespace
}  // namespace orv
