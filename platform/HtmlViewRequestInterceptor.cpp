/*
 * Blocks each page request whose address isAllowed() turns down; all other requests go on
 * unchanged.
 */
#include "HtmlViewRequestInterceptor.h"

#include "HtmlSanitizer.h"
#include "VarloSchemeHandler.h"

#include <QWebEngineUrlRequestInfo>

HtmlViewRequestInterceptor::HtmlViewRequestInterceptor(const QString &allowedRoot, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent)
    , m_root(allowedRoot)
{
}

void HtmlViewRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (!isAllowed(info.requestUrl(), m_root))
        info.block(true);
}

bool HtmlViewRequestInterceptor::isAllowed(const QUrl &url, const QString &allowedRoot)
{
    const QString scheme = url.scheme().toLower();
    // The scheme is compared lower-cased; these schemes pass whatever the rest of the address
    // holds.
    if (scheme == QLatin1String("data") || scheme == QLatin1String("qrc")
        || scheme == QLatin1String("about") || scheme == QLatin1String(VarloSchemeHandler::kScheme))
        return true;
    if (scheme != QLatin1String("file"))
        return false;
    if (allowedRoot.isEmpty())
        return url.host().isEmpty();
    return HtmlSanitizer::isFileUrlInside(url, allowedRoot);
}
