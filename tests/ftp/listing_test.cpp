// The listing parser, documented by raw lines from real servers: each row is one line and the
// record it must give, or whether it is left out as no site file (ignored) or as unreadable
// (counted, so that the log can say so). Rows run one by one, then all together as one answer.

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "ftp_listing.h"

namespace orv {
namespace {

// Turns a calendar date with months from 1 to 12 into Unix seconds. timegm reads the fields as
// UTC, so the expected values do not depend on the time zone of the machine; mktime would tie them
// to it. Dates before 1970 come out negative, which the 1968 row relies on.
std::int64_t Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return static_cast<std::int64_t>(::timegm(&t));
}

// Builds an expected record; Dir and Link go through it too. The arguments come in another order
// than the fields: attributes is the second field but the fourth argument. The resolution is not
// set here and keeps its default.
FindRecord File(std::string name, std::int64_t size, std::int64_t when, std::uint32_t attributes = 0,
                std::string link = {}) {
    return FindRecord{std::move(name), attributes, size, when, std::move(link)};
}
// The directory bit is set in any case and more is added to it, as for the "dr-xr-xr-x" row, which
// expects FA_READONLY as well.
FindRecord Dir(std::string name, std::int64_t size, std::int64_t when, std::uint32_t more = 0) {
    return File(std::move(name), size, when, FA_DIRECTORY | more);
}

// The target may be empty: a link whose line names no target is still an entry and still a link.
FindRecord Link(std::string name, std::int64_t size, std::int64_t when, std::string target) {
    return File(std::move(name), size, when, FA_LINK, std::move(target));
}

// One line of the table. The field expected counts only when kind is Entry; Skip and Ignore rows
// leave it at its defaults and the tests do not look at it.
struct Row {
    ListingFormat format;
    std::string line;
    ListingLine kind;
    FindRecord expected;
};

// A server's now that puts every year-less date of the table below in 2026.
const ListingClock kTableNow{Utc(2026, 6, 8)};

// The table's records leave the resolution to its own test.
FindRecord AnyResolution(FindRecord r) {
    // Gives a parsed record the fixed resolution 1 before it is compared, since a LIST line yields
    // 60 or 86400 and the table does not state it. It works on its own copy, so the parsed record
    // changes only where a test assigns the result back.
    r.resolution = 1;
    return r;
}

// A LIST line that must give exactly this record. In "29 Jul 02:27 2014 Invoices" the time already
// completes the date, so 2014 belongs to the name and the year comes from the clock.
Row Keep(std::string line, FindRecord r) {
    return {ListingFormat::List, std::move(line), ListingLine::Entry, std::move(r)};
}
// A LIST line the parser must refuse and count. Examples are a size of twenty nines, which does
// not fit 64 bits, February 30, the hour 30, and a name holding a slash or a control character.
Row Skip(std::string line) {
    return {ListingFormat::List, std::move(line), ListingLine::Unreadable, {}};
}
// A LIST line that was understood but names nothing to keep: the "total" line, "." and "..",
// devices, pipes and sockets. It must not raise the count of unreadable lines.
Row Ignore(std::string line) {
    return {ListingFormat::List, std::move(line), ListingLine::Ignored, {}};
}
// An MLSD line that must give exactly this record. Its stamp carries the year and the seconds, so
// no clock is needed: "20141022065102.999" gives 06:51:02 on 22 October 2014, with the fraction
// dropped.
Row KeepM(std::string line, FindRecord r) {
    return {ListingFormat::Mlsd, std::move(line), ListingLine::Entry, std::move(r)};
}
// An MLSD line to refuse and count, such as one with an unknown type, a stamp of only "2014", or
// no space between the facts and the name.
Row SkipM(std::string line) {
    return {ListingFormat::Mlsd, std::move(line), ListingLine::Unreadable, {}};
}
// An MLSD line to leave out without counting it. The folder itself and its parent go by their
// type, but a ".." sent as a plain dir goes by its name.
Row IgnoreM(std::string line) {
    return {ListingFormat::Mlsd, std::move(line), ListingLine::Ignored, {}};
}

// The table is built on the first call and then shared by both tests that walk it. Its order
// matters, because the joined answer must give the entries in the same order. Dates without a year
// must stay within about half a year of June 8, 2026: January 10 lies 149 days before it and
// November 4 lies 149 days after, so both fall in 2026. A row dated in late December would land in
// 2025.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        // Unix, as the servers here print it (owner/group numeric, missing, or with spaces).
        Keep("-rw-r--r--   1 500      500            21 Aug  8 14:14 JB3-TES1.gz",
             File("JB3-TES1.gz", 21, Utc(2026, 8, 8, 14, 14))),
        Keep("drwxr-xr-x 1 usernameftp 512 Jan 29 23:32 prog", Dir("prog", 512, Utc(2026, 1, 29, 23, 32))),
        Keep("drwxrwx---+ 23 500     500    0 Jan 10 13:09 testACL",
             Dir("testACL", 0, Utc(2026, 1, 10, 13, 9))),
        Keep("-rw-r--r--   1 1        3518644 May 25 12:12 std",
             File("std", 3518644, Utc(2026, 5, 25, 12, 12))),
        Keep("drwxr-x---+1464 chrism   chrism     41472 Feb 25 13:17 20090225",
             Dir("20090225", 41472, Utc(2026, 2, 25, 13, 17))),
        Keep("drwx------ 4 maxm Domain Users 512 Oct 2 10:59 .metadata",
             Dir(".metadata", 512, Utc(2026, 10, 2, 10, 59))),
        Keep("-rwxr-xr-x   2 user     my group 500        5000000000 Mar  2 15:13 zxbox",
             File("zxbox", 5000000000, Utc(2026, 3, 2, 15, 13))),
        Keep("-rw-r--r--   1 999      995      5368709120 Nov 03 08:09 big.bin",
             File("big.bin", 5368709120, Utc(2026, 11, 3, 8, 9))),
        Keep("-rw-rw-r--   1 mqm        mqm          17707 Mar 12  3:33 killmq.sh.log",
             File("killmq.sh.log", 17707, Utc(2026, 3, 12, 3, 33))),
        Keep("-rw-r-----   1 neeme neeme   346 2005-04-08 11:22 services.vsp",
             File("services.vsp", 346, Utc(2005, 4, 8, 11, 22))),
        Keep("dr-xr-xr-x   2 root                  512 Apr  8  1994 03-unix-nogroup dir",
             Dir("03-unix-nogroup dir", 512, Utc(1994, 4, 8), FA_READONLY)),
        // Names keep every space; the name is what follows the one space after the date.
        Keep("-rwxrwx---   1 ftp      ftp-admin 816026400 Oct  5  2008 bloplab 7 cd1.img",
             File("bloplab 7 cd1.img", 816026400, Utc(2008, 10, 5))),
        Keep("-rw-r--r--   1 ftpuser  ftpusers 12414535 Mar 17 11:07 test 1999 abc.pdf",
             File("test 1999 abc.pdf", 12414535, Utc(2026, 3, 17, 11, 7))),
        Keep("drwxr-xr-x   2 john smith     group         4096 Mar  2 15:13 zxbox     ",
             Dir("zxbox     ", 4096, Utc(2026, 3, 2, 15, 13))),
        Keep("drwxr-xr-x   2 john smith     group         4096 Mar  2 15:13   zxbox",
             Dir("  zxbox", 4096, Utc(2026, 3, 2, 15, 13))),
        Keep("-rw-r--r--   1 999 995    12 Nov 03 08:09 file with  spaces.txt",
             File("file with  spaces.txt", 12, Utc(2026, 11, 3, 8, 9))),
        Keep("-rw-r--r--   1 999 995     3 Nov 03 08:09 caf\xc3\xa9.txt",
             File("caf\xc3\xa9.txt", 3, Utc(2026, 11, 3, 8, 9))),
        // Day before month, and a name that starts like a year.
        Keep("drwxrwxrwx   1 0        0               0 29 Jul 02:27 2014 Invoices",
             Dir("2014 Invoices", 0, Utc(2026, 7, 29, 2, 27))),
        Keep("drwxr-xr-x 3 user group 512 01 oct 2004 52-swapped-daymonth dir",
             Dir("52-swapped-daymonth dir", 512, Utc(2004, 10, 1))),
        // Links: split at the first " -> ", and only on an 'l' line.
        Keep("lrwxrwxrwx   1 neeme neeme             23 Mar  2 18:06 macros -> ./../../global/macros/.",
             Link("macros", 23, Utc(2026, 3, 2, 18, 6), "./../../global/macros/.")),
        Keep("lrwxrwxrwx   1 root     other          7 Jan 25 00:17 bin -> usr/bin",
             Link("bin", 7, Utc(2026, 1, 25, 0, 17), "usr/bin")),
        Keep("lrwxrwxrwx   1 999 995     9 Nov 04 10:11 to spaced -> a -> b",
             Link("to spaced", 9, Utc(2026, 11, 4, 10, 11), "a -> b")),
        Keep("lrwxrwxrwx   1 999 995     9 Nov 04 10:11 no-arrow",
             Link("no-arrow", 9, Utc(2026, 11, 4, 10, 11), "")),
        Keep("-rw-r--r--   1 999 995     5 Nov 04 10:11 -> x", File("-> x", 5, Utc(2026, 11, 4, 10, 11))),
        Keep("-rw-r--r--   1 999 995     5 Nov 04 10:11 a -> b.txt",
             File("a -> b.txt", 5, Utc(2026, 11, 4, 10, 11))),
        // NetWare pads the name column.
        Keep("d [RWCEAFMS] rwinston                          512 Nov 24  2005 Favorites",
             Dir("Favorites", 512, Utc(2005, 11, 24))),
        Keep("- [R----F--] rhesus             214059       Oct 20 15:27    10-netware file",
             File("10-netware file", 214059, Utc(2026, 10, 20, 15, 27))),
        // Devices, sockets, pipes and doors are no site files.
        Ignore("brw-rw----   1 0        6          8,   0 Nov 03 08:09 sda"),
        Ignore("crw-rw-rw-   1 0        0          1,   3 Nov 03 08:09 null"),
        Ignore("prw-r--r--   1 999 995     0 Nov 03 08:09 fifo"),
        Ignore("srwxrwxrwx   1 999 995     0 Nov 03 08:09 socket"),
        Ignore("Drw-r--r--   1 999 995     0 Nov 03 08:09 door"),
        // Unreadable or unsafe: skipped, never fatal.
        Ignore("total 20"),
        Ignore("drwxr-xr-x   8 98       98           512 Oct 22 13:06 ."),
        Ignore("drwxr-xr-x   8 98       98           512 Oct 22 13:06 .."),
        Skip("-rw-r--r--   1 999 995     3 Nov 03 08:09 ../../etc/passwd"),
        Skip("lrwxrwxrwx   1 999 995     3 Nov 03 08:09 a/b -> c"),
        Skip(std::string("-rw-r--r--   1 999 995     3 Nov 03 08:09 bad\x01name")),
        Skip(std::string("-rw-r--r--   1 999 995     3 Nov 03 08:09 nul\0name", 50)),
        Skip("-rw-r--r--   1 999 995     99999999999999999999 Nov 03 08:09 huge"),
        Skip("-rw-r--r--   1 root     root       111325 Apr -7 18:79 zxJDBC-2.0.1b1.tar.gz"),
        Skip("drwxr-xr-x   2 root     99           4096 Feb 23 30:01 zzplayer"),
        Skip("-rw-r--r--   1 999 995     3 Feb 30 08:09 no-such-day"),
        Skip("drwxr-xr-x 3 slopri devlab 512 71-unix-dateless"),
        Skip("-rw-r--r--   1 999 995     3 Nov 03 08:09 "),
        Skip("Total of 11 Files, 10966 Blocks."),
        Skip("DISK$ANONFTP:[ANONYMOUS]"),
        Skip("+i8388621.48594,m825718503,r,s280,up755\t14-eplf file"),
        Skip("1-JUN.LIS;1              9/9           2-JUN-1998 07:32:04  [GROUP,OWNER]    "
             "(RWED,RWED,RWED,RE)"),
        // DOS / IIS.
        Keep("05-26-95  10:57AM               143712 $LDR$", File("$LDR$", 143712, Utc(1995, 5, 26, 10, 57))),
        Keep("12-05-96  05:03PM       <DIR>          absoft2", Dir("absoft2", 0, Utc(1996, 12, 5, 17, 3))),
        Keep("05-26-1995  10:57AM               143712 $LDR$",
             File("$LDR$", 143712, Utc(1995, 5, 26, 10, 57))),
        Keep("12-05-96  17:03         <DIR>          absoft2", Dir("absoft2", 0, Utc(1996, 12, 5, 17, 3))),
        Keep("09-13-10  13:08                   23 Control Panel.lnk",
             File("Control Panel.lnk", 23, Utc(2010, 9, 13, 13, 8))),
        Keep("05-22-97  12:08AM                  5000000000 10 years and under",
             File("10 years and under", 5000000000, Utc(1997, 5, 22, 0, 8))),
        Keep("12-03-96  06:38PM       <DIR>           10 years and under",
             Dir(" 10 years and under", 0, Utc(1996, 12, 3, 18, 38))),
        Keep("2002-09-02  19:06                9,730 19-dos-longyear file",
             File("19-dos-longyear file", 9730, Utc(2002, 9, 2, 19, 6))),
        Keep("05-27-11  09:31       <DIR>          3", Dir("3", 0, Utc(2011, 5, 27, 9, 31))),
        Ignore("04-27-10  05:12AM       <DIR>          ."),
        Skip("20-05-97  03:31PM                  681 .bash_history"),
        Skip("     0           DIR   05-19-97   12:56  local"),
        Skip("12-05-96  13:03PM       <DIR>          bad-hour"),
        // MLSD: facts in any case, values holding '=', the name after the one separator.
        IgnoreM("type=cdir;perm=el;unique==keVO1+ZF4; test"),
        IgnoreM("type=pdir;perm=e;unique==keVO1+d?3; .."),
        IgnoreM("type=dir;perm=e; .."),
        // Links, with or without their target, keep the link's own size.
        KeepM("type=OS.unix=slink:/foobar;perm=;unique==keVO1+4G4; foobar", Link("foobar", 0, 0, "/foobar")),
        KeepM("type=OS.unix=symlink;size=9;modify=20261102080910; link-to-dir",
              Link("link-to-dir", 9, Utc(2026, 11, 2, 8, 9, 10), "")),
        KeepM("type=OS.unix=slink:;size=9;modify=20261102080910; dangling",
              Link("dangling", 9, Utc(2026, 11, 2, 8, 9, 10), "")),
        IgnoreM("type=OS.unix=chr-13/29;perm=;unique==keVO1+5G4; device"),
        IgnoreM("type=OS.unix=blk-8/0; disk"),
        IgnoreM("type=OS.unix=fifo; pipe"),
        IgnoreM("type=OS.unix=socket; socket"),
        SkipM("type=unheard-of; what"),
        KeepM("type=dir;perm=;unique==keVO1+1t2; no-exec", Dir("no-exec", 0, 0)),
        KeepM("type=file;perm=r;unique==keVO1+EG4; two words", File("two words", 0, 0)),
        KeepM("type=file;perm=r;unique==keVO1+IH4;  leading space", File(" leading space", 0, 0)),
        KeepM("Type=file;Size=431;Modify=20130303210732;UNIX.mode=0664; HEADER.html",
              File("HEADER.html", 431, Utc(2013, 3, 3, 21, 7, 32))),
        KeepM("Type=dir;Modify=20141022065102.999;UNIX.mode=0775; source",
              Dir("source", 0, Utc(2014, 10, 22, 6, 51, 2))),
        KeepM("type=dir;sizd=4096;modify=20261102080910; sub", Dir("sub", 4096, Utc(2026, 11, 2, 8, 9, 10))),
        KeepM("Type=file;mOdIfY=20081105165215;size=1234; 72-MLSD-file",
              File("72-MLSD-file", 1234, Utc(2008, 11, 5, 16, 52, 15))),
        KeepM("size=1365694195;type=file;modify=20090722092510;\tadsl TV 2009-07-22 08-25-10 78",
              File("adsl TV 2009-07-22 08-25-10 78", 1365694195, Utc(2009, 7, 22, 9, 25, 10))),
        KeepM("Type=file;mOdIfY=19681105165215;size=1234; MLSD pre-epoch",
              File("MLSD pre-epoch", 1234, Utc(1968, 11, 5, 16, 52, 15))),
        KeepM(" nofacts", File("nofacts", 0, 0)),
        SkipM(" /no/facts"),
        SkipM("Type=cdir;Modify=20141022065101;UNIX.mode=0775;/no/space"),
        SkipM("Modify=2014; Short stamp"),
        IgnoreM("Type=pdir;Modify=20141205180002Z; /trailing chars in Modify"),
        SkipM("Type=file;Modify=20141205180002Z; trailing-z"),
        SkipM("type=file 77 MLSD file no trailing semicolon after facts"),
        SkipM("type=file;size=18446744073709551616; overflow"),
        SkipM("type=file;size=1; ../escape"),
    };
    // A row holding a NUL byte needs std::string with an explicit length, here 50, or the line
    // would end at that byte and its name would read as "nul".
    return rows;
}

// Turns the kind into a word, so that a failed comparison prints "ignored" or "unreadable" and not
// a number.
const char* KindName(ListingLine kind) {
    return kind == ListingLine::Entry ? "entry" : kind == ListingLine::Ignored ? "ignored" : "unreadable";
}

// Feeds each row to the reader of its format by itself, so a failure names the one line that
// caused it. It goes on after a failure, and one run reports every bad row.
TEST(Listing, EachLineAlone) {
    for (const Row& row : Rows()) {
        FindRecord got;
        // Only the LIST reader takes the clock, since only LIST dates can lack a year.
        const ListingLine kind = row.format == ListingFormat::Mlsd ? ReadMlsdLine(row.line, &got)
                                                                   : ReadListLine(row.line, kTableNow, &got);
        EXPECT_STREQ(KindName(kind), KindName(row.kind)) << row.line << "\n  got " << got;
        // The record is compared only when both sides say entry. After a wrong kind it would add a
        // second, empty failure for the same line.
        if (kind == ListingLine::Entry && row.kind == kind) {
            EXPECT_EQ(AnyResolution(got), row.expected) << row.line;
        }
    }
}

// Joins all rows of one format into a single answer, which shows what the rows alone cannot: a
// refused line does not stop the parser or spoil its neighbours, the entries keep their order, and
// the refused lines are counted.
TEST(Listing, AllLinesAsOneAnswer) {
    for (const ListingFormat format : {ListingFormat::List, ListingFormat::Mlsd}) {
        std::string answer;
        std::vector<FindRecord> expected;
        std::size_t unreadable = 0;
        for (const Row& row : Rows()) {
            if (row.format != format) continue;
            answer += row.line + "\r\n";
            if (row.kind == ListingLine::Entry) expected.push_back(row.expected);
            // Adds 1 for an unreadable row and 0 otherwise. An ignored row reaches neither this
            // count nor the expected records, so it must vanish without a trace.
            unreadable += row.kind == ListingLine::Unreadable;
        }
        std::vector<FindRecord> got;
        EXPECT_EQ(ParseListing(answer, format, kTableNow, &got), unreadable);
        // Done to the whole result before comparing, as EachLineAlone does for one record.
        for (FindRecord& r : got) r = AnyResolution(std::move(r));
        EXPECT_EQ(got, expected);
    }
}

// A year-less date is the one nearest to the server's now (UTC plus its listing offset).
TEST(Listing, YearlessDateIsTheNearestToTheServersNow) {
    // Each case gives the server's local now, a date as LIST prints it, and the moment it must
    // mean. Seen from January 2, 2027, "Jul 10" is 176 days back in 2026 but 189 days ahead in
    // 2027, so 2026 wins. "Jun 20" is 196 days back but 169 ahead, so 2027 wins. A rule that
    // always took the past year would fail the second of these.
    const struct {
        const char* seen;  // the server's now
        // Already shifted by the server's offset: 19800 is 5.5 hours of seconds, and 18000 is 5
        // hours. The expected time is on that same local clock and is not shifted back to UTC.
        std::int64_t now;
        const char* date;
        std::int64_t expected;
    } cases[] = {
        {"in December, a file of next January", Utc(2026, 12, 21, 12), "Jan 21 10:11", Utc(2027, 1, 21, 10, 11)},
        {"in December, a file of this December", Utc(2026, 12, 21, 12), "Dec 20 09:00", Utc(2026, 12, 20, 9, 0)},
        {"in December, five months back", Utc(2026, 12, 21, 12), "Jul 23 08:00", Utc(2026, 7, 23, 8, 0)},
        {"in January, a file of last December", Utc(2027, 1, 2, 12), "Dec 30 23:00", Utc(2026, 12, 30, 23, 0)},
        {"in January, a file of last June", Utc(2027, 1, 2, 12), "Jul 10 10:00", Utc(2026, 7, 10, 10, 0)},
        {"in January, half a year ahead", Utc(2027, 1, 2, 12), "Jun 20 10:00", Utc(2027, 6, 20, 10, 0)},
        // East of UTC (+05:30), 20:00 UTC on New Year's Eve is already 01:30 on January 1st there:
        // the files listed as of today are of the new year.
        {"east of UTC, just after its midnight", Utc(2026, 12, 31, 20) + 19800, "Jan  1 01:20", Utc(2027, 1, 1, 1, 20)},
        {"east of UTC, the evening before", Utc(2026, 12, 31, 20) + 19800, "Dec 31 23:50", Utc(2026, 12, 31, 23, 50)},
        // West of UTC (-05:00), 02:00 UTC on January 1st is still the old year's evening there.
        {"west of UTC, before its midnight", Utc(2027, 1, 1, 2) - 18000, "Dec 31 20:55", Utc(2026, 12, 31, 20, 55)},
        {"west of UTC, a file dated its tomorrow", Utc(2027, 1, 1, 2) - 18000, "Jan  1 09:00", Utc(2027, 1, 1, 9, 0)},
        {"in March, last November", Utc(2026, 3, 15), "Nov 20 10:00", Utc(2025, 11, 20, 10, 0)},
        {"in March, this coming May", Utc(2026, 3, 15), "May 10 10:00", Utc(2026, 5, 10, 10, 0)},
    };
    for (const auto& c : cases) {
        FindRecord got;
        // Wraps the date in an otherwise fixed line, so only the date can make a case fail. The
        // dates keep LIST's padding, as in "Jan  1".
        ASSERT_TRUE(ParseListLine(std::string("-rw-r--r-- 1 u g 5 ") + c.date + " f", ListingClock{c.now}, &got))
            << c.seen;
        EXPECT_EQ(got.modified, c.expected) << c.seen << " -> " << got;
    }
    FindRecord leap;
    // 2027 has no February 29. The line must fail, and neither slide to March 1 nor reach for
    // 2028, a year ahead.
    EXPECT_FALSE(ParseListLine("-rw-r--r-- 1 u g 5 Feb 29 10:00 f", ListingClock{Utc(2027, 3, 1)}, &leap));
    // The same line with a clock in a leap year: the date is now just fourteen hours back and must
    // be read.
    EXPECT_TRUE(ParseListLine("-rw-r--r-- 1 u g 5 Feb 29 10:00 f", ListingClock{Utc(2028, 3, 1)}, &leap));
    EXPECT_EQ(leap.modified, Utc(2028, 2, 29, 10, 0));
}

// What a listed time may lie below the true one: LIST drops the seconds, and an old file's line
// its time of day; MLSD has the second.
TEST(Listing, ResolutionOfEachForm) {
    // The resolution is in seconds: 60 where the line shows hours and minutes, 86400 where a year
    // stands in place of the time, and 1 for an MLSD stamp. The form of the date decides, not its
    // age: the 2005 and 1995 lines show a time and so get 60.
    const struct {
        ListingFormat format;
        const char* line;
        std::int32_t resolution;
    } cases[] = {
        {ListingFormat::List, "-rw-r--r-- 1 u g 5 Nov 03 08:09 f", 60},
        {ListingFormat::List, "-rw-r--r-- 1 u g 5 Dec 20  2023 f", 86400},
        {ListingFormat::List, "-rw-r----- 1 neeme neeme 346 2005-04-08 11:22 f", 60},
        {ListingFormat::List, "05-26-95  10:57AM               143712 f", 60},
        {ListingFormat::Mlsd, "type=file;size=5;modify=20261102080910; f", 1},
    };
    for (const auto& c : cases) {
        // The line is passed without a line ending, so the parser must also take a last line that
        // just stops.
        std::vector<FindRecord> got;
        (void)ParseListing(c.line, c.format, kTableNow, &got);
        // Stops the test here if nothing was read, because the next check uses the first record.
        ASSERT_EQ(got.size(), 1u) << c.line;
        EXPECT_EQ(got[0].resolution, c.resolution) << c.line;
    }
}

TEST(Listing, ClockAndNumbers) {
    // The two calls read the clock one after the other, so up to two seconds of drift are allowed
    // around the offset.
    EXPECT_NEAR(static_cast<double>(ListingClock::Now(19800).now - ListingClock::Now().now), 19800.0, 2.0);
    std::int64_t v = 0;
    // The largest 64-bit value must be read exactly and the next one refused, not wrapped to a
    // negative number or cut down to the limit.
    EXPECT_TRUE(ParseDecimal("9223372036854775807", &v));
    EXPECT_EQ(v, INT64_MAX);
    EXPECT_FALSE(ParseDecimal("9223372036854775808", &v));
    // An empty string is no number, and it is not 0 either. Digits followed by something else are
    // refused as a whole, so "12a" does not give 12.
    EXPECT_FALSE(ParseDecimal("", &v));
    EXPECT_FALSE(ParseDecimal("12a", &v));
    // The stamp is fourteen digits: year, month, day, hour, minute, second. The two refusals below
    // have a month 13 and a stamp one digit short.
    EXPECT_TRUE(ParseFtpTimestamp("20261102080910", &v));
    EXPECT_EQ(v, Utc(2026, 11, 2, 8, 9, 10));
    EXPECT_FALSE(ParseFtpTimestamp("20261302080910", &v));
    EXPECT_FALSE(ParseFtpTimestamp("2026110208091", &v));
}

TEST(Listing, LinesTooLongAreSkippedAndTheRestKept) {
    // The name alone is as long as the limit, so with the columns before it the line is over the
    // limit whatever value the constant has.
    const std::string longName(kMaxListingLine, 'n');
    const std::string answer =
        "-rw-r--r-- 1 u g 5 Nov 03 08:09 " + longName + "\n-rw-r--r-- 1 u g 5 Nov 03 08:09 ok\n";
    std::vector<FindRecord> got;
    // The long line counts as one unreadable line; it is neither cut to fit nor split into two.
    // Both lines end in a bare LF, while AllLinesAsOneAnswer uses CR LF, so the parser has to take
    // either.
    EXPECT_EQ(ParseListing(answer, ListingFormat::List, kTableNow, &got), 1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "ok");
}

}  // namespace
}  // namespace orv
