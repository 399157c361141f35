/*
 * Shows one tip at a time and remembers in the settings where to go on. The constructor builds the
 * reader from the stored position and stamp, lays out the controls and shows the first tip;
 * NextTip moves the reader and shows again. The destructor writes the position back, while accept
 * writes the start-up switch, so the two are saved independently. RunTipDialog finds the file and
 * runs the dialog modally.
 */
#include "tip_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "app_settings.h"
#include "bimbalo_wnd.h"
#include "dialog_text.h"
#include "tips_file.h"
#include "vasko_app.h"

namespace orv {

namespace {

constexpr int kOk = 1, kGroup = 1218, kPicture = 1000;
constexpr int kTextOk = 1, kTextNext = 3260;
constexpr int kGroupColour = 9;
const QString kSection = QStringLiteral("Tip");
const QString kPositionKey = QStringLiteral("FilePos");
const QString kStampKey = QStringLiteral("TimeStamp");

}  // namespace

CTipDlg::CTipDlg(const QString& path, QWidget* parent, bool keepPosition)
    : CPaletteDialog(kTipDialog, parent),
      m_keepPosition(keepPosition),
      m_tip(new QPlainTextEdit(this)),
      m_startUp(new QCheckBox(this)),
      m_next(new QPushButton(this)) {
    setObjectName(QStringLiteral("tip"));
    m_indices = {10, 10, 10, 10};
    AddColourOverride(kGroup, kGroupColour);

    const QString stamp = SettingsStore::ReadString(kSection, kStampKey, QString());
    // With nothing stored yet, the position is 0 and the empty stamp is passed on as no stamp at
    // all.
    m_reader =
        std::make_unique<TipReader>(path.toStdString(), SettingsStore::ReadInt(kSection, kPositionKey, 0),
                                    stamp.isEmpty() ? std::nullopt : std::optional(stamp.toStdString()));
    // The stamp is the file's as read now: a changed file starts again at its first tip.
    if (m_keepPosition && m_reader->IsOpen() && QString::fromStdString(m_reader->Stamp()) != stamp)
        SettingsStore::WriteString(kSection, kStampKey, QString::fromStdString(m_reader->Stamp()));

    auto* picture = new QLabel(this);
    picture->setPixmap(DialogIcon("dialog-information", QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    SetControl(kPicture, picture);

    m_tip->setReadOnly(true);
    m_tip->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Room for about 56 average characters by 6 lines, following the font in use.
    m_tip->setMinimumSize(m_tip->fontMetrics().averageCharWidth() * 56,
                          m_tip->fontMetrics().lineSpacing() * 6);
    SetControl(kTipText, m_tip);
    // "Did you know...": a band in its own colour above the picture and the tip.
    auto* caption = new QLabel(this);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    caption->setContentsMargins(8, 6, 8, 6);
    SetControl(kGroup, caption);
    AddLabel(kGroup);
    auto* inside = new QHBoxLayout;
    inside->addWidget(picture);
    inside->addWidget(m_tip, 1);

    m_startUp->setChecked(App().m_settings.shTip != 0);
    SetControl(kTipShowAtStart, m_startUp);
    AddLabel(kTipShowAtStart);

    m_next->setIcon(DialogIcon("go-next", QStyle::SP_ArrowForward));
    // As an auto-default button it would take Enter from OK while it has the focus.
    m_next->setAutoDefault(false);
    m_next->setEnabled(m_reader->IsOpen());
    SetControl(kTipNext, m_next);
    AddCaption(kTipNext, kTextNext);
    connect(m_next, &QPushButton::clicked, this, &CTipDlg::NextTip);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    ok->setIcon(DialogIcon("dialog-ok", QStyle::SP_DialogOkButton));
    ok->setDefault(true);
    SetControl(kOk, ok);
    AddCaption(kOk, kTextOk);
    buttons->addButton(m_next, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CTipDlg::accept);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_startUp);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addLayout(inside, 1);
    layout->addLayout(bottom);
    InitPaletteDialog();
    ShowTip();
    ok->setFocus();
}

// Runs however the dialog was closed, so a tip dismissed without OK still counts as shown. If the
// reader is not open, the stored position stays as it was.
CTipDlg::~CTipDlg() {
    if (m_keepPosition && m_reader->IsOpen())
        SettingsStore::WriteInt(kSection, kPositionKey, static_cast<int>(m_reader->Position()));
}

QString CTipDlg::TipText() const {
    return m_tip->toPlainText();
}

void CTipDlg::ShowTip() {
    m_tip->setPlainText(QString::fromStdString(m_reader->Text()));
}

// ShowTip only displays the reader's current text, so the reader has to move first. The area to
// mirror is given in dialog coordinates: the tip's geometry is relative to its parent, hence the
// shift by the parent's place in the dialog, which is zero if the parent is the dialog itself.
void CTipDlg::NextTip() {
    m_reader->Next();
    ShowTip();
    // The new tip turns over: its area mirrored from the outside in, and back.
    if (isVisible())
        MirrorScreenRect(*this, m_tip->geometry().translated(m_tip->parentWidget()->mapTo(this, QPoint())));
}

// The switch is taken over only here: leaving the dialog another way drops a change to the box.
void CTipDlg::accept() {
    CPaletteDialog::accept();
    App().m_settings.shTip = m_startUp->isChecked() ? 1 : 0;
}

void RunTipDialog(QWidget* parent) {
    if (UnattendedRun()) return;
    CVaskoApp& app = App();
    // keepPosition has its default here, so the position is stored when this function returns and
    // the dialog is destroyed.
    CTipDlg dialog(
        QString::fromStdString(TipsFilePath(app.Root().toStdString(), app.m_settings.patois.toStdString())),
        parent);
    (void)dialog.exec();
}

}  // namespace orv
