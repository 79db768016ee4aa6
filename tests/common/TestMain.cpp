#include "VarloSchemeHandler.h"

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
    // Script-started navigations to varlo: addresses reach a view's interception only
    // when the scheme is known before the application object exists.
    registerVarloUrlScheme();
    ::testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
