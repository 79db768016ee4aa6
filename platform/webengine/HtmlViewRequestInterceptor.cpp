/*
 * Decides which requests from the views' pages may go ahead: inline data, Qt resources, about
 * pages and the command scheme pass, local files pass only inside the guard's folder, and
 * everything else is blocked. A guard made by forAnyLocalFile lets any local file through and
 * judges other addresses the same way.
 */
#include "HtmlViewRequestInterceptor.h"

#include "HtmlSanitizer.h"
#include "VarloSchemeHandler.h"

#include <QWebEngineUrlRequestInfo>

namespace {

bool isLocalFile(const QUrl &url)
{
    // A file address that names a host does not count as local, so it is judged as blocked.
    return url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0 && url.host().isEmpty();
}

} // namespace

HtmlViewRequestInterceptor::HtmlViewRequestInterceptor(const QString &allowedRoot, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent),
      m_root(allowedRoot)
{
}

HtmlViewRequestInterceptor *HtmlViewRequestInterceptor::forAnyLocalFile(QObject *parent)
{
    auto *guard = new HtmlViewRequestInterceptor(QString(), parent);
    // Its root stays empty, so only the flag lets local files through.
    guard->m_anyLocalFile = true;
    return guard;
}

void HtmlViewRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QUrl url = info.requestUrl();
    if (m_anyLocalFile && isLocalFile(url))
        return;
    if (!isAllowed(url, m_root))
        info.block(true);
}

bool HtmlViewRequestInterceptor::isAllowed(const QUrl &url, const QString &allowedRoot)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("data") || scheme == QLatin1String("qrc") || scheme == QLatin1String("about")
        || scheme == QLatin1String(VarloSchemeHandler::kScheme))
        return true;
    return isLocalFile(url) && HtmlSanitizer::isFileUrlInside(url, allowedRoot);
}
