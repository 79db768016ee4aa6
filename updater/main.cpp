#include "UpdaterSteps.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

#include <memory>

// varlo-update: started by the program's restart with the program's own arguments;
// replaces the program file beside it with the checked download and starts it again.
int main(int argc, char *argv[])
{
    // A window system is needed only for the message box; without one the updater
    // still does its work.
    const bool display = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        || qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    std::unique_ptr<QCoreApplication> application;
    if (display)
        application = std::make_unique<QApplication>(argc, argv);
    else
        application = std::make_unique<QCoreApplication>(argc, argv);

    const QString folder = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    return UpdaterSteps::run(folder, QCoreApplication::arguments().mid(1), UpdaterSteps::systemOperations());
}
