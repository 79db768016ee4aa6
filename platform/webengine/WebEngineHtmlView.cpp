#include "WebEngineHtmlView.h"

#include "HtmlViewPage.h"
#include "HtmlViewProfile.h"
#include "HtmlViewRequestInterceptor.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace {

QString positionName(HtmlView::Position position)
{
    switch (position) {
    case HtmlView::Position::BeforeBegin: return QStringLiteral("beforebegin");
    case HtmlView::Position::AfterBegin: return QStringLiteral("afterbegin");
    case HtmlView::Position::BeforeEnd: return QStringLiteral("beforeend");
    case HtmlView::Position::AfterEnd: return QStringLiteral("afterend");
    }
    return QStringLiteral("beforeend");
}

QString stringResult(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// A CSS string holding the family name, so that names with blanks or digits work.
QString cssString(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        if (c.unicode() < 0x20)
            continue;
        out += c;
    }
    return out + u'"';
}

// Elements taken out of a page between two collections asked for (removeElement).
constexpr int kRemovalsPerCollection = 100;

// "s" is the element that scrolls the document: the body in the designs' quirks mode,
// the root element in standards mode. A pixel of slack absorbs fractional offsets.
constexpr char kAtBottom[] = "var s=document.scrollingElement||document.body;"
                             "var atBottom=function(){return s.scrollHeight-s.scrollTop-s.clientHeight<=1;};";

} // namespace

WebEngineHtmlView::WebEngineHtmlView(const QString &allowedRoot, QWidget *parent)
    : HtmlView(parent)
{
    m_view = new QWebEngineView(this);
    m_page = new HtmlViewPage(HtmlViewProfile::shared(), m_view);
    m_interceptor = new HtmlViewRequestInterceptor(allowedRoot, this);
    m_page->setUrlRequestInterceptor(m_interceptor);
    m_view->setPage(m_page);
    m_view->setAcceptDrops(false);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);

    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebEngineHtmlView::onLoadingChanged);
    connect(m_page, &HtmlViewPage::navigationIntercepted, this, &HtmlView::navigationRequested);
    connect(m_page, &HtmlViewPage::newWindowIntercepted, this, &HtmlView::newWindowRequested);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { emit contextMenuRequested(m_view->mapToGlobal(pos)); });
}

WebEngineHtmlView::~WebEngineHtmlView()
{
    *m_alive = false;
    // The page goes before its guard and its view.
    delete m_page;
    m_page = nullptr;
}

void WebEngineHtmlView::beginLoad()
{
    m_ready = false;
    m_loading = true;
}

void WebEngineHtmlView::load(const QUrl &url)
{
    beginLoad();
    m_page->load(url);
}

void WebEngineHtmlView::setHtml(const QString &html, const QUrl &baseUrl)
{
    beginLoad();
    m_page->setHtml(html, baseUrl);
}

bool WebEngineHtmlView::isReady() const
{
    return m_ready;
}

void WebEngineHtmlView::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    // Navigations the page asked for are stopped and end as "stopped"; only the end of
    // the view's own load makes the document ready.
    if (!m_loading)
        return;
    const bool succeeded = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
    if (!succeeded && info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
        return;
    m_loading = false;
    m_ready = true;
    const QList<PendingScript> pending = std::exchange(m_pending, {});
    for (const PendingScript &script : pending)
        send(script);
    emit ready(succeeded);
}

void WebEngineHtmlView::send(const PendingScript &script)
{
    std::function<void(const QVariant &)> done;
    if (script.done) {
        done = [alive = m_alive, callback = script.done](const QVariant &value) {
            if (*alive)
                callback(value);
        };
    }
    m_page->runJavaScript(script.source, QWebEngineScript::ApplicationWorld, done);
}

void WebEngineHtmlView::runScript(const QString &source, std::function<void(const QVariant &)> done)
{
    PendingScript script{source, std::move(done)};
    if (m_ready)
        send(script);
    else
        m_pending.append(std::move(script));
}

void WebEngineHtmlView::callDocument(const char *body, const QJsonArray &arguments,
                                     std::function<void(const QVariant &)> done)
{
    // Arguments travel as JSON, so no text can break out of its string. A failure in
    // the document (a missing element, markup the browser refuses) yields null.
    const QString source = QStringLiteral("(function(a){var el=function(id){return id===''?document.body:"
                                          "document.getElementById(id);};try{")
        + QLatin1String(body) + QStringLiteral("}catch(e){return null;}})(")
        + QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)) + QStringLiteral(");");
    runScript(source, std::move(done));
}

void WebEngineHtmlView::insertAdjacentHtml(const QString &id, Position position, const QString &html,
                                           ScrollFollow follow)
{
    static const QByteArray body = QByteArray(kAtBottom)
        + "var e=el(a[0]);if(!e)return false;var f=a[3]&&atBottom();"
          "e.insertAdjacentHTML(a[1],a[2]);if(f)s.scrollTop=s.scrollHeight;return true;";
    callDocument(body.constData(), {id, positionName(position), html, follow == ScrollFollow::IfAtBottom});
}

void WebEngineHtmlView::innerHtml(const QString &id, std::function<void(const QString &)> done)
{
    callDocument("var e=el(a[0]);return e?e.innerHTML:null;", {id}, [done = std::move(done)](const QVariant &v) {
        if (done)
            done(stringResult(v));
    });
}

void WebEngineHtmlView::setInnerHtml(const QString &id, const QString &html)
{
    callDocument("var e=el(a[0]);if(!e)return false;e.innerHTML=a[1];return true;", {id, html});
}

void WebEngineHtmlView::removeElement(const QString &id)
{
    callDocument("var e=el(a[0]);if(!e||e===document.body)return false;e.remove();return true;", {id});
    // The engine collects what left a page only once it has allocated several times
    // what the page holds, and keeps it until then even when idle: a window that
    // keeps its newest messages only would hold hundreds of MiB of messages gone. So
    // a page from which many elements left asks for a collection (where the engine
    // offers one to scripts) now and then.
    if (++m_removedSinceCollection >= kRemovalsPerCollection) {
        m_removedSinceCollection = 0;
        runScript(QStringLiteral("if(typeof gc==='function')gc();"));
    }
}

void WebEngineHtmlView::attribute(const QString &id, const QString &name, std::function<void(const QString &)> done)
{
    callDocument("var e=el(a[0]);return e?e.getAttribute(a[1]):null;", {id, name},
                 [done = std::move(done)](const QVariant &v) {
                     if (done)
                         done(stringResult(v));
                 });
}

void WebEngineHtmlView::setAttribute(const QString &id, const QString &name, const QString &value)
{
    callDocument("var e=el(a[0]);if(!e)return false;e.setAttribute(a[1],a[2]);return true;", {id, name, value});
}

void WebEngineHtmlView::removeAttribute(const QString &id, const QString &name)
{
    callDocument("var e=el(a[0]);if(!e)return false;e.removeAttribute(a[1]);return true;", {id, name});
}

void WebEngineHtmlView::setStyleProperty(const QString &id, const QString &property, const QString &value)
{
    callDocument("var e=el(a[0]);if(!e)return false;e.style.setProperty(a[1],a[2]);return true;",
                 {id, property, value});
}

void WebEngineHtmlView::setDocumentFont(const QString &family, qreal pointSize, const QColor &color)
{
    callDocument(
        "var sheets=document.styleSheets;"
        "for(var i=0;i<sheets.length;i++){var r;try{r=sheets[i].cssRules;}catch(x){continue;}"
        "if(!r||r.length===0)continue;"
        "for(var k=0;k<r.length&&k<2;k++){var st=r[k].style;if(!st)continue;"
        "st.fontFamily=a[0];st.fontSize=a[1];st.color=a[2];}break;}"
        "var b=document.body;if(b){b.style.fontFamily=a[0];b.style.color=a[2];}return true;",
        {cssString(family), QString::number(pointSize) + QStringLiteral("pt"), color.name(QColor::HexRgb).toUpper()});
}

void WebEngineHtmlView::isScrolledToBottom(std::function<void(bool)> done)
{
    static const QByteArray body = QByteArray(kAtBottom) + "return atBottom();";
    callDocument(body.constData(), {}, [done = std::move(done)](const QVariant &v) {
        if (done)
            done(v.toBool());
    });
}

void WebEngineHtmlView::scrollToBottom()
{
    static const QByteArray body = QByteArray(kAtBottom) + "s.scrollTop=s.scrollHeight;return true;";
    callDocument(body.constData(), {});
}

void WebEngineHtmlView::copySelection()
{
    m_page->triggerAction(QWebEnginePage::Copy);
}

void WebEngineHtmlView::selectAll()
{
    m_page->triggerAction(QWebEnginePage::SelectAll);
}
