#include "DesktopSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QOpenGLContext>

#include <gtest/gtest.h>

namespace {

// Whether a GL driver of the X server's kind is in the process.
bool glDriverMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = maps.readAll();
    return text.contains("_dri.so") || text.contains("libGLX_mesa");
}

// On a real X server the application object brings no GL driver in: the context the
// browser engine's views share is announced before it (as the toolkit wants it) and is
// made only when the engine comes in (the end-to-end tests load the engine and read the
// program's log).
TEST(DesktopGl, TheApplicationObjectBringsNoGlDriverIn)
{
    if (!desktopSession().isRunning())
        GTEST_SKIP() << "no desktop for this suite: " << desktopSession().why().toStdString();
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    ASSERT_NE(shared, nullptr);
    EXPECT_FALSE(shared->isValid());
    EXPECT_FALSE(glDriverMapped());
}

} // namespace
