/*
 * Follows a site tree from flags, dates and sizes to node states, from states to ordered
 * operations, and from there to the lines of a report. The trees are built in memory by AddFolder
 * and AddFile; FullRefresh then computes the states, and has to run before operations or reports
 * are asked for, since both depend on them. Operations are pushed on an OperationStack and run
 * from the last pushed to the first, so the expected lists read in the opposite order to the
 * pushing. The last tests change what a node is said to have on the server and check the states
 * that follow.
 */
#include "comparison.h"

#include <gtest/gtest.h>

#include "connection_entry.h"
#include "site_rules.h"
#include "texts.h"
#include "tree_builder.h"

namespace orv {

namespace {

using test::AddFile;
using test::AddFolder;
using test::ChildPaths;
using test::ExecutionOrder;
using test::MakeRoot;
using Lines = std::vector<std::string>;

constexpr NodeFlags H = NF_HERE, F = NF_FAR, T = NF_ASCII, I = NF_IMPORT;
constexpr NodeFlags Mode(UpdateMode m) {
    return static_cast<NodeFlags>(m) << NF_MODE_SHIFT;
}

// Each row is a single file in a folder, so the state depends on the row alone. Two rows show how
// date and size combine for a binary file sent to the server: with dates 5 here and 9 far, sizes 3
// and 3 leave it ST_FILE_OK, while sizes 3 and 4 give ST_EXPORT. The newer far date neither causes
// nor prevents the sending; the size difference decides.
TEST(FileState, Rules) {
    const struct {
        // False sends local changes to the server, true brings the server's state here. In the
        // true direction a file that is only here stays ST_FILE_OK instead of being erased.
        bool reverse;
        NodeFlags flags;
        SiteTime dateHere, dateFar;
        double sizeHere, sizeFar;
        NodeState expected;
    } cases[] = {
        // excluded, whatever else holds
        {false, H | F | NF_IGNORE, 9, 1, 1, 2, ST_FILE_EXCLUDED},
        {true, F | NF_IGNORE_PARAMS, 0, 9, 0, 2, ST_FILE_EXCLUDED},
        {false, H | I | NF_IGNORE_INHERITED, 0, 0, 1, 0, ST_FILE_EXCLUDED},
        // reverse direction: the server is the master
        {true, H, 9, 0, 1, 0, ST_FILE_OK},
        {true, F, 0, 5, 0, 1, ST_IMPORT},
        {true, H | F, 1, 5, 1, 1, ST_IMPORT},
        {true, H | F, 5, 5, 1, 2, ST_IMPORT},       // binary, sizes differ
        {true, H | F | T, 5, 5, 1, 2, ST_FILE_OK},  // text: date only
        {true, H | F, 9, 5, 1, 1, ST_FILE_OK},
        {true, H | F | T, 9, 5, 1, 2, ST_FILE_OK},
        // normal direction, one side
        {false, H, 1, 0, 1, 0, ST_EXPORT},
        {false, H | I, 1, 0, 1, 0, ST_ERASE_HERE},
        {false, H | I | Mode(UM_COMPLETE), 1, 0, 1, 0, ST_ERASE_HERE},
        {false, H | I | Mode(UM_APPEND), 1, 0, 1, 0, ST_IMPORT_OK},
        {false, H | I | Mode(UM_MULTIPLE), 1, 0, 1, 0, ST_IMPORT_OK},
        {false, H | NF_IMPORT_INHERITED, 1, 0, 1, 0, ST_ERASE_HERE},
        {false, F, 0, 1, 0, 1, ST_ERASE_FAR},
        {false, F | I, 0, 1, 0, 1, ST_IMPORT},
        // normal direction, both sides
        {false, H | F | T, 9, 5, 3, 3, ST_EXPORT},   // Here newer wins before the size test
        {false, H | F, 5, 5, 3, 4, ST_EXPORT},       // binary, sizes differ
        {false, H | F | T, 5, 5, 3, 4, ST_FILE_OK},  // text: date only
        {false, H | F, 5, 9, 3, 3, ST_FILE_OK},      // Far newer is no reason to send
        {false, H | F, 5, 9, 3, 4, ST_EXPORT},
        {false, H | F, 5, 5, 3, 3, ST_FILE_OK},
        // import, appending binary: anything on the server is fetched
        {false, H | F | I | Mode(UM_APPEND), 5, 5, 10, 0, ST_IMPORT},
        {false, H | F | I | Mode(UM_APPEND), 5, 5, 0, 0, ST_IMPORT_OK},
        {false, H | F | I | Mode(UM_APPEND), 9, 5, 7, 7, ST_IMPORT},
        {false, H | F | I | Mode(UM_APPEND), 9, 5, 0, 0, ST_IMPORT_OK},
        // import, other cases: Far newer or a different size fetches
        {false, H | F | T | I | Mode(UM_APPEND), 5, 5, 7, 7, ST_IMPORT_OK},
        {false, H | F | T | I | Mode(UM_APPEND), 5, 9, 7, 7, ST_IMPORT},
        {false, H | F | I, 5, 9, 7, 7, ST_IMPORT},
        {false, H | F | I, 9, 5, 7, 8, ST_IMPORT},
        {false, H | F | I | Mode(UM_COMPLETE), 9, 5, 7, 7, ST_IMPORT_OK},
        {false, H | F | T | I | Mode(UM_MULTIPLE), 5, 5, 7, 8, ST_IMPORT},
        // a copy that failed half-way is done again, whatever the dates of a text file say
        {false, H | F | T | NF_INCIDENT, 5, 5, 3, 1, ST_EXPORT},
        {true, H | F | T | NF_INCIDENT, 9, 5, 3, 1, ST_IMPORT},
        {false, H | F | T | I | Mode(UM_APPEND) | NF_INCIDENT, 5, 5, 7, 7, ST_IMPORT},
        {false, H | NF_INCIDENT, 1, 0, 1, 0, ST_EXPORT},
    };
    for (const auto& c : cases) {
        // A new tree for each row, because ComputeStates marks the folders above and a mark left
        // by one row would hide a missing one in the next.
        auto root = MakeRoot();
        memodir& dir = AddFolder(*root, "d", H | F);
        memofik& file = AddFile(dir, "f", c.flags, c.dateHere, c.dateFar, c.sizeHere, c.sizeFar);
        // Marking turns only folders in an OK state into changed ones, so both levels need that
        // state before the file is computed.
        root->SetState(ST_FOLDER_OK);
        dir.SetState(ST_FOLDER_OK);
        file.ComputeStates(c.reverse);
        // The row number comes from the address of c within the array; this works because c is a
        // reference, and a copy would make the subtraction meaningless.
        const int row = static_cast<int>(&c - cases);
        EXPECT_EQ(file.State(), c.expected) << "row " << row;
        // Exactly the states with work mark the folders above.
        const NodeState above = OperationOf(c.expected).code ? ST_FOLDER_CHANGED : ST_FOLDER_OK;
        EXPECT_EQ(dir.State(), above) << "row " << row;
        // The root is checked as well as the direct parent, to show that the mark climbs more than
        // one level.
        EXPECT_EQ(root->State(), above) << "row " << row;
    }
}

// Tests the folder's own state without any children. The same folder, present only on the server,
// gives three results: ST_ERASE_FOLDER_FAR normally, ST_CREATE_FOLDER_HERE when it is an import,
// and ST_CREATE_FOLDER_HERE again in the reverse direction.
TEST(FolderState, OwnStateAndMarking) {
    const struct {
        bool reverse;
        NodeFlags flags;
        NodeState expected;
        // Whether the parent must go from ST_FOLDER_OK to ST_FOLDER_CHANGED. This is true for the
        // rows that create or erase a folder and false for the excluded and OK ones.
        bool marks;
    } cases[] = {
        {false, H | F | NF_IGNORE, ST_FOLDER_EXCLUDED, false},
        {true, F | NF_IGNORE_INHERITED, ST_FOLDER_EXCLUDED, false},
        {true, F, ST_CREATE_FOLDER_HERE, true},
        {true, H, ST_FOLDER_OK, false},
        {true, H | F, ST_FOLDER_OK, false},
        {false, H, ST_CREATE_FOLDER_FAR, true},
        {false, F, ST_ERASE_FOLDER_FAR, true},
        {false, F | I, ST_CREATE_FOLDER_HERE, true},
        {false, H | F, ST_FOLDER_OK, false},
        {false, H | F | NF_IMPORT_INHERITED, ST_IMPORT_FOLDER_OK, false},
    };
    for (const auto& c : cases) {
        auto root = MakeRoot();
        memodir& dir = AddFolder(*root, "d", c.flags);
        root->SetState(ST_FOLDER_OK);
        dir.ComputeOwnState(c.reverse);
        const int row = static_cast<int>(&c - cases);
        EXPECT_EQ(dir.State(), c.expected) << "row " << row;
        EXPECT_EQ(root->State(), c.marks ? ST_FOLDER_CHANGED : ST_FOLDER_OK) << "row " << row;
    }
}

TEST(Propagation, MarksOkFoldersUpToTheRootAndPassesThroughOthers) {
    auto root = MakeRoot();
    memodir& a = AddFolder(*root, "A", H | F);
    memodir& b = AddFolder(a, "B", H | F);
    memodir& c = AddFolder(b, "C", H);  // new locally
    AddFile(c, "x", H);
    memodir& imp = AddFolder(*root, "imp", H | F | I);
    memodir& inner = AddFolder(imp, "inner", H | F);
    // On the server only, this file would be erased there in an ordinary folder. Here it is
    // fetched, because inner takes the import setting from imp during the refresh, and so both
    // folders end in the import variant of the changed state.
    AddFile(inner, "y", F);
    memodir& quiet = AddFolder(*root, "quiet", H | F);
    // Serves as the counterpart: a file with no work must leave its folder at ST_FOLDER_OK even
    // though the root is marked by the other branches.
    AddFile(quiet, "z", H | F);
    FullRefresh(*root, false);

    EXPECT_EQ(c.State(), ST_CREATE_FOLDER_FAR);  // passed through, not turned into "changed"
    EXPECT_EQ(b.State(), ST_FOLDER_CHANGED);
    EXPECT_EQ(a.State(), ST_FOLDER_CHANGED);
    EXPECT_EQ(inner.State(), ST_IMPORT_FOLDER_CHANGED);
    EXPECT_EQ(imp.State(), ST_IMPORT_FOLDER_CHANGED);
    EXPECT_EQ(quiet.State(), ST_FOLDER_OK);
    EXPECT_EQ(root->State(), ST_FOLDER_CHANGED);
}

TEST(FullRefresh, RecomputesInheritanceCompactsAndFollowsTheDirection) {
    auto root = MakeRoot();
    memodir& dir = AddFolder(*root, "d", H | F);
    // Starts with inherited flags that no folder above justifies. The refresh has to clear them,
    // or the file would stay excluded and never reach ST_EXPORT.
    memofik& stale = AddFile(dir, "f", H | NF_IGNORE_INHERITED | NF_IMPORT_INHERITED, 1, 0, 1, 0);
    // With neither H nor F the node exists on no side, so the refresh drops it from the folder.
    AddFile(dir, "gone", 0);
    FullRefresh(*root, false);
    EXPECT_EQ(stale.m_flags & (NF_IGNORE_INHERITED | NF_IMPORT_INHERITED), 0u);
    EXPECT_EQ(ChildPaths(dir), Lines{"d/f"});
    EXPECT_EQ(stale.State(), ST_EXPORT);
    // A second refresh of the same tree must also take marks back: the file has no work in this
    // direction, so the folder returns to ST_FOLDER_OK.
    FullRefresh(*root, true);
    EXPECT_EQ(stale.State(), ST_FILE_OK);
    EXPECT_EQ(dir.State(), ST_FOLDER_OK);
}

TEST(OperationLists, NewFileInNewFoldersCreatesOutermostFirst) {
    auto root = MakeRoot();
    memodir& outer = AddFolder(*root, "o", H);
    memodir& inner = AddFolder(outer, "i", H);
    memofik& file = AddFile(inner, "f.htm", H);
    FullRefresh(*root, false);

    OperationStack list;
    file.ListOperations(list);
    // Called after the file's own operations, because the last pushed runs first. The parent o/i
    // is pushed before o, which makes o run first, then o/i, then the copy of the file into them.
    file.ListAncestorOperations(list);
    EXPECT_EQ(ExecutionOrder(list), (Lines{"1 far o", "1 far o/i", "22 far o/i/f.htm"}));
    EXPECT_FALSE(list.Overflowed());
}

TEST(OperationLists, WholeTreeInExecutionOrder) {
    auto root = MakeRoot();
    memodir& gone = AddFolder(*root, "gone", F);
    AddFile(gone, "a", F);
    memodir& fresh = AddFolder(*root, "new", H);
    AddFile(fresh, "b", H);
    // Neither this file nor the folder ign below may appear in the list. The file c in ign carries
    // no ignore flag itself and is left out through the one it inherits.
    AddFile(*root, "skip", H | NF_IGNORE);
    memodir& ign = AddFolder(*root, "ign", H | NF_IGNORE);
    AddFile(ign, "c", H);
    memodir& imp = AddFolder(*root, "imp", F | I);
    AddFile(imp, "d", F);
    // An import that is no longer on the server: the local copy is erased, which is the one
    // erasure on this side in the list.
    AddFile(*root, "old", H | I);
    FullRefresh(*root, false);

    OperationStack list;
    root->ListOperations(list);
    // Folders are created before their contents and removed after them; a folder's erasures
    // run before the rest of its work.
    EXPECT_EQ(ExecutionOrder(list), (Lines{"6 here old", "6 far gone/a", "2 far gone", "1 here imp",
                                           "22 here imp/d", "1 far new", "22 far new/b"}));
}

// Text and other files alternate in the folder: the text files run together, so that a server
// in ASCII type for text changes type twice, not at every file; erasures still run first and
// the subfolders after the files.
TEST(OperationLists, TextFilesOfAFolderRunTogether) {
    auto root = MakeRoot();
    AddFile(*root, "a.gif", H);
    AddFile(*root, "b.htm", H | T);
    AddFolder(*root, "sub", H);
    AddFile(*root, "c.gif", H);
    AddFile(*root, "d.htm", H | T);
    AddFile(*root, "gone.htm", F | T);
    FullRefresh(*root, false);
    // Within each group the files run in the opposite order to their adding: d.htm before b.htm,
    // then c.gif before a.gif. The erasure comes first although gone.htm was added last, and the
    // subfolder comes last although it was added between the files.
    const Lines expected = {"6 far gone.htm", "22 far d.htm", "22 far b.htm",
                            "22 far c.gif",   "22 far a.gif", "1 far sub"};
    OperationStack list;
    root->ListOperations(list);
    EXPECT_EQ(ExecutionOrder(list), expected);
    // A selection of the same nodes, in the same groups.
    std::vector<memofik*> nodes;
    // The children are passed in tree order, with text and binary files mixed, so the grouping
    // must be done by ListSelectionOperations itself.
    for (int i = 0; i < root->ChildCount(); ++i) nodes.push_back(root->Child(i));
    OperationStack selected;
    ListSelectionOperations(selected, nodes.data(), static_cast<int>(nodes.size()));
    EXPECT_EQ(ExecutionOrder(selected), expected);
}

// A name that changed kind is two nodes, the old kind's and the new one's: the old kind is
// erased (on the side that follows) before the new kind is created or copied there.
TEST(OperationLists, ANameThatChangedKindIsFreedFirst) {
    using Build = void (*)(memodir&);
    const struct {
        const char* what;
        bool reverse;
        // A plain function pointer is enough because the lambdas below capture nothing; each one
        // fills the empty root it receives.
        Build build;
        Lines expected;
    } cases[] = {
        {"folder became a file here", false,
         [](memodir& r) {
             AddFile(AddFolder(r, "foo", F), "a", F);
             AddFile(r, "foo", H);
         },
         {"6 far foo/a", "2 far foo", "22 far foo"}},
        {"file became a folder here", false,
         [](memodir& r) {
             AddFile(r, "bar", F);
             AddFile(AddFolder(r, "bar", H), "c", H);
         },
         {"6 far bar", "1 far bar", "22 far bar/c"}},
        {"folder became a file far", true,
         [](memodir& r) {
             // In the reverse direction a folder that is only here is normally left alone. This
             // one is emptied and removed because a file of the same name has to be created in its
             // place. The ignored file kept gets no operation of its own.
             memodir& foo = AddFolder(r, "foo", H);
             AddFile(AddFolder(foo, "in", H), "a", H);
             AddFile(foo, "kept", H | NF_IGNORE);
             AddFile(r, "foo", F);
         },
         {"6 here foo/in/a", "2 here foo/in", "2 here foo", "22 here foo"}},
        {"file became a folder far", true,
         [](memodir& r) {
             AddFile(r, "bar", H);
             AddFile(AddFolder(r, "bar", F), "c", F);
         },
         {"6 here bar", "1 here bar", "22 here bar/c"}},
        {"an import folder follows the server", false,
         [](memodir& r) {
             memodir& imp = AddFolder(r, "imp", H | F | I);
             // Without the clash, a local file imported in append mode would be kept once it is
             // gone from the server, as the FileState table shows. The folder that now has its
             // name on the server forces the erasure.
             AddFile(imp, "log", H | I | Mode(UM_APPEND));
             AddFolder(imp, "log", F | I);
         },
         {"6 here imp/log", "1 here imp/log"}},
        // Another letter case is another local name; the same kind is one node, never erased.
        {"no clash", true,
         [](memodir& r) {
             // Bar and bar differ by case, so the folder is created without erasing the file. The
             // two files named same and same2 show the usual outcome: the local one is untouched,
             // the far one is fetched.
             AddFile(r, "Bar", H);
             AddFolder(r, "bar", F);
             AddFile(r, "same", H);
             AddFile(r, "same2", F);
         },
         {"22 here same2", "1 here bar"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = MakeRoot();
        c.build(*root);
        FullRefresh(*root, c.reverse);
        OperationStack list;
        root->ListOperations(list);
        EXPECT_EQ(ExecutionOrder(list), c.expected);
    }
}

TEST(OperationLists, EraseFarCancelsFoldersThatKeepSomething) {
    auto root = MakeRoot();
    memodir& x = AddFolder(*root, "X", F);
    AddFile(x, "a", F);
    AddFile(x, "b", F);
    // An excluded file is not erased, so its folder X cannot be removed either.
    AddFile(x, "kept", F | NF_IGNORE);
    memodir& y = AddFolder(*root, "Y", F);
    AddFile(y, "c", F);
    AddFile(*root, "z", H | F);
    AddFile(*root, "local", H);
    FullRefresh(*root, false);

    OperationStack list;
    // A folder's removal is pushed before its contents so that it runs after them, at a point
    // where it is not yet known whether something inside stays. For X it is then cancelled in
    // place and shows as an entry without a path, while Y, emptied completely, keeps its removal.
    // The file z is erased far though it also exists here, and local, absent from the server, gets
    // no line.
    EXPECT_EQ(root->ListEraseFar(list, false), 0);
    EXPECT_EQ(ExecutionOrder(list),
              (Lines{"6 far z", "6 far Y/c", "2 far Y", "6 far X/b", "6 far X/a", "2 far -"}));
}

// Holds the connection and rules that the report tests share, together with the heading they
// expect. The language is set before each test because the expected lines are compared word for
// word in English.
class Report : public ::testing::Test {
protected:
    void SetUp() override {
        SetLanguage(Language::English);
        entry.name = "Shop";
        entry.serverUrl = "ftp.example.org";
        // The expected heading shows the part after the @, so this login appears as acct.
        entry.login = "bob@acct";
        rules.m_localRoot = "/home/u/site";
        rules.m_noext = true;
    }
    // Without the selection note its line breaks remain, so the operations start on the same line
    // of the report in both forms.
    std::string Heading(bool onSelection) const {
        return std::string("Shop\r\n\r\nURL : ftp.example.org\r\nlogin : acct\r\n") +
               (onSelection ? "( on the current selection )" : "") + "\r\n\r\n";
    }
    ConnectionEntry entry;
    SiteRules rules;
};

TEST_F(Report, LinesInExecutionOrderWithBothSidesPaths) {
    auto root = MakeRoot();
    AddFile(*root, "new.htm", H, 5, 0, 1, 0);
    // The two sides name this file differently: page.htm on the server is fetched into
    // page.htm.noext here. The folder docs.lnk below is likewise docs on the server, and the far
    // paths of its contents follow that name.
    AddFile(*root, "page.htm.noext", F | I);
    AddFile(*root, "old.gif", F);
    AddFile(*root, "quiet", H | F | NF_IGNORE);
    memodir& gone = AddFolder(*root, "gone", F);
    AddFile(gone, "x", F);
    memodir& docs = AddFolder(*root, "docs.lnk", H);
    AddFile(docs, "a.htm", H);
    AddFile(*root, "mine", H | I);
    FullRefresh(*root, false);

    // The old content must be gone from the result, as BuildReport replaces the text and does not
    // append to it.
    std::string text = "left over";
    const memofik* nodes[] = {root.get()};
    // The count of 8 covers the operation lines and not the heading. Passing the root alone counts
    // as the whole tree, so the heading has no selection note.
    EXPECT_EQ(BuildReport(text, entry, rules, nodes, 1), 8);
    // A folder's erasures first, as the operation lists run them.
    EXPECT_EQ(text, Heading(false) +
                        "ERASE FAR old.gif\r\n"
                        "ERASE FAR gone/x\r\n"
                        "ERASE FOLDER FAR gone\r\n"
                        "ERASE HERE /home/u/site/mine\r\n"
                        "EXPORT /home/u/site/new.htm -> new.htm\r\n"
                        "IMPORT page.htm -> /home/u/site/page.htm.noext\r\n"
                        "CREATE FOLDER FAR docs\r\n"
                        "EXPORT /home/u/site/docs.lnk/a.htm -> docs/a.htm\r\n");
}

TEST_F(Report, SelectionStartsWithItsMissingAncestors) {
    auto root = MakeRoot();
    memodir& outer = AddFolder(*root, "o", H);
    memodir& inner = AddFolder(outer, "i", H);
    memofik& file = AddFile(inner, "f.htm", H);
    memodir& imp = AddFolder(*root, "imp", F | I);
    FullRefresh(*root, false);

    std::string text;
    const memofik* nodes[] = {&file, &imp};
    // Two nodes are selected but four lines result, since the file cannot be sent before o and o/i
    // exist on the server. The import folder sits directly under the root and needs no such step.
    EXPECT_EQ(BuildReport(text, entry, rules, nodes, 2), 4);
    EXPECT_EQ(text, Heading(true) +
                        "CREATE FOLDER FAR o\r\n"
                        "CREATE FOLDER FAR o/i\r\n"
                        "EXPORT /home/u/site/o/i/f.htm -> o/i/f.htm\r\n"
                        "CREATE FOLDER HERE /home/u/site/imp\r\n");

    // Nothing to do: the heading alone.
    auto quiet = MakeRoot();
    FullRefresh(*quiet, false);
    const memofik* one[] = {quiet.get()};
    EXPECT_EQ(BuildReport(text, entry, rules, one, 1), 0);
    EXPECT_EQ(text, Heading(false));
}

TEST_F(Report, StopsTakingLinesAtTheLimit) {
    auto root = MakeRoot();
    // The lines grow from 44 bytes for file0.htm to 50 for file1999.htm, line ends included, so
    // the tree has at least 88000 bytes of lines to offer.
    for (int i = 0; i < 2000; ++i) AddFile(*root, "file" + std::to_string(i) + ".htm", H);
    FullRefresh(*root, false);
    std::string text;
    const memofik* nodes[] = {root.get()};
    const int lines = BuildReport(text, entry, rules, nodes, 1);
    EXPECT_LT(lines, 2000);
    EXPECT_GE(text.size(), kReportLimit);
    // Checked before each line: the last one started below the limit and is whole.
    const std::size_t lastStart = text.rfind("\r\n", text.size() - 3) + 2;
    // The search starts three bytes from the end, just before the final line break, and so finds
    // the end of the previous line; two bytes further the last line begins.
    EXPECT_LT(lastStart, kReportLimit);
    EXPECT_EQ(text.compare(lastStart, 7, "EXPORT "), 0);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST(PresenceCommands, ConsiderSynchronized) {
    auto root = MakeRoot();
    memodir& dir = AddFolder(*root, "d", H);
    memofik& file = AddFile(dir, "f", H, 5, 0, 3, 0);
    memofik& other = AddFile(dir, "g", H, 6, 0, 4, 0);
    FullRefresh(*root, false);
    memofik* selection[] = {&file};
    // Gives the selected file's local date and size to its far side, so that the comparison finds
    // them equal and no copy is needed. Nothing of this applies to g, which keeps the folder
    // marked as changed.
    ConsiderSynchronized(*root, dir, selection, 1, false);

    EXPECT_TRUE(dir.m_flags & NF_FAR);  // the selection's ancestors exist on the server now
    EXPECT_EQ(file.m_dateFar, 5);
    EXPECT_EQ(file.m_sizeFar, 3);
    EXPECT_EQ(file.State(), ST_FILE_OK);
    EXPECT_EQ(other.State(), ST_EXPORT);  // not selected
    EXPECT_EQ(dir.State(), ST_FOLDER_CHANGED);
    // Counts f alone; g is still missing on the server.
    EXPECT_EQ(dir.m_childrenFar, 1u);
}

TEST(PresenceCommands, ConsiderToSynchronize) {
    auto root = MakeRoot();
    memodir& dir = AddFolder(*root, "d", H | F);
    memofik& both = AddFile(dir, "both", H | F, 5, 5, 3, 3);
    memofik& farOnly = AddFile(dir, "far", F);
    memofik& ignored = AddFile(dir, "ign", F | NF_IGNORE, 0, 0, 0, 8);
    FullRefresh(*root, false);
    memofik* selection[] = {&both, &farOnly, &ignored};
    // Takes the far side away from the selected nodes. The file on both sides becomes a new local
    // one to send, and the one that was only far has no side left and leaves the tree, so farOnly
    // is not read after this call. The ignored file is passed over although it is selected.
    ConsiderToSynchronize(*root, dir, selection, 3, false);

    EXPECT_EQ(ChildPaths(dir), (Lines{"d/both", "d/ign"}));
    EXPECT_EQ(both.State(), ST_EXPORT);
    EXPECT_TRUE(ignored.m_flags & NF_FAR);
    // The ignored file is the one child still counted on the server.
    EXPECT_EQ(dir.m_childrenFar, 1u);
    EXPECT_TRUE((root->m_flags & (NF_HERE | NF_FAR)) == (NF_HERE | NF_FAR));
}

}  // namespace
}  // namespace orv
