#include "VarloSchemeHandler.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    registerVarloUrlScheme();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varlo"));
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.1032"));
    return 0;
}
