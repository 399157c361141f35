// Safe replacement and the conflict check in local emulation: the far folder is a local one
// whose renames never replace a file (as on servers that refuse to rename over one), so every
// replacement erases the old copy only once the new one is complete beside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "comparison.h"
#include "engine_site.h"
#include "far_temp_name.h"
#include "texts.h"
#include "transfer_worker.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using enginetest::EngineSite;
using enginetest::Slurp;

constexpr std::int64_t kOld = 1600000000;
constexpr std::int64_t kNew = 1700000000;

// The names in a folder of the far side that are the program's temporary files.
int TemporaryFilesIn(const std::string& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (IsFarTemporaryName(entry.path().filename().string())) ++count;
    return count;
}

// A file's bytes without CR: local emulation stores text with CR LF.
std::string Text(const std::string& path) {
    std::string bytes = Slurp(path);
    std::erase(bytes, '\r');
    return bytes;
}

std::string Said(int textId, const std::string& path) {
    return FormatText(LoadText(textId), path);
}

// A site of one page and one picture in a folder, sent once.
void SendSite(EngineSite& site) {
    site.dir.Write("here/a.html", "<p>one</p>\n");
    site.dir.Write("here/sub/b.gif", "GIF89a-one");
    site.dir.SetTime("here/a.html", kOld);
    site.dir.SetTime("here/sub/b.gif", kOld);
    site.Load();
    ASSERT_TRUE(site.UpdateAll().ok) << site.LogText();
}

std::string Report(EngineSite& site) {
    std::string text;
    const memofik* node = site.root.get();
    (void)BuildReport(text, site.entry, site.rules, &node, 1, kNoReportLimit);
    return text;
}

TEST(SafeReplace, ReplacementGoesThroughATemporaryNameOnlyWhenAsked) {
    for (const bool safe : {true, false}) {
        EngineSite site;
        site.entry.options.safeReplace = safe;
        SendSite(site);
        // A new file goes straight to its name.
        EXPECT_EQ(site.LogText().find(Said(kTextRenameOverRefused, "a.html")), std::string::npos);

        site.dir.Write("here/a.html", "<p>two, longer</p>\n");
        site.dir.SetTime("here/a.html", kNew);
        site.Reload();
        const TransferResult result = site.UpdateAll();
        ASSERT_TRUE(result.ok) << site.LogText();
        EXPECT_EQ(result.conflicts, 0);
        EXPECT_EQ(Text(site.Far("a.html")), "<p>two, longer</p>\n");
        EXPECT_EQ(TemporaryFilesIn(site.Far("")), 0);
        // This far side never renames over a file: the old copy went once the new one was whole.
        EXPECT_EQ(site.LogText().find(Said(kTextRenameOverRefused, "a.html")) != std::string::npos, safe)
            << site.LogText();
        EXPECT_EQ(site.Node("a.html")->State(), ST_FILE_OK);
    }
}

TEST(SafeReplace, ChangedServerCopiesAreLeftAloneAndReported) {
    struct Case {
        const char* what;
        bool erase;  // the local file is removed (else changed)
        bool check;
    };
    const Case cases[] = {
        {"replace", false, true},
        {"erase", true, true},
        {"replace, check off", false, false},
        {"erase, check off", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineSite site;
        site.entry.options.conflictCheck = c.check;
        SendSite(site);
        site.dir.Write("far/a.html", "<p>someone else's fix</p>\n");
        if (c.erase) {
            fs::remove(site.Here("a.html"));
        } else {
            site.dir.Write("here/a.html", "<p>two</p>\n");
            site.dir.SetTime("here/a.html", kNew);
        }
        site.Reload();
        const TransferResult result = site.UpdateAll();
        ASSERT_TRUE(result.ok) << site.LogText();
        const bool left = c.check;
        EXPECT_EQ(result.conflicts, left ? 1 : 0);
        EXPECT_EQ(site.LogText().find(Said(kTextConflict, "a.html")) != std::string::npos, left);
        if (left) {
            EXPECT_EQ(Text(site.Far("a.html")), "<p>someone else's fix</p>\n");
            const memofik* node = site.Node("a.html");
            ASSERT_NE(node, nullptr);
            EXPECT_TRUE(node->m_flags & NF_CONFLICT);
            // Still to do, and said to be a conflict.
            EXPECT_NE(Report(site).find(LoadText(891) + " " + LoadText(c.erase ? 699 : 700)), std::string::npos)
                << Report(site);
        } else if (c.erase) {
            EXPECT_FALSE(fs::exists(site.Far("a.html")));
        } else {
            EXPECT_EQ(Text(site.Far("a.html")), "<p>two</p>\n");
        }
        // The other file of the site, unchanged on the server, is not touched either way.
        EXPECT_EQ(Slurp(site.Far("sub/b.gif")), "GIF89a-one");
    }
}

TEST(SafeReplace, AFolderHoldingAChangedFileStays) {
    EngineSite site;
    SendSite(site);
    site.dir.Write("here/sub/c.gif", "GIF89a-c");
    site.Load();
    ASSERT_TRUE(site.UpdateAll().ok) << site.LogText();
    site.dir.Write("far/sub/b.gif", "GIF89a-someone's");
    fs::remove_all(site.Here("sub"));
    site.Reload();
    const TransferResult result = site.UpdateAll();
    ASSERT_TRUE(result.ok) << site.LogText();
    EXPECT_EQ(result.conflicts, 1);
    EXPECT_EQ(Slurp(site.Far("sub/b.gif")), "GIF89a-someone's");
    EXPECT_FALSE(fs::exists(site.Far("sub/c.gif")));  // unchanged: erased as asked
    EXPECT_NE(site.LogText().find(Said(kTextFolderKept, "sub")), std::string::npos) << site.LogText();
}

TEST(SafeReplace, AFileGoneFromTheServer) {
    for (const bool erase : {true, false}) {
        SCOPED_TRACE(erase ? "erase" : "send");
        EngineSite site;
        SendSite(site);
        fs::remove(site.Far("a.html"));
        if (erase) {
            fs::remove(site.Here("a.html"));
        } else {
            site.dir.Write("here/a.html", "<p>two</p>\n");
            site.dir.SetTime("here/a.html", kNew);
        }
        site.Reload();
        const TransferResult result = site.UpdateAll();
        ASSERT_TRUE(result.ok) << site.LogText();
        EXPECT_EQ(result.conflicts, 0);
        if (erase) {
            // Nothing left to erase: done, not failed.
            EXPECT_NE(site.LogText().find(Said(kTextNothingToErase, "a.html")), std::string::npos);
            EXPECT_EQ(site.Node("a.html"), nullptr);
        } else {
            // Nobody's copy to keep: sent, straight to its name.
            EXPECT_EQ(Text(site.Far("a.html")), "<p>two</p>\n");
            EXPECT_EQ(site.LogText().find(Said(kTextRenameOverRefused, "a.html")), std::string::npos);
        }
    }
}

TEST(SafeReplace, LeftoversOfCutRunsGoWhenTheirFolderIsListed) {
    const std::string own = NewFarTemporaryName();
    ReleaseFarTemporary(own);
    const std::string host = own.substr(own.size() - 12, 8);
    const std::string dead = ".orvesta-2147483647-3-" + host + ".tmp";
    const std::string live = NewFarTemporaryName();  // as another upload of this process would
    for (const bool byCheck : {true, false}) {
        SCOPED_TRACE(byCheck ? "the conflict check's listing" : "a listing of the server");
        EngineSite site;
        SendSite(site);
        site.dir.Write("far/sub/" + dead, "half a page");
        site.dir.Write("far/sub/" + live, "a page on its way");
        if (byCheck) {
            site.dir.Write("here/sub/b.gif", "GIF89a-two");
            site.dir.SetTime("here/sub/b.gif", kNew);
            site.Load();
            ASSERT_TRUE(site.UpdateAll().ok) << site.LogText();
        } else {
            ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
            EXPECT_EQ(site.Node("sub/" + dead), nullptr);
            EXPECT_EQ(site.Node("sub/" + live), nullptr);  // never a node of the site
        }
        EXPECT_FALSE(fs::exists(site.Far("sub/" + dead)));
        EXPECT_TRUE(fs::exists(site.Far("sub/" + live)));
        EXPECT_NE(site.LogText().find(Said(kTextLeftoverRemoved, "sub/" + dead)), std::string::npos)
            << site.LogText();
    }
    ReleaseFarTemporary(live);
}

}  // namespace
}  // namespace orv
