#include "ProgramLifecycle.h"
#include "frmMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(ProgramLifecycle::kApplicationTitle);
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    QApplication::setApplicationVersion(ProgramLifecycle::kRunningVersion);

    frmMain window;
    if (!window.Form_Load(ProgramLifecycle::commandLineText(QCoreApplication::arguments())))
        return window.exitCode();
    return app.exec();
}
