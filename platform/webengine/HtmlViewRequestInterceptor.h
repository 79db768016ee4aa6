#pragma once

#include <QString>
#include <QWebEngineUrlRequestInterceptor>

// Keeps the views' pages local: every request for a remote address (http, https,
// ftp, ws, ...) is blocked before it is made. Local files are allowed only inside the
// allowed folder (none without a folder). Inline data, Qt resources and the command
// scheme, whose handler refuses everything, pass.
class HtmlViewRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    explicit HtmlViewRequestInterceptor(const QString &allowedRoot, QObject *parent = nullptr);

    // The profile-wide guard: any local file passes it; each view's own guard then
    // narrows local files to that view's folder.
    static HtmlViewRequestInterceptor *forAnyLocalFile(QObject *parent);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    static bool isAllowed(const QUrl &url, const QString &allowedRoot);

private:
    QString m_root;
    bool m_anyLocalFile = false;
};
