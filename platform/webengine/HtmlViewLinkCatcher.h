#pragma once

#include <QWebEnginePage>

// The stand-in page handed to the browser for a link meant for a new window: it loads
// nothing, reports the address of its first navigation and then deletes itself.
class HtmlViewLinkCatcher : public QWebEnginePage
{
    Q_OBJECT
public:
    HtmlViewLinkCatcher(QWebEngineProfile *profile, QObject *parent);

signals:
    void caught(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    bool m_caught = false;
};
