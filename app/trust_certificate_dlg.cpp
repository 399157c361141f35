/*
 * Puts an unverified certificate before the user and returns a yes or no. AskTrustCertificate runs
 * the dialog modally and turns its result into a bool, with every outcome but acceptance counting
 * as no. The constructor registers the controls and their texts before InitPaletteDialog, and
 * TextsApplied adds the one text that contains the host name.
 */
#include "trust_certificate_dlg.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialog_text.h"
#include "vasko_app.h"

namespace orv {

namespace {
constexpr int kTrustDialog = 943;
constexpr int kProblemControl = 944;
constexpr int kFingerprintLabel = 945;
constexpr int kQuestionControl = 946;
constexpr int kFingerprintControl = 950;
constexpr int kTrustControl = 947;
constexpr int kCancelControl = 2;
constexpr int kTextCancel = 2;
}  // namespace

CTrustCertificateDlg::CTrustCertificateDlg(const QString& host, const QString& fingerprint, QWidget* parent)
    : CPaletteDialog(kTrustDialog, parent),
      m_host(host),
      m_problem(new QLabel(this)),
      m_fingerprint(new QLineEdit(fingerprint, this)) {
    m_indices = {8, 5, 6, 3};
    m_problem->setWordWrap(true);
    auto* fingerprintLabel = new QLabel(this);
    fingerprintLabel->setBuddy(m_fingerprint);
    auto* question = new QLabel(this);
    question->setWordWrap(true);
    m_fingerprint->setReadOnly(true);
    m_fingerprint->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Measured after the fixed-width font is set; the metrics of the former font would give the
    // wrong width for the fingerprint.
    const QFontMetrics fm(m_fingerprint->font());
    m_fingerprint->setMinimumWidth(fm.horizontalAdvance(fingerprint) + 16);
    // If the field ends up narrower than the text, its beginning is what shows.
    m_fingerprint->setCursorPosition(0);

    auto* buttons = new QDialogButtonBox(this);
    // Both buttons are made without text; their captions are registered by id further down.
    QPushButton* trust = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    trust->setIcon(DialogIcon("security-medium", QStyle::SP_DialogYesButton));
    cancel->setIcon(DialogIcon("dialog-cancel", QStyle::SP_DialogCancelButton));
    // Trusting is never what Enter does by accident.
    cancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    SetControl(kProblemControl, m_problem);
    SetControl(kFingerprintLabel, fingerprintLabel);
    SetControl(kFingerprintControl, m_fingerprint);
    SetControl(kQuestionControl, question);
    SetControl(kTrustControl, trust);
    SetControl(kCancelControl, cancel);
    AddLabel(kFingerprintLabel);
    AddLabel(kQuestionControl);
    AddLabel(kTrustControl);
    AddCaption(kCancelControl, kTextCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_problem);
    layout->addSpacing(fm.height() / 2);
    layout->addWidget(fingerprintLabel);
    layout->addWidget(m_fingerprint);
    layout->addSpacing(fm.height() / 2);
    layout->addWidget(question);
    layout->addStretch(1);
    layout->addWidget(buttons);
    InitPaletteDialog();
    // Being the default is not enough: an auto-default button with the focus takes Enter, so the
    // focus must start on Cancel as well.
    cancel->setFocus();
}

// The problem text has the host filled in, so it is set here and not registered with AddLabel like
// the other texts. m_host is kept for that, so the text can be built again whenever this is
// called.
void CTrustCertificateDlg::TextsApplied() {
    m_problem->setText(DialogTextFormat(kProblemControl, m_host));
}

bool AskTrustCertificate(const QString& host, const QString& fingerprint, QWidget* parent) {
    // Returns before a dialog is made, so an unattended run is never held up by the question.
    if (UnattendedRun()) return false;
    CTrustCertificateDlg dialog(host, fingerprint, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace orv
