// The benchmarks' latency relay: every reply comes a round trip late, data connections of both
// modes go through it (a transfer ends whole), and the commands are counted.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ftp_client.h"
#include "latency_relay.h"
#include "test_servers.h"

namespace orv {
namespace {

using test::ServerKind;
using test::TestServer;

TEST(LatencyRelay, DelaysRepliesAndRelaysDataInBothModes) {
    for (const ServerKind kind : {ServerKind::Pyftpdlib, ServerKind::Vsftpd}) {
        std::string why;
        auto server = TestServer::Start(kind, {}, &why);
        if (!server) continue;  // vsftpd needs root
        SCOPED_TRACE(server->Name());
        // 40 ms is the delay one way, so a command and its reply together take at least 80 ms.
        test::LatencyRelay relay(server->Port(), 40);
        for (const bool passive : {false, true}) {
            SCOPED_TRACE(passive ? "passive" : "active");
            FtpClient ftp;
            ftp.SetTimeouts(FtpTimeouts::FromSeconds(10));
            ftp.SetPassive(passive);
            FtpError err;
            ASSERT_TRUE(ftp.Connect({"127.0.0.1", relay.Port()}, &err)) << err.text;
            ASSERT_TRUE(ftp.Login(server->User(), server->Password(), &err)) << err.text;
            // Drops the login's commands, so the counts below start with the CWD.
            relay.ResetCounts();
            const auto start = std::chrono::steady_clock::now();
            ASSERT_TRUE(ftp.ChangeDir("site", &err)) << err.text;
            // Only a lower bound, as a busy machine can add any amount of time.
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(80));

            std::string bytes(3u << 20, '\0');
            // i * 7 alone repeats every 256 bytes; i / 4096 shifts each block by one, so byte 0 is
            // 0 and byte 4096 is 1, and swapped neighbouring blocks show.
            for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
            auto up = ftp.OpenUpload("relayed.bin", TransferType::Binary, 0, &err);
            ASSERT_TRUE(up) << err.text;
            ASSERT_TRUE(up->Write(bytes.data(), bytes.size(), &err)) << err.text;
            ASSERT_TRUE(up->Finish(&err)) << err.text;
            auto down = ftp.OpenDownload("relayed.bin", TransferType::Binary, 0, &err);
            ASSERT_TRUE(down) << err.text;
            // One byte more than was sent, so that a surplus byte would show in the count Read
            // returns.
            std::string back(bytes.size() + 1, '\0');
            EXPECT_EQ(down->Read(back.data(), back.size(), &err), static_cast<long>(bytes.size())) << err.text;
            ASSERT_TRUE(down->Finish(&err)) << err.text;
            back.resize(bytes.size());
            // Compared as a bool so that a failure does not print two strings of 3 MiB.
            EXPECT_TRUE(back == bytes);

            const auto verbs = relay.CommandsByVerb();
            // at() throws on an absent key, so a verb never sent is read as 0.
            EXPECT_EQ(verbs.count("STOR") ? verbs.at("STOR") : 0, 1);
            EXPECT_EQ(verbs.count("RETR") ? verbs.at("RETR") : 0, 1);
            EXPECT_GE(relay.Commands(), 5);  // CWD, a data command and a transfer command each way
            ftp.Quit();
        }
    }
}

}  // namespace
}  // namespace orv
