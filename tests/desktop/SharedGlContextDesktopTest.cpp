#include "DesktopSession.h"
#include "HtmlView.h"
#include "HtmlViewEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

QStringList g_messages;

void recordMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}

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
// browser engine's views share is announced before it and made when the engine comes,
// which the toolkit then takes without a word.
TEST(DesktopGl, TheSharedGlContextIsMadeWhenTheBrowserEngineComesIn)
{
    if (!desktopSession().isRunning())
        GTEST_SKIP() << "no desktop for this suite: " << desktopSession().why().toStdString();
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    ASSERT_NE(shared, nullptr);
    EXPECT_FALSE(shared->isValid());
    EXPECT_FALSE(glDriverMapped());

    QTemporaryDir dir;
    QFile page(dir.filePath(QStringLiteral("page.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><p id=\"x\">drawn</p></body></html>");
    page.close();
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    HtmlViewEngine::setModulePath(QStringLiteral(VARLO_ENGINE_MODULE));
    std::unique_ptr<HtmlView> view(HtmlViewEngine::createView(dir.path()));
    bool loaded = false;
    QObject::connect(view.get(), &HtmlView::ready, view.get(), [&](bool ok) { loaded = ok; });
    view->load(QUrl::fromLocalFile(page.fileName()));
    view->resize(300, 200);
    view->show();
    const bool ready = QTest::qWaitFor([&] { return loaded; }, 30000);
    qInstallMessageHandler(previous);

    EXPECT_TRUE(HtmlViewEngine::isLoaded()) << qPrintable(HtmlViewEngine::errorString());
    EXPECT_TRUE(ready);
    EXPECT_EQ(QOpenGLContext::globalShareContext(), shared);
    EXPECT_TRUE(shared->isValid());
    EXPECT_TRUE(glDriverMapped());
    EXPECT_FALSE(g_messages.join(u'\n').contains(QLatin1String("AA_ShareOpenGLContexts")))
        << qPrintable(g_messages.join(u'\n'));
}

} // namespace
