#include "DesktopSession.h"
#include "HtmlViewEngine.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstring>

namespace {
DesktopSession *g_session = nullptr;
}

const DesktopSession &desktopSession()
{
    return *g_session;
}

// The suite's own desktop comes up before the application object, which then talks to
// it on the xcb platform. Listing the tests needs no desktop; without one the tests
// skip on the headless platform.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;

    DesktopSession session;
    g_session = &session;
    if (!listing && session.start()) {
        qputenv("DISPLAY", session.display().toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        // As the program does, before its application object.
        HtmlViewEngine::prepareApplication();
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    g_session = nullptr;
    return result;
}
