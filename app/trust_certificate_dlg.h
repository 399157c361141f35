#pragma once
// Asks whether a server certificate that does not verify may be trusted for one entry: the
// server, the certificate's SHA-256 fingerprint (selectable, to compare with what the hosting
// provider publishes) and two buttons. User-interface thread only.

#include <QString>

#include "palette_dialog.h"

class QLabel;
class QLineEdit;

namespace orv {

class CTrustCertificateDlg : public CPaletteDialog {
    Q_OBJECT
public:
    CTrustCertificateDlg(const QString& host, const QString& fingerprint, QWidget* parent = nullptr);
    QLineEdit* FingerprintEdit() const { return m_fingerprint; }

protected:
    void TextsApplied() override;

private:
    QString m_host;
    QLabel* m_problem;
    QLineEdit* m_fingerprint;
};

// True when the person trusts the certificate. In an unattended run nothing opens and the answer
// is no: there the engine itself decides (it pins only an entry's very first certificate).
bool AskTrustCertificate(const QString& host, const QString& fingerprint, QWidget* parent = nullptr);

}  // namespace orv
