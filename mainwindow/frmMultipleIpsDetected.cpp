/*
 * Builds a modal dialog that lists the machine's local addresses in a combo box and preselects the
 * last known one. Ok only accepts the dialog; the caller reads the choice afterwards through
 * chosenAddress.
 */
#include "frmMultipleIpsDetected.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmMultipleIpsDetected::frmMultipleIpsDetected(const QStringList &localAddresses, const QString &lastKnownLocalIP,
                                               QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmMultipleIpsDetected"));
    setWindowTitle(QStringLiteral("Multiple IPs Detected"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto *intro =
        new QLabel(QStringLiteral("Varlo has detected that you have multiple Network Adapters. Please specify "
                                  "the IP Address you would like to use from the list below:"),
                   this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *frame = new QGroupBox(QStringLiteral("Local IP Address"), this);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(new QLabel(QStringLiteral("Select your local IP Address:"), frame));
    cmboLocalIPs = new QComboBox(frame);
    cmboLocalIPs->setObjectName(QStringLiteral("cmboLocalIPs"));
    frameLayout->addWidget(cmboLocalIPs);
    layout->addWidget(frame);

    auto *note = new QLabel(QStringLiteral("NOTE: This can be changed from the Manage Connections Dialog"), this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setDefault(true);
    buttons->addWidget(cmdOk);
    layout->addLayout(buttons);
    connect(cmdOk, &QPushButton::clicked, this, &frmMultipleIpsDetected::cmdOk_Click);

    cmboLocalIPs->addItems(localAddresses);
    int selected = cmboLocalIPs->findText(lastKnownLocalIP, Qt::MatchExactly);
    if (selected < 0 && lastKnownLocalIP.isEmpty() && cmboLocalIPs->count() > 0)
        selected = 0;
    cmboLocalIPs->setCurrentIndex(selected);
    // With one address there is nothing to choose, so the box is disabled and shows whichever
    // entry the lines above selected.
    cmboLocalIPs->setEnabled(cmboLocalIPs->count() > 1);
}

QString frmMultipleIpsDetected::chosenAddress() const
{
    // Index -1 is the no-selection case above, which gives an empty string rather than whatever
    // text the box holds.
    return cmboLocalIPs->currentIndex() >= 0 ? cmboLocalIPs->currentText() : QString();
}

void frmMultipleIpsDetected::cmdOk_Click()
{
    accept();
}
