#include "WebEngineHtmlViewPlugin.h"

#include "WebEngineHtmlView.h"

#include <QQuickWindow>

namespace QtWebEngineCore {
// The engine's own set-up of the GL context that its views share. A program linked
// with the engine runs it while its application object is built; this module comes in
// later and runs it itself, before its first view.
Q_DECL_IMPORT void initialize();
} // namespace QtWebEngineCore

WebEngineHtmlViewPlugin::WebEngineHtmlViewPlugin()
{
    // The engine's GPU thread cannot share a GL context made after the application
    // object (its pages stay black), so pages are composed in software, which is
    // plenty for message pages, unless the user chose otherwise.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("-gpu"))
        flags += " --disable-gpu";
    // The views ask for a collection of what left their pages (WebEngineHtmlView::
    // removeElement), unless the user gave the script engine flags of his own.
    if (!flags.contains("--js-flags"))
        flags += " --js-flags=--expose-gc";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QtWebEngineCore::initialize();
}

HtmlView *WebEngineHtmlViewPlugin::createView(const QString &allowedRoot, QWidget *parent)
{
    return new WebEngineHtmlView(allowedRoot, parent);
}
