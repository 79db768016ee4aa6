#include "WebEngineHtmlView.h"

#include "HtmlViewBridge.h"
#include "HtmlViewPage.h"
#include "HtmlViewProfile.h"
#include "HtmlViewRequestInterceptor.h"

#include <QColor>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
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

// How long a loaded page's script of the view may take to come up before its
// operations go as scripts.
constexpr int kListenWaitMs = 5000;

// The page says it has taken in what it was given (a mark: an empty read) after this
// much markup or these many operations, and the view gives it more only while at most
// kMarksOut marks are unanswered. So the page is never given much more than it takes
// in: what it cannot take in yet waits here, where a window can see it and give less.
constexpr qsizetype kMarkEveryCharacters = 1'000'000;
constexpr int kMarkEveryOperations = 100;
constexpr int kMarksOut = 2;

// How long an old page may take to write down its document for a renewal before it is
// kept instead.
constexpr int kRenewalWaitMs = 10000;

// The name under which the pages' scripts find the view's end of the way.
const QString kBridgeName = QStringLiteral("varloView");

// What every operation of a document runs in: "el" finds an element by id, the empty
// id meaning the body; a failure in the document (a missing element, markup the
// browser refuses) yields null.
QString documentFunctionBody(const char *body)
{
    return QStringLiteral("var el=function(id){return id===''?document.body:document.getElementById(id);};try{")
        + QLatin1String(body) + QStringLiteral("}catch(e){return null;}");
}

// The script of the view in every page: the toolkit's client of the way, then the
// listener that runs each operation (each distinct body is made a function once) and
// answers with its value wrapped in an array. Empty when the client is missing.
const QString &bridgeScript()
{
    static const QString script = [] {
        QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        if (!client.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(client.readAll())
            + QStringLiteral(
                  "\n(function(){if(typeof qt==='undefined'||!qt.webChannelTransport)return;"
                  "new QWebChannel(qt.webChannelTransport,function(channel){"
                  "var view=channel.objects.%1,made={};"
                  "view.operation.connect(function(id,body,args){var r=null;"
                  "try{r=body===''?(0,eval)(args):(made[body]||(made[body]=new Function('a',body)))(JSON.parse(args));}"
                  "catch(e){r=null;}"
                  "if(!id)return;var t;try{t=JSON.stringify([r===undefined?null:r]);}catch(e){t='[null]';}"
                  "view.answer(id,t);});"
                  "view.ready();});})();")
                  .arg(kBridgeName);
    }();
    return script;
}

// Following new content. "F" is the page's follower, made by the first operation that
// asks for it. While it follows (the view was at the bottom and the reader has not moved
// it up since), every change of the page's or the view's size, whatever made it (blocks
// taken in, pictures that load after their block was laid out, a long text, a smaller
// view, blocks that leave the top), brings the view back to the bottom before the page
// is drawn next. Blocks taken in never read the layout themselves, so a page that takes
// in a hundred blocks a second lays itself out once a drawing, not twice a block.
//
// The browser's own scroll anchoring is off while the view follows (it moves the view to
// keep some line in place, which could not be told from the reader), so a view that went
// up while it followed was moved by the reader (the wheel, the keys, the scroll bar, a
// script): it then stays where he left it, with anchoring on again so that blocks
// leaving the top do not shift what he reads. A view that is at the bottom follows
// again. Every operation that reads or sets the scroll state, and every script run on
// the page, first brings a view that follows to the bottom (keep), so they see the view
// as it will be drawn.
//
// The element that scrolls the document is the body in the designs' quirks mode, the
// root element in standards mode. A pixel of slack absorbs fractional offsets.
constexpr char kFollower[] =
    "var F=window.varloFollow;if(!F){"
    "var box=function(){return document.scrollingElement||document.body;};"
    "F=window.varloFollow={top:0,following:false,"
    "bottom:function(){var s=box();return s.scrollHeight-s.scrollTop-s.clientHeight<=1;},"
    "set:function(on){this.following=on;document.documentElement.style.overflowAnchor=on?'none':'';},"
    // Where the view is now decides, then a view that follows goes to the bottom.
    "keep:function(){var s=box();if(this.bottom()){if(!this.following)this.set(true);}"
    "else if(this.following&&s.scrollTop<this.top)this.set(false);"
    "if(this.following)s.scrollTop=s.scrollHeight;this.top=s.scrollTop;}};"
    "F.set(F.bottom());F.keep();"
    "addEventListener('scroll',function(){F.keep();},{passive:true});"
    "addEventListener('resize',function(){F.keep();});"
    "var grown=new ResizeObserver(function(){F.keep();});"
    "grown.observe(document.documentElement);if(document.body)grown.observe(document.body);}";

// The document as it is, for a new page of the view to take on (see renewProcess): the
// style sheets with the rules as the view changed them (a sheet's text does not show
// those changes), the markup of the whole document, and where the view is. The answer:
// [markup, whether the page had a follower, whether it followed, the scroll offset].
constexpr char kSnapshot[] =
    "if(window.varloFollow)window.varloFollow.keep();"
    "Array.from(document.querySelectorAll('style')).forEach(function(st){try{var r=st.sheet&&st.sheet.cssRules;"
    "if(r)st.textContent=Array.from(r).map(function(x){return x.cssText;}).join('\\n');}catch(x){}});"
    "var s=document.scrollingElement||document.body,G=window.varloFollow;"
    "return [document.documentElement.innerHTML,!!G,!!(G&&G.following),s?s.scrollTop:0];";

// Put before every script run on the page (see kFollower).
constexpr char kSettleFirst[] = "if(window.varloFollow)window.varloFollow.keep();\n";

} // namespace

WebEngineHtmlView::WebEngineHtmlView(const QString &allowedRoot, QWidget *parent)
    : HtmlView(parent)
{
    m_view = new QWebEngineView(this);
    m_interceptor = new HtmlViewRequestInterceptor(allowedRoot, this);
    m_view->setAcceptDrops(false);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);

    // The way to the pages' scripts of the view.
    m_bridge = new HtmlViewBridge(this);
    connect(m_bridge, &HtmlViewBridge::listening, this, &WebEngineHtmlView::askWhetherListening);
    connect(m_bridge, &HtmlViewBridge::answered, this, &WebEngineHtmlView::onAnswered);
    if (!bridgeScript().isEmpty()) {
        m_channel = new QWebChannel(this);
        m_channel->registerObject(kBridgeName, m_bridge);
        m_bridgeInstalled = true;
    }
    makePage();

    m_listenWait.setSingleShot(true);
    m_listenWait.setInterval(kListenWaitMs);
    connect(&m_listenWait, &QTimer::timeout, this, [this] {
        if (!m_loaded || m_ready)
            return;
        m_asScripts = true;
        becomeReady();
    });
    m_renewalWait.setSingleShot(true);
    m_renewalWait.setInterval(kRenewalWaitMs);
    connect(&m_renewalWait, &QTimer::timeout, this, &WebEngineHtmlView::abandonRenewal);

    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { emit contextMenuRequested(m_view->mapToGlobal(pos)); });
}

void WebEngineHtmlView::makePage()
{
    HtmlViewPage *old = std::exchange(m_page, new HtmlViewPage(HtmlViewProfile::shared(), m_view));
    m_page->setUrlRequestInterceptor(m_interceptor);
    if (m_bridgeInstalled) {
        m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
        QWebEngineScript script;
        script.setName(kBridgeName);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(bridgeScript());
        m_page->scripts().insert(script);
    }
    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebEngineHtmlView::onLoadingChanged);
    connect(m_page, &HtmlViewPage::navigationIntercepted, this, &HtmlView::navigationRequested);
    connect(m_page, &HtmlViewPage::newWindowIntercepted, this, &HtmlView::newWindowRequested);
    // A page whose process died answers no mark: what waits goes on as before, to nowhere,
    // rather than waiting for good.
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        ++m_markGeneration;
        m_marksOut = 0;
        if (m_renewal == Renewal::Reading)
            abandonRenewal();
        else if (m_ready && m_renewal == Renewal::None)
            flushPending();
    });
    m_view->setPage(m_page);
    // The page that drew the documents so far goes, and with it (no other page drawing
    // in it) its browser process and all that process kept.
    delete old;
}

WebEngineHtmlView::~WebEngineHtmlView()
{
    *m_alive = false;
    // The page goes before its guard and its view.
    delete m_page;
    m_page = nullptr;
}

void WebEngineHtmlView::beginLoad(Renewal renewal)
{
    // A load of the window's own ends a renewal: the document it would keep goes.
    m_renewal = renewal;
    if (renewal == Renewal::None) {
        m_renewalWait.stop();
        m_snapshot.clear();
    }
    m_takenIn = {};
    m_removedSinceCollection = 0;
    // Marks given to the page that goes are answered by no one.
    ++m_markGeneration;
    m_marksOut = 0;
    m_sinceMark = {};
    m_ready = false;
    m_loading = true;
    m_loaded = false;
    m_asScripts = !m_bridgeInstalled;
    m_listeningQuestions.clear();
    m_listenWait.stop();
    // Reads of the document that goes answer with nothing, after this call returns.
    if (!m_waitingAnswers.isEmpty()) {
        QTimer::singleShot(0, this, [gone = std::exchange(m_waitingAnswers, {})] {
            for (const auto &done : gone)
                done(QVariant());
        });
    }
}

void WebEngineHtmlView::load(const QUrl &url)
{
    m_sourceHtml.reset();
    m_source = url;
    beginLoad();
    m_page->load(url);
}

void WebEngineHtmlView::setHtml(const QString &html, const QUrl &baseUrl)
{
    m_sourceHtml = html;
    m_source = baseUrl;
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
    m_loaded = true;
    m_loadOk = succeeded;
    // The empty document of a page that could not be loaded gets its few operations
    // as scripts rather than waiting for a script of the view it may not have.
    if (m_asScripts || !succeeded) {
        m_asScripts = true;
        becomeReady();
        return;
    }
    // The page's script may be up already, or come up in a moment (it says so); a
    // script of the page before that heard the question is gone with its page.
    m_listenWait.start();
    askWhetherListening();
}

void WebEngineHtmlView::askWhetherListening()
{
    if (!m_loaded || m_ready)
        return;
    const int id = ++m_lastId;
    m_listeningQuestions << id;
    emit m_bridge->operation(id, QStringLiteral("return true;"), QStringLiteral("[]"));
}

void WebEngineHtmlView::onAnswered(int id, const QString &result)
{
    if (m_listeningQuestions.contains(id)) {
        m_listeningQuestions.removeOne(id);
        if (m_loaded && !m_ready) {
            m_listenWait.stop();
            becomeReady();
        }
        return;
    }
    const auto done = m_waitingAnswers.take(id);
    if (!done)
        return;
    const QJsonDocument answer = QJsonDocument::fromJson(result.toUtf8());
    done(answer.isArray() && !answer.array().isEmpty() ? answer.array().first().toVariant() : QVariant());
}

void WebEngineHtmlView::becomeReady()
{
    m_ready = true;
    if (m_renewal == Renewal::Drawing) {
        // The document the old process drew, as it was, then what was given meanwhile;
        // for the window it is the same document, so it hears of no new one.
        m_renewal = Renewal::None;
        m_renewalWait.stop();
        send({documentFunctionBody(restoreBody().constData()), std::exchange(m_snapshot, {}), {}});
        flushPending();
        return;
    }
    flushPending();
    emit ready(m_loadOk);
}

const QByteArray &WebEngineHtmlView::restoreBody()
{
    // The new page shows the document of the snapshot (kSnapshot) where the old one was.
    static const QByteArray body = "document.documentElement.innerHTML=a[0];"
                                   "var s=document.scrollingElement||document.body;"
                                   "if(a[1]){"
        + QByteArray(kFollower)
        + "F.set(a[2]);if(!a[2]&&s)s.scrollTop=a[3];F.keep();}else if(s){s.scrollTop=a[3];}return true;";
    return body;
}

void WebEngineHtmlView::flushPending()
{
    while (!m_pending.isEmpty() && m_marksOut < kMarksOut)
        send(m_pending.takeFirst());
    tellIfCaughtUp();
}

void WebEngineHtmlView::send(const Operation &operation)
{
    m_sinceMark.characters += operation.arguments.size();
    if (++m_sinceMark.operations >= kMarkEveryOperations || m_sinceMark.characters >= kMarkEveryCharacters) {
        m_sinceMark = {};
        ++m_marksOut;
        // The mark follows the operation: its answer says the page ran both.
        sendOne(operation);
        sendOne({documentFunctionBody("return true;"), QStringLiteral("[]"),
                 [this, generation = m_markGeneration](const QVariant &) {
                     if (generation != m_markGeneration)
                         return;
                     --m_marksOut;
                     if (m_ready && m_renewal == Renewal::None)
                         flushPending();
                 }});
        return;
    }
    sendOne(operation);
}

void WebEngineHtmlView::sendOne(const Operation &operation)
{
    if (!m_asScripts) {
        int id = 0;
        if (operation.done) {
            id = ++m_lastId;
            m_waitingAnswers.insert(id, operation.done);
        }
        emit m_bridge->operation(id, operation.body, operation.arguments);
        return;
    }
    std::function<void(const QVariant &)> done;
    if (operation.done) {
        done = [alive = m_alive, callback = operation.done](const QVariant &value) {
            if (*alive)
                callback(value);
        };
    }
    const QString source = operation.body.isEmpty() ? operation.arguments
                                                    : QStringLiteral("(function(a){") + operation.body
            + QStringLiteral("})(") + operation.arguments + QStringLiteral(");");
    m_page->runJavaScript(source, QWebEngineScript::ApplicationWorld, done);
}

void WebEngineHtmlView::give(Operation operation)
{
    if (m_ready && m_renewal == Renewal::None && m_pending.isEmpty() && m_marksOut < kMarksOut) {
        send(operation);
        return;
    }
    m_pending.append(std::move(operation));
    m_toldBehind = true;
}

bool WebEngineHtmlView::isBehind() const
{
    return !m_pending.isEmpty() || m_renewal != Renewal::None;
}

void WebEngineHtmlView::tellIfCaughtUp()
{
    if (m_toldBehind && !isBehind()) {
        m_toldBehind = false;
        emit caughtUp();
    }
}

void WebEngineHtmlView::tookIn(qsizetype characters)
{
    m_takenIn.characters += characters;
    ++m_takenIn.operations;
    if (m_ready && m_renewal == Renewal::None
        && (m_takenIn.characters >= m_renewAfter.characters || m_takenIn.operations >= m_renewAfter.operations))
        renewProcess();
}

void WebEngineHtmlView::renewProcess()
{
    // The old page writes down its document after everything given so far; what is given
    // from now on waits for the new page.
    m_renewal = Renewal::Reading;
    m_toldBehind = true;
    m_renewalWait.start();
    static const QByteArray snapshot = QByteArray(kSnapshot);
    send({documentFunctionBody(snapshot.constData()), QStringLiteral("[]"), [this](const QVariant &value) {
              if (m_renewal != Renewal::Reading)
                  return;
              const QVariantList state = value.toList();
              if (state.size() != 4 || state.at(0).typeId() != QMetaType::QString) {
                  abandonRenewal();
                  return;
              }
              m_snapshot =
                  QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(state)).toJson(QJsonDocument::Compact));
              // The old page goes once the answer that came from it has been handled.
              QMetaObject::invokeMethod(this, &WebEngineHtmlView::drawInNewProcess, Qt::QueuedConnection);
          }});
}

void WebEngineHtmlView::drawInNewProcess()
{
    if (m_renewal != Renewal::Reading || m_snapshot.isEmpty())
        return;
    beginLoad(Renewal::Drawing);
    makePage();
    if (m_sourceHtml)
        m_page->setHtml(*m_sourceHtml, m_source);
    else
        m_page->load(m_source);
}

void WebEngineHtmlView::abandonRenewal()
{
    // The old page goes on: it gets what waited (only a page that did not answer in time,
    // or that had no document to write down, ends here).
    if (m_renewal != Renewal::Reading)
        return;
    m_renewal = Renewal::None;
    m_renewalWait.stop();
    m_takenIn = {};
    flushPending();
}

void WebEngineHtmlView::runScript(const QString &source, std::function<void(const QVariant &)> done)
{
    give({QString(), QLatin1String(kSettleFirst) + source, std::move(done)});
}

void WebEngineHtmlView::callDocument(const char *body, const QJsonArray &arguments,
                                     std::function<void(const QVariant &)> done)
{
    // Arguments travel as JSON, so no text can break out of its string.
    give({documentFunctionBody(body), QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)),
          std::move(done)});
}

void WebEngineHtmlView::insertAdjacentHtml(const QString &id, Position position, const QString &html,
                                           ScrollFollow follow)
{
    // A follower is made before the block goes in, so that it starts from where the
    // view was; content given without following leaves a view that followed behind.
    static const QByteArray body = "var e=el(a[0]);if(!e)return false;if(a[3]){" + QByteArray(kFollower)
        + "}var G=window.varloFollow,left=!a[3]&&G&&G.following;if(left)G.keep();"
          "e.insertAdjacentHTML(a[1],a[2]);if(left&&!G.bottom())G.set(false);return true;";
    callDocument(body.constData(), {id, positionName(position), html, follow == ScrollFollow::IfAtBottom});
    tookIn(html.size());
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
    tookIn(html.size());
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
        callDocument("if(typeof gc==='function')gc();return true;", {});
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
    static const QByteArray body = QByteArray(kFollower) + "F.keep();return F.bottom();";
    callDocument(body.constData(), {}, [done = std::move(done)](const QVariant &v) {
        if (done)
            done(v.toBool());
    });
}

void WebEngineHtmlView::scrollToBottom()
{
    static const QByteArray body = QByteArray(kFollower) + "F.set(true);F.keep();return true;";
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
