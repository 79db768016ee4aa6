/*
 * Shows a progress window while the packed resource files are unpacked, with a status line and two
 * bars, one for files and one for images. unpackWithProgress creates the window on the stack,
 * shows it and passes it twice to UnpackResourceFiles, which drives the bars and asks its
 * questions through it; the window then closes and is destroyed on return. Every update calls
 * repaint so it is drawn at once instead of waiting for a scheduled paint.
 */
#include "frmPleaseWait.h"

#include "ProgramFolders.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QVBoxLayout>

frmPleaseWait::frmPleaseWait(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      lblInfo(new QLabel(QStringLiteral("Please wait, updating Varlo files..."), this)),
      lblStatus(new QLabel(this)),
      PB(new QProgressBar(this)),
      PBImages(new QProgressBar(this))
{
    setWindowTitle(QStringLiteral("Please wait..."));
    if (owner)
        setWindowIcon(owner->windowIcon());
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    PB->setObjectName(QStringLiteral("PB"));
    PBImages->setObjectName(QStringLiteral("PBImages"));
    for (QProgressBar *bar : {PB, PBImages}) {
        // Range 0 to 100 until SetMaxIncrements or SetMaxIncrementsImages sets the real maximum.
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo);
    layout->addWidget(lblStatus);
    layout->addWidget(PB);
    layout->addWidget(PBImages);
    setFixedWidth(360);
}

void frmPleaseWait::SetMaxIncrements(qint16 maximum)
{
    // A qint16 caps the maximum at 32767.
    PB->setMaximum(maximum);
}

void frmPleaseWait::UpdateProgress()
{
    // Stops at the maximum: with maximum 3 the values go 1, 2, 3 and then stay at 3.
    if (PB->maximum() >= PB->value() + 1)
        PB->setValue(PB->value() + 1);
    repaint();
}

void frmPleaseWait::SetMaxIncrementsImages(qint16 maximum)
{
    PBImages->setMaximum(maximum);
}

void frmPleaseWait::UpdateProgressImages()
{
    PBImages->setValue(PBImages->value() + 1);
    repaint();
}

void frmPleaseWait::setStatusText(const QString &text)
{
    lblStatus->setText(text);
    repaint();
}

bool frmPleaseWait::askToContinue(int errorNumber, const QString &description)
{
    QMessageBox box(QMessageBox::Critical, mdlVarloPackedFile::errorQuestionTitle(),
                    mdlVarloPackedFile::errorQuestionText(errorNumber, description), QMessageBox::Yes | QMessageBox::No,
                    this);
    // True only when Yes is chosen; any other way of closing the box means no.
    return box.exec() == QMessageBox::Yes;
}

bool frmPleaseWait::askToContinueOnFullDisk(const QString &folder)
{
    QMessageBox box(QMessageBox::Warning, QString(kProductName), mdlVarloPackedFile::diskFullQuestionText(folder),
                    QMessageBox::Yes | QMessageBox::No, this);
    // Plain text, so the folder path is shown as it stands and not read as markup.
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

mdlVarloPackedFile::UnpackOutcome frmPleaseWait::unpackWithProgress(QWidget *owner, const QString &dataFolder,
                                                                    const QString &programFolder)
{
    // A stack object, so it lives only for this call and needs no delete-on-close.
    frmPleaseWait window(owner);
    window.show();
    window.repaint();
    const auto outcome = mdlVarloPackedFile::UnpackResourceFiles(dataFolder, programFolder, window, window);
    window.close();
    return outcome;
}
