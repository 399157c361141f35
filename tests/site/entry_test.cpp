/*
 * Covers three things around a connection entry: its defaults and reset, the account part of a
 * login, and the sealing of passwords. Sealing turns a password into prefixed text with a key file
 * that is created on first use; unsealing needs the same key and passes unprefixed text through.
 * The tests use key files in temporary folders and check permissions, altered texts and wrong
 * keys. The default password and the key path are settings shared by the whole process, so tests
 * that change them put them back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "connection_entry.h"
#include "password_seal.h"
#include "temp_dir.h"

namespace orv {
namespace {

TEST(ConnectionEntry, NewEntryHasTheDefaultsAndTheConfiguredPassword) {
    // Taken before the entry is built, so that its time of last update must lie between this
    // moment and the check.
    const std::time_t before = std::time(nullptr);
    const ConnectionEntry plain;
    EXPECT_EQ(plain.asciiExtensions, "txt htm html cgi");
    EXPECT_EQ(plain.timeout, 600);
    EXPECT_EQ(plain.retries, 3);
    EXPECT_EQ(plain.allowedSpace, 5000000);
    EXPECT_EQ(plain.status, -1);
    EXPECT_EQ(plain.contentsKnown, 0);
    EXPECT_EQ(plain.connectionType, CT_FTP_BOTH);
    EXPECT_TRUE(plain.password.empty());
    EXPECT_GE(plain.lastUpdate, before);
    EXPECT_LE(plain.lastUpdate, std::time(nullptr));

    // The default is copied when an entry is constructed: clearing it again does not change the
    // entry already made, while one made later has no password.
    ConnectionEntry::SetDefaultPassword("s3cret");
    const ConnectionEntry configured;
    ConnectionEntry::SetDefaultPassword("");
    EXPECT_EQ(configured.password, "s3cret");
    EXPECT_TRUE(ConnectionEntry().password.empty());
}

TEST(ConnectionEntry, ResetClearsRunStateButKeepsTheSite) {
    ConnectionEntry e;
    e.serverUrl = "ftp.example.org";
    e.login = "web@site";
    e.password = "pw";
    e.localFolder = "/home/me/site";
    e.subAccountFolder = "www";
    e.tempFolder = "/tmp/import";
    e.averageSpeed = "2000";
    e.reserved = "r";
    e.contentsKnown = 1;
    e.status = 0;
    e.totalTime = 1000;
    e.totalBytes = 2000;
    // The fields were given values that differ from the cleared ones, so each check below shows
    // something really reset or really kept. Status and contentsKnown return to a new entry's -1
    // and 0.
    e.ResetEntry();
    EXPECT_EQ(e.totalTime, 0);
    EXPECT_EQ(e.totalBytes, 0);
    EXPECT_EQ(e.status, -1);
    EXPECT_EQ(e.contentsKnown, 0);
    EXPECT_TRUE(e.tempFolder.empty());
    EXPECT_TRUE(e.averageSpeed.empty());
    EXPECT_TRUE(e.reserved.empty());
    EXPECT_EQ(e.serverUrl, "ftp.example.org");
    EXPECT_EQ(e.login, "web@site");
    EXPECT_EQ(e.password, "pw");
    EXPECT_EQ(e.localFolder, "/home/me/site");
    EXPECT_EQ(e.subAccountFolder, "www");
}

TEST(ConnectionEntry, AccountOfLogin) {
    const struct {
        const char* login;
        const char* account;
    } cases[] = {{"", ""},
                 {"webmaster", "webmaster"},
                 {"user@account", "account"},
                 {"john@me@example.org", "me@example.org"},
                 {"user@", ""}};
    for (const auto& c : cases) EXPECT_EQ(AccountOf(c.login), c.account) << c.login;
}

TEST(PasswordSeal, RoundTripWithAKeyOnlyTheOwnerCanRead) {
    test::TempDir dir;
    const std::string key = dir / "config/Brenhold/Orvesta.key";
    // The longest password whose sealed text still fits in 511 characters; the last two checks of
    // this test confirm the limit from both sides.
    const std::string longest(MaxSealablePassword(511), 'x');
    // The explicit length keeps the zero byte and the "b" behind it; built from the literal alone,
    // the string would stop after "a".
    const std::string passwords[] = {"p", "pa ss\tw\xc3\xb6rd", std::string("a\0b", 3), longest};
    for (const std::string& clear : passwords) {
        std::string sealed;
        std::string error;
        ASSERT_TRUE(SealPassword(clear, key, sealed, &error)) << error;
        EXPECT_TRUE(IsSealed(sealed));
        EXPECT_EQ(sealed.size(), SealedLength(clear.size()));
        // Very short passwords are left out, because one or a few letters can turn up in the
        // sealed text by chance.
        if (clear.size() > 4) {
            EXPECT_EQ(sealed.find(clear), std::string::npos);
        }
        std::string opened;
        ASSERT_TRUE(UnsealPassword(sealed, key, opened, &error)) << error;
        EXPECT_EQ(opened, clear);
    }
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    // The first seal creates the key and the folders above it: the file is for its owner to read
    // and write, and the folder gives no rights to group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir / "config/Brenhold").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    // Fresh nonce each time: the same password never seals to the same text.
    std::string a, b;
    ASSERT_TRUE(SealPassword("same", key, a));
    ASSERT_TRUE(SealPassword("same", key, b));
    EXPECT_NE(a, b);

    EXPECT_LE(SealedLength(longest.size()), 511u);
    EXPECT_GT(SealedLength(longest.size() + 1), 511u);
}

TEST(PasswordSeal, PlainAndEmptyTextsNeedNoKey) {
    test::TempDir dir;
    const std::string key = dir / "key";
    std::string out;
    ASSERT_TRUE(UnsealPassword("old-plain-password", key, out));
    EXPECT_EQ(out, "old-plain-password");
    ASSERT_TRUE(SealPassword("", key, out));
    EXPECT_EQ(out, "");
    ASSERT_TRUE(UnsealPassword("", key, out));
    EXPECT_EQ(out, "");
    // None of the calls above had anything to encrypt or decrypt, so no key was created along the
    // way.
    EXPECT_FALSE(std::filesystem::exists(key));
}

TEST(PasswordSeal, RefusesOtherKeysAlteredTextsAndUnsafeKeyFiles) {
    test::TempDir dir;
    const std::string key = dir / "key";
    std::string sealed;
    ASSERT_TRUE(SealPassword("hunter2", key, sealed));
    std::string out = "untouched";
    std::string error;

    // Another user's key (or a lost one).
    EXPECT_FALSE(UnsealPassword(sealed, dir / "other.key", out, &error));
    EXPECT_FALSE(std::filesystem::exists(dir / "other.key"));  // opening never creates a key
    // Here the second key does come into being, and out receives a sealed text, so the empty
    // result checked next shows that a failed opening clears its output.
    ASSERT_TRUE(SealPassword("x", dir / "other.key", out));
    EXPECT_FALSE(UnsealPassword(sealed, dir / "other.key", out, &error));
    EXPECT_TRUE(out.empty());

    // Any altered character, including one that keeps valid base64.
    for (std::size_t at : {kSealPrefix.size(), sealed.size() / 2, sealed.size() - 3}) {
        std::string altered = sealed;
        // Picks B when the character is already A, so that the text is certain to change.
        altered[at] = altered[at] == 'A' ? 'B' : 'A';
        EXPECT_FALSE(UnsealPassword(altered, key, out, &error)) << at;
    }
    // Nothing after the prefix, characters outside base64, and four valid characters that are too
    // few for a sealed text.
    for (const char* bad : {"orvseal1:", "orvseal1:!!!!", "orvseal1:QUJD"}) {
        EXPECT_FALSE(UnsealPassword(bad, key, out, &error)) << bad;
    }
    EXPECT_EQ(error.find("hunter2"), std::string::npos);

    // A key that others can read is not used, neither to open nor to seal.
    ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
    EXPECT_FALSE(UnsealPassword(sealed, key, out, &error));
    EXPECT_FALSE(SealPassword("y", key, out, &error));
    ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
    // Ten bytes are not a usable key. The mode is set to 0600 below so that the length is the one
    // reason left to refuse it.
    dir.Write("short.key", "0123456789");
    ::chmod((dir / "short.key").c_str(), 0600);
    EXPECT_FALSE(SealPassword("y", dir / "short.key", out, &error));
    // Once the mode is restored the original key works again, so the refusals did not replace or
    // alter it.
    ASSERT_TRUE(UnsealPassword(sealed, key, out, &error)) << error;
    EXPECT_EQ(out, "hunter2");
}

TEST(PasswordSeal, DefaultKeyFollowsTheConfigFolder) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, since setenv may invalidate the text that getenv pointed to.
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(DefaultPasswordKeyPath(), "/cfg/Brenhold/Orvesta.key");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    // A relative XDG_CONFIG_HOME is ignored, as if it were not set, and the path falls back to
    // .config under the home folder.
    EXPECT_EQ(DefaultPasswordKeyPath(), std::string(std::getenv("HOME")) + "/.config/Brenhold/Orvesta.key");
    // A variable that was unset must be removed again and not left as an empty one.
    if (saved) {
        ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    SetPasswordKeyPath("/somewhere/key");
    EXPECT_EQ(PasswordKeyPath(), "/somewhere/key");
    // An empty path drops the override, which also puts the setting back for tests that run later.
    SetPasswordKeyPath("");
    EXPECT_EQ(PasswordKeyPath(), DefaultPasswordKeyPath());
}

}  // namespace
}  // namespace orv
