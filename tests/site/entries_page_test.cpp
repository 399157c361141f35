/*
 * Checks how the page listing the connection entries is made from a template, from parsing up to
 * the file on disk. A template is split into head, item and tail; the item is expanded once per
 * entry by replacing its markers with escaped values, and the parts are joined into the page. The
 * first tests call these steps on strings in memory, with Ftp, Local and M building their input.
 * The file tests then run WriteEntriesPage on a temporary root, with the shipped templates and
 * with conditions that must make it fail.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "entries_page.h"
#include "temp_dir.h"

namespace orv {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The connection type is left at its default, which is an FTP one.
ConnectionEntry Ftp(std::string url, std::string login, std::string web = "", std::string local = "") {
    ConnectionEntry e;
    e.serverUrl = std::move(url);
    e.login = std::move(login);
    e.webAddress = std::move(web);
    e.localFolder = std::move(local);
    return e;
}

// A local entry has no field of its own for the drive: the letter is kept in serverUrl and the
// folder below it in subAccountFolder.
ConnectionEntry Local(std::string letter, std::string sub) {
    ConnectionEntry e;
    e.serverUrl = std::move(letter);
    e.subAccountFolder = std::move(sub);
    e.connectionType = CT_LOCAL;
    return e;
}

const std::string kSign = "\xC2\xA7";  // the section sign in UTF-8

// Builds a full marker: sign, letter, sign. M('F') is the five bytes C2 A7 46 C2 A7.
std::string M(char code) {
    return kSign + code + kSign;
}

TEST(EntriesTemplate, SectionsAndLineBreaks) {
    const struct {
        const char* bytes;
        const char* head;
        const char* item;
        const char* tail;
    } cases[] = {
        {"a\nb\n", "ab", "", ""},                                    // no separator: all head
        {"h1\r\nh2\r\n#\r\nitem\r\n#\r\nt\r\n", "h1h2", "item", "t"},  // CR LF lines
        {"h\n#\ni\n#\nt\n#\nignored\n#\nalso\n", "h", "i", "t"},     // after a third separator
        {"h\n #\n##\n#\n", "h ###", "", ""},                         // only a bare "#" separates
        {"h\rcut\nx\n#\ni", "hx", "i", ""},                          // a CR cuts its line
        {"#\n#\n#", "", "", ""},
    };
    for (const auto& c : cases) {
        // Lines are joined without their breaks. In the fourth case "h", " #" and "##" give the
        // head "h ###", and the bare "#" after them opens an empty item.
        const EntriesTemplate t = ParseEntriesTemplate(c.bytes);
        EXPECT_EQ(t.head, c.head) << c.bytes;
        EXPECT_EQ(t.item, c.item) << c.bytes;
        EXPECT_EQ(t.tail, c.tail) << c.bytes;
    }
}

TEST(EntriesItem, MarkersOfBothKindsOfEntry) {
    const ConnectionEntry ftp = Ftp("ftp.example.org", "john", "www.example.org", "/home/john/site");
    const ConnectionEntry local = Local("d", "www/site");
    const DriveMap none;
    // A marker takes three characters: the sign, the letter and one more that is dropped without
    // being checked, so sign, L, x, y yields "johny". The literals after \xA7 are split because
    // the "e" that follows would be read as another hex digit.
    const struct {
        std::string item;
        const ConnectionEntry& entry;
        std::string out;
    } cases[] = {
        {M('F') + " (" + M('L') + ")", ftp, "ftp.example.org (john)"},
        {M('w') + "|" + M('I'), ftp, "http://www.example.org|/home/john/site"},
        {M('W'), local, "file://d:/www/site"},
        {M('F'), local, "*** d:/www/site"},
        {"[" + M('Z') + "]", ftp, "[]"},                          // unknown letter: nothing
        {kSign + "Lx" + "y", ftp, "johny"},                       // any third character
        {"end" + kSign, ftp, "end"},                              // cut short at the end
        {"end" + kSign + "L", ftp, "end"},
        {"caf\xC3\xA7" "e " + M('L'), ftp, "caf\xC3\xA7" "e john"},  // "ç" ends in A7: no marker
        {"\xA7L\xA7 (8-bit)", ftp, "john (8-bit)"},              // not UTF-8: the byte is the sign
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandItem(c.item, c.entry, none), c.out) << c.item;
}

TEST(EntriesItem, ValuesAreNeverExpandedAgain) {
    const std::string login = "x" + M('F') + "y";
    // The login contains the server marker. A second pass over the result would turn "x", marker,
    // "y" into "xsrvy"; the expected text keeps the marker as it was typed.
    EXPECT_EQ(ExpandItem(M('L') + M('L'), Ftp("srv", login), {}), login + login);
}

TEST(EntriesItem, LocalEntryLinksToTheFolderItsLetterStandsFor) {
    // The key is a capital D and the entry says "d", so the lookup ignores case. The folder ends
    // in a slash and the subfolder starts with one, yet the link has a single slash between them.
    const DriveMap drives{{'D', "/srv/disk d/"}};
    EXPECT_EQ(ExpandItem(M('W'), Local("d", "/www/my site"), drives), "file:///srv/disk%20d/www/my%20site");
    // With no subfolder the trailing slash of the mapped folder is dropped.
    EXPECT_EQ(ExpandItem(M('W'), Local("d", ""), drives), "file:///srv/disk%20d");
    // The displayed name keeps the drive letter even when a folder is known for it; only the link
    // uses the map.
    EXPECT_EQ(ExpandItem(M('F'), Local("d", "www"), drives), "*** d:/www");
}

// Whatever an entry holds, the page keeps the template's markup: every value is escaped.
TEST(EntriesItem, HostileValuesCannotChangeTheMarkup) {
    ConnectionEntry e = Ftp("ftp.<b>evil</b>.org", "a&b\"c'd", "x.org/\"><script>alert(1)</script>",
                            "/home/<i>\"&amp;");
    const std::string item = "<a href=\"" + M('W') + "\" title='" + M('L') + "'>" + M('F') + "</a>" + M('I');
    // Escaping does not look for entities already present, so a typed &amp; comes out as &amp;amp;
    // and is shown as it was typed.
    EXPECT_EQ(ExpandItem(item, e, {}),
              "<a href=\"http://x.org/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\" "
              "title='a&amp;b&quot;c&#39;d'>ftp.&lt;b&gt;evil&lt;/b&gt;.org</a>/home/&lt;i&gt;&quot;&amp;amp;");

    const ConnectionEntry local = Local("q", "\"><x>");
    EXPECT_EQ(ExpandItem(M('W') + M('F'), local, {}), "file://q:/&quot;&gt;&lt;x&gt;*** q:/&quot;&gt;&lt;x&gt;");
    // A mapped folder becomes a percent-encoded URL, where & is %26 and the quote is %22, so HTML
    // escaping finds nothing left to change. The unmapped form above is escaped as HTML instead.
    EXPECT_EQ(ExpandItem(M('W'), local, {{'q', "/a&b"}}), "file:///a%26b/%22%3E%3Cx%3E");
}

TEST(EntriesPage, HeadItemsAndTail) {
    EntriesTemplate t;
    t.head = "<ul>";
    t.item = "<li>" + M('F') + "</li>";
    t.tail = "</ul>";
    // A line break follows each item and the tail, but not the head.
    EXPECT_EQ(BuildEntriesPage(t, {Ftp("a.org", "x"), Ftp("b.org", "y")}, {}),
              "<ul><li>a.org</li>\n<li>b.org</li>\n</ul>\n");
    EXPECT_EQ(BuildEntriesPage(t, {}, {}), "<ul></ul>\n");
    // Without separators the item and tail are empty, yet their line breaks remain: two for the
    // entries and one for the tail.
    EXPECT_EQ(BuildEntriesPage(ParseEntriesTemplate("only\nhead\n"), {Ftp("a", "b"), Ftp("c", "d")}, {}),
              "onlyhead\n\n\n");
}

class EntriesPageFiles : public ::testing::Test {
protected:
    std::string Root() const { return dir / "root"; }
    // Copies the template of one language into the temporary root. The folder must exist first,
    // and a second call with the same code would fail because copy_file does not overwrite.
    void Ship(const std::string& code) {
        dir.MakeDir("root/0 0systeme/" + code);
        std::filesystem::copy_file(std::string(ORV_SOURCE_DIR) + "/res/system/" + code + "/modele.htmlmm",
                                   EntriesTemplatePath(Root(), code));
    }
    test::TempDir dir;
};

// The shipped templates give a page with one table row per entry, and hostile names stay text.
TEST_F(EntriesPageFiles, ShippedTemplatesInBothLanguages) {
    const std::vector<ConnectionEntry> entries = {
        Ftp("ftp.example.org", "john", "www.example.org", "/home/john/site"),
        Ftp("ftp.<evil>.org", "</td></tr></table>", "\"onclick=\"x", "/tmp/a&b"),
    };
    for (const std::string code : {"us", "fra"}) {
        Ship(code);
        std::string error;
        ASSERT_EQ(WriteEntriesPage(Root(), code, entries, {}, &error), EntriesPageResult::Written) << error;
        // The page's path does not depend on the language, so the second round reads a page that
        // has replaced the first one's.
        const std::string page = ReadAll(EntriesPagePath(Root()));
        EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << code;
        EXPECT_TRUE(page.ends_with("</html>\n")) << code;
        EXPECT_NE(page.find("<td><a href=\"http://www.example.org\">http://www.example.org</a></td>"
                            "<td>ftp.example.org</td><td>john</td><td>/home/john/site</td>"),
                  std::string::npos)
            << code;
        EXPECT_NE(page.find("<td>&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;</td>"), std::string::npos) << code;
        EXPECT_NE(page.find("href=\"http://&quot;onclick=&quot;x\""), std::string::npos) << code;
        // The markup is the template's: as many rows and cells as for harmless entries.
        const auto count = [&](const std::string& s) {
            std::size_t n = 0;
            for (std::size_t p = page.find(s); p != std::string::npos; p = page.find(s, p + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count("<tr>"), 3u) << code;  // the heading and one per entry
        EXPECT_EQ(count("</table>"), 1u) << code;
        // Two entries with four cells each. The closing tags typed as a login add no cell and end
        // no table.
        EXPECT_EQ(count("<td>"), 8u) << code;
        EXPECT_EQ(page.find(kSign), std::string::npos) << code;  // every marker replaced
    }
}

TEST_F(EntriesPageFiles, MissingTemplateOrFolderLeavesTheOldPage) {
    dir.MakeDir("root/0 0systeme");
    dir.Write("root/0 0systeme/entrees.html", "old");
    // The template is read before the page is touched, so a missing one leaves the old page as it
    // was.
    EXPECT_EQ(WriteEntriesPage(Root(), "us", {}, {}), EntriesPageResult::TemplateMissing);
    EXPECT_EQ(ReadAll(EntriesPagePath(Root())), "old");

    // Too large to be a template.
    dir.Write("root/0 0systeme/us/modele.htmlmm", std::string(kMaxTemplateSize + 1, 'x'));
    std::string error;
    EXPECT_EQ(WriteEntriesPage(Root(), "us", {}, {}, &error), EntriesPageResult::TemplateMissing);
    // The result is the same as for a missing template; just the error text tells the two apart.
    EXPECT_NE(error.find("larger"), std::string::npos);

    // The page's place cannot be written: a folder has its name.
    dir.Write("root/0 0systeme/us/modele.htmlmm", "h\n#\ni\n#\nt\n");
    // The page from the first step has to go before a folder can take its name.
    std::filesystem::remove(EntriesPagePath(Root()));
    dir.MakeDir("root/0 0systeme/entrees.html");
    EXPECT_EQ(WriteEntriesPage(Root(), "us", {}, {}), EntriesPageResult::NotWritten);
}

}  // namespace
}  // namespace orv
