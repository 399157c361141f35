#include "message_dlg.h"

#include <QMessageBox>

#include "texts.h"
#include "vasko_app.h"

namespace orv {

void ShowMessage(const QString& text, QWidget* parent) {
    if (App().Unattended()) {
        App().FailUnattended(kExitTransferFailed, text);
        return;
    }
    QMessageBox::information(parent, QString::fromStdString(LoadText(209)), text);
}

void ShowMessageId(int textId, QWidget* parent) {
    ShowMessage(QString::fromStdString(LoadText(textId)), parent);
}

void ShowMessageFormat(int textId, const QString& argument, QWidget* parent) {
    ShowMessage(QString::fromStdString(FormatText(LoadText(textId), argument.toStdString())), parent);
}

}  // namespace orv
