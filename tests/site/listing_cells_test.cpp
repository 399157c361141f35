// The cells of the comparison listing and the listing order of a folder's children.
#include "listing_cells.h"

#include <gtest/gtest.h>

#include <memory>

#include "comparison.h"

namespace orv {
namespace {

struct IconCase {
    NodeFlags flags;
    int slot;
};

TEST(ListingCells, IconSlotOfEveryKindOfNode) {
    // For an exported file, ASCII adds 7 to the slot and a shortcut adds 14, so both together turn
    // 31 into 52. Folders follow a different step: a shortcut moves 16 to 25. The link rows differ
    // only in NF_LINK_RESOLVED, without which a link has no state icon even when its folder state
    // is set.
    const IconCase cases[] = {
        {ST_EXPORT, 31},
        {ST_EXPORT | NF_ASCII, 38},
        {ST_EXPORT | NF_SHORTCUT, 45},
        {ST_EXPORT | NF_ASCII | NF_SHORTCUT, 52},
        {ST_IMPORT_OK | NF_ASCII | NF_SHORTCUT, 58},
        {ST_FOLDER_CHANGED | NF_FOLDER, 16},
        {ST_FOLDER_CHANGED | NF_FOLDER | NF_SHORTCUT, 25},
        {ST_FOLDER_OK | NF_FOLDER | NF_LINK, kSlotNoState},  // link not yet looked up
        {ST_FOLDER_OK | NF_FOLDER | NF_LINK | NF_LINK_RESOLVED, 14},
        {ST_NONE | NF_ASCII, kSlotNoState},
    };
    for (const auto& c : cases) {
        memofik node(nullptr, "a", c.flags, 0, 0, 0, 0);
        EXPECT_EQ(NodeIconSlot(node), c.slot) << std::hex << c.flags;
    }
}

TEST(ListingCells, RootAndShownFolderRows) {
    ConnectionEntry entry;
    entry.localFolder = "/home/me/site";
    entry.subAccountFolder = "www";
    memodir root(4, nullptr, "", NF_HERE | NF_FAR, 0, 0, 0, 0);
    entry.serverUrl = "ftp.example.org";
    EXPECT_EQ(RowIconSlot(root, ListRow::ShownRoot, entry), kSlotServerRoot);
    // The same root and row now get the local icon, so the choice rests on the entry's address and
    // not on the node's flags.
    entry.serverUrl = "K";
    EXPECT_EQ(RowIconSlot(root, ListRow::ShownRoot, entry), kSlotLocalRoot);
    EXPECT_EQ(CellText(root, ListRow::ShownRoot, COL_NAME, entry), "/home/me/site <-> www");
    memodir sub(4, &root, "pages/old", NF_HERE, 0, 0, 0, 0);
    EXPECT_EQ(RowIconSlot(sub, ListRow::ShownFolder, entry), kSlotUpFolder);
    // The row of the folder being shown carries its whole path, while the same node listed as a
    // child carries just the last part, "old".
    EXPECT_EQ(CellText(sub, ListRow::ShownFolder, COL_NAME, entry), "pages/old");
    EXPECT_EQ(CellText(sub, ListRow::Child, COL_NAME, entry), "old");
}

TEST(ListingCells, FileOnlyHereFillsTheHereColumnsOnly) {
    // The language is shared by the whole process, so the tests that read translated text set it
    // first and go back to English before they end.
    SetLanguage(Language::English);
    ConnectionEntry entry;
    // The size has a fraction to show that the cell drops it and groups the digits: 1234567.4
    // becomes "1,234,567".
    memofik file(nullptr, "index.html", NF_HERE | ST_EXPORT, 1000000000, 0, 1234567.4, 0);
    EXPECT_EQ(CellText(file, ListRow::Child, COL_PRESENCE, entry), "H");
    EXPECT_EQ(CellText(file, ListRow::Child, COL_SIZE_FAR, entry), "");
    EXPECT_EQ(CellText(file, ListRow::Child, COL_SIZE_HERE, entry), "1,234,567");
    EXPECT_EQ(CellText(file, ListRow::Child, COL_DATE_FAR, entry), "");
    // Just checked for being filled, without tying the test to one date format.
    EXPECT_FALSE(CellText(file, ListRow::Child, COL_DATE_HERE, entry).empty());
    // Presence is read from the flags at each call, so changing the node is enough to change the
    // cell. The far letter comes first in both languages.
    file.m_flags |= NF_FAR;
    EXPECT_EQ(CellText(file, ListRow::Child, COL_PRESENCE, entry), "FH");
    SetLanguage(Language::French);
    EXPECT_EQ(CellText(file, ListRow::Child, COL_PRESENCE, entry), "LI");
    SetLanguage(Language::English);
}

TEST(ListingCells, SubtreeCounts) {
    SetLanguage(Language::English);
    struct Case {
        std::uint32_t files, folders;
        const char* text;
    };
    // A single kind is spelled out, with the singular for 1 and grouped digits above 999. As soon
    // as both counts are non-zero the short form with one letter per kind is used, and two zeros
    // give an empty cell.
    const Case cases[] = {
        {0, 0, ""},         {1, 0, "1 file"},    {2, 0, "2 files"},  {1234, 0, "1,234 files"},
        {0, 1, "1 folder"}, {0, 3, "3 folders"}, {1, 3, "1 f + 3 F"}};
    for (const auto& c : cases)
        EXPECT_EQ(CountsText(c.files, c.folders), c.text) << c.files << "/" << c.folders;
    SetLanguage(Language::French);
    // The letters are translated too, and "F" changes sides: it marks folders in English and files
    // in French.
    EXPECT_EQ(CountsText(1, 3), "1 F + 3 R");
    SetLanguage(Language::English);
}

TEST(ListingCells, CaptionAndColoursFollowTypeAndDirection) {
    ConnectionEntry entry;
    struct Case {
        std::int32_t type;
        bool reverse;
        int caption, colour, mode;
    };
    // For the two-way type the direction picks both caption and colour, 450 and 7 forward against
    // 459 and 8 in reverse. A reversed local connection shares colour 8 but has caption 460. The
    // write-only and read-only types have captions, colours and view modes of their own.
    const Case cases[] = {
        {CT_FTP_BOTH, false, 450, 7, kModeNormal},    {CT_FTP_BOTH, true, 459, 8, kModeNormal},
        {CT_LOCAL, true, 460, 8, kModeNormal},        {CT_FTP_WRITE, true, 451, 10, kModeWriteOnly},
        {CT_FTP_READ, false, 452, 11, kModeReadOnly},
    };
    for (const auto& c : cases) {
        entry.connectionType = c.type;
        EXPECT_EQ(CaptionTextId(entry, c.reverse), c.caption) << c.type;
        EXPECT_EQ(ListColourSlot(entry, c.reverse), c.colour) << c.type;
        EXPECT_EQ(InitialViewMode(entry), c.mode) << c.type;
    }
    EXPECT_EQ(CaptionColourSlot(1), 4);
    EXPECT_EQ(CaptionColourSlot(9), 0);
}

TEST(ListingOrder, FoldersFirstThenByPathWithoutCase) {
    memodir root(4, nullptr, "", NF_HERE | NF_FAR, 0, 0, 0, 0);
    const char* files[] = {"b.html", "A.html", "c.html"};
    // Files go in before folders and out of order, so the sort has to move both groups.
    for (const char* f : files) root.AppendChild(std::make_unique<memofik>(&root, f, NF_HERE, 0, 0, 0, 0));
    root.AppendChild(std::make_unique<memodir>(4, &root, "zeta", NF_HERE, 0, 0, 0, 0));
    root.AppendChild(std::make_unique<memodir>(4, &root, "Alpha", NF_HERE, 0, 0, 0, 0));
    // The result is the number of folders, which is also the index of the first file: with 2
    // folders, Child(2) is "A.html". An empty folder gives 0.
    EXPECT_EQ(root.SortForDisplay(), 2);
    const char* expected[] = {"Alpha", "zeta", "A.html", "b.html", "c.html"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(root.Child(i)->m_path, expected[i]);
    // Sorting again must give the same count and order, so callers may repeat it.
    EXPECT_EQ(root.SortForDisplay(), 2);  // already in order: unchanged
    EXPECT_EQ(root.Child(0)->m_path, "Alpha");
    memodir empty(4, nullptr, "", 0, 0, 0, 0, 0);
    EXPECT_EQ(empty.SortForDisplay(), 0);
}

}  // namespace
}  // namespace orv
