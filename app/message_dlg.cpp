/*
 * Shows a text in a dialog, or in an unattended run hands it to the application as a failure. The
 * three public functions look up or format their text and end in one Show, which picks the way;
 * the message dialog is built only when there is a user to close it.
 */
#include "message_dlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialog_text.h"
#include "vasko_app.h"

namespace orv {

namespace {
constexpr int kMessageDialog = 209;
constexpr int kMessageText = 1007;
// Serves both as the button's control number and as the number of its caption.
constexpr int kTextOk = 1;
}  // namespace

CMessageDlg::CMessageDlg(const QString& text, QWidget* parent)
    : CPaletteDialog(kMessageDialog, parent), m_text(new QPlainTextEdit(this)) {
    m_indices = {4, 5, 6, 2};
    m_text->setReadOnly(true);
    // A copy, because replace() changes the string in place.
    QString shown = text;
    m_text->setPlainText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setFrameShape(QFrame::NoFrame);
    // Room for a few lines of a usual message; longer ones scroll.
    const QFontMetrics fm(m_text->font());
    m_text->setMinimumSize(fm.averageCharWidth() * 56, fm.lineSpacing() * 7);
    SetControl(kMessageText, m_text);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    SetControl(kTextOk, ok);
    AddCaption(kTextOk, kTextOk);
    ok->setIcon(DialogIcon("dialog-ok", QStyle::SP_DialogOkButton));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(buttons);
    InitPaletteDialog();
    // Otherwise the text edit could take the focus; on OK, Enter or Space closes the message.
    ok->setFocus();
}

QString CMessageDlg::Text() const {
    return m_text->toPlainText();
}

namespace {

// `textId` 0: a text that is no numbered message.
void Show(int textId, const QString& text, QWidget* parent) {
    // No dialog may open here, as exec() would wait for a user who is not there. A numbered
    // message passes its number along; a free text has none and ends as kExitTransferFailed.
    if (UnattendedRun()) {
        if (textId != 0)
            App().FailUnattendedText(textId, text);
        else
            App().FailUnattended(kExitTransferFailed, text);
        return;
    }
    CMessageDlg dialog(text, parent ? parent : QApplication::activeWindow());
    dialog.exec();
}

}  // namespace

void ShowMessage(const QString& text, QWidget* parent) {
    Show(0, text, parent);
}

void ShowMessageId(int textId, QWidget* parent) {
    Show(textId, DialogText(textId), parent);
}

void ShowMessageFormat(int textId, const QString& argument, QWidget* parent) {
    Show(textId, DialogTextFormat(textId, argument).left(kMessageFormatLimit), parent);
}

}  // namespace orv
