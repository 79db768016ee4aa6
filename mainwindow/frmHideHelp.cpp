/*
 * Shows a hint that the window now lives in the tray, with an OK button and a check box. Closing
 * the dialog copies the check box's state into the shared settings, which decides whether the hint
 * appears again.
 */
#include "frmHideHelp.h"

#include "AppSettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmHideHelp::frmHideHelp(AppSettings &settings, QWidget *owner)
    : QDialog(owner),
      m_settings(settings)
{
    setObjectName(QStringLiteral("frmHideHelp"));
    setWindowTitle(QStringLiteral("Varlo"));
    // The dialog frees itself once closed, so a caller can create it with new and show it without
    // keeping a pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    lblInfo = new QLabel(
        QStringLiteral("You have minimized Varlo.  To restore it, just left click the Varlo icon (near the clock)."),
        this);
    lblInfo->setWordWrap(true);
    chkDontShow = new QCheckBox(QStringLiteral("Don't show me this message again"), this);
    chkDontShow->setObjectName(QStringLiteral("chkDontShow"));
    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkDontShow);
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo);
    layout->addLayout(buttons);
    connect(cmdOk, &QPushButton::clicked, this, &frmHideHelp::cmdOk_Click);
}

void frmHideHelp::cmdOk_Click()
{
    // close() ends up in done() through QDialog's close handling, as the close box and Escape also
    // do.
    close();
}

// Every way the dialog ends passes through here, so the choice is stored however the user
// dismisses it.
void frmHideHelp::done(int result)
{
    // Saved at exit with the other settings.
    m_settings.ShowHideHelp = !chkDontShow->isChecked();
    QDialog::done(result);
}
