#pragma once

#include <QWebEnginePage>

// The page of a view: loads only what its view loads, stops every other navigation
// and reports it, catches links meant for a new window, and stays silent (no script
// dialogs, no console output, no permissions granted).
class HtmlViewPage : public QWebEnginePage
{
    Q_OBJECT
public:
    HtmlViewPage(QWebEngineProfile *profile, QObject *parent);

    // The address as the view hands it on: a command of the varlo scheme with every
    // percent escape decoded (as UTF-8), any other address in its encoded form.
    static QString addressText(const QUrl &url);

signals:
    void navigationIntercepted(const QString &url);
    void newWindowIntercepted(const QString &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;
};
