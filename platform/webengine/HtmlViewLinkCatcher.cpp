/*
 * Reports the address of the first main-frame navigation once and then deletes itself; every
 * navigation is refused, so nothing loads.
 */
#include "HtmlViewLinkCatcher.h"

HtmlViewLinkCatcher::HtmlViewLinkCatcher(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
}

bool HtmlViewLinkCatcher::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    if (isMainFrame && !m_caught) {
        m_caught = true;
        emit caught(url);
        deleteLater();
    }
    return false;
}
