// Files whose bytes are those last sent are not sent again, and files restored to an older
// date are sent when the entry asks for it: whole runs of a document against real servers and
// in local emulation. Whether a run sent a file is read from its log; the server's copies keep
// their dates (one changed behind the engine's back is, to the conflict check, someone else's).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document_site.h"
#include "sent_files.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::Backend;
using test::DocumentSite;

// Where the log stands: Sent() reports what the runs after it sent.
std::size_t LogMark(const DocumentSite& site) {
    return site.runner->Log().size();
}

// The files of `files` sent since `mark`.
std::vector<std::string> Sent(const DocumentSite& site, const std::vector<std::string>& files, std::size_t mark) {
    const std::vector<std::string>& log = site.runner->Log();
    std::vector<std::string> sent;
    for (const std::string& rel : files) {
        const std::string line = "sending " + site.Here(rel) + " ";
        for (std::size_t i = mark; i < log.size(); ++i) {
            if (log[i].starts_with(line)) {
                sent.push_back(rel);
                break;
            }
        }
    }
    return sent;
}

bool InStep(DocumentSite& site, const std::vector<std::string>& files) {
    for (const std::string& rel : files) {
        const memofik* node = site.Node(rel);
        if (!node || node->State() != ST_FILE_OK) return false;
    }
    return true;
}

// "Update the whole web" when there may be nothing to do.
bool Update(DocumentSite& site) {
    memofik* root = site.doc->Root();
    const RunOutcome outcome = site.doc->UpdateSelection(1, &root);
    return outcome == RunOutcome::NothingToDo || (outcome == RunOutcome::Ran && site.doc->LastTransfer().ok);
}

class SentRecord : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string why;
        if (!site.Start(GetParam(), &why)) GTEST_SKIP() << why;
    }
    DocumentSite site;
};

TEST_P(SentRecord, TouchedFilesWithTheSameBytesAreNotSent) {
    const std::vector<std::string> files{"page.html", "pic.gif", "dir/other.html", "dir/big.gif"};
    site.WriteHere("page.html", "<p>caf\xe9</p>\n");
    site.WriteHere("pic.gif", std::string("GIF\0\x01\x02", 6));
    site.WriteHere("dir/other.html", "<p>one</p>\n");
    site.WriteHere("dir/big.gif", std::string(300000, '\x7f'));
    site.Open();
    ASSERT_TRUE(site.UpdateAll()) << site.Log();
    std::size_t mark = LogMark(site);

    // A fresh checkout: every date new, one page changed.
    for (const std::string rel : {"page.html", "pic.gif", "dir/big.gif"})
        site.WriteHere(rel, test::ReadFile(site.Here(rel)), DocumentSite::kNew);
    site.WriteHere("dir/other.html", "<p>two</p>\n", DocumentSite::kNew);
    site.Open();
    ASSERT_TRUE(site.UpdateAll()) << site.Log();
    EXPECT_EQ(Sent(site, files, mark), std::vector<std::string>{"dir/other.html"}) << site.Log();
    EXPECT_NE(test::ReadFile(site.Far("dir/other.html")).find("two"), std::string::npos);
    const std::string log = site.Log();
    EXPECT_NE(log.find("page.html: the same bytes as last sent, not sent again"), std::string::npos) << log;
    EXPECT_NE(log.find("3 files had the same bytes as last sent"), std::string::npos) << log;

    // Reopened: in step, nothing to do, and still nothing sent.
    site.Open();
    EXPECT_TRUE(InStep(site, files));
    mark = LogMark(site);
    ASSERT_TRUE(Update(site)) << site.Log();
    EXPECT_TRUE(Sent(site, files, mark).empty());
}

// The bytes compared are those the server gets: after the conversion of the keys file.
TEST_P(SentRecord, AConvertedPageComparesItsConvertedBytes) {
    site.Dir().Write("keys.pmt", "#apport Price\n12 EUR\n");
    site.entry.convert = 1;
    site.entry.convertFile = site.Dir() / "keys.pmt";
    ASSERT_TRUE(site.SaveEntry());
    site.WriteHere("shop.html", "\xA7price\xA7 caf\xe9\n");
    site.Open();
    ASSERT_TRUE(site.UpdateAll()) << site.Log();
    std::size_t mark = LogMark(site);

    // Other local bytes (CR LF), the same converted ones: not sent.
    site.WriteHere("shop.html", "\xA7price\xA7 caf\xe9\r\n", DocumentSite::kNew);
    site.Open();
    ASSERT_TRUE(site.UpdateAll()) << site.Log();
    EXPECT_TRUE(Sent(site, {"shop.html"}, mark).empty()) << site.Log();

    // The same local bytes, another key value: sent.
    site.Dir().Write("keys.pmt", "#apport Price\n13 EUR\n");
    mark = LogMark(site);
    site.WriteHere("shop.html", "\xA7price\xA7 caf\xe9\r\n", DocumentSite::kNew + 10);
    site.Open();
    ASSERT_TRUE(site.UpdateAll()) << site.Log();
    EXPECT_EQ(Sent(site, {"shop.html"}, mark).size(), 1u) << site.Log();
    EXPECT_NE(test::ReadFile(site.Far("shop.html")).find("13 EUR caf&eacute;"), std::string::npos);
}

// Without a usable record a touched file goes as it always did.
TEST_P(SentRecord, AMissingOrDamagedRecordMeansSending) {
    site.WriteHere("page.html", "<p>same</p>\n");
    site.WriteHere("pic.gif", "GIF89a");
    site.Open();
    ASSERT_TRUE(site.UpdateAll()) << site.Log();
    const std::string record = site.EntryFolder() + "/sent";
    const struct {
        const char* name;
        void (*damage)(const std::string& path);
    } cases[] = {
        {"missing", [](const std::string& path) { fs::remove(path); }},
        {"a byte changed",
         [](const std::string& path) {
             std::string bytes = test::ReadFile(path);
             bytes[bytes.size() / 2] ^= 1;
             test::WriteFile(path, bytes);
         }},
        {"cut short",
         [](const std::string& path) {
             const std::string bytes = test::ReadFile(path);
             test::WriteFile(path, bytes.substr(0, bytes.size() / 2));
         }},
    };
    std::int64_t time = DocumentSite::kNew;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fs::exists(record));
        c.damage(record);
        std::size_t mark = LogMark(site);
        time += 100;
        site.WriteHere("page.html", "<p>same</p>\n", time);
        site.WriteHere("pic.gif", "GIF89a", time);
        site.Open();
        ASSERT_TRUE(site.UpdateAll()) << site.Log();
        EXPECT_EQ(Sent(site, {"page.html", "pic.gif"}, mark).size(), 2u) << site.Log();
    }
}

// A file put back at an older date: sent when the entry says so (both directions), never
// otherwise; a listing in between does not make the unchanged files go again.
TEST_P(SentRecord, AnOlderLocalDateSendsWhenAsked) {
    const std::vector<std::string> files{"older.gif", "older-same.html", "newer.html", "same.html"};
    const std::int64_t later = static_cast<std::int64_t>(std::time(nullptr)) + 3600;
    for (const bool onDateChange : {false, true}) {
        SCOPED_TRACE(onDateChange ? "send on date change" : "by the usual rules");
        DocumentSite run;
        std::string why;
        ASSERT_TRUE(run.Start(GetParam(), &why)) << why;
        run.entry.options.sendOnDateChange = onDateChange;
        ASSERT_TRUE(run.SaveEntry());
        run.WriteHere("older.gif", "version 2");
        run.WriteHere("older-same.html", "<p>kept</p>\n");
        run.WriteHere("newer.html", "<p>1</p>\n");
        run.WriteHere("same.html", "<p>same</p>\n");
        run.Open();
        ASSERT_TRUE(run.UpdateAll()) << run.Log();
        // The snapshot now holds the server's dates, the record the sent ones.
        ASSERT_TRUE(run.ReadFarListing()) << run.Log();
        ASSERT_TRUE(run.doc->Save());
        std::size_t mark = LogMark(run);

        run.WriteHere("older.gif", "version 1", DocumentSite::kOld - 5000);  // same size
        run.WriteHere("older-same.html", "<p>kept</p>\n", DocumentSite::kOld - 5000);
        run.WriteHere("newer.html", "<p>2</p>\n", later);
        run.Open();
        // Its server date is not its sent one, but nothing changed: in step.
        EXPECT_TRUE(InStep(run, {"same.html"}));
        ASSERT_TRUE(Update(run)) << run.Log();
        const std::vector<std::string> expected =
            onDateChange ? std::vector<std::string>{"older.gif", "newer.html"} : std::vector<std::string>{"newer.html"};
        EXPECT_EQ(Sent(run, files, mark), expected) << run.Log();
        if (onDateChange) {
            EXPECT_EQ(test::ReadFile(run.Far("older.gif")), "version 1");
        }
        run.Open();
        EXPECT_TRUE(InStep(run, files));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, SentRecord,
                         ::testing::Values(Backend::Local, Backend::Pyftpdlib, Backend::Vsftpd),
                         [](const ::testing::TestParamInfo<Backend>& p) { return test::BackendName(p.param); });

}  // namespace
}  // namespace orv
