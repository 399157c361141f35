// Files of many blocks against real servers, in both data connection modes: the bytes arrive as
// they would in 1,024-byte chunks (binary, text, converted text), the progress counts every
// chunk of the file, and a stop in the middle of a throttled transfer ends it promptly.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine_site.h"
#include "ftp_far_side.h"
#include "key_table.h"
#include "stream_converter.h"
#include "test_servers.h"
#include "texts.h"
#include "transfer_sink.h"
#include "transfer_worker.h"
#include "server_entry.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using enginetest::EngineSite;
using enginetest::Slurp;
using test::ServerKind;
using test::TestServer;

constexpr std::int64_t kOld = 1600000000;

// Records, for every file copied, the chunk count announced and the counters at its end.
class CountingSink final : public TransferSink {
public:
    struct Copy {
        std::int64_t announced = 0, chunks = 0, bytes = 0;
    };
    void OnConnecting() override {}
    void OnCopied(double, double) override { copies.push_back({m_announced, FileChunks(), FileBytes()}); }
    void OnWorkerDone(int) override {}
    std::string Log() {
        std::string all;
        for (std::string line; PopResponse(line);) all += line + "\n";
        return all;
    }
    std::vector<Copy> copies;
    bool stopLogged = false;

protected:
    void OnStatus(int kind, std::int64_t value) override {
        if (kind == kStatusFileChunks) m_announced = value;
        if (kind == kStatusLogText && value == kTextStopRegistered) stopLogged = true;
    }

private:
    std::int64_t m_announced = 0;
};

std::int64_t ChunksOf(std::size_t size) {
    return static_cast<std::int64_t>(size / kFtpChunk) + 1;
}

// Bytes that differ everywhere, so that a block sent twice or out of place shows.
std::string Binary(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 11);
    return bytes;
}

// Lines ending in CR LF, some of them holding a reference of the keys file.
std::string Page(std::size_t size, bool references) {
    std::string text;
    for (int line = 0; text.size() < size; ++line) {
        text += "line " + std::to_string(line) + std::string(static_cast<std::size_t>(line % 97), 'x');
        if (references && line % 5 == 0) text += " \xA7Name\xA7 caf\xE9";
        text += "\r\n";
    }
    return text;
}

std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

struct Case {
    ServerKind kind;
    bool passive;
    const char* system;  // pyftpdlib's SYST answer; not UNIX: text goes in ASCII type
};

class BigFiles : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { Start({}); }
    void Start(test::ServerOptions options) {
        std::string why;
        options.systemReply = GetParam().system;
        m_server = TestServer::Start(GetParam().kind, options, &why);
        if (!m_server) GTEST_SKIP() << why;
        ConnectionEntry& entry = m_site.entry;
        enginetest::LogInTo(entry, *m_server);
        entry.timeout = 20;
        m_site.runner = std::make_unique<HeadlessRunner>(
            std::make_shared<StandardFarSides>(DriveMap{}, GetParam().passive));
    }
    // Runs the stack with a worker of our own, so that the sink's counters can be read.
    bool RunStack(CountingSink& sink, const std::atomic<bool>& stop) {
        StandardFarSides factory(DriveMap{}, GetParam().passive);
        bool ok = false;
        {
            CTransferWorker worker(m_site.Target(), sink, stop, factory);
            ok = worker.Run();
        }
        factory.RunEnded();
        return ok;
    }
    // Every copy ended at the count it announced, and the counts announced are those of `sizes`
    // (in the stack's order, which is not the test's).
    static void ExpectCounted(const CountingSink& sink, const std::vector<std::size_t>& sizes) {
        std::vector<std::int64_t> announced, expected;
        for (const CountingSink::Copy& copy : sink.copies) {
            EXPECT_EQ(copy.chunks, copy.announced);
            announced.push_back(copy.announced);
        }
        for (const std::size_t size : sizes) expected.push_back(ChunksOf(size));
        std::sort(announced.begin(), announced.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(announced, expected);
    }
    fs::path Remote(const std::string& rel) const { return m_server->Site() / rel; }

    EngineSite m_site{std::make_shared<StandardFarSides>(DriveMap{})};
    std::unique_ptr<TestServer> m_server;
};

TEST_P(BigFiles, UploadAndDownloadByteExact) {
    EngineSite& site = m_site;
    const std::string keys = "#apport Name\nit's \xE9t\xE9\n";
    site.dir.Write("keys.pmt", keys);
    site.entry.convert = 1;
    site.entry.convertFile = site.dir / "keys.pmt";
    // Sizes off every block boundary, one a whole number of chunks, one empty.
    const std::string binary = Binary((5u << 20) + 777);
    const std::string even = Binary(3u << 20);
    const std::string page = Page(3u << 20, true);
    const std::string notes = Page(1u << 20, false);
    site.dir.Write("here/big.bin", binary);
    site.dir.Write("here/even.bin", even);
    site.dir.Write("here/empty.bin", "");
    site.dir.Write("here/page.html", page);   // converted: a text of the keys file's entry
    site.dir.Write("here/notes.txt", notes);  // converted too, but holds nothing to convert
    for (const char* name : {"big.bin", "even.bin", "empty.bin", "page.html", "notes.txt"})
        site.dir.SetTime(std::string("here/") + name, kOld);
    site.Load();
    site.stack.Clear();
    site.root->ListOperations(site.stack);
    CountingSink sink;
    std::atomic<bool> stop{false};
    ASSERT_TRUE(RunStack(sink, stop)) << sink.Log();

    // What the same conversion gives in 1,024-byte chunks.
    KeyTable table;
    (void)table.LoadBytes(keys, KeyDialect::Orvesta);
    std::string converted;
    std::size_t at = 0;
    const TextUploadResult r = RunTextUpload(
        [&](char* buffer, std::size_t max, std::size_t& got) {
            got = page.copy(buffer, max, at);
            at += got;
            return true;
        },
        [&](std::string_view bytes) {
            converted.append(bytes);
            return true;
        },
        &table, true, kFtpChunkBytes);
    ASSERT_TRUE(r.ok());
    ASSERT_NE(converted.find("it's &eacute;t&eacute;"), std::string::npos);
    EXPECT_TRUE(Slurp(Remote("big.bin")) == binary);
    EXPECT_TRUE(Slurp(Remote("even.bin")) == even);
    EXPECT_TRUE(Slurp(Remote("empty.bin")).empty());
    // Converted text goes with LF line ends, as bytes or in ASCII type.
    EXPECT_TRUE(Slurp(Remote("page.html")) == converted);
    EXPECT_TRUE(Slurp(Remote("notes.txt")) == WithoutCr(notes));
    ExpectCounted(sink, {binary.size(), even.size(), 0, page.size(), notes.size()});

    // Back again: the server's files fetched into an empty local folder.
    for (const char* name : {"big.bin", "even.bin", "empty.bin", "page.html", "notes.txt"})
        fs::remove(site.Here(name));
    // In ASCII type the server sends CR LF, which arrives as LF.
    test::WriteFile(Remote("notes.txt"), WithoutCr(notes));
    site.NewTree();
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
    FullRefresh(*site.root, true);
    site.stack.Clear();
    site.root->ListOperations(site.stack);
    CountingSink back;
    ASSERT_TRUE(RunStack(back, stop)) << back.Log();
    EXPECT_TRUE(Slurp(site.Here("big.bin")) == binary);
    EXPECT_TRUE(Slurp(site.Here("even.bin")) == even);
    EXPECT_TRUE(Slurp(site.Here("empty.bin")).empty());
    EXPECT_TRUE(Slurp(site.Here("notes.txt")) == WithoutCr(notes));
    std::vector<std::size_t> farSizes;
    for (const char* name : {"big.bin", "even.bin", "empty.bin", "page.html", "notes.txt"})
        farSizes.push_back(static_cast<std::size_t>(fs::file_size(Remote(name))));
    ExpectCounted(back, farSizes);
}

// Throttled to 1 MB/s, a 32 MB copy would take half a minute: the stop must not wait for it, nor
// for a block that the large blocks of a fast link would make long.
TEST_P(BigFiles, AStopInTheMiddleOfAThrottledCopyIsPrompt) {
    m_server.reset();
    test::ServerOptions options;
    options.maxRate = 1 << 20;
    Start(options);
    if (!m_server) return;
    EngineSite& site = m_site;
    const std::string binary = Binary(32u << 20);
    for (const bool download : {false, true}) {
        SCOPED_TRACE(download ? "download" : "upload");
        if (download) {
            fs::remove(site.Here("big.bin"));
            test::WriteFile(Remote("big.bin"), binary);
            m_server->Adopt(Remote("big.bin"));
            site.NewTree();
            site.Load();
            ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
            FullRefresh(*site.root, true);
        } else {
            site.dir.Write("here/big.bin", binary);
            site.Load();
        }
        site.stack.Clear();
        site.root->ListOperations(site.stack);
        ASSERT_EQ(site.stack.Size(), 1u);
        CountingSink sink;
        std::atomic<bool> stop{false};
        std::chrono::steady_clock::time_point asked;
        std::thread watcher([&] {
            while (sink.FileBytes() < (2 << 20)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            asked = std::chrono::steady_clock::now();
            stop = true;
        });
        EXPECT_FALSE(RunStack(sink, stop)) << sink.Log();
        const auto ended = std::chrono::steady_clock::now();
        watcher.join();
        EXPECT_LT(ended - asked, std::chrono::seconds(3));
        EXPECT_TRUE(sink.stopLogged);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, BigFiles,
                         ::testing::Values(Case{ServerKind::Pyftpdlib, false, ""},
                                           Case{ServerKind::Pyftpdlib, true, "215 Windows_NT"},
                                           Case{ServerKind::Vsftpd, false, ""},
                                           Case{ServerKind::Vsftpd, true, ""}),
                         [](const auto& p) {
                             return std::string(p.param.kind == ServerKind::Pyftpdlib ? "pyftpdlib"
                                                                                      : "vsftpd") +
                                    (p.param.passive ? "_passive" : "_active") +
                                    (*p.param.system ? "_ascii" : "");
                         });

}  // namespace
}  // namespace orv
