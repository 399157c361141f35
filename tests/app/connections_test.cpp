// The connection manager on the real widgets, offscreen, over entries written with the site
// library: the list and its order, creating an entry in two steps, modifying one, discarding
// one into "0 Vovir-Uve", the validation messages, and the self-confirmation of a batch run;
// and the rules beneath, as tables.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>
#include <filesystem>

#include "app_fixture.h"
#include "confirm_word_dlg.h"
#include "connection_fields.h"
#include "connection_list_model.h"
#include "connection_rules.h"
#include "connections_dlg.h"
#include "dialog_driver.h"
#include "dialog_text.h"
#include "entry_lock.h"
#include "message_dlg.h"
#include "parameters_file.h"

namespace orv {

namespace fs = std::filesystem;

// Opens the connection manager over three entries in a temporary root, calls its handlers and
// reads its fields, and checks the rules beneath it directly as tables. init empties and refills
// the root before each test function and each table row, so a test may change entries and settings
// freely. Message and confirmation boxes are modal, so a test queues the answers on a DialogDriver
// before it calls the handler that opens them. Reload reads an entry back from disk, which
// separates what was saved from what the dialog merely shows.
class ConnectionsTest : public QObject {
    Q_OBJECT

private:
    // One root serves all tests, while its application object is replaced in init. A dialog must
    // not outlive the test that made it, for the application object it was opened under goes away.
    test::AppFixture m_fixture;

    std::string Root() const { return m_fixture.Root().Path(); }

    // Space and connection type are not set: the list test counts on 5,000,000 for the first and
    // finds choice 3 for the one-letter server "d". The local folder is only named, not created.
    void SaveEntry(const std::string& name, const std::string& url, const std::string& login) {
        ConnectionEntry e;
        e.name = name;
        e.serverUrl = url;
        e.login = login;
        e.password = "pw";
        e.webAddress = "www." + url;
        e.localFolder = m_fixture.Root() / ("here-" + login);
        // The entry's folder is made first, because the parameters file goes into it.
        fs::create_directories(EntryFolderPath(Root(), name));
        QVERIFY(SaveParameters(e, Root()));
    }
    // Only the name is given; the rest comes from the file. The result of the load is ignored: if
    // it fails, the fields are not those that were saved and the caller's comparison shows it.
    ConnectionEntry Reload(const std::string& name) const {
        ConnectionEntry e;
        e.name = name;
        (void)LoadParameters(e, Root());
        return e;
    }
    // The next message dialog: its text is kept, OK pressed.
    static void ExpectMessage(test::DialogDriver& driver, QString& text) {
        // Runs later, while the handler under test waits in its box, and writes through the
        // reference, so the caller's string must still exist then. One call answers one box.
        driver.Expect<CMessageDlg>([&text](CMessageDlg& d) {
            text = d.Text();
            d.accept();
        });
    }
    // The stored texts may break lines with a carriage return and a line feed, the text read from
    // the dialog with a line feed alone.
    static QString Message(int id) {
        return DialogText(id).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }

private Q_SLOTS:
    void init() {
        // First of all, so that settings changed by the test before, such as a root that does not
        // exist, are gone.
        m_fixture.Fresh();
        std::error_code ec;
        // The folder itself stays and only its contents go, so the path the application object was
        // given remains valid.
        for (const auto& item : fs::directory_iterator(Root())) fs::remove_all(item.path(), ec);
        m_fixture.InstallSystemFolder();
        fs::create_directories(m_fixture.Root() / "0 Vovir-Uve");
        // The name is the server, a dot and the login, with a slash in the login turned into an
        // underscore. The mixed letter case is on purpose: compared byte by byte, "Ftp" would come
        // before "d".
        SaveEntry("ftp.alpha.com.bob", "ftp.alpha.com", "bob");
        SaveEntry("Ftp.Alpha.com.alice", "Ftp.Alpha.com", "alice");
        SaveEntry("d.www_site", "d", "www/site");
        // The dialog opens on the entry named here, which is row 2 of the sorted list.
        m_fixture.app().m_settings.dossNom = QStringLiteral("ftp.alpha.com.bob");
    }

    // --- the rules ---

    void newEntry_data() {
        // The first three columns are typed in, the others expected. stop is the field that
        // refuses the entry; message is 0 when it does so without a box. name and server are
        // compared only for an accepted row, madeType for every row.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("login");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("stop");
        QTest::addColumn<int>("message");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("madeType");
        const int none = static_cast<int>(EntryField::None);
        // The scheme is recognised in capitals and cut off, while the host keeps its letters:
        // "Host.Example" and "john" give the name Host.Example.john.
        QTest::newRow("scheme in any case, host kept") << "FTP://Host.Example"
                                                       << "john" << 0 << none << 0 << "Host.Example.john"
                                                       << "Host.Example" << 0;
        QTest::newRow("path dropped") << "ftp.b.org/www/x"
                                      << "ann" << 1 << none << 0 << "ftp.b.org.ann"
                                      << "ftp.b.org" << 1;
        // The port is part of the server and so goes into the entry's name as well, colon
        // included.
        QTest::newRow("a port stays") << "127.0.0.1:2121"
                                      << "t" << 0 << none << 0 << "127.0.0.1:2121.t"
                                      << "127.0.0.1:2121" << 0;
        // Type 3 belongs to a one-letter server, so a longer address turns it back into 0.
        QTest::newRow("address typed over a local entry: FTP")
            << "ftp.c.org"
            << "kim" << 3 << none << 0 << "ftp.c.org.kim"
            << "ftp.c.org" << 0;
        // One letter turns type 0 into 3, and the login "www/site2" gives the name d.www_site2.
        // The 2 keeps it apart from the d.www_site that init has written.
        QTest::newRow("letter: local emulation") << "d"
                                                 << "www/site2" << 0 << none << 0 << "d.www_site2"
                                                 << "d" << 3;
        QTest::newRow("no server") << ""
                                   << "john" << 0 << static_cast<int>(EntryField::ServerUrl) << 0 << ""
                                   << "" << 0;
        QTest::newRow("type 4 refused") << "a.b"
                                        << "john" << 4 << static_cast<int>(EntryField::Type) << 0 << ""
                                        << "" << 4;
        QTest::newRow("no login") << "a.b"
                                  << "" << 0 << static_cast<int>(EntryField::Login) << 0 << ""
                                  << "" << 0;
        QTest::newRow("bad address") << "ftp://bad host"
                                     << "john" << 0 << static_cast<int>(EntryField::ServerUrl) << kTextBadUrl
                                     << ""
                                     << "" << 0;
        // Matches ftp.alpha.com.bob when letter case is ignored. The login is the field to correct
        // here, not the server.
        QTest::newRow("known in another case")
            << "FTP.ALPHA.COM"
            << "BOB" << 0 << static_cast<int>(EntryField::Login) << kTextKnownEntry << ""
            << "" << 0;
    }
    void newEntry() {
        QFETCH(QString, url);
        QFETCH(QString, login);
        QFETCH(int, type);
        QFETCH(int, stop);
        QFETCH(int, message);
        QFETCH(QString, name);
        QFETCH(QString, server);
        QFETCH(int, madeType);
        // These are the three entries written by init; the last row of the table depends on them.
        std::vector<ConnectionEntry> listed;
        QVERIFY(LoadEntries(Root(), listed));
        const NewEntryCheck check = CheckNewEntry(url.toStdString(), login.toStdString(), type, listed);
        QCOMPARE(static_cast<int>(check.stop), stop);
        QCOMPARE(check.messageId, message);
        QCOMPARE(check.type, madeType);
        // A refused row ends here, since it makes no name or server to compare. The type above is
        // checked for it too.
        if (stop != static_cast<int>(EntryField::None)) return;
        QCOMPARE(QString::fromStdString(check.name), name);
        QCOMPARE(QString::fromStdString(check.serverUrl), server);
        // For local emulation the login also becomes the sub-account folder, with its slash kept:
        // "www/site2", where the name has "www_site2".
        QCOMPARE(check.subAccountSet, madeType == 3);
        if (madeType == 3) QCOMPARE(check.subAccount, login.toStdString());
    }

    void modifyChecks_data() {
        // url and login are put into the entry itself, the next four into the buffers as if typed.
        // subAfter and wholeDisk are compared for refused rows as well.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("web");
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("sub");
        QTest::addColumn<int>("stop");
        QTest::addColumn<QString>("subAfter");
        QTest::addColumn<bool>("wholeDisk");
        const int none = static_cast<int>(EntryField::None);
        const int pwd = static_cast<int>(EntryField::Password);
        const int space = static_cast<int>(EntryField::AllowedSpace);
        // The account is what follows the @. "anonymous" may go without a password; the next row,
        // with "ftp" in that place, may not.
        QTest::newRow("anonymous account, no password") << "a.b"
                                                        << "guest@anonymous"
                                                        << ""
                                                        << "w"
                                                        << "8000"
                                                        << "" << none << "" << false;
        QTest::newRow("other account needs one") << "a.b"
                                                 << "guest@ftp"
                                                 << ""
                                                 << "w"
                                                 << "8000"
                                                 << "" << pwd << "" << false;
        // Asked of FTP only: the local entry in the last row leaves it empty and passes.
        QTest::newRow("ftp needs a web address")
            << "a.b"
            << "u"
            << "p"
            << ""
            << "8000"
            << "" << static_cast<int>(EntryField::WebAddress) << "" << false;
        // Both ends of the range are allowed, so 8000 passes here and 7999 is refused below.
        QTest::newRow("space 8000 is the least") << "a.b"
                                                 << "u"
                                                 << "p"
                                                 << "w"
                                                 << "8000"
                                                 << "" << none << "" << false;
        // The exponent form is accepted and read as 200,000,000,000.
        QTest::newRow("space 2e11 is the most") << "a.b"
                                                << "u"
                                                << "p"
                                                << "w"
                                                << "2e11"
                                                << "" << none << "" << false;
        QTest::newRow("space 7999") << "a.b"
                                    << "u"
                                    << "p"
                                    << "w"
                                    << "7999"
                                    << "" << space << "" << false;
        QTest::newRow("space not a number") << "a.b"
                                            << "u"
                                            << "p"
                                            << "w"
                                            << "lots"
                                            << "" << space << "" << false;
        // Exactly one slash goes at each end, not the whole row of them: "//www/x//" has nine
        // characters and "/www/x/" the seven that remain.
        QTest::newRow("one slash off each end") << "a.b"
                                                << "u"
                                                << "p"
                                                << "w"
                                                << "9000"
                                                << "//www/x//" << none << "/www/x/" << false;
        // With no folder given, the emulation writes to the whole disk. wholeDisk reports that,
        // but stop stays None, so the change is still taken.
        QTest::newRow("local onto a whole disk: told, goes on") << "d"
                                                                << "u"
                                                                << ""
                                                                << "w"
                                                                << "9000"
                                                                << "" << none << "" << true;
        // A backslash at either end is taken off like a slash, which leaves "www"; with a folder
        // given, wholeDisk stays false.
        QTest::newRow("local with a folder") << "d"
                                             << "u"
                                             << ""
                                             << ""
                                             << "9000"
                                             << "\\www\\" << none << "www" << false;
    }
    void modifyChecks() {
        QFETCH(QString, url);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, web);
        QFETCH(QString, space);
        QFETCH(QString, sub);
        QFETCH(int, stop);
        QFETCH(QString, subAfter);
        QFETCH(bool, wholeDisk);
        ConnectionEntry entry;
        entry.serverUrl = url.toStdString();
        entry.login = login.toStdString();
        // Set for all rows, so that none is stopped for want of a local folder instead of for the
        // field it tests.
        entry.localFolder = "/srv/site";
        // Taken once the entry is filled, so fields that no column covers are equal on both sides.
        EntryBuffers b = BuffersOf(entry);
        b.password = password.toStdString();
        b.webAddress = web.toStdString();
        b.allowedSpace = space.toStdString();
        b.subAccount = sub.toStdString();
        // Works on both arguments: the buffers get the tidied sub-account, the entry gets the
        // accepted values.
        const ModifyCheck check = ApplyModify(b, entry);
        QCOMPARE(static_cast<int>(check.stop), stop);
        QCOMPARE(check.wholeDisk, wholeDisk);
        QCOMPARE(QString::fromStdString(b.subAccount), subAfter);
        // The entry is compared only after an accepted change; a refused one promises nothing
        // about it here.
        if (stop != static_cast<int>(EntryField::None)) return;
        QCOMPARE(QString::fromStdString(entry.subAccountFolder), subAfter);
        QCOMPARE(entry.allowedSpace, std::stod(space.toStdString()));
        // A one-letter server makes the entry local and empties its web address, even the "w"
        // typed in the whole-disk row.
        if (url.size() == 1) {
            QCOMPARE(entry.connectionType, static_cast<std::int32_t>(CT_LOCAL));
            QVERIFY(entry.webAddress.empty());
        }
    }

    // Only the fields that differ count as a change; paths keep their letter case.
    void modifyCopiesWhatDiffers() {
        ConnectionEntry entry;
        entry.serverUrl = "a.b";
        entry.login = "u";
        entry.password = "p";
        entry.webAddress = "w";
        entry.localFolder = "/srv/Site";
        entry.ignoreExtensions = "bak";
        // The same buffers are carried through all the steps below, so each step adds one edit to
        // those before it.
        EntryBuffers b = BuffersOf(entry);
        QVERIFY(!ApplyModify(b, entry).changed);
        b.ignoreExtensions = "BAK";  // lists compare without regard to case
        QVERIFY(!ApplyModify(b, entry).changed);
        // Only the S differs from the stored "/srv/Site". On a file system that tells the cases
        // apart that is another folder, so it has to count.
        b.localFolder = "/srv/site";
        QVERIFY(ApplyModify(b, entry).changed);
        QCOMPARE(entry.localFolder, std::string("/srv/site"));
        b.convert = true;  // without a convert file
        // Refused at the field Convert: the switch cannot be on while the entry has no convert
        // file.
        QCOMPARE(ApplyModify(b, entry).stop, EntryField::Convert);
    }

    void typeChoices() {
        QVERIFY(!TypeChoiceAllowed(EntryMode::New, 0, 4));
        QVERIFY(!TypeChoiceAllowed(EntryMode::Modify, 1, 6));
        // Choice 3 is open to a new entry but not to an existing one, as the next line shows;
        // choices 4 and 6 are refused in the lines above.
        QVERIFY(TypeChoiceAllowed(EntryMode::New, 0, 3));
        QVERIFY(!TypeChoiceAllowed(EntryMode::Modify, 0, 3));
        QVERIFY(TypeChoiceAllowed(EntryMode::Modify, 0, 2));
    }

    void pictures() {
        ConnectionEntry e;
        // Pairs of connection type and picture. Types 2, 4, 5 and 6 share picture 2, and 9 falls
        // to picture 4.
        const std::pair<int, int> cases[] = {{0, 3}, {1, 1}, {2, 2}, {3, 8}, {4, 2}, {5, 2}, {6, 2}, {9, 4}};
        for (const auto& [type, image] : cases) {
            e.connectionType = type;
            QCOMPARE(EntryImage(e), image);
            // Each number must also lead to a real icon, not just come out of the rule.
            QVERIFY(!ConnectionListModel::EntryIcon(image).pixmap(16).isNull());
        }
        // Status 99 marks an entry in use and changes its picture: type 3 goes from 8 to 10, type
        // 1 from 1 to 5.
        e.status = 99;
        e.connectionType = 3;
        QCOMPARE(EntryImage(e), 10);
        e.connectionType = 1;
        QCOMPARE(EntryImage(e), 5);
    }

    void discardTargets() {
        // A 0 is added until the name is free. With a.b taken the result is a.b0, and with that
        // taken too a.b00, so nothing discarded earlier is overwritten.
        const std::string discard = m_fixture.Root() / "0 Vovir-Uve";
        QCOMPARE(DiscardTargetName(discard, "a.b"), std::string("a.b"));
        m_fixture.Root().Write("0 Vovir-Uve/a.b/tumb", "x");
        QCOMPARE(DiscardTargetName(discard, "a.b"), std::string("a.b0"));
        m_fixture.Root().Write("0 Vovir-Uve/a.b0/tumb", "x");
        QCOMPARE(DiscardTargetName(discard, "a.b"), std::string("a.b00"));
    }

    // --- the dialog ---

    void listsSortedWithTheLastEntrySelected() {
        m_fixture.app().m_settings.titr[4] = 50;
        CConnectionsDlg dialog;
        QCOMPARE(dialog.windowTitle(), DialogText(207));
        QCOMPARE(dialog.Count(), 3);
        const QAbstractItemModel* model = dialog.ReportView()->model();
        // The order is d, alice, bob: servers are sorted without regard to letter case, and the
        // two that are then equal follow their logins.
        QCOMPARE(model->data(model->index(0, 0)).toString(), QStringLiteral("d"));
        QCOMPARE(model->data(model->index(1, 1)).toString(), QStringLiteral("alice"));
        QCOMPARE(model->data(model->index(2, 1)).toString(), QStringLiteral("bob"));
        QCOMPARE(model->data(model->index(2, 5)).toString(), QStringLiteral("5,000,000"));
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), DialogText(518));
        // The row of the entry that init put into dossNom.
        QCOMPARE(dialog.Selected(), 2);
        QCOMPARE(dialog.Fields()->Login()->text(), QStringLiteral("bob"));
        QVERIFY(dialog.Fields()->Login()->isReadOnly());
        QCOMPARE(dialog.ReportView()->header()->sectionSize(kStateColumn), 0);
        QCOMPARE(dialog.DocumentPath(),
                 QString::fromStdString(SnapshotFilePath(Root(), "ftp.alpha.com.bob")));
        // The tooltip of a field is on its label too; detail controls take palette colour 7.
        QCOMPARE(dialog.Fields()->ServerUrl()->toolTip(), DialogText(613));
        QCOMPARE(dialog.Control(1129)->toolTip(), DialogText(613));
        QCOMPARE(dialog.AppliedColourIndex(dialog.Fields()->ServerUrl()), 7);
        dialog.SelectRow(0);
        // Selecting a row is enough to record it as the last entry; no OK is needed.
        QCOMPARE(m_fixture.app().m_settings.dossNom, QStringLiteral("d.www_site"));
        QCOMPARE(dialog.Fields()->TypeList()->currentIndex(), 3);
        // Aspect: report, small icons, large icons, report; the widths are kept on leaving the report.
        dialog.ReportView()->header()->resizeSection(0, 211);
        dialog.OnAspect();
        // The width set just before, stored as the report was left.
        QCOMPARE(m_fixture.app().m_settings.titr[0], 211);
        // The icon looks have no columns, so the one text joins server and login; otherwise alice
        // and bob would look alike.
        QCOMPARE(model->data(model->index(2, 0)).toString(), QStringLiteral("ftp.alpha.com/bob"));
        dialog.OnAspect();
        // The third call closes the circle of three looks, so Look() is 0 again.
        dialog.OnAspect();
        QCOMPARE(dialog.Look(), 0);
        // A language switch re-texts captions, list items and headers.
        SetLanguage(Language::French);
        // Changing the language does not touch the captions of a window already open; this call
        // fetches them anew.
        dialog.ApplyTexts();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("les connexions Internet"));
        QCOMPARE(dialog.Button(1056)->text(), QString::fromUtf8("Nouvelle entrée"));
        QCOMPARE(dialog.Button(2)->text(), QStringLiteral("Abandon"));
        QCOMPARE(qobject_cast<QLabel*>(dialog.Control(1129))->text(), QStringLiteral("URL du serveur"));
        QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QString::fromUtf8("dernière mise à jour"));
        SetLanguage(Language::English);
        // Back in the report the login has its own column again, so the first holds the server
        // alone.
        QCOMPARE(model->data(model->index(2, 0)).toString(), QStringLiteral("ftp.alpha.com"));
    }

    // An entry a document holds (its lock taken, here or by another run) is in use.
    void entryInUseCannotBeTouched() {
        EntryLock held;
        // Taken on the snapshot path before the dialog exists, so that the entry is already in use
        // when the dialog reads the list.
        QCOMPARE(held.Acquire(SnapshotFilePath(Root(), "ftp.alpha.com.bob")), LockResult::Held);
        CConnectionsDlg dialog;
        // Needed for the checks of isVisible(): in a window that is not shown every button counts
        // as invisible, and the test would prove nothing.
        dialog.show();
        QCOMPARE(dialog.Current()->status, 99);
        QCOMPARE(EntryImage(*dialog.Current()), 5);
        for (int id : {1, 1049, 1324}) QVERIFY(!dialog.Button(id)->isVisible());
        // The buttons are hidden, so the handlers are called directly: they have to refuse by
        // themselves, leaving the mode at Browse and the window open.
        dialog.OnModify();
        dialog.OnOk();
        QCOMPARE(dialog.Mode(), EntryMode::Browse);
        QVERIFY(dialog.isVisible());
        dialog.SelectRow(1);
        // The hiding belongs to the selected entry, not to the dialog: alice is free, so the three
        // buttons return.
        for (int id : {1, 1049, 1324}) QVERIFY(dialog.Button(id)->isVisible());
    }

    void createInTwoSteps() {
        CConnectionsDlg dialog;
        dialog.show();
        CConnectionFields& f = *dialog.Fields();
        test::DialogDriver driver;
        QString hint;
        // Queued before OnNewEntry, which does not return until its hint has been answered.
        ExpectMessage(driver, hint);
        dialog.OnNewEntry();
        QCOMPARE(hint, Message(762));
        QCOMPARE(dialog.Mode(), EntryMode::New);
        QVERIFY(!dialog.Button(1049)->isVisible() && !dialog.Button(1)->isVisible() &&
                dialog.Button(583)->isVisible());
        // Step one asks for server and login only; the password stays locked until the entry
        // exists.
        QVERIFY(!f.ServerUrl()->isReadOnly() && f.Password()->isReadOnly());
        QCOMPARE(dialog.Current()->status, -1);  // the copy was reset

        // A bad address, then a known name: each with its message; nothing is made.
        QString said;
        f.ServerUrl()->setText(QStringLiteral("ftp://bad host"));
        f.Login()->setText(QStringLiteral("john"));
        ExpectMessage(driver, said);
        dialog.OnValidate();
        QCOMPARE(said, Message(kTextBadUrl));
        QCOMPARE(dialog.focusWidget(), f.ServerUrl());
        f.ServerUrl()->setText(QStringLiteral("FTP.alpha.com"));
        // Together with the server above this is ftp.alpha.com.bob in other letters, so the name
        // is known.
        f.Login()->setText(QStringLiteral("BOB"));
        ExpectMessage(driver, said);
        dialog.OnValidate();
        QCOMPARE(said, Message(kTextKnownEntry));
        QCOMPARE(dialog.focusWidget(), f.Login());
        QCOMPARE(dialog.Count(), 3);
        // An empty login: the focus goes to it, without a message but with a hint at it.
        f.ServerUrl()->setText(QStringLiteral("FTP://Host.Example"));
        f.Login()->clear();
        // Clears any earlier tooltip, so the text read below comes from this validation.
        QToolTip::hideText();
        dialog.OnValidate();
        QCOMPARE(dialog.focusWidget(), f.Login());
        QCOMPARE(QToolTip::text(), DialogText(928));
        // The hint, the bad address and the known name; the empty login opened no box.
        QCOMPARE(driver.Ran(), 3);

        // Step one: server and login make the entry's folder and parameters.
        f.Login()->setText(QStringLiteral("john"));
        dialog.OnValidate();
        // The new entry goes straight on to being modified, without a stop in Browse.
        QCOMPARE(dialog.Mode(), EntryMode::Modify);
        QCOMPARE(dialog.Count(), 4);
        QCOMPARE(dialog.Selected(), 3);  // appended last
        // The file is there before step two begins; what follows changes an entry that already
        // exists.
        QVERIFY(fs::exists(ParametersFilePath(Root(), "Host.Example.john")));
        QCOMPARE(Reload("Host.Example.john").serverUrl, std::string("Host.Example"));
        QCOMPARE(dialog.focusWidget(), f.Password());

        // Step two: the rest (copied from the entry that was current); each field in error
        // takes the focus, without a message.
        QCOMPARE(f.LocalFolder()->text(), QString::fromStdString(m_fixture.Root() / "here-bob"));
        // Empties what was copied, so that the checks have something to find. They come in the
        // order password, web address, space, local folder; the test repairs them in that order
        // and the focus moves on one field at a time.
        f.Password()->clear();
        f.WebAddress()->clear();
        f.SetLocalFolder(QString());
        dialog.OnValidate();
        QCOMPARE(dialog.Mode(), EntryMode::Modify);
        QCOMPARE(dialog.focusWidget(), f.Password());
        f.Password()->setText(QStringLiteral("s3cret"));
        QToolTip::hideText();
        dialog.OnValidate();
        QCOMPARE(dialog.focusWidget(), f.WebAddress());
        QCOMPARE(QToolTip::text(), DialogText(928));
        f.WebAddress()->setText(QStringLiteral("www.host.example"));
        // One below the least allowed, so the focus comes here although the field is filled.
        f.AllowedSpace()->setText(QStringLiteral("7999"));
        dialog.OnValidate();
        QCOMPARE(dialog.focusWidget(), f.AllowedSpace());
        f.AllowedSpace()->setText(QStringLiteral("8000"));
        dialog.OnValidate();
        // The local folder is chosen with a button, so the button takes the focus and not the text
        // beside it.
        QCOMPARE(dialog.focusWidget(), f.LocalFolderButton());
        f.SetLocalFolder(QStringLiteral("/srv/My Site"));
        dialog.OnValidate();
        QCOMPARE(dialog.Mode(), EntryMode::Browse);
        QVERIFY(dialog.Button(1)->isVisible());
        // Read from disk: the fields on the screen would show these values even if nothing had
        // been saved.
        const ConnectionEntry saved = Reload("Host.Example.john");
        QCOMPARE(saved.password, std::string("s3cret"));
        QCOMPARE(saved.webAddress, std::string("www.host.example"));
        QCOMPARE(saved.allowedSpace, 8000.0);
        QCOMPARE(saved.localFolder, std::string("/srv/My Site"));
        // No expected box is left over, so each one queued did open.
        QVERIFY(driver.Done());
    }

    void cancelDropsTheNewRecordAndKeepsValidatedChanges() {
        CConnectionsDlg dialog;
        test::DialogDriver driver;
        QString hint;
        ExpectMessage(driver, hint);
        dialog.OnNewEntry();
        // In new mode Cancel removes the unfinished record and returns to Browse, which brings the
        // count back to 3.
        dialog.OnCancel();
        QCOMPARE(dialog.Mode(), EntryMode::Browse);
        QCOMPARE(dialog.Count(), 3);
        QVERIFY(dialog.isVisible() || dialog.result() == 0);  // still open: Cancel only left new mode

        dialog.SelectRow(1);  // alice
        dialog.OnModify();
        QCOMPARE(dialog.Mode(), EntryMode::Modify);
        dialog.Fields()->AllowedSpace()->setText(QStringLiteral("123456"));
        // This first change is validated and so reaches the disk; it is the value the second,
        // cancelled one must fall back to.
        dialog.OnValidate();
        dialog.OnModify();
        dialog.Fields()->AllowedSpace()->setText(QStringLiteral("999999"));
        dialog.OnCancel();  // this one is not validated
        // Cancel puts the last validated value back into the field, and the next line shows that
        // the file holds it too.
        QCOMPARE(dialog.Fields()->AllowedSpace()->text(), QStringLiteral("123456"));
        QCOMPARE(Reload("Ftp.Alpha.com.alice").allowedSpace, 123456.0);
    }

    // The entry's options are chosen in modify mode and kept with it; a trusted certificate can
    // be forgotten there, never set, and what runs learnt stays unless plain FTP is chosen.
    void optionsAreChosenAndKept() {
        {
            // Written before the dialog is made, so that it lists alice with these values. The
            // block ends the life of this copy, which is out of date after the first validation.
            ConnectionEntry e = Reload("Ftp.Alpha.com.alice");
            // Builds 32 pairs joined by colons: 64 characters and 31 colons, 95 in all.
            for (int i = 0; i < 32; ++i) e.options.tlsPin += i == 0 ? "A0" : ":A0";
            e.options.tlsSeen = true;
            e.options.clockOffsetKnown = true;
            e.options.clockOffsetSeconds = 3600;
            QVERIFY(SaveParameters(e, Root()));
        }
        CConnectionsDlg dialog;
        dialog.show();
        dialog.SelectRow(1);  // alice
        CConnectionFields& f = *dialog.Fields();
        QCOMPARE(f.TlsList()->currentIndex(), static_cast<int>(TlsMode::WhenOffered));
        QVERIFY(f.TrustedCertificate()->text().startsWith(QStringLiteral("A0:A0:")));
        // In Browse the options can be read but not changed; OnModify opens them.
        QVERIFY(!f.TlsList()->isEnabled() && !f.ForgetCertificateButton()->isEnabled());
        dialog.OnModify();
        QVERIFY(f.TlsList()->isEnabled() && f.ForgetCertificateButton()->isEnabled());
        // Still locked in modify mode: the pin can only be emptied, through the button beside it.
        QVERIFY(f.TrustedCertificate()->isReadOnly());
        f.TlsList()->setCurrentIndex(static_cast<int>(TlsMode::Required));
        f.SafeReplaceBox()->setChecked(false);
        f.DateChangeBox()->setChecked(true);
        f.ConnectionsBox()->setValue(2);
        // Changes the shown text at once, but the stored pin goes only with OnValidate.
        f.ForgetCertificateButton()->click();
        QCOMPARE(f.TrustedCertificate()->text(), DialogText(927));
        dialog.OnValidate();
        QCOMPARE(dialog.Mode(), EntryMode::Browse);
        EntryOptions saved = Reload("Ftp.Alpha.com.alice").options;
        QCOMPARE(saved.tls, TlsMode::Required);
        // Forgetting the certificate does not forget that TLS was seen; the two are kept apart.
        QVERIFY(saved.tlsPin.empty() && saved.tlsSeen);
        // conflictCheck and contentHash were not touched above and must come through the save
        // unchanged.
        QVERIFY(!saved.safeReplace && saved.conflictCheck && saved.sendOnDateChange && saved.contentHash);
        QCOMPARE(saved.connections, 2);
        // The dialog was not used to change the clock offset, so the save has to carry it along as
        // it was.
        QVERIFY(saved.clockOffsetKnown && saved.clockOffsetSeconds == 3600);

        // Plain FTP: the memory of TLS goes with it.
        dialog.OnModify();
        f.TlsList()->setCurrentIndex(static_cast<int>(TlsMode::Plain));
        dialog.OnValidate();
        saved = Reload("Ftp.Alpha.com.alice").options;
        QVERIFY(saved.tls == TlsMode::Plain && !saved.tlsSeen);

        // A pin shown is never taken from the buffers: only a run or the certificate question sets one.
        ConnectionEntry entry = Reload("Ftp.Alpha.com.alice");
        // The stored pin is empty by now, so an "AB" found in the entry afterwards could only have
        // come from these buffers.
        EntryBuffers b = BuffersOf(entry);
        b.options.tlsPin = "AB";
        ApplyModify(b, entry);
        QVERIFY(entry.options.tlsPin.empty());
    }

    void discardIntoTheDiscardFolder() {
        // Occupies the name in the discard folder, so that the entry has to move to a name with a
        // 0 added.
        m_fixture.Root().Write("0 Vovir-Uve/ftp.alpha.com.bob/tumb", "an older one");
        // Clears what an earlier run may have left in this settings section, so that the
        // confirmation starts from the same state each time.
        test::AppFixture::ClearSection(QStringLiteral("ERASE"));
        CConnectionsDlg dialog;
        QCOMPARE(dialog.Selected(), 2);
        test::DialogDriver driver;
        QString prompt;
        // A wrong word first: nothing moves, and the person is told so.
        driver.Expect<CConfirmWordDlg>([](CConfirmWordDlg& d) {
            // The right word in small letters: the comparison minds the letter case.
            d.TypedEdit()->setText(QStringLiteral("erase"));
            d.accept();
        });
        // Expected second, because the message follows the wrong word; the driver is given the
        // boxes in the order they open.
        driver.Expect<CMessageDlg>([](CMessageDlg& d) { d.accept(); });
        dialog.OnDiscard();
        QVERIFY(driver.Done());
        QCOMPARE(dialog.Count(), 3);
        driver.Expect<CConfirmWordDlg>([&prompt](CConfirmWordDlg& d) {
            // Read while the box is open, since it is out of reach once the handler returns. The
            // word to type must stand in the prompt.
            prompt = qobject_cast<QPlainTextEdit*>(d.Control(1028))->toPlainText();
            d.TypedEdit()->setText(QStringLiteral("ERASE"));
            d.accept();
        });
        dialog.OnDiscard();
        QVERIFY(driver.Done());
        QCOMPARE(prompt, DialogText(808) + QStringLiteral(" (ERASE)"));
        QCOMPARE(dialog.Count(), 2);
        // Rows 0 and 1 remain, so the selection moves from 2 to 1.
        QCOMPARE(dialog.Selected(), 1);  // it was the last: the new last one
        QVERIFY(!fs::exists(EntryFolderPath(Root(), "ftp.alpha.com.bob")));
        QVERIFY(fs::exists(m_fixture.Root() / "0 Vovir-Uve/ftp.alpha.com.bob0/tumb"));
        // The entry discarded earlier must still have its own contents, not those of the new one.
        QCOMPARE(test::ReadFileText(m_fixture.Root() / "0 Vovir-Uve/ftp.alpha.com.bob/tumb"),
                 std::string("an older one"));
        // The discard folder is never listed.
        CConnectionsDlg again;
        QCOMPARE(again.Count(), 2);
    }

    void selfConfirmationOfABatchRun() {
        m_fixture.app().m_argument = QStringLiteral("d.www_site");
        // The argument names the entry asked for and dossNom selects it; the dialog confirms
        // itself when the two agree to the letter.
        m_fixture.app().m_settings.dossNom = m_fixture.app().m_argument;
        {
            CConnectionsDlg dialog;
            QCOMPARE(dialog.exec(), int(QDialog::Accepted));  // without a click
            QCOMPARE(dialog.DocumentPath(), QString::fromStdString(SnapshotFilePath(Root(), "d.www_site")));
            QCOMPARE(dialog.EntryName(), QStringLiteral("d.www_site"));
        }
        // Another letter case selects the entry but is no confirmation: a person would choose.
        m_fixture.app().m_argument = QStringLiteral("D.WWW_SITE");
        m_fixture.app().m_settings.dossNom = m_fixture.app().m_argument;
        {
            CConnectionsDlg dialog;
            // The entry was found although the case differs, so the refusal to confirm is not a
            // failed search.
            QCOMPARE(dialog.Fields()->Login()->text(), QStringLiteral("www/site"));
            test::DialogDriver driver;
            // Without this answer exec() would wait for a person. Had the dialog confirmed itself,
            // the result would be Accepted.
            driver.Expect<CConnectionsDlg>([](CConnectionsDlg& d) { d.OnCancel(); });
            QCOMPARE(dialog.exec(), int(QDialog::Rejected));
            QVERIFY(driver.Done());
        }
        // Unattended, an entry that does not exist ends the run at once.
        m_fixture.app().SetUnattended(true);
        // No such entry exists. Attended, the dialog would stay open for a choice; unattended,
        // nobody could make one.
        m_fixture.app().m_argument = QStringLiteral("nowhere.example.me");
        {
            CConnectionsDlg dialog;
            QElapsedTimer took;
            took.start();
            QCOMPARE(dialog.exec(), int(QDialog::Rejected));
            // Leaves room for a slow machine, yet far too short for a dialog that waits for
            // somebody.
            QVERIFY(took.elapsed() < 2000);
            // The dialog's result says only Rejected; the reason is left with the application
            // object as its status.
            QCOMPARE(m_fixture.app().UnattendedStatus(), kExitEntryNotOpened);
        }
        // Puts the attended state back, and the next line the empty argument.
        m_fixture.app().SetUnattended(false);
        m_fixture.app().m_argument.clear();
    }

    void entriesPageFromTheListedEntries() {
        // On Unix the command "true" ends at once and does nothing, so it can stand where the
        // browser's command is expected.
        m_fixture.app().m_settings.explorInt = QStringLiteral("true");  // no browser in a test
        CConnectionsDlg dialog;
        test::DialogDriver driver;
        QString said;
        ExpectMessage(driver, said);
        // init installs only the snapshot template in the system folder, so the first call finds
        // no page template and must say so.
        dialog.OnEntriesPage();  // no template yet
        QCOMPARE(said, Message(706));
        fs::create_directories(m_fixture.Root() / "0 0systeme/us");
        fs::copy_file(std::string(ORV_SOURCE_DIR) + "/res/system/us/modele.htmlmm",
                      m_fixture.Root() / "0 0systeme/us/modele.htmlmm");
        // No box is queued for this call; with the template in place it should write the page
        // without a message.
        dialog.OnEntriesPage();
        const std::string page = test::ReadFileText(m_fixture.Root() / "0 0systeme/entrees.html");
        // The search minds letter case, so the two spellings tell alice's server from bob's. If
        // the first were missing, its position would be the largest possible value and the check
        // would fail.
        QVERIFY(page.find("Ftp.Alpha.com") < page.find("ftp.alpha.com"));  // in the list's order
        QVERIFY(page.find("www/site") != std::string::npos);
    }

    void reopenConfirmsAtOnce() {
        CConnectionsDlg dialog;
        // Set before exec(), which then accepts the selected entry without anybody's click and
        // without an argument from a batch run. The entry is bob's, from dossNom.
        dialog.SetConfirmAtOnce(true);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.EntryName(), QStringLiteral("ftp.alpha.com.bob"));
    }

    void missingRootIsToldAndCloses() {
        // Changes only the setting, after init has filled the real root; Fresh sets it back for
        // the next test.
        m_fixture.app().m_settings.racpseudoftp = QString::fromStdString(m_fixture.Root() / "gone");
        test::DialogDriver driver;
        QString said;
        // Queued before the dialog is even constructed, so it does not matter whether the
        // constructor or exec() opens the message.
        ExpectMessage(driver, said);
        CConnectionsDlg dialog;
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(said, Message(516));
    }
};

}  // namespace orv

// Widgets need a QApplication, which this creates before the test object; the fixture inside that
// object can therefore rely on it.
QTEST_MAIN(orv::ConnectionsTest)
#include "connections_test.moc"
