#include "HtmlView.h"
#include "HtmlViewEngine.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The browser runs in processes of its own; every wait is for its answer.
constexpr int kTimeout = 30000;

bool engineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

// Puts the module path back to the built module whatever a test set.
struct ModulePathGuard {
    ~ModulePathGuard() { HtmlViewEngine::setModulePath(QStringLiteral(VARLO_ENGINE_MODULE)); }
};

} // namespace

TEST(HtmlViewEngine, AMissingOrBrokenModuleIsRefusedWithAViewThatSaysSo)
{
    ModulePathGuard guard;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString broken = dir.filePath(QStringLiteral("libvarlo_webengine.so"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    file.close();

    const struct {
        QString path;
        const char *said;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing/libvarlo_webengine.so")), "missing"},
        {broken, "is damaged"},
    };
    for (const auto &c : cases) {
        HtmlViewEngine::setModulePath(c.path);
        EXPECT_FALSE(HtmlViewEngine::isAvailable()) << qPrintable(c.path);
        EXPECT_FALSE(HtmlViewEngine::isLoaded());
        EXPECT_TRUE(HtmlViewEngine::errorString().contains(QLatin1String(c.said)))
            << qPrintable(HtmlViewEngine::errorString());

        // Windows still get a view: each load ends without success, each read with
        // nothing, and both only after the call has returned.
        std::unique_ptr<HtmlView> view(HtmlViewEngine::createView(dir.path()));
        ASSERT_NE(view, nullptr);
        QSignalSpy ready(view.get(), &HtmlView::ready);
        bool answered = false;
        QString inner = QStringLiteral("unset");
        view->load(QUrl::fromLocalFile(dir.filePath(QStringLiteral("page.html"))));
        view->innerHtml(HtmlView::BodyElement, [&](const QString &html) {
            answered = true;
            inner = html;
        });
        EXPECT_EQ(ready.count(), 0);
        EXPECT_FALSE(answered);
        ASSERT_TRUE(ready.wait(kTimeout));
        EXPECT_FALSE(ready.at(0).at(0).toBool());
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, kTimeout));
        EXPECT_TRUE(inner.isNull());
    }
    EXPECT_FALSE(engineMapped());
}

TEST(HtmlViewEngine, TheFirstViewLoadsTheModuleAndItsPagesReachTheWindow)
{
    HtmlViewEngine::setModulePath(QStringLiteral(VARLO_ENGINE_MODULE));
    // Nothing of the engine is in the process before a view is asked for.
    ASSERT_FALSE(HtmlViewEngine::isLoaded());
    EXPECT_FALSE(engineMapped());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A command the page's own script starts, with no click behind it: it reaches the
    // window although the command scheme was declared only when the engine came in.
    QFile page(dir.filePath(QStringLiteral("page.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body onload=\"setTimeout(function(){document.location='varlo://accept/?x%20y'},0)\">"
               "<p id=marker>kept</p></body></html>");
    page.close();

    std::unique_ptr<HtmlView> view(HtmlViewEngine::createView(dir.path()));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(HtmlViewEngine::isLoaded());
    EXPECT_TRUE(engineMapped());
    view->resize(320, 200);
    view->show();
    QSignalSpy ready(view.get(), &HtmlView::ready);
    QSignalSpy navigations(view.get(), &HtmlView::navigationRequested);
    view->load(QUrl::fromLocalFile(page.fileName()));
    ASSERT_TRUE(ready.wait(kTimeout));
    EXPECT_TRUE(ready.at(0).at(0).toBool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigations.count() == 1; }, kTimeout));
    EXPECT_EQ(navigations.at(0).at(0).toString(), QStringLiteral("varlo://accept/?x y"));

    QString inner;
    view->innerHtml(QStringLiteral("marker"), [&](const QString &html) { inner = html; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return inner == QLatin1String("kept"); }, kTimeout));
}
