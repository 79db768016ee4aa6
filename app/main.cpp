#include "ProgramLifecycle.h"
#include "frmMain.h"

#include <QApplication>
#include <QNetworkProxyFactory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(ProgramLifecycle::kApplicationTitle);
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    QApplication::setApplicationVersion(ProgramLifecycle::kRunningVersion);
    // Every socket of the program talks to peers on the local network, never through
    // the desktop's web proxy; asking the system for one costs a helper thread at start.
    QNetworkProxyFactory::setUseSystemConfiguration(false);

    frmMain window;
    if (!window.Form_Load(ProgramLifecycle::commandLineText(QCoreApplication::arguments())))
        return window.exitCode();
    return app.exec();
}
