#include "connections_dlg.h"

namespace orv {

CConnectionsDlg::CConnectionsDlg(QWidget* parent) : QDialog(parent) {}

CConnectionsDlg::~CConnectionsDlg() = default;

}  // namespace orv
