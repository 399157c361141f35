// Catalogue pages: line rules and conversion byte for byte, and the processing of the source
// pairs of a keys file against real files.
#include "catalogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "key_table.h"
#include "temp_dir.h"

namespace orv {
namespace {

// '@' '^' '~' stand for the reference bytes 0xA7 0xA4 0xB5 so that the cases stay readable.
std::string M(std::string s) {
    for (char& c : s) {
        if (c == '@') c = '\xA7';
        if (c == '^') c = '\xA4';
        if (c == '~') c = '\xB5';
    }
    return s;
}

KeyTable Keys(const std::string& text) {
    KeyTable table;
    (void)table.LoadBytes(M(text), KeyDialect::Permutel);
    return table;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

const char* const kKeys =
    "#apport Nom\n"
    "caf\xE9 @Autre@\n"
    "#APPORT Autre\n"
    "l'autre\n";

struct PageCase {
    const char* name;
    const char* in;
    bool accents;
    const char* out;
};

TEST(PageConverter, ConvertsEachLineOnItsOwn) {
    const PageCase cases[] = {
        {"expanded with entities", "a @nom@ b \xE9\xC9\xA9", true,
         "a caf&eacute; l'autre b &eacute;\xC9&#169;\r\n"},
        {"accents left", "a @NOM@ b \xE9", false, "a caf\xE9 l'autre b \xE9\r\n"},
        {"undefined and empty names", "[@x@][@@][@y^][@~]", false, "[######][######][######][######]\r\n"},
        {"reference open at line end", "fin @ab\nsuite", false, "fin ab\r\nsuite\r\n"},
        {"quoted line's line feeds are page line ends", "<@autre~>", false, "<\r\nl\\'autre\r\n>\r\n"},
        {"line ends", "a\r\nb\nc\rd", false, "a\r\nb\r\nc\r\nd\r\n"},
        {"empty lines kept", "\n\r\n\r", false, "\r\n\r\n\r\n"},
        {"empty page", "", false, ""},
    };
    for (const PageCase& c : cases) {
        KeyTable table = Keys(kKeys);
        EXPECT_EQ(ConvertPageBytes(table, M(c.in), c.accents), M(c.out)) << c.name;
        EXPECT_TRUE(table.CarriedText().empty()) << c.name;
    }
}

TEST(PageConverter, PiecesOfAnySizeGiveTheSameResult) {
    KeyTable table = Keys(kKeys);
    const std::string page = M("un @nom@\r\ndeux @AUTRE@ \xE9\r\n\r\ntrois @no");
    const std::string whole = ConvertPageBytes(table, page, true);
    for (std::size_t step : {1u, 2u, 3u, 7u}) {
        PageConverter converter(table, true);
        std::string out;
        for (std::size_t i = 0; i < page.size(); i += step) converter.Feed(page.substr(i, step), out);
        converter.Finish(out);
        EXPECT_EQ(out, whole) << "step " << step;
    }
}

TEST(PageConverter, LongLinesAreCutIntoPieces) {
    KeyTable table = Keys(kKeys);
    const std::size_t limit = PageConverter::kLineBytes;

    // Exactly one piece long: its line end belongs to it, no empty line follows.
    const std::string full(limit, 'x');
    EXPECT_EQ(ConvertPageBytes(table, full + "\r\nnext", false), full + "\r\nnext\r\n");
    EXPECT_EQ(ConvertPageBytes(table, full + "\n\nnext", false), full + "\r\n\r\nnext\r\n");

    // A reference cut by the piece limit: each piece converts on its own.
    const std::string longer = std::string(limit - 2, 'y') + M("@nom@z");
    EXPECT_EQ(ConvertPageBytes(table, longer, false), std::string(limit - 2, 'y') + "n\r\nomz\r\n");
}

TEST(CatalogueNames, FolderAndAccentFlag) {
    EXPECT_EQ(KeysFolder("/a/b/keys.pmt"), "/a/b/");
    EXPECT_EQ(KeysFolder("/keys.pmt"), "/");
    EXPECT_EQ(KeysFolder("keys.pmt"), "");

    const std::pair<const char*, bool> names[] = {
        {"cat.htm", true},   {"cat.html", true},  {"sub/cat.htm", true}, {"cat.HTM", false},
        {"cat.Html", false}, {"cat.htmx", false}, {"cat.txt", false},    {"htm", false},
    };
    for (const auto& [name, accents] : names) EXPECT_EQ(AccentsForPageName(name), accents) << name;
}

class CatalogueFiles : public ::testing::Test {
protected:
    CatalogueRun Run(const std::string& keys) {
        dir.Write("keys.pmt", M(keys));
        KeyTable table;
        EXPECT_TRUE(table.Load(dir / "keys.pmt", KeyDialect::Permutel).opened);
        return ProcessCatalogue(table, dir / "keys.pmt");
    }
    // No temporary file may be left behind, whatever failed.
    void ExpectNoTemporaries(const std::string& folder) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
        }
    }
    test::TempDir dir;
};

TEST_F(CatalogueFiles, FailingPairsDoNotStopTheOthers) {
    dir.Write("cat.txt", M("un @nom@\n"));
    dir.Write("kept.htm", "old");
    dir.MakeDir("taken.htm");
    dir.MakeDir("sub");
    const CatalogueRun run =
        Run("#apport nom\nd\xE9j\xE0\n"
            "#source \"cat.txt\" \"cat.htm\"\n"
            "#source \"missing.txt\" \"kept.htm\"\n"
            "#source \"cat.txt\" \"nofolder/x.htm\"\n"
            "#source \"cat.txt\" \"taken.htm\"\n"
            "#source \"cat.txt\" \"sub/cat.txt\"\n");

    EXPECT_EQ(run.pagesWritten, 2);
    ASSERT_EQ(run.failures.size(), 3u);
    EXPECT_EQ(run.failures[0].kind, PageFailure::Kind::Read);
    EXPECT_EQ(run.failures[0].path, dir / "missing.txt");
    EXPECT_EQ(run.failures[0].error, ENOENT);
    EXPECT_EQ(run.failures[1].kind, PageFailure::Kind::Write);
    EXPECT_EQ(run.failures[1].path, dir / "nofolder/x.htm");
    EXPECT_EQ(run.failures[2].kind, PageFailure::Kind::Write);
    EXPECT_EQ(run.failures[2].pair.second, "taken.htm");

    EXPECT_EQ(ReadAll(dir / "cat.htm"), "un d&eacute;j&agrave;\r\n");
    EXPECT_EQ(ReadAll(dir / "sub/cat.txt"), "un d\xE9j\xE0\r\n");
    EXPECT_EQ(ReadAll(dir / "kept.htm"), "old");  // its input is missing: untouched
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.htm"));
    EXPECT_FALSE(Exists(dir / "nofolder"));
    ExpectNoTemporaries(dir.Path());
}

TEST_F(CatalogueFiles, PageRewrittenInPlaceKeepsItsText) {
    // Output and input are the same file: truncating the output first would lose the page.
    dir.Write("page.htm", M("a @nom@\r\nb\r\n"));
    ::chmod((dir / "page.htm").c_str(), 0640);
    const CatalogueRun run = Run("#apport nom\nN\n#source \"page.htm\" \"page.htm\"\n");
    EXPECT_TRUE(run.ok());
    EXPECT_EQ(ReadAll(dir / "page.htm"), "a N\r\nb\r\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "page.htm").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The owner's write bit decides, for the superuser too (who may write any file).
TEST_F(CatalogueFiles, WriteProtectedPageIsNotReplaced) {
    dir.Write("cat.txt", "x\n");
    for (const mode_t mode : {0444, 0400, 0464, 0555}) {
        dir.Write("locked.htm", "old");
        ASSERT_EQ(::chmod((dir / "locked.htm").c_str(), mode), 0);
        const CatalogueRun run = Run("#apport nom\nN\n#source \"cat.txt\" \"locked.htm\"\n");
        ASSERT_EQ(run.failures.size(), 1u) << std::oct << mode;
        EXPECT_EQ(run.failures[0].kind, PageFailure::Kind::WriteProtected);
        EXPECT_EQ(ReadAll(dir / "locked.htm"), "old") << std::oct << mode;
        ASSERT_EQ(::chmod((dir / "locked.htm").c_str(), 0644), 0);
    }
    ExpectNoTemporaries(dir.Path());
}

// Rewritten by the superuser, a page of someone else stays theirs and writable by them.
TEST_F(CatalogueFiles, ReplacedPageKeepsItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a page to someone else";
    dir.Write("cat.txt", "x\n");
    dir.Write("theirs.htm", "old");
    ASSERT_EQ(::chown((dir / "theirs.htm").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod((dir / "theirs.htm").c_str(), 0604), 0);
    EXPECT_TRUE(Run("#apport nom\nN\n#source \"cat.txt\" \"theirs.htm\"\n").ok());
    EXPECT_EQ(ReadAll(dir / "theirs.htm"), "x\r\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "theirs.htm").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// A linked output page is written where the link points; the link itself stays.
TEST_F(CatalogueFiles, LinkedPageIsWrittenThrough) {
    struct LinkCase {
        const char* link;    // the output page named in the keys file
        std::string target;  // what the link holds, taken as it is
        const char* file;    // the file that gets the page
    };
    dir.Write("site/a.htm", "old");
    dir.Write("site/b.htm", "old");
    dir.Write("site/c.htm", "old");
    dir.Link("b.htm", "site/b-link.htm");
    const LinkCase cases[] = {
        {"relative.htm", "site/a.htm", "site/a.htm"},
        {"absolute.htm", dir / "site/c.htm", "site/c.htm"},
        {"chain.htm", "site/b-link.htm", "site/b.htm"},     // a link to a link, relative to its own folder
        {"sub/up.htm", "../site/new.htm", "site/new.htm"},  // the target does not exist yet
    };
    std::string keys = "#apport nom\nN\n";
    for (const LinkCase& c : cases) {
        dir.Link(c.target, c.link);
        keys += std::string("#source \"cat.txt\" \"") + c.link + "\"\n";
    }
    dir.Write("cat.txt", M("@nom@\n"));
    const CatalogueRun run = Run(keys);
    EXPECT_TRUE(run.ok());
    for (const LinkCase& c : cases) {
        EXPECT_TRUE(std::filesystem::is_symlink(dir / c.link)) << c.link;
        EXPECT_EQ(std::filesystem::read_symlink(dir / c.link).string(), c.target) << c.link;
        EXPECT_EQ(ReadAll(dir / c.file), "N\r\n") << c.link;
    }
    ExpectNoTemporaries(dir.Path());
}

TEST_F(CatalogueFiles, LinkedPageThatCannotBeWrittenFails) {
    dir.Write("cat.txt", "x\n");
    dir.Write("site/locked.htm", "old");
    ::chmod((dir / "site/locked.htm").c_str(), 0444);
    dir.Link("site/locked.htm", "locked.htm");
    dir.Link("loop.htm", "loop.htm");
    const CatalogueRun run =
        Run("#apport nom\nN\n#source \"cat.txt\" \"locked.htm\"\n#source \"cat.txt\" \"loop.htm\"\n");
    ASSERT_EQ(run.failures.size(), 2u);
    EXPECT_EQ(run.failures[0].kind, PageFailure::Kind::WriteProtected);
    EXPECT_EQ(run.failures[1].kind, PageFailure::Kind::Write);
    EXPECT_EQ(run.failures[1].error, ELOOP);
    EXPECT_EQ(ReadAll(dir / "site/locked.htm"), "old");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "locked.htm"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "loop.htm"));
    ExpectNoTemporaries(dir.Path());
}

// The temporary file beside a page must not need a longer name than the page's own.
TEST_F(CatalogueFiles, PageWithTheLongestNameIsWritten) {
    const std::string name = std::string(250, 'p') + ".htm";
    dir.Write("cat.txt", "x\n");
    EXPECT_TRUE(Run("#apport nom\nN\n#source \"cat.txt\" \"" + name + "\"\n").ok());
    EXPECT_EQ(ReadAll(dir / name), "x\r\n");
}

// Names are taken relative to the keys file's folder, parent folders included.
TEST_F(CatalogueFiles, NamesAreRelativeToTheKeysFolder) {
    dir.Write("in/cat.txt", "\xA7k\xA7\n");
    dir.Write("in/keys.pmt", "#apport k\nv\n#source \"cat.txt\" \"../out.htm\"\n");
    KeyTable table;
    ASSERT_TRUE(table.Load(dir / "in/keys.pmt", KeyDialect::Permutel).opened);
    const CatalogueRun run = ProcessCatalogue(table, dir / "in/keys.pmt");
    EXPECT_TRUE(run.ok());
    EXPECT_EQ(ReadAll(dir / "out.htm"), "v\r\n");
}

}  // namespace
}  // namespace orv
