/*
 * Checks how a connection's settings are written to and read from its `tumb` file, a plain run of
 * 31 fields without tags, so that order alone gives a value its meaning. Some tests build the
 * bytes by hand and load them, others save an entry and read it back, and a few call the encoder
 * and decoder directly without touching the disk. The fixture gives each test its own root with
 * one entry folder named "site" and its own password key. Along the way the tests pin down what a
 * short or damaged file leaves in the entry, how the password is sealed, and when the import
 * folder and the `plok` snapshot are created.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "byte_builder.h"
#include "parameters_file.h"
#include "password_seal.h"
#include "temp_dir.h"

namespace orv {
namespace {

using test::Bytes;

// Fields 1-23, present in files of every version.
Bytes Head(std::string_view storedPassword = "plainpw") {
    // The order is the format, so a value cannot be moved or left out without shifting all that
    // follow. Field 3 is the allowed space, and fields 21 and 22 are the total time and bytes in
    // their 32-bit forms.
    Bytes b;
    b.I32(5).I32(1).I32(7000000).I32(1).I32(1234);
    b.Text("txt htm").Text("/tmp/imp").Text("ftp.example.org").Text(storedPassword).Text("login");
    b.Text("www").Text("/home/me/site").Text("junk").Text("bak").Text("100");
    b.I32(30).I32(5).I32(CT_FTP_READ).Text("res").Text("www.example.org").I32(4000).I32(8000).I32(0);
    return b;
}
// This helper and the next two append to the same builder and have to be called in turn after
// Head.
Bytes& Fields24To25(Bytes& b) {
    return b.Text("htm").I32(1);
}
Bytes& Fields26To27(Bytes& b) {
    return b.I32(1).Text("/keys.pmt");
}
Bytes& Fields28To31(Bytes& b) {
    // The three doubles differ from the 32-bit forms in Head (7000000, 4000 and 8000), so a test
    // can tell which of the two was read.
    return b.I32(1).F64(9e6).F64(5000.5).F64(10000.25);
}

class ParametersTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir.MakeDir("site");
        // The key path is shared by the whole process. Each test points it into its own temporary
        // directory and TearDown clears it, so no key carries over to the next test.
        SetPasswordKeyPath(m_dir / "config/Orvesta.key");
    }
    void TearDown() override { SetPasswordKeyPath(""); }

    std::string Root() const { return m_dir.Path(); }
    std::string Tumb() const { return m_dir / "site/tumb"; }
    void WriteTumb(const std::string& bytes) const { m_dir.Write("site/tumb", bytes); }
    std::string ReadTumb() const {
        std::ifstream in(Tumb(), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // The entry is returned even when loading fails, so that callers can look at the fields that
    // were kept. The name selects the folder under the root.
    ConnectionEntry Load(bool expectOk, std::string* error = nullptr) const {
        ConnectionEntry e;
        e.name = "site";
        EXPECT_EQ(LoadParameters(e, Root(), error), expectOk);
        return e;
    }

    test::TempDir m_dir;
};

TEST_F(ParametersTest, OlderFilesEndingEarlyTakeDefaultsAndTheOldTotals) {
    // Files ending after field 23, 25, 27 or 31 are complete files of some version and load
    // without error. Until the 64-bit fields are present, the space and totals come from the
    // 32-bit ones: "after 27" gives 7000000, "complete" gives 9e6.
    const struct {
        const char* name;
        int end;  // the last field present
        const char* only;
        int noext, dots;
        const char* convertFile;
        int convert, robots;
        double space, time, bytes;
    } cases[] = {
        {"after 23", 23, "", 0, 0, "", 0, 0, 7000000, 4000, 8000},
        {"after 25", 25, "htm", 1, 0, "", 0, 0, 7000000, 4000, 8000},
        {"after 27", 27, "htm", 1, 1, "/keys.pmt", 1, 0, 7000000, 4000, 8000},
        {"complete", 31, "htm", 1, 1, "/keys.pmt", 1, 1, 9e6, 5000.5, 10000.25},
    };
    for (const auto& c : cases) {
        Bytes b = Head();
        // The tests are cumulative: an end of 27 adds fields 24 to 27, an end of 31 adds them all.
        if (c.end >= 25) Fields24To25(b);
        if (c.end >= 27) Fields26To27(b);
        if (c.end >= 31) Fields28To31(b);
        WriteTumb(b.Take());
        const ConnectionEntry e = Load(true);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(e.status, 5);
        EXPECT_EQ(e.contentsKnown, 1);
        // The entry folder holds no snapshot here, so the date stored in the file stands.
        EXPECT_EQ(e.lastUpdate, 1234);
        EXPECT_EQ(e.asciiExtensions, "txt htm");
        EXPECT_EQ(e.tempFolder, "/tmp/imp");
        EXPECT_EQ(e.serverUrl, "ftp.example.org");
        EXPECT_EQ(e.password, "plainpw");  // an earlier version wrote it in clear
        EXPECT_EQ(e.login, "login");
        EXPECT_EQ(e.subAccountFolder, "www");
        EXPECT_EQ(e.localFolder, "/home/me/site");
        EXPECT_EQ(e.ignoreExtensions, "bak");
        // The stored text is kept and not worked out again: 8000 bytes in 4000 ms would give 2000.
        EXPECT_EQ(e.averageSpeed, "100");
        EXPECT_EQ(e.timeout, 30);
        EXPECT_EQ(e.retries, 5);
        EXPECT_EQ(e.connectionType, CT_FTP_READ);
        EXPECT_EQ(e.reserved, "res");
        EXPECT_EQ(e.webAddress, "www.example.org");
        EXPECT_EQ(e.onlyExtensions, c.only);
        EXPECT_EQ(e.addNoext, c.noext);
        EXPECT_EQ(e.ignoreDotFiles, c.dots);
        EXPECT_EQ(e.convertFile, c.convertFile);
        EXPECT_EQ(e.convert, c.convert);
        EXPECT_EQ(e.manageRobots, c.robots);
        EXPECT_EQ(e.allowedSpace, c.space);
        EXPECT_EQ(e.totalTime, c.time);
        EXPECT_EQ(e.totalBytes, c.bytes);
    }
}

// Where each field of `file` ends, read by the field kinds alone (I 32-bit, T text, D 64-bit).
std::vector<std::size_t> FieldEnds(const std::string& file) {
    // One letter for each of the 31 fields, independent of the decoder under test, so a mistake
    // there cannot hide itself.
    const std::string_view kinds = "IIIIITTTTTTTTTTIIITTIIITIITIDDD";
    std::vector<std::size_t> ends;
    std::size_t at = 0;
    for (const char kind : kinds) {
        if (kind == 'T') {
            // A text is a 4-byte length followed by that many bytes. The length is copied out
            // because it may start at any offset, where a direct 32-bit read could be misaligned.
            std::uint32_t length = 0;
            std::memcpy(&length, file.data() + at, 4);  // little-endian host
            at += 4 + length;
        } else {
            at += kind == 'I' ? 4 : 8;
        }
        // The end of field n is at index n - 1.
        ends.push_back(at);
    }
    return ends;
}

// A file cut anywhere but at a version's end keeps every field it holds: the 32-bit forms of the
// allowed space and the totals (fields 3, 21, 22) stand in for the 64-bit ones it lacks, and the
// next save writes them back.
TEST_F(ParametersTest, AFileEndingAtAnyFieldKeepsTheSpaceAndTheTotalsItHolds) {
    Bytes b = Head();
    Fields24To25(b);
    Fields26To27(b);
    Fields28To31(b);
    const std::string file = b.Take();
    const std::vector<std::size_t> ends = FieldEnds(file);
    // If the letters did not cover the file exactly, every cut below would fall in the wrong
    // place.
    ASSERT_EQ(ends.back(), file.size());
    const ConnectionEntry defaults;
    // Field 31 would make the file complete, so the cuts stop at 30.
    for (int end = 2; end <= 30; ++end) {
        for (const std::size_t extra : {0, 1}) {  // at the boundary, or inside the next field
            // A cut exactly at a version's end is a valid file, but one byte more is again a
            // broken one and is still tried.
            if (extra == 0 && (end == 23 || end == 25 || end == 27)) continue;
            SCOPED_TRACE("after field " + std::to_string(end) + (extra ? " and a byte" : ""));
            ConnectionEntry e;
            std::string stored;
            const ParametersDecode read =
                DecodeParameters(std::string_view(file).substr(0, ends[end - 1] + extra), e, stored);
            // Decoding reports failure but keeps the fields it finished; the extra byte starts a
            // field that is not counted.
            EXPECT_FALSE(read.ok);
            EXPECT_EQ(read.fieldsRead, end);
            // Each value switches on its own. After field 29 the space is already 9e6 while the
            // time is still 4000; after field 30 the time is 5000.5. The bytes stay at 8000
            // because their 64-bit form is field 31, which no cut here includes.
            const double space = end >= 29 ? 9e6 : end >= 3 ? 7000000 : defaults.allowedSpace;
            const double time = end >= 30 ? 5000.5 : end >= 21 ? 4000 : defaults.totalTime;
            const double bytes = end >= 22 ? 8000 : defaults.totalBytes;
            EXPECT_EQ(e.allowedSpace, space);
            EXPECT_EQ(e.totalTime, time);
            EXPECT_EQ(e.totalBytes, bytes);
            if (end >= 28) {
                EXPECT_EQ(e.manageRobots, 1);
            }
            std::string saved;
            // The partly read entry must encode to a complete file that gives the same three
            // values, so that saving after a damaged load loses none of them.
            ASSERT_TRUE(EncodeParameters(e, stored, saved));
            ConnectionEntry again;
            ASSERT_TRUE(DecodeParameters(saved, again, stored).ok);
            EXPECT_EQ(again.allowedSpace, space);
            EXPECT_EQ(again.totalTime, time);
            EXPECT_EQ(again.totalBytes, bytes);
        }
    }
}

TEST_F(ParametersTest, TextLengthsAreCheckedAgainstTheLimitAndTheFile) {
    // The length counts the closing zero byte, so 512 stands for at most 511 characters.
    // 0xFFFFFFFF is -1 when read as signed, and 100 with 10 bytes present runs past the end of the
    // file.
    const struct {
        const char* name;
        std::uint32_t length;
        std::size_t present;
        bool ok;
    } cases[] = {
        {"512 fits", 512, 512, true},          {"513 is invalid", 513, 513, false},
        {"600 is invalid", 600, 600, false},   {"negative length", 0xFFFFFFFF, 0, false},
        {"text past the end", 100, 10, false}, {"length 0", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Field 10 (login) is the one under test.
        Bytes b;
        b.I32(5).I32(1).I32(0).I32(0).I32(0).Text("a").Text("b").Text("ftp.example.org").Text("pw");
        std::string text(c.present, 'L');
        // The closing zero replaces the last letter: a length of 512 leaves 511 letters in the
        // login.
        if (c.ok && !text.empty()) text.back() = '\0';
        b.U32(c.length).Raw(text);
        // Accepted texts need fields 11 to 23 after them to make a complete file. For refused ones
        // the file ends here, and the reader has to stop anyway.
        if (c.ok)
            b.Text("")
                .Text("")
                .Text("")
                .Text("")
                .Text("")
                .I32(30)
                .I32(5)
                .I32(0)
                .Text("")
                .Text("")
                .I32(0)
                .I32(0)
                .I32(0);
        WriteTumb(b.Take());
        const ConnectionEntry e = Load(c.ok);
        // Fields ahead of the bad one are kept whether or not the load succeeds.
        EXPECT_EQ(e.status, 5);
        EXPECT_EQ(e.serverUrl, "ftp.example.org");
        EXPECT_EQ(e.password, "pw");
        if (c.ok) {
            EXPECT_EQ(e.login, std::string(c.length > 0 ? c.length - 1 : 0, 'L'));
            EXPECT_EQ(e.timeout, 30);
        } else {
            EXPECT_EQ(e.login, "");
            // The default, since the reader stopped before field 16.
            EXPECT_EQ(e.timeout, 600);
        }
    }
    // Two whole 32-bit fields take 8 bytes, leaving 2 bytes of the third; the first is still
    // delivered.
    WriteTumb(Head().Take().substr(0, 10));  // ends inside field 3
    EXPECT_EQ(Load(false).status, 5);
}

TEST_F(ParametersTest, ReadingSettlesTypeConvertTemporaryFolderAndLastUpdate) {
    const struct {
        const char* url;
        std::int32_t type;
        // The address decides between local and server: "D" turns both server types into CT_LOCAL,
        // and "ftp.x" turns a local, gopher or unknown type into CT_FTP_BOTH. A type that suits
        // the address, such as CT_FTP_WRITE, is left alone.
        std::int32_t expected;
    } types[] = {{"D", CT_FTP_BOTH, CT_LOCAL},      {"D", CT_FTP_READ, CT_LOCAL},
                 {"ftp.x", CT_GOPHER, CT_FTP_BOTH}, {"ftp.x", CT_LOCAL, CT_FTP_BOTH},
                 {"ftp.x", -1, CT_FTP_BOTH},        {"ftp.x", CT_FTP_WRITE, CT_FTP_WRITE}};
    // The template has to exist before the first save, which copies it to site/plok; the end of
    // the test depends on that copy.
    m_dir.Write("0 0systeme/plok", "TEMPLATE");
    for (const auto& t : types) {
        ConnectionEntry saved;
        saved.name = "site";
        saved.serverUrl = t.url;
        saved.connectionType = t.type;
        // Conversion cannot run without its file, so the flag reads back as 0.
        saved.convert = 1;  // without a convert file
        ASSERT_TRUE(SaveParameters(saved, Root()));
        const ConnectionEntry e = Load(true);
        EXPECT_EQ(e.connectionType, t.expected) << t.url << " " << t.type;
        EXPECT_EQ(e.convert, 0);
        // The temporary folder was left unset, so loading fills in the import folder under the
        // entry and creates it.
        EXPECT_EQ(e.tempFolder, m_dir / "site/import");
    }
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "site/import"));

    // SaveParameters gave the entry a snapshot; its time is the last update.
    struct utimbuf times {
        1000000000, 1000000000
    };
    // The snapshot's modification time is set to a known value, which loading must prefer over the
    // date stored in the file.
    ASSERT_EQ(::utime((m_dir / "site/plok").c_str(), &times), 0);
    EXPECT_EQ(Load(true).lastUpdate, 1000000000);
}

TEST_F(ParametersTest, MissingFileKeepsDefaultsButFillsTheTemporaryFolder) {
    // Loading reports failure, but the defaults remain usable: status -1 and a timeout of 600.
    const ConnectionEntry e = Load(false);
    EXPECT_EQ(e.status, -1);
    EXPECT_EQ(e.timeout, 600);
    EXPECT_EQ(e.tempFolder, m_dir / "site/import");
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "site/import"));
}

// An entry with nearly every field away from its default, so a dropped or swapped field shows up
// after a round trip. The average speed is left out because saving works it out.
ConnectionEntry FullEntry() {
    ConnectionEntry e;
    e.name = "site";
    e.status = 7;
    e.contentsKnown = 1;
    e.lastUpdate = 1500000000;
    e.asciiExtensions = "txt htm html";
    e.tempFolder = "/var/tmp/imp";
    e.serverUrl = "ftp.example.org:2121";
    e.password = "correct horse battery";
    e.login = "web@account";
    e.subAccountFolder = "htdocs";
    e.localFolder = "/home/me/site";
    e.ignoreExtensions = "bak tmp";
    e.timeout = 45;
    e.retries = 2;
    e.connectionType = CT_FTP_WRITE;
    e.reserved = "kept";
    e.webAddress = "www.example.org";
    e.onlyExtensions = "htm";
    e.addNoext = 1;
    e.ignoreDotFiles = 1;
    e.convertFile = "/home/me/keys.pmt";
    e.convert = 1;
    e.manageRobots = 1;
    // This and the total bytes are beyond the 32-bit maximum of 2147483647, and the total time has
    // a fraction, so their 32-bit forms cannot hold them exactly.
    e.allowedSpace = 2e11;
    e.totalTime = 3000.5;
    e.totalBytes = 6e9;
    return e;
}

TEST_F(ParametersTest, EncodingWritesTheFieldsInFileOrder) {
    const ConnectionEntry e = FullEntry();
    std::string bytes;
    // The encoder writes the stored form it is handed and not the entry's own password, so sealing
    // has to happen before this call.
    ASSERT_TRUE(EncodeParameters(e, "SEALED", bytes));
    const int32_t kMax = std::numeric_limits<std::int32_t>::max();
    Bytes expected;
    // The space of 2e11 does not fit in field 3 and is written as the 32-bit maximum instead of
    // wrapping.
    expected.I32(7).I32(1).I32(kMax).I32(1).I32(1500000000).Text("txt htm html").Text("/var/tmp/imp");
    expected.Text("ftp.example.org:2121")
        .Text("SEALED")
        .Text("web@account")
        .Text("htdocs")
        .Text("/home/me/site");
    expected.Text("")
        .Text("bak tmp")
        .Text("")
        .I32(45)
        .I32(2)
        .I32(CT_FTP_WRITE)
        .Text("kept")
        .Text("www.example.org");
    // The same rule gives 3000 for 3000.5 and the maximum for 6e9. The exact values follow as
    // doubles at the end, and those are the ones a complete file is read by.
    expected.I32(3000).I32(kMax).I32(0).Text("htm").I32(1).I32(1).Text("/home/me/keys.pmt").I32(1);
    expected.F64(2e11).F64(3000.5).F64(6e9);
    EXPECT_EQ(bytes, expected.Get());
}

TEST_F(ParametersTest, SaveThenLoadKeepsEveryFieldAndSealsThePassword) {
    ConnectionEntry saved = FullEntry();
    std::string error;
    ASSERT_TRUE(SaveParameters(saved, Root(), &error)) << error;
    EXPECT_EQ(saved.averageSpeed, "1999666722");  // 6e9 bytes x 1000 / 3000.5 ms, integer part

    const std::string file = ReadTumb();
    // The clear password must not appear anywhere in the file, and the prefix shows that a sealed
    // form took its place.
    EXPECT_EQ(file.find("correct horse"), std::string::npos);
    EXPECT_NE(file.find(kSealPrefix), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(PasswordKeyPath().c_str(), &st), 0);
    // The key opens every password sealed with it, so only the owner may read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const ConnectionEntry e = Load(true, &error);
    EXPECT_EQ(e.password, "correct horse battery");
    std::string again;
    ASSERT_TRUE(EncodeParameters(e, "x", again));
    std::string before;
    ASSERT_TRUE(EncodeParameters(saved, "x", before));
    // Only the last update differs: it is the new snapshot's time.
    EXPECT_EQ(again.substr(20), before.substr(20));
    // The four 32-bit fields before the last update take bytes 0 to 15. The last update takes
    // bytes 16 to 19, which both comparisons skip.
    EXPECT_EQ(again.substr(0, 16), before.substr(0, 16));

    // A snapshot was made from the template only because there was none.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "site/plok"));  // no template in this root
    m_dir.Write("0 0systeme/plok", "TEMPLATE");
    ASSERT_TRUE(SaveParameters(saved, Root()));
    // The template changes after the first copy was made; the second save must leave the existing
    // snapshot alone, so the old content is expected below.
    m_dir.Write("0 0systeme/plok", "NEWER");
    ASSERT_TRUE(SaveParameters(saved, Root()));
    std::ifstream plok(m_dir / "site/plok", std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(plok)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "TEMPLATE");
}

TEST_F(ParametersTest, SaveRefusesWhatCouldNotBeReadBackAndKeepsTheOldFile) {
    ConnectionEntry good = FullEntry();
    ASSERT_TRUE(SaveParameters(good, Root()));
    const std::string before = ReadTumb();

    ConnectionEntry longText = FullEntry();
    // 512 characters and the closing zero make 513, one more than a text field may hold.
    longText.localFolder = "/" + std::string(511, 'd');
    std::string error;
    EXPECT_FALSE(SaveParameters(longText, Root(), &error));
    EXPECT_NE(error.find("local folder"), std::string::npos) << error;

    ConnectionEntry longPassword = FullEntry();
    // Sealing makes a text longer, so the limit applies to the sealed form: this is one character
    // more than can be sealed into 511.
    longPassword.password = std::string(MaxSealablePassword(511) + 1, 'p');
    EXPECT_FALSE(SaveParameters(longPassword, Root(), &error));
    EXPECT_NE(error.find("password is too long"), std::string::npos) << error;
    // The message may name the field but must not repeat the password.
    EXPECT_EQ(error.find("ppp"), std::string::npos);
    // After both refusals the file is unchanged byte for byte, so checking has to come before
    // writing.
    EXPECT_EQ(ReadTumb(), before);

    // One character less is exactly the limit, and it must both save and load.
    longPassword.password.pop_back();
    EXPECT_TRUE(SaveParameters(longPassword, Root(), &error)) << error;
    EXPECT_EQ(Load(true).password, longPassword.password);
}

TEST_F(ParametersTest, PasswordSealedWithALostKeyLoadsEmpty) {
    ConnectionEntry saved = FullEntry();
    ASSERT_TRUE(SaveParameters(saved, Root()));
    // Another key path stands for a lost key: the seal in the file can no longer be opened.
    SetPasswordKeyPath(m_dir / "elsewhere.key");
    std::string error;
    // Loading still succeeds, because the rest of the file is intact. Just the password comes back
    // empty, and the message tells the caller why.
    const ConnectionEntry e = Load(true, &error);
    EXPECT_EQ(e.password, "");
    EXPECT_EQ(e.login, "web@account");
    EXPECT_FALSE(error.empty());
}

TEST(AverageSpeed, IntegerPartOfBytesPerSecond) {
    const struct {
        double bytes, time;
        const char* text;
    } cases[] = {{0, 0, ""},
                 {100, 0, ""},
                 {0, 100, ""},
                 {-5, 10, ""},
                 {2000, 1000, "2000"},
                 {1, 3, "333"},
                 {1e15, 1, "1000000000000000000"},
                 {1e308, 1e-300, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(AverageSpeedText(c.bytes, c.time), c.text) << c.bytes << "/" << c.time;
}

}  // namespace
}  // namespace orv
