/*
 * Builds a modal box with a picture, three labels, an OK button and a help button. The constructor
 * registers the labels and buttons by number with SetControl, lays them out and ends with
 * InitPaletteDialog. TextsApplied finds the labels again by those numbers and fills them, so the
 * constructor sets no wording itself. Callers go through RunAboutDialog.
 */
#include "about_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app_settings.h"
#include "dialog_text.h"
#include "splash_wnd.h"
#include "vasko_app.h"

namespace orv {

namespace {

constexpr int kHelpContextBase = 0x20000;
constexpr int kPicture = 3280, kName = 3281, kWhat = 3282, kWhere = 3283, kOk = 1, kHelp = 57670;
constexpr int kTextName = 100, kTextWhat = 3271, kTextRoot = 3272, kTextSettings = 3273, kTextOk = 1,
              kTextHelpPages = 3274;

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : CPaletteDialog(kAboutDialog, parent) {
    setObjectName(QStringLiteral("about"));
    // Its texts sit on the dialog's own colour.
    m_indices = {0, 1, 0, 3};
    auto* picture = new QLabel(this);
    picture->setPixmap(CSplashWnd::Picture(0, devicePixelRatioF()));
    SetControl(kPicture, picture);
    auto* name = new QLabel(this);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    name->setWordWrap(true);
    SetControl(kName, name);
    for (int id : {kWhat, kWhere}) {
        auto* text = new QLabel(this);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        SetControl(id, text);
    }

    // Both buttons start without a caption; AddCaption pairs each control number with the number
    // of its text.
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* help = buttons->addButton(QString(), QDialogButtonBox::HelpRole);
    help->setIcon(DialogIcon("help-contents", QStyle::SP_DialogHelpButton));
    QPushButton* ok = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    ok->setIcon(DialogIcon("dialog-ok", QStyle::SP_DialogOkButton));
    ok->setDefault(true);
    SetControl(kOk, ok);
    SetControl(kHelp, help);
    AddCaption(kOk, kTextOk);
    AddCaption(kHelp, kTextHelpPages);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // The argument is the bare base, so HelpTopic reduces it to 0, matches no case and picks the
    // index page. The help role neither accepts nor rejects, so the box stays open.
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] { App().ShowHelp(kHelpContextBase); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addWidget(name);
    layout->addWidget(Control(kWhat));
    layout->addWidget(Control(kWhere));
    layout->addWidget(buttons);
    InitPaletteDialog();
    ok->setFocus();
}

// The casts are not checked for null, so these three numbers must stay registered to QLabel
// objects.
void CAboutDlg::TextsApplied() {
    qobject_cast<QLabel*>(Control(kName))->setText(DialogText(kTextName));
    qobject_cast<QLabel*>(Control(kWhat))->setText(DialogText(kTextWhat));
    // App() is called only once an instance is known to exist; without one the root is shown as
    // empty text.
    const QString root = CVaskoApp::Instance() ? App().Root() : QString();
    qobject_cast<QLabel*>(Control(kWhere))
        ->setText(DialogTextFormat(kTextRoot, root) + u'\n' +
                  DialogTextFormat(kTextSettings, SettingsStore::FileName()));
}

void RunAboutDialog(QWidget* parent) {
    // With nobody there to close a modal box, exec would block the run.
    if (UnattendedRun()) return;
    CAboutDlg dialog(parent);
    (void)dialog.exec();
}

}  // namespace orv
