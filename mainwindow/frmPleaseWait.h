#pragma once

#include "mdlVarloPackedFile.h"

#include <QWidget>

class QLabel;
class QProgressBar;

// The small window shown while the packed resource files are written out: a fixed
// line, the current step and two bars, one for the unpacking steps and one for the
// removal of old contact pictures. It also puts the unpacker's error question.
class frmPleaseWait : public QWidget, public UnpackProgress, public UnpackErrorQuestion
{
    Q_OBJECT
public:
    explicit frmPleaseWait(QWidget *owner = nullptr);

    void SetMaxIncrements(qint16 maximum) override;
    void UpdateProgress() override;
    void SetMaxIncrementsImages(qint16 maximum) override;
    void UpdateProgressImages() override;
    void setStatusText(const QString &text) override;

    bool askToContinue(int errorNumber, const QString &description) override;
    bool askToContinueOnFullDisk(const QString &folder) override;

    // Shows the window beside owner, unpacks everything and closes the window again.
    static mdlVarloPackedFile::UnpackOutcome unpackWithProgress(QWidget *owner, const QString &dataFolder,
                                                                const QString &programFolder);

private:
    QLabel *lblInfo;
    QLabel *lblStatus;
    QProgressBar *PB;
    QProgressBar *PBImages;
};
