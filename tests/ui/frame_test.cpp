// The main frame: the toolbar of each command mode, its two sizes, the menu bars and their
// re-captioning on a language switch, the status panes and the gadget.
#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include "bimbalo_wnd.h"
#include "child_frame.h"
#include "command_table.h"
#include "listing_cells.h"
#include "ui_fixture.h"
#include "vasko_view.h"

using namespace orv;
using Commands = std::vector<int>;
// Checks the main frame at two levels. ToolbarLayout() is first compared with written-out command
// lists for each mode, without any window; the tests on a real frame then use the same function as
// their yardstick, so a wrong rule shows up in the table and a wrong toolbar in the later tests.
// Each frame test makes its own UiRoot, adds and opens entries through it, and reads the menus,
// toolbar, panes or gadget back from the widgets. The metatype declaration lets a command list be
// a column of the test table.
Q_DECLARE_METATYPE(Commands)

namespace {

// Actions without a popup are left out. The titles keep their "&" mnemonic marks, so the expected
// lists must contain them too.
QStringList MenuTitles(CMainFrame& frame) {
    QStringList titles;
    for (QAction* a : frame.menuBar()->actions())
        if (a->menu()) titles << a->text();
    return titles;
}

// popup counts all the actions of the menu bar, also those MenuTitles() would skip, and it must be
// in range. Separators inside the popup are kept as entries, so the sizes compared below count
// them as well.
QStringList MenuItems(CMainFrame& frame, int popup) {
    QStringList items;
    const auto menus = frame.menuBar()->actions();
    for (QAction* a : menus.at(popup)->menu()->actions()) items << a->text();
    return items;
}

// Turns the real toolbar back into the form ToolbarLayout() gives, with 0 for a separator and
// otherwise the command number stored in the action's data, so that the two can be compared
// directly.
Commands PlacedOnToolbar(CMainFrame& frame) {
    Commands out;
    for (QAction* a : frame.ToolBar()->actions()) out.push_back(a->isSeparator() ? 0 : a->data().toInt());
    return out;
}

}  // namespace

class FrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The toolbar rule, case by case (0 is a placed separator).
    void toolbarOfEachMode_data() {
        using namespace cmd;
        // The first three columns are the arguments of ToolbarLayout() in their order; the last is
        // the full list it must return.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("documents");
        QTest::addColumn<bool>("hideManagement");
        QTest::addColumn<Commands>("expected");
        // With no document there is nothing to close, refresh or list, so those buttons are
        // absent. This is the only row with kTips.
        QTest::newRow("no document") << kModeNoDocument << 0 << false
                                     << Commands{kExit,        0,         kManager, 0, kToolbarSize,
                                                 kPreferences, kExplorer, kBrowser, 0, kTips,
                                                 kHelp,        kAbout};
        QTest::newRow("normal") << kModeNormal << 1 << false << Commands{kExit,
                                                                         0,
                                                                         kManager,
                                                                         kClose,
                                                                         kRefresh,
                                                                         0,
                                                                         kAspect,
                                                                         kToolbarSize,
                                                                         kPreferences,
                                                                         kExplorer,
                                                                         kBrowser,
                                                                         0,
                                                                         kParentFolder,
                                                                         kDangerOn,
                                                                         0,
                                                                         kTodo,
                                                                         kUpdateAll,
                                                                         kImportInfos,
                                                                         0,
                                                                         kSelectAll,
                                                                         0,
                                                                         kHelp,
                                                                         kAbout};
        // Differs from the "normal" row by one button: kNextWindow, placed right after kClose.
        QTest::newRow("normal, two documents")
            << kModeNormal << 2 << false
            << Commands{kExit,      0,        kManager,   kClose,        kNextWindow,
                        kRefresh,   0,        kAspect,    kToolbarSize,  kPreferences,
                        kExplorer,  kBrowser, 0,          kParentFolder, kDangerOn,
                        0,          kTodo,    kUpdateAll, kImportInfos,  0,
                        kSelectAll, 0,        kHelp,      kAbout};
        // Against "normal", kDangerOff takes the place of kDangerOn and is followed by
        // kImportListing, while kDownloadSite and kEraseWeb stand where kUpdateAll and
        // kImportInfos were.
        QTest::newRow("dangerous") << kModeDangerous << 1 << false
                                   << Commands{
                                          kExit,      0,       kManager,      kClose,       kRefresh,
                                          0,          kAspect, kToolbarSize,  kPreferences, kExplorer,
                                          kBrowser,   0,       kParentFolder, kDangerOff,   kImportListing,
                                          0,          kTodo,   kDownloadSite, kEraseWeb,    0,
                                          kSelectAll, 0,       kHelp,         kAbout};
        // Hiding the management buttons drops kDownloadSite, kEraseWeb and kSelectAll. The group
        // of kSelectAll is then empty and its separator goes too: the end reads kTodo, 0, kHelp
        // and not kTodo, 0, 0, kHelp.
        QTest::newRow("dangerous, management hidden")
            << kModeDangerous << 1 << true
            << Commands{kExit,         0,          kManager,       kClose,
                        kRefresh,      0,          kAspect,        kToolbarSize,
                        kPreferences,  kExplorer,  kBrowser,       0,
                        kParentFolder, kDangerOff, kImportListing, 0,
                        kTodo,         0,          kHelp,          kAbout};
        // kBackToListing stands in for all the groups that work on the listing, from kParentFolder
        // to kSelectAll, and kAspect is gone as well.
        QTest::newRow("to do")
            << kModeTodo << 1 << false
            << Commands{kExit,        0,         kManager, kClose, kRefresh,       0, kToolbarSize,
                        kPreferences, kExplorer, kBrowser, 0,      kBackToListing, 0, kHelp,
                        kAbout};
        // Neither kDangerOn nor kDangerOff is placed in this mode, yet kImportListing is, which
        // otherwise comes only with kDangerOff. Of the transfers only kDownloadSite is left.
        QTest::newRow("read-only entry") << kModeReadOnly << 1 << false << Commands{kExit,
                                                                                    0,
                                                                                    kManager,
                                                                                    kClose,
                                                                                    kRefresh,
                                                                                    0,
                                                                                    kAspect,
                                                                                    kToolbarSize,
                                                                                    kPreferences,
                                                                                    kExplorer,
                                                                                    kBrowser,
                                                                                    0,
                                                                                    kParentFolder,
                                                                                    kImportListing,
                                                                                    0,
                                                                                    kTodo,
                                                                                    kDownloadSite,
                                                                                    0,
                                                                                    kSelectAll,
                                                                                    0,
                                                                                    kHelp,
                                                                                    kAbout};
        // The same list as for the read-only entry, with kUpdateAll in place of kDownloadSite.
        QTest::newRow("write-only entry") << kModeWriteOnly << 1 << false << Commands{kExit,
                                                                                      0,
                                                                                      kManager,
                                                                                      kClose,
                                                                                      kRefresh,
                                                                                      0,
                                                                                      kAspect,
                                                                                      kToolbarSize,
                                                                                      kPreferences,
                                                                                      kExplorer,
                                                                                      kBrowser,
                                                                                      0,
                                                                                      kParentFolder,
                                                                                      kImportListing,
                                                                                      0,
                                                                                      kTodo,
                                                                                      kUpdateAll,
                                                                                      0,
                                                                                      kSelectAll,
                                                                                      0,
                                                                                      kHelp,
                                                                                      kAbout};
    }
    void toolbarOfEachMode() {
        QFETCH(int, mode);
        QFETCH(int, documents);
        QFETCH(bool, hideManagement);
        QFETCH(Commands, expected);
        const Commands placed = ToolbarLayout(mode, documents, hideManagement);
        // Compares whole vectors, so a button in the wrong place or a doubled separator fails as
        // surely as a missing button.
        QCOMPARE(placed, expected);
        // Never placed: the buttons of mask 0.
        for (int never : {cmd::kDailyUpdate, cmd::kSplash})
            QVERIFY(std::find(placed.begin(), placed.end(), never) == placed.end());
    }

    // The real toolbar follows the open documents: next window only with two of them.
    void toolbarFollowsTheDocuments() {
        // The frame is reached through root and only referred to here, so root has to stay alive
        // until the end of the test.
        test::UiRoot root;
        CMainFrame& frame = root.Frame();
        QCOMPARE(PlacedOnToolbar(frame), ToolbarLayout(kModeNoDocument, 0, false));
        // Adding an entry does not open it; the toolbar is expected to change only after
        // OpenDocument() below.
        const QString a = root.AddEntry("a", {"index.html"});
        const QString b = root.AddEntry("b", {"index.html"});
        QVERIFY(frame.OpenDocument(a));
        QCOMPARE(PlacedOnToolbar(frame), ToolbarLayout(kModeNormal, 1, false));
        QVERIFY(frame.OpenDocument(b));
        QCOMPARE(PlacedOnToolbar(frame), ToolbarLayout(kModeNormal, 2, false));
        // The tooltip is the text after the line break, the status prompt the text before it.
        QAction* update = frame.ToolBar()->findChild<QAction*>(QStringLiteral("command1011"));
        QVERIFY(update);
        QCOMPARE(update->toolTip(), QStringLiteral("update all"));
        QCOMPARE(update->statusTip(), QStringLiteral("Update ALL the WEB"));
        // close() may leave work in the event queue. Running the events after each close lets the
        // frame settle before it is asked for its next active child, and before the toolbar is
        // compared.
        frame.ActiveChild()->close();
        QCoreApplication::processEvents();
        frame.ActiveChild()->close();
        QCoreApplication::processEvents();
        QCOMPARE(PlacedOnToolbar(frame), ToolbarLayout(kModeNoDocument, 0, false));
    }

    void toolbarSizeToggledTwiceIsAsBefore() {
        test::UiRoot root;
        CMainFrame& frame = root.Frame();
        // The starting size and buttons are read from the frame instead of being written as
        // constants, so the test holds whichever of the sizes the frame starts with.
        const int size = frame.ToolbarIconSize();
        const Commands placed = PlacedOnToolbar(frame);
        QVERIFY(frame.RunCommand(cmd::kToolbarSize));
        // Only the icon size may change. The next line checks that the same buttons are still
        // placed in the same order.
        QVERIFY(frame.ToolbarIconSize() != size);
        QCOMPARE(PlacedOnToolbar(frame), placed);
        QVERIFY(frame.RunCommand(cmd::kToolbarSize));
        QCOMPARE(frame.ToolbarIconSize(), size);
        QCOMPARE(PlacedOnToolbar(frame), placed);
    }

    void menuBarsOfBothLanguages() {
        test::UiRoot root;
        CMainFrame& frame = root.Frame();
        QCOMPARE(MenuTitles(frame),
                 (QStringList{QStringLiteral("&File"), QStringLiteral("&View"), QStringLiteral("&Help")}));
        // Compares the whole File menu, so it also proves that there is no separator in it. The
        // text holds the shortcut after a tab, as Qt expects it in a menu caption.
        QCOMPARE(MenuItems(frame, 0),
                 (QStringList{QStringLiteral("&Open, new , modify...\tCtrl+O"), QStringLiteral("E&xit")}));
        // A command nobody answers is shown disabled.
        QVERIFY(!frame.HasHandler(cmd::kUninstall));
        QAction* uninstall = frame.menuBar()->actions().at(2)->menu()->actions().first();
        // Makes sure that the first item of the Help menu is the intended command; otherwise some
        // other disabled item could let the next check pass.
        QCOMPARE(uninstall->data().toInt(), cmd::kUninstall);
        QVERIFY(!uninstall->isEnabled());
        const QString plok = root.AddEntry("site", {"index.html"});
        QVERIFY(frame.OpenDocument(plok));
        QCOMPARE(MenuTitles(frame),
                 (QStringList{QStringLiteral("&File"), QStringLiteral("&Actions"), QStringLiteral("&View"),
                              QStringLiteral("&Window"), QStringLiteral("&Help")}));
        // Popup 3 is "&Window", counting from 0 in the list above. The index is valid only while
        // an entry is open, as the bar without an entry has just three menus.
        QCOMPARE(MenuItems(frame, 3).size(), 3);  // Cascade, Tile, Arrange Icons

        // Switching while an entry is open re-captions the entry bar at once.
        root.App().SwitchLanguage(Language::French);
        QCOMPARE(MenuTitles(frame), (QStringList{QStringLiteral("&Fichier"), QStringLiteral("&Actions"),
                                                 QStringLiteral("&Affichage"), QString::fromUtf8("Fe&nêtre"),
                                                 QStringLiteral("&?")}));
        // "&Actions" is spelled the same in both languages, so its title cannot show that the menu
        // was re-captioned. Its first item can.
        QCOMPARE(MenuItems(frame, 1).first(), QStringLiteral("annuler toutes les restrictions"));
        // The number of items depends on the language, so a switch cannot simply put new captions
        // on the existing items one for one.
        QCOMPARE(MenuItems(frame, 3).size(), 2);  // no "Arrange Icons" in French
        QAction* update = frame.ToolBar()->findChild<QAction*>(QStringLiteral("command1011"));
        // The toolbar must follow the language as well as the menus. The button is found under the
        // same object name as in English, since that name is built on a number and not on a
        // caption.
        QCOMPARE(update->toolTip(), QString::fromUtf8("tout mettre à jour"));
        // LoadText() is called after the switch, so the expected caption is the one of the new
        // language.
        QCOMPARE(frame.ActiveView()->CaptionText(), QString::fromStdString(LoadText(450)));
        // Closing the last entry shows the no-entry bar, re-captioned too.
        frame.ActiveChild()->close();
        QCoreApplication::processEvents();
        // This bar was not the one on show when the language changed, so the check fails if a
        // switch reaches only the visible bar.
        QCOMPARE(MenuTitles(frame), (QStringList{QStringLiteral("&Fichier"), QStringLiteral("&Affichage"),
                                                 QStringLiteral("&?")}));
        QCOMPARE(MenuItems(frame, 0).last(), QStringLiteral("&Quitter"));
        // Twice to the same language, and back.
        root.App().SwitchLanguage(Language::French);
        // Choosing the current language again must leave the captions as they are.
        QCOMPARE(MenuTitles(frame).first(), QStringLiteral("&Fichier"));
        root.App().SwitchLanguage(Language::English);
        // The same list as at the start of the test: going to French and back leaves no trace in
        // the titles.
        QCOMPARE(MenuTitles(frame),
                 (QStringList{QStringLiteral("&File"), QStringLiteral("&View"), QStringLiteral("&Help")}));
    }

    void statusPanes() {
        test::UiRoot root;
        CMainFrame& frame = root.Frame();
        // The panes are found by object name, "pane" and a number, so the test does not depend on
        // their order in the status bar.
        auto* connection = frame.findChild<QLabel*>(QStringLiteral("pane1226"));
        QVERIFY(connection);
        // The text reads "OK" even without a connection. The state is told by the label being
        // enabled or greyed, which is why both are checked.
        QCOMPARE(connection->text(), QStringLiteral("OK"));
        QVERIFY(!connection->isEnabled());  // no connection
        frame.ShowLastFolderRead(QStringLiteral("img/sub"));
        QCOMPARE(frame.findChild<QLabel*>(QStringLiteral("pane1227"))->text(), QStringLiteral("img/sub"));
    }

    // The gadget flees the pointer and cycles its five places; a click gives a remark.
    void gadgetJumpsAndTalks() {
        test::UiRoot root;
        CMainFrame& frame = root.Frame();
        frame.show();
        // A child widget counts as visible only when its window is shown, so the frame has to be
        // on screen before the gadget's visibility and position mean anything.
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        CBimbaloWnd* gadget = frame.CreateGadget();
        QVERIFY(gadget && gadget->isVisible());
        // Kept for two checks: the gadget must begin with this text and must show another one
        // after a click.
        const QString clickHere = QString::fromStdString(LoadText(215));
        QCOMPARE(gadget->Text(), clickHere);
        const QRect area = frame.ClientAreaBelowToolbar();
        // Only a change of place is asked for, not a particular next one, so the order of the
        // places can change without breaking the test.
        const int before = gadget->PositionIndex();
        // The position is passed in screen coordinates, hence mapToGlobal(). The centre is used so
        // that the pointer is surely over the gadget, whatever its size.
        gadget->MousePosition(gadget->mapToGlobal(gadget->rect().center()));
        // Keeps the event loop running and tries again until the place changes or the time limit
        // passes, so the jump need not be finished when MousePosition() returns.
        QTRY_VERIFY(gadget->PositionIndex() != before);
        // geometry() is relative to the gadget's parent, so this comparison needs the area to be
        // in the same coordinates.
        QVERIFY(area.contains(gadget->geometry()));
        gadget->Click();
        // The remark itself is not fixed here: it must only differ from the first text and not be
        // empty.
        QVERIFY(gadget->Text() != clickHere);
        QVERIFY(!gadget->Text().isEmpty());
        // The local gadget pointer must not be used from here on; the frame is asked instead, and
        // it has to answer null.
        frame.DestroyGadget();
        QVERIFY(!frame.Gadget());
    }
};

// Creates the QApplication before the test object, as the widgets need one. The .moc file has to
// be included because the Q_OBJECT class is defined in a .cpp file and not in a header.
QTEST_MAIN(FrameTest)
#include "frame_test.moc"
