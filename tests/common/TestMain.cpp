#include "HtmlViewEngine.h"

#include <QApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Every test binary runs headless: the offscreen platform unless the caller chose
// another, and no Chromium sandbox (tests run as root in CI).
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Windows that show pages load the browser-engine module as the program does,
    // from where the build puts it.
    HtmlViewEngine::setModulePath(QStringLiteral(VARLO_ENGINE_MODULE));
    ::testing::InitGoogleMock(&argc, argv);
    HtmlViewEngine::prepareApplication();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
