/*
 * Restricts a view's page: only typed main-frame navigations load, other main-frame ones are
 * refused and reported as address text, new-window links go to a link catcher whose address is
 * reported, permissions are denied and script dialogs and console output are swallowed.
 */
#include "HtmlViewPage.h"

#include "HtmlViewLinkCatcher.h"
#include "VarloSchemeHandler.h"

HtmlViewPage::HtmlViewPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    // Every permission request is refused, whatever the feature.
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
}

QString HtmlViewPage::addressText(const QUrl &url)
{
    const QByteArray encoded = url.toEncoded();
    // Only varlo addresses are percent-decoded, so a command's arguments arrive as plain text.
    if (url.scheme().compare(QLatin1String(VarloSchemeHandler::kScheme), Qt::CaseInsensitive) == 0)
        return QUrl::fromPercentEncoding(encoded);
    return QString::fromUtf8(encoded);
}

bool HtmlViewPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Only the program starts typed navigations; a page's links, scripts, forms,
    // refreshes and reloads never count as one.
    if (isMainFrame && type == NavigationTypeTyped)
        return true;
    // Refused subframe navigations are not reported.
    if (isMainFrame)
        emit navigationIntercepted(addressText(url));
    return false;
}

QWebEnginePage *HtmlViewPage::createWindow(WebWindowType type)
{
    Q_UNUSED(type);
    // Parented to this page, so it goes with the page if it never catches a navigation.
    auto *catcher = new HtmlViewLinkCatcher(profile(), this);
    connect(catcher, &HtmlViewLinkCatcher::caught, this,
            [this](const QUrl &url) { emit newWindowIntercepted(addressText(url)); });
    return catcher;
}

void HtmlViewPage::javaScriptAlert(const QUrl &, const QString &)
{
}

// Confirm and prompt answer as if the user declined.
bool HtmlViewPage::javaScriptConfirm(const QUrl &, const QString &)
{
    return false;
}

bool HtmlViewPage::javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *)
{
    return false;
}

void HtmlViewPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &)
{
}
