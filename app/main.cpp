#include "HtmlViewEngine.h"
#include "ProgramLifecycle.h"
#include "frmMain.h"

#include <QApplication>
#include <QNetworkProxyFactory>
#include <QThreadPool>

int main(int argc, char *argv[])
{
    // Before the application object, as the browser engine's views need it.
    HtmlViewEngine::prepareApplication();
    QApplication app(argc, argv);
    QApplication::setApplicationName(ProgramLifecycle::kApplicationTitle);
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    QApplication::setApplicationVersion(ProgramLifecycle::kRunningVersion);
    // Every socket of the program talks to peers on the local network, never through
    // the desktop's web proxy; asking the system for one costs a helper thread at start.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    // The toolkit spreads large fills and image conversions over its global thread pool,
    // by default one thread per core, and ends each thread half a minute after its last
    // task, to start it again at the next large repaint. Windows of this size gain
    // nothing from more than two; those two stay, idle, for the life of the program.
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    QThreadPool::globalInstance()->setExpiryTimeout(-1);

    frmMain window;
    if (!window.Form_Load(ProgramLifecycle::commandLineText(QCoreApplication::arguments())))
        return window.exitCode();
    return app.exec();
}
