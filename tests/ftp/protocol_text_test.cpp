// Small pieces of the protocol: server URLs, line-end conversion, data-port replies, PWD,
// command building and the status texts.

#include <gtest/gtest.h>

#include <string>

#include "ftp_ascii.h"
#include "ftp_client.h"
#include "ftp_data.h"
#include "ftp_status.h"
#include "ftp_url.h"
#include "texts.h"

namespace orv {
namespace {

// The host and port of a refused row are fillers, since they are compared only where ok is true.
// The accepted rows show that a missing port becomes 21, that a scheme in either case, a path, a
// user name and surrounding blanks are dropped, and that IPv6 addresses lose their brackets.
TEST(ServerUrl, HostsPortsAndRefusals) {
    const struct {
        const char* url;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"ftp.example.org", true, "ftp.example.org", 21},
        {"ftp.example.org:2121", true, "ftp.example.org", 2121},
        {"ftp://ftp.example.org/pub/x", true, "ftp.example.org", 21},
        {"FTP://host:21/", true, "host", 21},
        {"[::1]:2121", true, "::1", 2121},
        {"[::1]", true, "::1", 21},
        {"  127.0.0.1  ", true, "127.0.0.1", 21},
        {"user@host:2000", true, "host", 2000},
        {"http://www.example.org", false, "", 0},
        {"", false, "", 0},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:21x", false, "", 0},
        {"[::1", false, "", 0},
        {"bad host", false, "", 0},
        {"host\r\nQUIT", false, "", 0},
    };
    for (const auto& c : cases) {
        FtpServerAddress got;
        EXPECT_EQ(ParseServerUrl(c.url, &got), c.ok) << c.url;
        if (c.ok) {
            EXPECT_EQ(got.host, c.host) << c.url;
            EXPECT_EQ(got.port, c.port) << c.url;
        }
    }
}

// The round trip does not give the input back: the encoder turns a bare LF into CRLF but leaves an
// existing CRLF single, so after decoding "b\r\nc" has become "b\nc". A CR with no LF after it, as
// in "d\re", passes both ways unchanged.
TEST(AsciiType, LineEndsSurviveChunkBoundaries) {
    const std::string local = "a\nb\r\nc\n\nd\re";
    const std::string wire = "a\r\nb\r\nc\r\n\r\nd\re";
    // Steps of 1 and 2 put the CR and LF of a pair into different calls: with step 2 the local
    // text splits into "a\n", "b\r", "\nc". A converter that forgot the last byte of the previous
    // call would then double or miss a line end.
    for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{3}, local.size()}) {
        AsciiEncoder enc;
        std::string sent;
        for (std::size_t i = 0; i < local.size(); i += step)
            enc.Convert(std::string_view(local).substr(i, step), &sent);
        EXPECT_EQ(sent, wire) << "step " << step;
        AsciiDecoder dec;
        std::string back;
        for (std::size_t i = 0; i < wire.size(); i += step)
            dec.Convert(std::string_view(wire).substr(i, step), &back);
        // Finish comes after the last Convert, when it is certain that no LF can follow a final
        // CR.
        dec.Finish(&back);
        EXPECT_EQ(back, "a\nb\nc\n\nd\re") << "step " << step;
    }
    AsciiDecoder dec;
    std::string tail;
    dec.Convert("x\r", &tail);
    dec.Finish(&tail);
    EXPECT_EQ(tail, "x\r");  // a CR at the very end is data
}

TEST(DataReplies, PassivePortsAndPwd) {
    int port = 0;
    EXPECT_TRUE(ParsePasvPort("227 Entering Passive Mode (127,0,0,1,195,80).", &port));
    // The last two numbers are the high and low byte of the port, so 195,80 gives 195 * 256 + 80 =
    // 50000.
    EXPECT_EQ(port, 195 * 256 + 80);
    EXPECT_TRUE(ParsePasvPort("227 Entering passive mode (10,1,2,3,4,5)", &port));
    EXPECT_EQ(port, 4 * 256 + 5);
    // The brackets are optional, but six numbers are required and each must fit a byte: the next
    // two replies fail on an IPv6 address and on 300.
    EXPECT_TRUE(ParsePasvPort("227 =127,0,0,1,0,21", &port));
    EXPECT_FALSE(ParsePasvPort("227 Entering passive mode (::1,237,79).", &port));
    EXPECT_FALSE(ParsePasvPort("227 (127,0,0,1,300,1)", &port));
    EXPECT_TRUE(ParseEpsvPort("229 Entering Extended Passive Mode (|||50000|)", &port));
    EXPECT_EQ(port, 50000);
    // 70000 is above the highest port, 65535; the reply after it has two delimiters before the
    // number instead of three.
    EXPECT_FALSE(ParseEpsvPort("229 Entering Extended Passive Mode (|||70000|)", &port));
    EXPECT_FALSE(ParseEpsvPort("229 (||1|)", &port));

    std::string path;
    // Inside the quoted path a doubled quote stands for one quote. Of the three quotes at the end,
    // two make the last character of the path and the third closes it.
    EXPECT_TRUE(ParsePwdReply("\"/a \"\"b\"\"\" is current", &path));
    EXPECT_EQ(path, "/a \"b\"");
    EXPECT_FALSE(ParsePwdReply("no quotes", &path));
}

TEST(Commands, LineBreaksInArgumentsAreRefused) {
    std::string line;
    FtpError err;
    EXPECT_TRUE(BuildCommand("CWD", "a b", &line, &err));
    EXPECT_EQ(line, "CWD a b");
    // A line break inside an argument would let "x\r\nDELE y" go out as two commands. The NUL case
    // needs the explicit length 3, or the string would end after "x".
    for (const std::string& bad : {std::string("x\r\nDELE y"), std::string("x\ny"), std::string("x\0y", 3)}) {
        EXPECT_FALSE(BuildCommand("RETR", bad, &line, &err));
        EXPECT_EQ(err.kind, FtpErrorKind::BadArgument);
    }
}

// The language is state shared by the whole process and is read at each NoticeText call, so the
// same notice changes its text after SetLanguage. The English text for ConnectedToServer leaves
// out the address, the French one includes it.
TEST(StatusTexts, NoticesInBothLanguages) {
    FtpNoticeInfo n{FtpNotice::ResolvingName, "ftp.example.org", nullptr};
    SetLanguage(Language::English);
    EXPECT_EQ(NoticeText(n), "Looking up the IP address ftp.example.org");
    n = {FtpNotice::ConnectedToServer, "127.0.0.1:21", nullptr};
    EXPECT_EQ(NoticeText(n), "Successfully connected to the socket address");
    SetLanguage(Language::French);
    EXPECT_EQ(NoticeText(n), "connexion réussie à 127.0.0.1:21");
    EXPECT_EQ(LoadText(NoticeTextId(FtpNotice::ConnectionClosed)), "déconnexion effectuée");
    for (int id : {161, 162, 163, 164, 165, 169, 170}) {
        std::string en;
        std::string fr;
        EXPECT_TRUE(LoadTextIn(Language::English, id, en) && !en.empty()) << id;
        EXPECT_TRUE(LoadTextIn(Language::French, id, fr) && !fr.empty()) << id;
    }
    // Leaves English set for tests that run later in this process.
    SetLanguage(Language::English);
    EXPECT_EQ(NoticeTextId(FtpNotice::HandleCreated), 0);
}

}  // namespace
}  // namespace orv
