/*
 * Runs the installation dialog, in which the user chooses the root folder, two programs and the
 * language, and may ask for the example entry. The constructor fills the fields from the
 * application's settings, and the "..." buttons change them through the two picker functions.
 * Whenever the root changes, the example offer is worked out again. The choices stay in the fields
 * until accept() has found the root's system folder writable and stores them, whereas a language
 * switch takes effect at once.
 */
#include "install_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "dialog_text.h"
#include "folder_picker_dlg.h"
#include "installation.h"
#include "message_dlg.h"
#include "vasko_app.h"

namespace orv {

namespace {

constexpr int kTextRootPicker = 514;
constexpr int kTextChangeIt = 599;
constexpr int kTextLanguageDone = 633;
constexpr int kTextChooseAnotherRoot = 746;
constexpr int kTextInstallHelp = 765;
constexpr int kTextHelp = 1055;
constexpr int kTextRootLabel = 1110;
constexpr int kTextExplorerLabel = 1242;
constexpr int kTextBrowserLabel = 1243;
constexpr int kTextContinue = 1291;
constexpr int kTextStop = 1292;
constexpr int kTextEnglish = 3000;
constexpr int kTextFrench = 3001;
constexpr int kTextPrograms = 3003;
constexpr int kTextOk = 1;
constexpr int kTextQuit = 2;
// Label controls take the text numbered like them.
constexpr int kRootLabel = kTextRootLabel;
constexpr int kExplorerLabel = kTextExplorerLabel;
constexpr int kBrowserLabel = kTextBrowserLabel;

QToolButton* DotsButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(QStringLiteral("..."));
    return button;
}

}  // namespace

// Returns the chosen file's path, or an empty string when the user cancels, which PickProgram
// takes as "keep the current value".
QString PickProgramFile(QWidget* parent, const QString& title, const QString& current,
                        const QString& description, const QString& pattern) {
    // The current value splits at its last "/": the folder to start in, and the name proposed.
    const int slash = current.lastIndexOf(u'/');
    // For "/usr/bin/viewer" the last slash is at 8, giving "/usr/bin" and "viewer". For "/viewer"
    // it is at 0, where left(0) would lose the root folder, hence the separate case. A bare
    // "viewer" has no slash: the folder stays empty and the whole text is the name.
    const QString folder = slash > 0 ? current.left(slash) : (slash == 0 ? QStringLiteral("/") : QString());
    const QString name = slash >= 0 ? current.mid(slash + 1) : current;
    QFileDialog dialog(parent, title, folder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt reads the pattern from the parentheses, so the filter has the form "description (*)".
    dialog.setNameFilter(description + QStringLiteral(" (") + pattern + u')');
    if (!name.isEmpty()) dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

CInstallDlg::CInstallDlg(QWidget* parent)
    : CPaletteDialog(kInstallDialog, parent),
      m_root(new QLineEdit(this)),
      m_explorer(new QLineEdit(this)),
      m_browser(new QLineEdit(this)),
      m_example(new QCheckBox(this)) {
    m_indices = {10, 5, 8, 3};
    // PickRoot and PickProgram reach their dialogs through these two members. A replacement must
    // keep the same contract: take a title and the current value, and return an empty string for
    // no choice.
    m_pickFolder = [this](const QString& /*title*/, const QString& current) {
        return PickFolder(this, kTextRootPicker, current);
    };
    m_pickProgram = [this](const QString& title, const QString& current) {
        return PickProgramFile(this, title, current, DialogText(kTextPrograms), QStringLiteral("*"));
    };

    const AppSettings& settings = App().m_settings;
    for (auto [edit, value, id] : {std::tuple{m_root, settings.racpseudoftp, kInstallRootEdit},
                                   std::tuple{m_explorer, settings.explorLoc, kInstallExplorerEdit},
                                   std::tuple{m_browser, settings.explorInt, kInstallBrowserEdit}}) {
        // The fields cannot be typed in, so a new value comes from a picker; this is why the root
        // is examined again in PickRoot and not on every text change.
        edit->setReadOnly(true);
        edit->setText(value);
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 48);
        SetControl(id, edit);
    }

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(DialogText(kTextOk), QDialogButtonBox::AcceptRole);
    ok->setIcon(DialogIcon("go-next", QStyle::SP_ArrowForward));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(DialogText(kTextQuit), QDialogButtonBox::RejectRole);
    cancel->setIcon(DialogIcon("process-stop", QStyle::SP_DialogCancelButton));
    QPushButton* help = buttons->addButton(DialogText(kTextHelp), QDialogButtonBox::HelpRole);
    help->setIcon(DialogIcon("help-contents", QStyle::SP_DialogHelpButton));
    SetControl(1, ok);
    SetControl(2, cancel);
    SetControl(kInstallHelpButton, help);
    // Leads to this class's accept(), which can refuse and leave the dialog open; Quit goes
    // straight to QDialog::reject and stores nothing.
    connect(buttons, &QDialogButtonBox::accepted, this, &CInstallDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this,
            [this] { ShowMessageId(kTextInstallHelp, this); });

    auto* english = new QPushButton(DialogText(kTextEnglish), this);
    auto* french = new QPushButton(DialogText(kTextFrench), this);
    SetControl(kInstallEnglishButton, english);
    SetControl(kInstallFrenchButton, french);
    connect(english, &QPushButton::clicked, this, [this] { Switch(Language::English); });
    connect(french, &QPushButton::clicked, this, [this] { Switch(Language::French); });

    auto* grid = new QGridLayout;
    const struct {
        int label;
        QLineEdit* edit;
        int button;
    } rows[] = {{kRootLabel, m_root, kInstallRootButton},
                {kExplorerLabel, m_explorer, kInstallExplorerButton},
                {kBrowserLabel, m_browser, kInstallBrowserButton}};
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(this);
        // A shortcut letter in the label's text moves the focus to the field beside it.
        label->setBuddy(r.edit);
        SetControl(r.label, label);
        // The label is given no text here: its control number is also its text number, so AddLabel
        // needs nothing more.
        AddLabel(r.label);
        QToolButton* dots = DotsButton(this);
        SetControl(r.button, dots);
        AddTooltip(r.button, kTextChangeIt);
        grid->addWidget(label, row, 0);
        grid->addWidget(r.edit, row, 1);
        grid->addWidget(dots, row, 2);
        ++row;
    }
    // The cast is unchecked and relies on the loop above having entered a QToolButton under this
    // number, so the connections have to follow the loop.
    connect(static_cast<QToolButton*>(Control(kInstallRootButton)), &QToolButton::clicked, this,
            &CInstallDlg::PickRoot);
    connect(static_cast<QToolButton*>(Control(kInstallExplorerButton)), &QToolButton::clicked, this,
            [this] { PickProgram(m_explorer, kTextExplorerLabel); });
    connect(static_cast<QToolButton*>(Control(kInstallBrowserButton)), &QToolButton::clicked, this,
            [this] { PickProgram(m_browser, kTextBrowserLabel); });

    // The example is wanted unless the user clears the box; hiding the box does not clear it.
    m_example->setChecked(true);
    SetControl(kInstallExampleBox, m_example);
    AddLabel(kInstallExampleBox);

    auto* languages = new QHBoxLayout;
    languages->addWidget(english);
    languages->addWidget(french);
    languages->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(languages);
    layout->addLayout(grid);
    layout->addWidget(m_example);
    layout->addStretch(1);
    layout->addWidget(buttons);

    AddLabel(1);
    AddLabel(2);
    AddTooltip(1, kTextContinue);
    AddTooltip(2, kTextStop);
    AddTooltip(kInstallHelpButton, kTextHelp);
    InitPaletteDialog();
    // Needs the root field, which was filled from the settings above.
    UpdateExampleOffer();
    // The fields are read-only, so the focus starts on the button that continues.
    ok->setFocus();
}

QString CInstallDlg::RootField() const {
    return m_root->text();
}

// Both tests are needed, since a hidden box keeps its check mark. isVisibleTo() asks whether the
// box would show if the dialog did, so the answer still holds once the dialog has closed, when
// isVisible() would be false.
bool CInstallDlg::ExampleWanted() const {
    return m_example->isVisibleTo(this) && m_example->isChecked();
}

// The example is offered only for a root without entries. Call this after each change of the root
// field, or the box reflects the previous folder.
void CInstallDlg::UpdateExampleOffer() {
    m_example->setVisible(!RootHoldsEntries(m_root->text()));
}

// An empty root field starts the picker in the home folder. Cancelling keeps the old root. A
// chosen path is tidied first, so "/home/me/site/" is entered as "/home/me/site".
void CInstallDlg::PickRoot() {
    const QString current = m_root->text().isEmpty() ? QDir::homePath() : m_root->text();
    const QString chosen = m_pickFolder(DialogText(kTextRootPicker), current);
    if (chosen.isEmpty()) return;
    // Names keep their letter case here (the Windows rule lowers them).
    m_root->setText(QDir::cleanPath(chosen));
    UpdateExampleOffer();
}

// Serves both program fields; the picker's title is the text of the field's own label.
void CInstallDlg::PickProgram(QLineEdit* edit, int titleText) {
    const QString chosen = m_pickProgram(DialogText(titleText), edit->text());
    if (!chosen.isEmpty()) edit->setText(chosen);
}

// The order matters: the language changes first, so that ApplyTexts() and the closing message
// already use the new one. The paths in the fields are not touched.
void CInstallDlg::Switch(Language language) {
    App().SwitchLanguage(language);
    ApplyTexts();
    // The help button has a tooltip entry but no AddLabel entry, so its caption is renewed by
    // hand.
    if (auto* help = qobject_cast<QPushButton*>(Control(kInstallHelpButton)))
        help->setText(DialogText(kTextHelp));
    ShowMessageId(kTextLanguageDone, this);
}

void CInstallDlg::accept() {
    // On failure the user gets the message and then the picker, and the dialog stays open even if
    // a folder was picked. The new root is tested at the next OK, so a second unsuitable folder is
    // refused in the same way.
    if (!SystemFolderWritable(m_root->text())) {
        ShowMessageId(kTextChooseAnotherRoot, this);
        PickRoot();
        return;
    }
    // Reached only with a writable root, so a refused or cancelled dialog leaves these three
    // settings as they were.
    AppSettings& settings = App().m_settings;
    settings.racpseudoftp = m_root->text();
    settings.explorLoc = m_explorer->text();
    settings.explorInt = m_browser->text();
    CPaletteDialog::accept();
}

}  // namespace orv
