// The desktop side of the program on the real widgets, offscreen: the options dialog changing a
// colour and the language of the windows already open (the manager it was opened from, the
// entry window, the menus), its switches and the gadget; the tip of the day going on from tip to
// tip and from showing to showing; the uninstall command removing the program's menu.
#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "../ui/ui_fixture.h"
#include "about_dlg.h"
#include "bimbalo_wnd.h"
#include "command_table.h"
#include "connections_dlg.h"
#include "dialog_driver.h"
#include "dialog_text.h"
#include "message_dlg.h"
#include "options_dlg.h"
#include "program_group.h"
#include "tip_dlg.h"
#include "tips_file.h"
#include "vasko_view.h"

using namespace orv;
namespace fs = std::filesystem;

namespace {

constexpr int kManagerTitle = 207;
constexpr int kOptionsButton = 580;

QString English(int id) {
    std::string text;
    (void)LoadTextIn(Language::English, id, text);
    return QString::fromStdString(text);
}
QString French(int id) {
    std::string text;
    (void)LoadTextIn(Language::French, id, text);
    return QString::fromStdString(text);
}

void ClearTipSection() {
    SettingsStore::WriteInt(QStringLiteral("Tip"), QStringLiteral("FilePos"), 0);
    SettingsStore::WriteString(QStringLiteral("Tip"), QStringLiteral("TimeStamp"), QString());
}

}  // namespace

class DesktopTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::UiRoot> m_root;

    void WriteTips(const char* code, const std::string& text) {
        const fs::path path = TipsFilePath(m_root->Root().toStdString(), code);
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

private Q_SLOTS:
    void initTestCase() { qApp->setQuitOnLastWindowClosed(false); }
    void init() {
        m_root = std::make_unique<test::UiRoot>();
        SetLanguage(Language::English);
        m_root->App().m_settings = AppSettings{};
        m_root->App().m_settings.racpseudoftp = m_root->Root();
        m_root->App().InstallDesktopCommands();
        m_root->Frame().show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_root->Frame()));
    }
    void cleanup() {
        m_root.reset();
        SetLanguage(Language::English);
    }

    // A colour and the language chosen in the options reach every open window at once, and
    // stay when the options are cancelled; the switches are stored only by OK.
    void optionsChangeColourAndLanguageOfOpenWindows() {
        const QString plok = m_root->AddEntry("site", {"index.html"});
        QVERIFY(m_root->Frame().OpenDocument(plok));
        CVaskoView& view = *m_root->Frame().ActiveView();
        const int viewSlot = view.ListColourSlot();
        CConnectionsDlg manager(&m_root->Frame());
        manager.show();
        QCOMPARE(manager.windowTitle(), English(kManagerTitle));

        const QColor picked(12, 34, 56);
        const QColor listColour(200, 100, 50);
        test::DialogDriver driver;
        QString optionsTitleAfter;
        driver.Expect<COptionsDlg>([&](COptionsDlg& options) {
            // After this step: the choosers it opens are the driver's next steps.
            QTimer::singleShot(0, &options, [&] {
                options.Switch(kOptionsShowTips)->setChecked(false);
                options.ColourButton(viewSlot)->click();
                options.ColourButton(2)->click();
                options.LanguageButton(kOptionsFrench)->click();
                optionsTitleAfter = options.windowTitle();
                options.reject();
            });
        });
        for (const QColor& c : {picked, listColour}) {
            driver.Expect<QColorDialog>([c](QColorDialog& chooser) {
                chooser.setCurrentColor(c);
                chooser.accept();
            });
        }
        manager.Button(kOptionsButton)->click();
        QVERIFY(driver.Done());

        QCOMPARE(m_root->App().Colour(viewSlot), picked);
        QCOMPARE(m_root->App().Colour(2), listColour);
        QCOMPARE(view.ListView()->palette().color(QPalette::Base), picked);
        QCOMPARE(manager.ReportView()->palette().color(QPalette::Base), listColour);
        // French everywhere: the options themselves, the manager, the menus, the listing.
        QCOMPARE(optionsTitleAfter, French(kOptionsDialog));
        QCOMPARE(manager.windowTitle(), French(kManagerTitle));
        QCOMPARE(m_root->Frame().menuBar()->actions().first()->text(), QStringLiteral("&Fichier"));
        QCOMPARE(m_root->App().m_settings.patois, QStringLiteral("fra"));
        // Cancel kept the switches as they were.
        QCOMPARE(m_root->App().m_settings.shTip, 1);

        driver.Expect<COptionsDlg>([](COptionsDlg& options) {
            QVERIFY(!options.Switch(kOptionsHideManagement)->isEnabled());
            options.Switch(kOptionsWarnReverse)->setChecked(true);
            options.Switch(kOptionsShowTips)->setChecked(false);
            options.accept();
        });
        manager.Button(kOptionsButton)->click();
        QVERIFY(driver.Done());
        QCOMPARE(m_root->App().m_settings.selAllOpt, 1);
        QCOMPARE(m_root->App().m_settings.shTip, 0);
    }

    // The gadget switched on from the preferences command comes when the dialog goes (no entry
    // is open); switched off, it goes at once.
    void gadgetFollowsTheOptions() {
        m_root->App().m_settings.shGadg = 0;
        QVERIFY(!m_root->Frame().Gadget());
        test::DialogDriver driver;
        bool hiddenDuringDialog = false;
        driver.Expect<COptionsDlg>([&](COptionsDlg& options) {
            options.Switch(kOptionsShowGadget)->setChecked(true);
            options.accept();
            hiddenDuringDialog = m_root->Frame().Gadget() && !m_root->Frame().Gadget()->isVisible();
        });
        QVERIFY(m_root->Frame().RunCommand(cmd::kPreferences));
        QVERIFY(driver.Done());
        QVERIFY(hiddenDuringDialog);
        QVERIFY(m_root->Frame().Gadget());
        QVERIFY(m_root->Frame().Gadget()->isVisible());

        driver.Expect<COptionsDlg>([](COptionsDlg& options) {
            options.Switch(kOptionsShowGadget)->setChecked(false);
            options.accept();
        });
        QVERIFY(m_root->Frame().RunCommand(cmd::kPreferences));
        QVERIFY(driver.Done());
        QVERIFY(!m_root->Frame().Gadget());
    }

    // Three tips: each showing goes on after the last tip shown, "next" gives the following
    // one, and the end of the file wraps to its start; comments never show.
    void tipShownAndTheNextOne() {
        ClearTipSection();
        WriteTips("us", "; tips\ntip one\n an indented comment\ntip two\n\ntip three\n");
        test::DialogDriver driver;
        QStringList seen;
        auto look = [&](bool next, bool untick, bool ok) {
            driver.Expect<CTipDlg>([&seen, next, untick, ok](CTipDlg& tip) {
                seen << tip.TipText();
                if (next) {
                    QVERIFY(tip.NextButton()->isEnabled());
                    tip.NextButton()->click();
                    seen << tip.TipText();
                }
                if (untick) tip.StartUpBox()->setChecked(false);
                if (ok)
                    tip.accept();
                else
                    tip.reject();
            });
        };
        look(true, false, true);
        QVERIFY(m_root->Frame().RunCommand(cmd::kTips));
        look(true, true, false);  // Escape after unticking: the switch stays
        QVERIFY(m_root->Frame().RunCommand(cmd::kTips));
        QCOMPARE(m_root->App().m_settings.shTip, 1);
        look(false, true, true);
        QVERIFY(m_root->Frame().RunCommand(cmd::kTips));
        QVERIFY(driver.Done());
        QCOMPARE(seen, (QStringList{QStringLiteral("tip one"), QStringLiteral("tip two"),
                                    QStringLiteral("tip three"), QStringLiteral("tip one"),
                                    QStringLiteral("tip two")}));
        QCOMPARE(m_root->App().m_settings.shTip, 0);

        // A changed file starts again at its first tip.
        WriteTips("us", "; other tips\nfirst again\nsecond\n");
        const fs::path path = TipsFilePath(m_root->Root().toStdString(), "us");
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
        CTipDlg changed(QString::fromStdString(path.string()));
        QCOMPARE(changed.TipText(), QStringLiteral("first again"));
    }

    void noTipsFileSaysSoAndOffersNoNextTip() {
        ClearTipSection();
        CTipDlg tip(m_root->Root() + QStringLiteral("/0 0systeme/fra/Vasko.tip"));
        QCOMPARE(tip.TipText(), English(kTextNoTipsFile));
        QVERIFY(!tip.NextButton()->isEnabled());
    }

    // The uninstall removes what the installation put in the desktop's menu, says so, and the
    // program ends.
    void uninstallRemovesTheProgramMenu() {
        const std::string data = qEnvironmentVariable("XDG_DATA_HOME").toStdString();
        const std::string config = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString();
        QVERIFY(!data.empty() && !config.empty());
        const ProgramGroupSpec group = CurrentProgramGroup(
            m_root->Root().toStdString(), m_root->Root().toStdString() + "/0 0systeme/Orvesta");
        QVERIFY(ProgramGroup(true, group).empty());
        QVERIFY(!ProgramManager({data, config}).ItemsOf(group.name).empty());

        test::DialogDriver driver;
        QString said;
        driver.Expect<CMessageDlg>([&](CMessageDlg& box) {
            said = box.Text();
            box.accept();
        });
        QVERIFY(m_root->Frame().RunCommand(cmd::kUninstall));
        QVERIFY(driver.Done());
        QCOMPARE(said, English(kTextUninstalled));
        ProgramManager pm({data, config});
        QVERIFY(pm.ItemsOf(group.name).empty());
        QVERIFY(!fs::exists(pm.MenuPath(group.name)));
        QVERIFY(!fs::exists(pm.DirectoryPath(group.name)));
        QTRY_VERIFY(!m_root->Frame().isVisible());  // the exit command posted
    }

    void aboutNamesTheProgramAndItsRoot() {
        CAboutDlg about;
        QCOMPARE(about.windowTitle(), English(kAboutDialog));
        bool rootShown = false;
        for (QLabel* label : about.findChildren<QLabel*>())
            rootShown |= label->text().contains(m_root->Root());
        QVERIFY(rootShown);
        QVERIFY(m_root->Frame().HasHandler(cmd::kAbout));
    }
};

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
