#pragma once

#include "HtmlView.h"

#include <QList>
#include <QVariant>

#include <memory>

class HtmlViewPage;
class HtmlViewRequestInterceptor;
class QJsonArray;
class QWebEngineLoadingInfo;
class QWebEngineView;

// The HTML view on the embedded browser engine. Document operations are scripts run
// in a world of their own (they see the document, not the page's script variables),
// sent in the order they were given; those given before the document is ready wait
// in a queue that is sent, in order, as soon as the load has finished.
class WebEngineHtmlView : public HtmlView
{
    Q_OBJECT
public:
    // allowedRoot: the only folder the view's pages may read local files from.
    explicit WebEngineHtmlView(const QString &allowedRoot, QWidget *parent = nullptr);
    ~WebEngineHtmlView() override;

    void load(const QUrl &url) override;
    void setHtml(const QString &html, const QUrl &baseUrl) override;
    bool isReady() const override;

    void insertAdjacentHtml(const QString &id, Position position, const QString &html,
                            ScrollFollow follow = ScrollFollow::None) override;
    void innerHtml(const QString &id, std::function<void(const QString &)> done) override;
    void setInnerHtml(const QString &id, const QString &html) override;
    void removeElement(const QString &id) override;
    void attribute(const QString &id, const QString &name, std::function<void(const QString &)> done) override;
    void setAttribute(const QString &id, const QString &name, const QString &value) override;
    void removeAttribute(const QString &id, const QString &name) override;
    void setStyleProperty(const QString &id, const QString &property, const QString &value) override;
    void setDocumentFont(const QString &family, qreal pointSize, const QColor &color) override;

    void isScrolledToBottom(std::function<void(bool)> done) override;
    void scrollToBottom() override;

    void copySelection() override;
    void selectAll() override;

    // Runs a script on the document in turn with the other operations; its value, if
    // asked for, comes back through done.
    void runScript(const QString &source, std::function<void(const QVariant &)> done = {});

    QWebEngineView *webView() const { return m_view; }

private:
    struct PendingScript {
        QString source;
        std::function<void(const QVariant &)> done;
    };

    void callDocument(const char *body, const QJsonArray &arguments, std::function<void(const QVariant &)> done = {});
    void beginLoad();
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void send(const PendingScript &script);

    QWebEngineView *m_view = nullptr;
    HtmlViewPage *m_page = nullptr;
    HtmlViewRequestInterceptor *m_interceptor = nullptr;
    QList<PendingScript> m_pending;
    int m_removedSinceCollection = 0;
    bool m_ready = false;
    bool m_loading = false;
    // Answers that arrive after the view is gone are dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
