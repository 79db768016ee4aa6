#pragma once

#include "HtmlView.h"

#include <QHash>
#include <QList>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

class HtmlViewBridge;
class HtmlViewPage;
class HtmlViewRequestInterceptor;
class QJsonArray;
class QWebChannel;
class QWebEngineLoadingInfo;
class QWebEngineView;

// The HTML view on the embedded browser engine. Document operations run in a script
// world of their own (they see the document, not the page's script variables), in the
// order they were given; those given before the document is ready wait in a queue that
// is sent, in order, as soon as the load has finished and the view's script in the new
// page listens (HtmlViewBridge). A page in which that script does not come up within a
// few seconds gets its operations as scripts instead.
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

    bool isBehind() const override;

    void isScrolledToBottom(std::function<void(bool)> done) override;
    void scrollToBottom() override;

    void copySelection() override;
    void selectAll() override;

    // Runs a script on the document in turn with the other operations; its value, if
    // asked for, comes back through done (as JSON would carry it: null, a boolean, a
    // number, a text, a list or a map).
    void runScript(const QString &source, std::function<void(const QVariant &)> done = {});

    QWebEngineView *webView() const { return m_view; }

    // Markup in characters, and the operations that gave it.
    struct Amount {
        qsizetype characters = 0;
        int operations = 0;
    };
    // The browser keeps a little of every block a page took in for as long as the process
    // that drew it lives, also after the block left the page. So once a document has
    // taken in this much (either figure), the view moves it to a page in a new process as
    // it is (its markup, style changes and scroll place), and lets the old process go.
    // The window sees nothing of it: it goes on with the same document, and what it gives
    // meanwhile waits (isBehind()) and then runs in order.
    static constexpr Amount kRenewAfter{4'000'000, 2'000};
    void setRenewAfter(Amount after) { m_renewAfter = after; }
    // A renewal is under way (what is given waits for it).
    bool isRenewing() const { return m_renewal != Renewal::None; }
    // The document is ready and its operations travel as messages (not as scripts).
    bool operationsTravelAsMessages() const { return m_ready && !m_asScripts; }

private:
    // None; the old page is asked for its document; the new page loads and takes it on.
    enum class Renewal { None, Reading, Drawing };

    // One operation: the body of a function of "a" and its arguments as JSON, or an
    // empty body and a script.
    struct Operation {
        QString body;
        QString arguments;
        std::function<void(const QVariant &)> done;
    };

    void callDocument(const char *body, const QJsonArray &arguments, std::function<void(const QVariant &)> done = {});
    void give(Operation operation);
    // Markup given to the document: counted towards a renewal.
    void tookIn(qsizetype characters);
    void renewProcess();
    void drawInNewProcess();
    void abandonRenewal();
    static const QByteArray &restoreBody();
    // A page of its own for the view, in place of the one it had.
    void makePage();
    void beginLoad(Renewal renewal = Renewal::None);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    // Asks the page's script of the view whether it listens; its answer makes the
    // document ready.
    void askWhetherListening();
    void onAnswered(int id, const QString &result);
    // The document can be worked on: the waiting operations go, ready() is emitted.
    void becomeReady();
    // Gives the page what waited, as far as it is taking in.
    void flushPending();
    void tellIfCaughtUp();
    // Gives the page the operation, and a mark when one is due.
    void send(const Operation &operation);
    void sendOne(const Operation &operation);

    QWebEngineView *m_view = nullptr;
    HtmlViewPage *m_page = nullptr;
    HtmlViewRequestInterceptor *m_interceptor = nullptr;
    QWebChannel *m_channel = nullptr;
    HtmlViewBridge *m_bridge = nullptr;
    QList<Operation> m_pending;
    QHash<int, std::function<void(const QVariant &)>> m_waitingAnswers;
    QList<int> m_listeningQuestions; // asked of the current document
    int m_lastId = 0;
    QTimer m_listenWait;
    int m_removedSinceCollection = 0;
    // What the current document was loaded from: an address, or markup and its base.
    QUrl m_source;
    std::optional<QString> m_sourceHtml;
    Amount m_renewAfter = kRenewAfter;
    Amount m_takenIn; // markup given to the current document
    Renewal m_renewal = Renewal::None;
    QString m_snapshot; // the restore operation's arguments (JSON)
    QTimer m_renewalWait;
    // Given since the last mark; marks unanswered; marks of earlier documents are ignored.
    Amount m_sinceMark;
    int m_marksOut = 0;
    int m_markGeneration = 0;
    bool m_toldBehind = false; // operations waited since caughtUp() was last emitted
    bool m_bridgeInstalled = false;
    bool m_ready = false;
    bool m_loading = false;
    bool m_loaded = false;    // the load of the current document has ended
    bool m_loadOk = false;    // ... with success
    bool m_asScripts = false; // the page's script did not come up: operations go as scripts
    // Answers that arrive after the view is gone are dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
