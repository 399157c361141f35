/*
 * Asks for one name and gives it back only when it can be used. AskName builds the dialog and runs
 * it; OK reaches CNameDlg::accept, which lets the dialog close only if IsAcceptableName agrees.
 * The caller's string is written after that and is otherwise left as it was.
 */
#include "name_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialog_text.h"
#include "vasko_app.h"

namespace orv {

namespace {
constexpr int kNameDialog = 249;
constexpr int kPromptControl = 1030;
constexpr int kNameControl = 1007;
constexpr int kTextOk = 1;
constexpr int kTextCancel = 2;
constexpr int kTextNameHint = 696;
// Control numbers and text numbers are separate sets that happen to agree for OK and Cancel.
constexpr int kOkControl = 1;
constexpr int kCancelControl = 2;
}  // namespace

// Looks for the first refused character: "a:b" fails at the colon, "new folder" passes, and so
// does an empty name, which holds none of them.
bool IsAcceptableName(const QString& name) {
    static const QString refused = QStringLiteral("/?*\\:\u00A7,");
    for (const QChar c : name) {
        if (refused.contains(c)) return false;
    }
    return true;
}

CNameDlg::CNameDlg(const QString& prompt, const QString& name, QWidget* parent)
    : CPaletteDialog(kNameDialog, parent),
      m_prompt(new QLabel(prompt, this)),
      m_name(new QLineEdit(name, this)) {
    m_indices = {8, 5, 6, 3};
    m_prompt->setWordWrap(true);
    // Also cuts a longer proposed name, already in the field, to its first 64 characters.
    m_name->setMaxLength(kNameMaxLength);
    m_name->setMinimumWidth(m_name->fontMetrics().averageCharWidth() * 40);
    m_prompt->setBuddy(m_name);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    ok->setIcon(DialogIcon("dialog-ok", QStyle::SP_DialogOkButton));
    cancel->setIcon(DialogIcon("dialog-cancel", QStyle::SP_DialogCancelButton));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CNameDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    SetControl(kPromptControl, m_prompt);
    SetControl(kNameControl, m_name);
    SetControl(kOkControl, ok);
    SetControl(kCancelControl, cancel);
    AddCaption(kOkControl, kTextOk);
    AddCaption(kCancelControl, kTextCancel);
    AddTooltip(kOkControl, kTextOk);
    AddTooltip(kCancelControl, kTextCancel);
    AddTooltip(kNameControl, kTextNameHint);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_name);
    layout->addStretch(1);
    layout->addWidget(buttons);
    InitPaletteDialog();
    m_name->setFocus();
    // The proposed name is selected, so typing replaces it.
    m_name->selectAll();
}

QString CNameDlg::Name() const {
    return m_name->text();
}

void CNameDlg::accept() {
    if (!IsAcceptableName(m_name->text())) return;  // refused without a word; the dialog stays
    QDialog::accept();
}

bool AskName(const QString& prompt, QString& name, QWidget* parent) {
    // The prompt itself becomes the failure text, and `name` stays unchanged as on Cancel.
    if (UnattendedRun()) {
        App().FailUnattended(kExitTransferFailed, prompt);
        return false;
    }
    CNameDlg dialog(prompt, name, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    name = dialog.Name();
    return true;
}

}  // namespace orv
