// The dialog base and the small dialogs on the real widgets, offscreen: colours by index with
// overrides, numbered titles, labels and tooltips, the animation, the message, name and busy
// dialogs, and the typed-word confirmation with its settings.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "animate_ctrl.h"
#include "app_fixture.h"
#include "busy_dlg.h"
#include "confirm_word_dlg.h"
#include "dialog_driver.h"
#include "dialog_text.h"
#include "message_dlg.h"
#include "name_dlg.h"
#include "palette_dialog.h"
#include "trust_certificate_dlg.h"

namespace orv {

// Checks the dialog base, the small dialogs and the animation as a Qt Test suite: the slots are
// test cases, and a slot ending in _data supplies the rows for the one named before it. init()
// renews the shared fixture before a case or row starts. Calls that open a modal dialog block
// until it closes, so a case first arms a DialogDriver, whose timer works the dialog from inside
// that call, and then checks the result and Done(). The language, the unattended flag and the
// stored settings are shared state, which cases that change them put back or clear.
class DialogsTest : public QObject {
    Q_OBJECT

private:
    test::AppFixture m_fixture;

    // Matches the shown text against DialogText(), so the button is found in whatever language is
    // current and the first match wins. Callers click the result directly, so the id must be that
    // of a button the dialog really has.
    static QPushButton* ButtonWithText(QWidget& dialog, int textId) {
        for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
            if (b->text() == DialogText(textId)) return b;
        }
        return nullptr;
    }

private Q_SLOTS:
    void init() { m_fixture.Fresh(); }

    void colourRule_data() {
        QTest::addColumn<int>("control");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("expected");
        // Kinds travel through the table as plain int and colourRule() casts them back, so the
        // enum itself need not be known to Qt's meta-type system.
        const int button = static_cast<int>(ColourKind::Button);
        const int text = static_cast<int>(ColourKind::Static);
        // Indices 4, 5, 6, 2; overrides (10 -> 7), (10 -> 9), (11 -> -2).
        QTest::newRow("first override of a control listed twice") << 10 << text << 7;
        QTest::newRow("override whatever the kind") << 10 << button << 7;
        // The override's value is passed on as it stands: control 11 yields kSystemColours and
        // does not fall back to the static index 6.
        QTest::newRow("static kind keeps the system colours") << 11 << text << kSystemColours;
        QTest::newRow("no override: the kind's index") << 12 << text << 6;
        QTest::newRow("button kind") << 12 << button << 5;
        // Control -1 is in no override pair, so the kind alone decides: 4 for a dialog, 2 for a
        // message box.
        QTest::newRow("dialog kind") << -1 << static_cast<int>(ColourKind::Dialog) << 4;
        QTest::newRow("message box kind") << -1 << static_cast<int>(ColourKind::MessageBox) << 2;
    }
    void colourRule() {
        QFETCH(int, control);
        QFETCH(int, kind);
        QFETCH(int, expected);
        const std::vector<std::pair<int, int>> overrides{{10, 7}, {10, 9}, {11, kSystemColours}};
        // The four indices stand for dialog, button, static and message box, in that order.
        // Control 12 has no override, so as Static it gets 6 and as Button 5, while control 10
        // gets 7 for either kind because its first pair is taken before (10, 9).
        QCOMPARE(
            ColourIndexFor(control, static_cast<ColourKind>(kind), PaletteIndices{4, 5, 6, 2}, overrides),
            expected);
    }

    // The base gives title, labels, tooltips and colours from the derived dialog's lists.
    void baseAppliesListsToTheWidgets() {
        CConfirmWordDlg dialog(QStringLiteral("question"));
        QCOMPARE(dialog.windowTitle(), DialogText(204));
        QCOMPARE(dialog.DontAskBox()->text(), DialogText(740));
        QCOMPARE(qobject_cast<QLabel*>(dialog.Control(1101))->text(), DialogText(1101));
        QCOMPARE(dialog.AppliedColourIndex(&dialog), 0);
        QCOMPARE(dialog.AppliedColourIndex(dialog.DontAskBox()), 0);   // override of a button-kind control
        QCOMPARE(dialog.AppliedColourIndex(dialog.Control(1101)), 3);  // a label: static kind
        QCOMPARE(dialog.AppliedColourIndex(dialog.Control(741)), 0);   // the label 741 is overridden
        QCOMPARE(dialog.AppliedColourIndex(dialog.TypedEdit()), kSystemColours);  // editable: the desktop's
        // Ties the index to what is painted: index 0, reported above for the dialog itself, must
        // also be the colour in its window palette.
        QCOMPARE(dialog.palette().color(QPalette::Window), PaletteColour(0));

        // A language switch re-texts the dialog.
        SetLanguage(Language::French);
        dialog.ApplyTexts();
        // The French texts are spelled out here instead of being read with DialogText(), so a
        // lookup still answering in English would fail the comparison.
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("confirmation : voyez le mot de passe entre ( )"));
        QCOMPARE(dialog.DontAskBox()->text(), QString::fromUtf8("ne plus demander ici"));
        SetLanguage(Language::English);
    }

    // The word and the new word are fields of one form: they start at the same place, in both
    // languages (labels of different widths).
    void confirmFieldsLineUp() {
        for (Language language : {Language::English, Language::French}) {
            SetLanguage(language);
            // Built anew for each language, so the layout starts from labels of that language's
            // widths.
            CConfirmWordDlg dialog(QStringLiteral("question"));
            dialog.show();
            // Positions and widths are settled by the layout when the dialog is shown; comparing
            // them earlier would compare unlaid geometry.
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QCOMPARE(dialog.NewWordEdit()->x(), dialog.TypedEdit()->x());
            QCOMPARE(dialog.NewWordEdit()->width(), dialog.TypedEdit()->width());
        }
        SetLanguage(Language::English);
    }

    // The question is read whole, without scrolling: the discard question (blank line included)
    // and the longer one of the erase guard, in both languages.
    void confirmShowsTheWholeQuestion() {
        // The long path and the counts make this text wrap over several lines. It stays in English
        // in both passes; only the part from ConfirmPrompt() follows the language.
        const QString guard = QStringLiteral(
            "The local folder /home/someone/sites/a-rather-long-folder-name/www is missing: is its disk "
            "mounted ? It would erase 12,345 files of the 12,345 files the Internet Site holds.\n");
        for (Language language : {Language::English, Language::French}) {
            SetLanguage(language);
            for (const QString& prompt : {ConfirmPrompt(808, QStringLiteral("ERASE")),
                                          guard + ConfirmPrompt(808, QStringLiteral("ERASE"))}) {
                CConfirmWordDlg dialog(prompt);
                dialog.show();
                QVERIFY(QTest::qWaitForWindowExposed(&dialog));
                auto* shown = qobject_cast<QPlainTextEdit*>(dialog.Control(1028));
                QVERIFY(shown);
                // A scroll bar whose maximum is 0 has nowhere to go, which means the whole text
                // fits in the box.
                QCOMPARE(shown->verticalScrollBar()->maximum(), 0);
            }
        }
        SetLanguage(Language::English);
    }

    void animationLoopsAndMissingClipIsEmpty() {
        CAnimateCtrl clip;
        QVERIFY(clip.Open(kTransferClip));
        QCOMPARE(clip.FrameCount(), 10);
        // Seeking past the end wraps by the frame count: 13 with 10 frames lands on frame 3.
        clip.Seek(13);
        QCOMPARE(clip.CurrentFrame(), 3);
        clip.Seek(9);
        clip.Play();
        QVERIFY(clip.IsPlaying());
        QTRY_VERIFY(clip.CurrentFrame() == 9);  // went round: played from 0 to the last frame
        // Frame 0 seen after frame 9 shows that the clip starts over instead of stopping at its
        // end. QTRY_VERIFY keeps the event loop running while it waits, so playback can advance.
        QTRY_VERIFY(clip.CurrentFrame() == 0);
        CAnimateCtrl none;
        // An id without a clip is reported by Open() returning false. The control stays usable: it
        // counts 0 frames, and Play() leaves it stopped.
        QVERIFY(!none.Open(9999));
        QCOMPARE(none.FrameCount(), 0);
        none.Play();
        QVERIFY(!none.IsPlaying());
    }

    void messageDialogShowsTextAndWaits() {
        test::DialogDriver driver;
        QString shown;
        // Must be armed before ShowMessageFormat(), which returns only once the dialog is closed;
        // the click at the end of this step is what closes it.
        driver.Expect<CMessageDlg>([&](CMessageDlg& d) {
            shown = d.Text();
            QCOMPARE(d.windowTitle(), DialogText(209));
            QCOMPARE(d.AppliedColourIndex(d.Control(1007)), 6);
            ButtonWithText(d, 1)->click();
        });
        ShowMessageFormat(118, QStringLiteral("/home/me/site"));
        // An armed step that never ran would still be queued, so this also proves that the dialog
        // did open.
        QVERIFY(driver.Done());
        QCOMPARE(shown, QString::fromStdString(FormatText(LoadText(118), "/home/me/site")));
    }

    void messageUnattendedGoesToStandardErrorAndFails() {
        m_fixture.app().SetUnattended(true);
        ShowMessageId(107);  // no dialog: it would wait for nobody
        // The message leaves its mark in the exit status, so an unattended run that had something
        // to report ends as failed.
        QCOMPARE(m_fixture.app().UnattendedStatus(), kExitTransferFailed);
        m_fixture.app().SetUnattended(false);
    }

    void names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << QStringLiteral("images") << true;
        QTest::newRow("a blank is only advised against") << QStringLiteral("my images") << true;
        QTest::newRow("accents") << QString::fromUtf8("été") << true;
        QTest::newRow("colon") << QStringLiteral("a:b") << false;
        QTest::newRow("comma") << QStringLiteral("a,b") << false;
        QTest::newRow("section sign") << QString::fromUtf8("a§b") << false;
        QTest::newRow("slash") << QStringLiteral("a/b") << false;
        QTest::newRow("backslash") << QStringLiteral("a\\b") << false;
        QTest::newRow("question mark") << QStringLiteral("a?") << false;
        QTest::newRow("star") << QStringLiteral("*") << false;
    }
    // Tests the rule alone, without widgets; nameDialogRefusesSilently() covers what the dialog
    // does with a refusal.
    void names() {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QCOMPARE(IsAcceptableName(name), accepted);
    }

    // A refused name leaves the dialog open without a word; a good one closes it.
    void nameDialogRefusesSilently() {
        test::DialogDriver driver;
        int messages = 0;
        driver.Expect<CNameDlg>([&](CNameDlg& d) {
            auto* edit = qobject_cast<QLineEdit*>(d.Control(1007));
            QCOMPARE(edit->maxLength(), kNameMaxLength);
            QCOMPARE(edit->toolTip(), DialogText(696));
            edit->setText(QStringLiteral("bad:name"));
            ButtonWithText(d, 1)->click();
            // click() runs the button's handlers before it returns, so the refusal has already
            // happened here and the dialog must still be up.
            QVERIFY(d.isVisible());
            // Adds 1 for each visible CMessageDlg among the top-level windows, so the 0 expected
            // at the end means that no message was on screen after the refusal.
            for (QWidget* w : QApplication::topLevelWidgets())
                messages += w->isVisible() && qobject_cast<CMessageDlg*>(w);
            edit->setText(QStringLiteral("new folder"));
            ButtonWithText(d, 1)->click();
        });
        QString name = QStringLiteral("start");
        // The name goes in as the starting text and comes back through the same variable, so
        // "start" must have been replaced by the accepted "new folder".
        QVERIFY(AskName(QStringLiteral("the name of the new folder"), name));
        QCOMPARE(messages, 0);
        QCOMPARE(name, QStringLiteral("new folder"));
    }

    // The certificate question shows the server and the whole fingerprint; Enter does not trust,
    // only the trust button does; unattended, nothing opens and the answer is no.
    void trustCertificateAsksAndDefaultsToNo() {
        const QString fingerprint = QStringLiteral("3A:9F:07:C2:5E:D1:44:8B:19:E6:0C:7A:B2:53:F8:21:"
                                                   "6D:A0:95:3E:C7:12:4F:8E:D9:60:B5:2C:71:E8:0A:4D");
        // One pass for each answer, with a new driver each time; the expected result of the
        // question is the loop variable itself.
        for (const bool trust : {false, true}) {
            test::DialogDriver driver;
            driver.Expect<CTrustCertificateDlg>([&](CTrustCertificateDlg& d) {
                QCOMPARE(d.FingerprintEdit()->text(), fingerprint);
                bool named = false;
                // Searches all the labels, so the check does not depend on which of them carries
                // the server's name.
                for (QLabel* label : d.findChildren<QLabel*>()) named |= label->text().contains(QStringLiteral("ftp.example.net"));
                QVERIFY(named);
                if (trust) {
                    ButtonWithText(d, 947)->click();
                } else {
                    // The key goes to the dialog itself, not to a chosen button, so it meets
                    // whatever Enter does by default. The call below returns only when the dialog
                    // has closed, and it must then answer false.
                    QTest::keyClick(&d, Qt::Key_Return);
                }
            });
            QCOMPARE(AskTrustCertificate(QStringLiteral("ftp.example.net"), fingerprint), trust);
            QVERIFY(driver.Done());
        }
        m_fixture.app().SetUnattended(true);
        // No driver is armed at this point: if a dialog opened, nothing would close it and the
        // call would not return.
        QVERIFY(!AskTrustCertificate(QStringLiteral("ftp.example.net"), fingerprint));
        m_fixture.app().SetUnattended(false);
    }

    // The busy functions may be called with no dialog open: they do nothing and do not create one,
    // so code that reports progress needs no check of its own.
    void busyWithoutDialogDoesNothing() {
        QVERIFY(!BusyDialog());
        BusyText(QStringLiteral("nobody sees this"));
        BusyRange(5);
        BusyClose();
        QVERIFY(!BusyDialog());
    }

    // A fast producer: the dialog ends on the newest text without working through a backlog.
    void busyDropsQueuedUpdates() {
        BusyOpen();
        CBusyDlg* dialog = BusyDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), DialogText(206));
        constexpr int kTexts = 2000;
        for (int i = 0; i < kTexts; ++i) BusyText(QStringLiteral("folder %1").arg(i));
        QCoreApplication::processEvents();
        // All 2000 texts are sent before events are processed once, so the line must already read
        // "folder 1999".
        QCOMPARE(dialog->LineText(0), QStringLiteral("folder %1").arg(kTexts - 1));
        // The limit is loose on purpose of the check: fewer than 1000 displayed updates for 2000
        // texts is enough to show that they are not worked through one by one.
        QVERIFY2(dialog->UpdatesShown() < kTexts / 2, qPrintable(QString::number(dialog->UpdatesShown())));
        BusyRange(5);
        QCOMPARE(dialog->Bar(1)->maximum(), 5);
        // Setting a range also starts the second bar again at 0 and leaves its line of text empty.
        QCOMPARE(dialog->Bar(1)->value(), 0);
        QCOMPARE(dialog->LineText(1), QString());
        // BusyDialog() is null as soon as BusyClose() returns, but the object itself may be
        // deleted later from the event loop. The QPointer turns null at that moment, hence the
        // waiting check at the end.
        QPointer<CBusyDlg> gone(dialog);
        BusyClose();
        QVERIFY(!BusyDialog());
        QTRY_VERIFY(gone.isNull());
    }

    void confirm_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("dontAsk");
        QTest::addColumn<QString>("newWord");
        QTest::addColumn<bool>("pressOk");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<int>("storedDontAsk");
        QTest::addColumn<QString>("storedWord");  // empty: nothing stored
        QTest::newRow("the word") << "UPLOAD" << false << "" << true << true << 0 << "";
        QTest::newRow("another case does not confirm") << "upload" << false << "" << true << false << 0 << "";
        // Both the ticked box and the new word are filled in here, so the row shows that
        // cancelling drops them together.
        QTest::newRow("cancel stores nothing") << "UPLOAD" << true << "NEWONE" << false << false << 0 << "";
        // The tick counts although the answer is no: with 1 stored, the next Confirm() on this key
        // passes without asking.
        QTest::newRow("don't ask is stored even with a wrong word")
            << "nope" << true << "" << true << false << 1 << "";
        // Eleven letters are typed and the first eight are kept.
        QTest::newRow("a new word is cut to 8")
            << "UPLOAD" << false << "ABCDEFGHIJK" << true << true << 0 << "ABCDEFGH";
        // Typing the current word again leaves the setting absent, so the key goes on serving as
        // the word.
        QTest::newRow("the same word is not stored")
            << "UPLOAD" << false << "UPLOAD" << true << true << 0 << "";
    }
    void confirm() {
        QFETCH(QString, typed);
        QFETCH(bool, dontAsk);
        QFETCH(QString, newWord);
        QFETCH(bool, pressOk);
        QFETCH(bool, confirmed);
        QFETCH(int, storedDontAsk);
        QFETCH(QString, storedWord);
        const QString key = QStringLiteral("UPLOAD");
        // The key names the settings section and is also the word when none is stored. Clearing
        // the section makes the prompt end in "(UPLOAD)" and keeps one row's stored values out of
        // the next.
        test::AppFixture::ClearSection(key);
        test::DialogDriver driver;
        QString prompt;
        driver.Expect<CConfirmWordDlg>([&](CConfirmWordDlg& d) {
            prompt = qobject_cast<QPlainTextEdit*>(d.Control(1028))->toPlainText();
            d.TypedEdit()->setText(typed);
            d.DontAskBox()->setChecked(dontAsk);
            d.NewWordEdit()->setText(newWord);
            if (pressOk)
                d.accept();
            else
                d.reject();
        });
        // OK with a wrong word says that nothing was done.
        QString told;
        // Steps are taken in order, so this one waits for the message that follows the
        // confirmation. It is armed only for rows that expect it: "upload" with OK needs it, while
        // after a cancel it would stay queued and Done() would fail.
        if (pressOk && !confirmed) driver.Expect<CMessageDlg>([&](CMessageDlg& d) {
            told = d.Text();
            d.accept();
        });
        QCOMPARE(Confirm(113, key), confirmed);
        QVERIFY(driver.Done());
        QCOMPARE(told, pressOk && !confirmed ? QString::fromStdString(FormatText(LoadText(1991), "UPLOAD"))
                                             : QString());
        QCOMPARE(prompt, DialogText(113) + QStringLiteral(" (UPLOAD)"));
        QCOMPARE(SettingsStore::ReadInt(key, QStringLiteral("gvoul"), 0), storedDontAsk);
        QCOMPARE(SettingsStore::ReadString(key, QStringLiteral("chmor"), QString()), storedWord);
    }

    void confirmUsesTheStoredWordAndSkipsWhenTold() {
        const QString key = QStringLiteral("ERASE");
        test::AppFixture::ClearSection(key);
        // Written straight to the settings, past the cut to 8 that the dialog applies to a new
        // word. All 21 characters must come back, in the prompt and as the word to type.
        SettingsStore::WriteString(key, QStringLiteral("chmor"), QStringLiteral("a-longer-word-by-hand"));
        QCOMPARE(ConfirmPrompt(123, key), DialogText(123) + QStringLiteral(" (a-longer-word-by-hand)"));
        test::DialogDriver driver;
        driver.Expect<CConfirmWordDlg>([](CConfirmWordDlg& d) {
            d.TypedEdit()->setText(QStringLiteral("a-longer-word-by-hand"));  // used unchanged
            d.accept();
        });
        QVERIFY(Confirm(123, key));
        // Unattended: nothing opens, the answer is no.
        m_fixture.app().SetUnattended(true);
        // The section holds a word but no "gvoul" yet, so an answer would be needed; with nobody
        // there it is no, and the exit status records the failure.
        QVERIFY(!Confirm(123, key));
        QCOMPARE(m_fixture.app().UnattendedStatus(), kExitTransferFailed);
        // "gvoul" set: confirmed without a dialog, unattended too.
        SettingsStore::WriteInt(key, QStringLiteral("gvoul"), 1);
        // The stored flag has to be looked at before the unattended state; the other way round, a
        // confirmation already switched off would be refused in an unattended run.
        QVERIFY(Confirm(123, key));
        m_fixture.app().SetUnattended(false);
        // Removes the word and the flag, since a "gvoul" left at 1 would make later confirmations
        // with this key pass unasked.
        test::AppFixture::ClearSection(key);
    }
};

}  // namespace orv

// Supplies main() with the application object that widgets need. It stands outside the namespace,
// so the class name is qualified, and the moc output is included after it because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(orv::DialogsTest)
#include "dialogs_test.moc"
