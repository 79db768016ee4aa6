#pragma once

#include <QString>
#include <QWebEngineUrlRequestInterceptor>

// Keeps the views' pages local: every request for a remote address (http, https,
// ftp, ws, ...) is blocked before it is made. Local files are allowed only inside the
// allowed folder; an empty folder allows any local file (the profile-wide guard, which
// each view narrows to its own folder). Inline data, Qt resources and the command
// scheme, whose handler refuses everything, pass.
class HtmlViewRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    explicit HtmlViewRequestInterceptor(const QString &allowedRoot, QObject *parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    static bool isAllowed(const QUrl &url, const QString &allowedRoot);

private:
    QString m_root;
};
