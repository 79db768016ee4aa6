#pragma once

#include <QDialog>

struct AppSettings;
class QCheckBox;
class QLabel;
class QPushButton;

// The hint shown when the main window is closed to the tray. Its check box decides
// whether it is shown again (the setting ShowHideHelp of the given settings, written
// when it closes).
class frmHideHelp : public QDialog
{
    Q_OBJECT
public:
    explicit frmHideHelp(AppSettings &settings, QWidget *owner = nullptr);

    QLabel *lblInfo;
    QCheckBox *chkDontShow;
    QPushButton *cmdOk;

    void cmdOk_Click();

protected:
    void done(int result) override;

private:
    AppSettings &m_settings;
};
