#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QPushButton;

// "Multiple IPs Detected": asked once during the start-up which local address the
// sockets bind to when the machine has several and none was chosen. Modal over the
// main window; the start-up goes on from its finished() signal.
class frmMultipleIpsDetected : public QDialog
{
    Q_OBJECT
public:
    frmMultipleIpsDetected(const QStringList &localAddresses, const QString &lastKnownLocalIP, QWidget *owner);

    // The address "&Ok" chose; "" when nothing was selected.
    QString chosenAddress() const;

    void cmdOk_Click();

    QComboBox *cmboLocalIPs = nullptr;
    QPushButton *cmdOk = nullptr;
};
