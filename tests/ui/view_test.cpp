// The comparison window on a real entry: states read from the view's models, the folder tree
// and the listing following each other, select all, the looks, the to-do text, and the
// dangerous mode with its typed confirmation.
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <filesystem>

#include "app_settings.h"
#include "child_frame.h"
#include "command_table.h"
#include "confirm_word_dlg.h"
#include "folder_tree_model.h"
#include "listing_cells.h"
#include "listing_model.h"
#include "message_dlg.h"
#include "ui_fixture.h"
#include "vasko_doc.h"
#include "vasko_view.h"

using namespace orv;

namespace {

// Answers the next typed-word confirmation with `word` (or cancels it when `word` is null)
// and records the question it asked.
struct ConfirmAnswer {
    QString prompt;
    bool asked = false;
    QObject alive;  // the pending checks go with the answer
    void Arm(const char* word, int triesLeft = 250) {
        QTimer::singleShot(20, &alive, [this, word, triesLeft] {
            auto* dlg = qobject_cast<CConfirmWordDlg*>(QApplication::activeModalWidget());
            if (!dlg) {
                if (triesLeft > 0) Arm(word, triesLeft - 1);
                return;
            }
            asked = true;
            prompt = dlg->findChild<QPlainTextEdit*>() ? dlg->findChild<QPlainTextEdit*>()->toPlainText()
                                                       : QString();
            if (!word) {
                dlg->reject();
                return;
            }
            dlg->TypedEdit()->setText(QString::fromLatin1(word));
            dlg->accept();
            CloseMessage(25);
        });
    }
    // A wrong word is answered by a message that nothing was done: its text, and closed.
    QString told;
    void CloseMessage(int triesLeft) {
        QTimer::singleShot(20, &alive, [this, triesLeft] {
            if (auto* box = qobject_cast<CMessageDlg*>(QApplication::activeModalWidget())) {
                told = box->Text();
                box->accept();
            } else if (triesLeft > 0) {
                CloseMessage(triesLeft - 1);
            }
        });
    }
};

// Answers the typed-word confirmations to come, one word each, in order; records the questions.
struct ConfirmAnswers {
    QStringList words;
    QStringList prompts;
    QObject alive;  // the pending checks go with the answers
    void Arm() {
        QTimer::singleShot(20, &alive, [this] {
            if (words.isEmpty()) return;
            auto* dlg = qobject_cast<CConfirmWordDlg*>(QApplication::activeModalWidget());
            if (dlg && dlg->isVisible()) {
                prompts << dlg->findChild<QPlainTextEdit*>()->toPlainText();
                dlg->TypedEdit()->setText(words.takeFirst());
                dlg->accept();
            }
            Arm();
        });
    }
};

QString Cell(CVaskoView& view, int row, int column) {
    return view.Listing().data(view.Listing().index(row, column)).toString();
}

int Row(CVaskoView& view, const QString& name) {
    for (int r = 1; r < view.Listing().rowCount(); ++r)
        if (Cell(view, r, COL_NAME) == name) return r;
    return -1;
}

}  // namespace

class ViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_root = std::make_unique<test::UiRoot>();
        m_plok = m_root->AddEntry("site", {"index.html", "img/logo.png", "img/sub/a.bin", "docs/"});
        QVERIFY(!m_plok.isEmpty());
        m_root->Frame().show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_root->Frame()));
        QVERIFY(m_root->Frame().OpenDocument(m_plok));
        m_view = m_root->Frame().ActiveView();
        QVERIFY(m_view);
    }
    void cleanup() {
        m_view = nullptr;
        m_root.reset();
    }

    void opensEntryAndReadsStates() {
        CVaskoView& view = *m_view;
        // Row 0 is the root itself: local folder <-> remote root, the server's picture.
        QCOMPARE(Cell(view, 0, COL_NAME), QString::fromStdString(m_root->LocalFolder("site") + " <-> www"));
        QCOMPARE(view.Listing().rowCount(), 4);  // root, docs, img, index.html
        // Folders first, then files, each by name.
        QCOMPARE(Cell(view, 1, COL_NAME), QStringLiteral("docs"));
        QCOMPARE(Cell(view, 2, COL_NAME), QStringLiteral("img"));
        QCOMPARE(Cell(view, 3, COL_NAME), QStringLiteral("index.html"));
        // Nothing is on the server yet: every file is to send, every folder to create there.
        QCOMPARE(view.Listing().NodeOf(3)->State(), ST_EXPORT);
        QCOMPARE(view.Listing().NodeOf(2)->State(), ST_CREATE_FOLDER_FAR);
        QCOMPARE(Cell(view, 3, COL_PRESENCE), QStringLiteral("H"));
        QCOMPARE(Cell(view, 3, COL_SIZE_FAR), QString());
        QCOMPARE(Cell(view, 3, COL_SIZE_HERE), QStringLiteral("21"));  // "content of index.html"
        QVERIFY(Cell(view, 3, COL_DATE_FAR).isEmpty());
        QVERIFY(!Cell(view, 3, COL_DATE_HERE).isEmpty());
        QCOMPARE(Cell(view, 2, COL_DATE_HERE), QStringLiteral("2 f + 1 F"));  // logo.png, sub/a.bin; sub
        QVERIFY(!view.Listing().data(view.Listing().index(3, 0), Qt::DecorationRole).isNull());
        // The view keeps no copy: a changed node shows at once.
        view.Listing().NodeOf(3)->m_sizeHere = 1234567;
        QCOMPARE(Cell(view, 3, COL_SIZE_HERE), QStringLiteral("1,234,567"));
        // While the document is busy no cell reads a node.
        view.Document().m_busy = 1;
        QVERIFY(Cell(view, 3, COL_NAME).isEmpty());
        view.Document().m_busy = 0;
    }

    void treeAndListingFollowEachOther() {
        CVaskoView& view = *m_view;
        CFolderTreeModel& tree = view.Folders();
        const QModelIndex root = tree.index(0, 0);
        QCOMPARE(tree.rowCount(root), 2);  // docs, img
        const QModelIndex docs = tree.index(0, 0, root);
        QCOMPARE(tree.data(docs).toString(), QStringLiteral("docs"));
        // A folder without folders has one leaf item, "files".
        QCOMPARE(tree.rowCount(docs), 1);
        QVERIFY(tree.IsLeaf(tree.index(0, 0, docs)));
        QCOMPARE(tree.data(tree.index(0, 0, docs)).toString(), QStringLiteral("files"));
        // Expanding a folder lists it; row 0 is the folder itself.
        const QModelIndex img = tree.index(1, 0, root);
        view.FolderView()->expand(img);
        QCOMPARE(view.Listing().Folder(), tree.FolderOf(img));
        QCOMPARE(Cell(view, 0, COL_NAME), QStringLiteral("img"));
        QCOMPARE(view.Listing().rowCount(), 3);  // img, sub, logo.png
        // Double-click on row 0 goes back up; on a folder row, into it.
        const QRect sub = view.ListView()->visualRect(view.Listing().index(1, 0));
        QVERIFY2(
            sub.isValid(),
            qPrintable(
                QStringLiteral("%1,%2 %3x%4").arg(sub.x()).arg(sub.y()).arg(sub.width()).arg(sub.height())));
        QTest::mouseClick(view.ListView()->viewport(), Qt::LeftButton, {}, sub.center());
        QTest::mouseDClick(view.ListView()->viewport(), Qt::LeftButton, {}, sub.center());
        QCOMPARE(Cell(view, 0, COL_NAME), QStringLiteral("img/sub"));
        QVERIFY(view.RunCommand(cmd::kParentFolder));
        QCOMPARE(Cell(view, 0, COL_NAME), QStringLiteral("img"));
        QCOMPARE(tree.FolderOf(view.FolderView()->currentIndex()), view.Listing().Folder());
    }

    void selectAllNeverSelectsRowZero() {
        CVaskoView& view = *m_view;
        QVERIFY(view.RunCommand(cmd::kSelectAll));
        QCOMPARE(view.SelectedNodes().size(), std::size_t(3));
        QVERIFY(!view.Selection()->isRowSelected(0, {}));
        QVERIFY(view.RunCommand(cmd::kDeselectAll));
        QVERIFY(view.SelectedNodes().empty());
    }

    void aspectCyclesAndKeepsColumnWidths() {
        CVaskoView& view = *m_view;
        auto* details = qobject_cast<QTreeView*>(view.ListView());
        QVERIFY(details);
        details->header()->resizeSection(COL_SIZE_FAR, 77);
        for (int expected : {CVaskoView::kSmallIcons, CVaskoView::kLargeIcons, CVaskoView::kDetails}) {
            QVERIFY(view.RunCommand(cmd::kAspect));
            QCOMPARE(view.Aspect(), expected);
        }
        QCOMPARE(qobject_cast<QTreeView*>(view.ListView())->header()->sectionSize(COL_SIZE_FAR), 77);
        QCOMPARE(m_root->App().m_settings.titre[COL_SIZE_FAR], 77);
    }

    // A name that is not UTF-8 shows with a replacement character; the node keeps its bytes.
    void latin1NameShownAndKept() {
        const QString plok = m_root->AddEntry("latin", {"caf\xE9.htm"});
        QVERIFY(m_root->Frame().OpenDocument(plok));
        CVaskoView* view = m_root->Frame().ActiveView();
        QVERIFY(view && view != m_view);
        const int row = Row(*view, QStringLiteral(u"caf\uFFFD.htm"));
        QVERIFY(row > 0);
        QCOMPARE(view->Listing().NodeOf(row)->m_path, std::string("caf\xE9.htm"));
        QCOMPARE(view->Listing().NodeOf(row)->State(), ST_EXPORT);
        QVERIFY(view->RunCommand(cmd::kTodo));
        QVERIFY(view->TodoText().contains(QStringLiteral(u"-> caf\uFFFD.htm")));
    }

    void todoTextInTheListingsPlace() {
        CVaskoView& view = *m_view;
        QVERIFY(view.RunCommand(cmd::kTodo));
        QCOMPARE(view.Mode(), kModeTodo);
        QVERIFY(view.TodoShown());
        QVERIFY(view.TodoText().contains(QStringLiteral("URL : ftp.example.org")));
        QVERIFY(view.TodoText().contains(QStringLiteral("EXPORT ")));
        QVERIFY(view.TodoText().contains(QStringLiteral("CREATE FOLDER FAR")));
        QVERIFY(view.RunCommand(cmd::kBackToListing));
        QCOMPARE(view.Mode(), kModeNormal);
        QVERIFY(!view.TodoShown());
        QVERIFY(view.TodoText().isEmpty());
    }

    // In the dangerous mode the Web is the source: the list changes colour and caption, update
    // all asks for the DOWNLOAD word, and only that word typed exactly goes on.
    void dangerousModeAsksTheTypedWord_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("exact") << QStringLiteral("DOWNLOAD") << true;
        QTest::newRow("other case") << QStringLiteral("download") << false;
        QTest::newRow("cancelled") << QString() << false;
    }
    void dangerousModeAsksTheTypedWord() {
        QFETCH(QString, word);
        QFETCH(bool, goesOn);
        CVaskoView& view = *m_view;
        QVERIFY(view.RunCommand(cmd::kDangerOn));
        QCOMPARE(view.Mode(), kModeDangerous);
        QCOMPARE(view.Document().m_reverse, 1);
        QCOMPARE(view.ListColourSlot(), 8);
        QCOMPARE(view.CaptionText(), QString::fromStdString(LoadText(459)));
        // Reversed, a file only here is in step (the server is the master).
        QCOMPARE(view.Listing().NodeOf(Row(view, QStringLiteral("index.html")))->State(), ST_FILE_OK);
        const auto& placed = m_root->Frame().ToolbarCommands();
        QVERIFY(std::find(placed.begin(), placed.end(), cmd::kDangerOff) != placed.end());

        const auto before = QFileInfo(m_plok).lastModified();
        QTest::qWait(1100);  // a save shows in the file's time
        ConfirmAnswer answer;
        const QByteArray typed = word.toLatin1();
        answer.Arm(word.isNull() ? nullptr : typed.constData());
        QVERIFY(view.RunCommand(cmd::kUpdateAll));
        QVERIFY(answer.asked);
        QVERIFY(answer.prompt.endsWith(QStringLiteral("(DOWNLOAD)")));
        QVERIFY(answer.prompt.startsWith(QString::fromStdString(LoadText(119))));
        QCOMPARE(!answer.told.isEmpty(), !goesOn && !word.isNull());
        // Nothing is pending in this direction: a confirmed update runs no transfer, only saves.
        QCOMPARE(QFileInfo(m_plok).lastModified() != before, goesOn);

        QVERIFY(view.RunCommand(cmd::kDangerOff));
        QCOMPARE(view.Mode(), kModeNormal);
        QCOMPARE(view.Document().m_reverse, 0);
        QCOMPARE(view.ListColourSlot(), 7);
        QCOMPARE(view.CaptionText(), QString::fromStdString(LoadText(450)));
    }

    void normalUpdateAsksTheUploadWord() {
        CVaskoView& view = *m_view;
        ConfirmAnswer answer;
        answer.Arm(nullptr);
        QVERIFY(view.RunCommand(cmd::kUpdateAll));
        QVERIFY(answer.asked);
        QVERIFY(answer.prompt.startsWith(QString::fromStdString(LoadText(113))));
        QVERIFY(answer.prompt.endsWith(QStringLiteral("(UPLOAD)")));
        // Cancelled: the states are as before.
        QCOMPARE(view.Listing().NodeOf(Row(view, QStringLiteral("index.html")))->State(), ST_EXPORT);
    }

    // The allowed space: the site's size itself passes, one byte less stops before the question,
    // with both sizes told.
    void updateStopsAtTheAllowedSpace() {
        CVaskoView& view = *m_view;
        const double size = view.Document().Root()->m_sizeHere;
        QVERIFY(size > 0);
        for (const double allowed : {size, size - 1}) {
            view.Document().Entry().allowedSpace = allowed;
            ConfirmAnswer answer;
            answer.Arm(nullptr);
            answer.CloseMessage(250);
            QVERIFY(view.RunCommand(cmd::kUpdateAll));
            const bool passes = allowed == size;
            QCOMPARE(answer.asked, passes);
            QCOMPARE(answer.told.isEmpty(), passes);
            if (passes) continue;
            const auto grouped = [](double bytes) {
                return QString::fromStdString(FormatThousands(std::to_string(static_cast<long long>(bytes))));
            };
            QVERIFY(answer.told.startsWith(QString::fromStdString(LoadText(107))));
            QVERIFY2(answer.told.contains(grouped(size)) && answer.told.contains(grouped(size - 1)),
                     qPrintable(answer.told));
        }
    }

    // The unattended run sends 776 and 1011 through the frame: they run to the end without a
    // person (no confirmation, the transfer dialog closes by itself) and the files arrive.
    void unattendedImportAndUpdateNeedNobody() {
        test::UiRoot& root = *m_root;
        test::TempDir server;
        SaveDrive('K', QString::fromStdString(server.Path()));
        const QString plok = root.AddEntry("emulated", {"index.html", "img/logo.png"}, "K", CT_LOCAL);
        QVERIFY(root.Frame().OpenDocument(plok));
        root.App().SetUnattended(true);
        QVERIFY(root.Frame().RunCommand(cmd::kImportInfos));
        QVERIFY(root.Frame().RunCommand(cmd::kUpdateAll));
        root.App().SetUnattended(false);
        QCOMPARE(root.App().UnattendedStatus(), kExitOk);
        CVaskoView& view = *root.Frame().ActiveView();
        // The local-emulation server folder holds the site below its sub-account folder.
        QVERIFY(QFileInfo::exists(QString::fromStdString(server.Path() + "/www/index.html")));
        QVERIFY(QFileInfo::exists(QString::fromStdString(server.Path() + "/www/img/logo.png")));
        QCOMPARE(view.Listing().NodeOf(Row(view, QStringLiteral("index.html")))->State(), ST_FILE_OK);
        QCOMPARE(Cell(view, Row(view, QStringLiteral("index.html")), COL_PRESENCE), QStringLiteral("FH"));
    }

    // Erasing the Web contents from the dangerous mode ends in the normal mode.
    void eraseWebReturnsToTheNormalMode() {
        CVaskoView& view = *m_view;
        QVERIFY(view.RunCommand(cmd::kDangerOn));
        ConfirmAnswers answers;
        answers.words = {QStringLiteral("ERASE")};
        answers.Arm();
        QVERIFY(view.RunCommand(cmd::kEraseWeb));
        QCOMPARE(answers.prompts.size(), 1);
        QVERIFY(answers.prompts.first().startsWith(QString::fromStdString(LoadText(123))));
        QCOMPARE(view.Mode(), kModeNormal);
        QCOMPARE(view.Document().m_reverse, 0);
        QCOMPARE(view.ListColourSlot(), 7);
        QCOMPARE(view.CaptionText(), QString::fromStdString(LoadText(450)));
        QCOMPARE(view.Listing().NodeOf(Row(view, QStringLiteral("index.html")))->State(), ST_EXPORT);
    }

    // Reading the server's listing (1232) after the GETDIR word shows what the server holds.
    void importListingShowsTheServersFiles() {
        test::UiRoot& root = *m_root;
        test::TempDir server;
        server.Write("www/only-there.html", "far");
        SaveDrive('K', QString::fromStdString(server.Path()));
        const QString plok = root.AddEntry("listed", {"index.html"}, "K", CT_LOCAL);
        QVERIFY(root.Frame().OpenDocument(plok));
        CVaskoView& view = *root.Frame().ActiveView();
        QCOMPARE(Row(view, QStringLiteral("only-there.html")), -1);
        ConfirmAnswers answers;
        answers.words = {QStringLiteral("GETDIR")};
        answers.Arm();
        QVERIFY(root.Frame().RunCommand(cmd::kImportListing));
        QCOMPARE(answers.prompts.size(), 1);
        const int row = Row(view, QStringLiteral("only-there.html"));
        QVERIFY(row > 0);
        QCOMPARE(Cell(view, row, COL_PRESENCE), QStringLiteral("F"));
        QCOMPARE(view.Listing().NodeOf(row)->State(), ST_ERASE_FAR);
        QCOMPARE(view.Mode(), kModeNormal);
    }

    // An update whose local folder was emptied would erase the whole site: the window asks for
    // the erase word on top of the update's, and only that word lets the erasures run.
    void emptiedLocalFolderAsksTheEraseWord_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("erased");
        QTest::newRow("erase word") << QStringLiteral("ERASE") << true;
        QTest::newRow("wrong word") << QStringLiteral("erase") << false;
    }
    void emptiedLocalFolderAsksTheEraseWord() {
        QFETCH(QString, word);
        QFETCH(bool, erased);
        test::UiRoot& root = *m_root;
        test::TempDir server;
        SaveDrive('K', QString::fromStdString(server.Path()));
        const QString plok = root.AddEntry("guarded", {"a.html", "b.html", "c.gif"}, "K", CT_LOCAL);
        QVERIFY(root.Frame().OpenDocument(plok));
        root.App().SetUnattended(true);
        QVERIFY(root.Frame().RunCommand(cmd::kUpdateAll));
        root.App().SetUnattended(false);
        const std::string sent = server.Path() + "/www/a.html";
        QVERIFY(QFileInfo::exists(QString::fromStdString(sent)));
        root.Frame().ActiveChild()->close();
        QCoreApplication::processEvents();
        for (const char* f : {"a.html", "b.html", "c.gif"})
            std::filesystem::remove(root.LocalFolder("guarded") + "/" + f);
        QVERIFY(root.Frame().OpenDocument(plok));

        ConfirmAnswers answers;
        answers.words = {QStringLiteral("UPLOAD"), word};
        answers.Arm();
        QVERIFY(root.Frame().RunCommand(cmd::kUpdateAll));
        QCOMPARE(answers.prompts.size(), 2);
        QVERIFY(answers.prompts.at(1).endsWith(QStringLiteral("(ERASE)")));
        QCOMPARE(QFileInfo::exists(QString::fromStdString(sent)), !erased);
    }

private:
    std::unique_ptr<test::UiRoot> m_root;
    QString m_plok;
    CVaskoView* m_view = nullptr;
};

QTEST_MAIN(ViewTest)
#include "view_test.moc"
