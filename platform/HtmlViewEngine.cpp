#include "HtmlViewEngine.h"

#include "HtmlView.h"
#include "HtmlViewEngineInterface.h"
#include "ModuleInterface.h"
#include "VarloModuleInterface.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

// The toolkit's context that every GL context of the program shares with. Exported by
// the toolkit's GUI library under its public version tag; its header is not installed.
Q_DECL_IMPORT QOpenGLContext *qt_gl_global_share_context();
Q_DECL_IMPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

struct EngineState {
    QString modulePath;
    HtmlViewEngineInterface *engine = nullptr;
    bool tried = false;
    QString error;
};

EngineState &state()
{
    static EngineState s;
    return s;
}

// Stands in for a view when the engine is missing: it shows why, reports every load
// as failed and answers every read with nothing, always after the call returns.
class UnavailableHtmlView final : public HtmlView
{
public:
    UnavailableHtmlView(const QString &reason, QWidget *parent)
        : HtmlView(parent)
    {
        auto *label = new QLabel(QStringLiteral("This page cannot be shown: %1").arg(reason), this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(label);
    }

    void load(const QUrl &) override { failLoad(); }
    void setHtml(const QString &, const QUrl &) override { failLoad(); }
    bool isReady() const override { return m_ready; }
    void insertAdjacentHtml(const QString &, Position, const QString &, ScrollFollow) override {}
    void innerHtml(const QString &, std::function<void(const QString &)> done) override { answer(done, QString()); }
    void setInnerHtml(const QString &, const QString &) override {}
    void removeElement(const QString &) override {}
    void attribute(const QString &, const QString &, std::function<void(const QString &)> done) override
    {
        answer(done, QString());
    }
    void setAttribute(const QString &, const QString &, const QString &) override {}
    void removeAttribute(const QString &, const QString &) override {}
    void setStyleProperty(const QString &, const QString &, const QString &) override {}
    void setDocumentFont(const QString &, qreal, const QColor &) override {}
    void isScrolledToBottom(std::function<void(bool)> done) override { answer(done, true); }
    void scrollToBottom() override {}
    void copySelection() override {}
    void selectAll() override {}

private:
    void failLoad()
    {
        m_ready = false;
        QTimer::singleShot(0, this, [this] {
            m_ready = true;
            emit ready(false);
        });
    }

    template <typename T>
    void answer(const std::function<void(T)> &done, std::remove_cvref_t<T> value)
    {
        if (done)
            QTimer::singleShot(0, this, [done, value] { done(value); });
    }

    bool m_ready = false;
};

// The context the engine's views share, made now that the engine comes in: the one
// handed to the toolkit before the application object, or, in a program that handed
// none, the module's own (the toolkit then notes that the engine came in late).
void makeSharedContext()
{
    QOpenGLContext *shared = qt_gl_global_share_context();
    if (!shared || !QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return;
    }
    if (shared->isValid())
        return;
    // Without GL (the offscreen platform) it stays invalid, as the module's own would.
    shared->setScreen(QGuiApplication::primaryScreen());
    shared->create();
}

HtmlViewEngineInterface *loadEngine()
{
    EngineState &s = state();
    if (s.tried)
        return s.engine;
    s.tried = true;

    const QString path = HtmlViewEngine::modulePath();
    const ModuleInterface::Module module{
        VarloHtmlViewEngineInterface_iid, QStringLiteral(VARLO_BROWSER_MODULE_INTERFACE),
        QStringLiteral("browser module"), QStringLiteral("Varlo shows messages as plain text"),
        QStringLiteral("to see messages in their designs")};
    const auto refuse = [&s](const ModuleInterface::Refusal &refusal) {
        s.error = refusal.logLine;
        ModuleInterface::report(refusal);
    };
    // The module's views derive from this program's classes: one built against other
    // forms of them would not fit, so it is refused before its code is loaded.
    if (const ModuleInterface::Refusal refusal = ModuleInterface::check(path, module); refusal.refused()) {
        refuse(refusal);
        return nullptr;
    }
    // The loader is kept: the engine stays for the rest of the run.
    static QPluginLoader loader;
    loader.setFileName(path);
    makeSharedContext();
    s.engine = qobject_cast<HtmlViewEngineInterface *>(loader.instance());
    if (!s.engine)
        refuse(ModuleInterface::loadFailure(path, module, loader.errorString()));
    return s.engine;
}

} // namespace

namespace HtmlViewEngine {

void prepareApplication()
{
    if (QCoreApplication::instance() || qt_gl_global_share_context())
        return;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Given a context, the application object makes none of its own; this one is made
    // when the engine comes in, and goes with the application object.
    static QOpenGLContext *prepared = nullptr;
    prepared = new QOpenGLContext;
    qt_gl_set_global_share_context(prepared);
    qAddPostRoutine([] {
        if (qt_gl_global_share_context() == prepared)
            qt_gl_set_global_share_context(nullptr);
        delete std::exchange(prepared, nullptr);
    });
}

HtmlView *createView(const QString &allowedRoot, QWidget *parent)
{
    if (HtmlViewEngineInterface *engine = loadEngine()) {
        if (HtmlView *view = engine->createView(allowedRoot, parent))
            return view;
    }
    return new UnavailableHtmlView(errorString(), parent);
}

bool isAvailable()
{
    return loadEngine() != nullptr;
}

bool isLoaded()
{
    return state().engine != nullptr;
}

QString errorString()
{
    return state().error;
}

QString modulePath()
{
    const EngineState &s = state();
    if (!s.modulePath.isEmpty())
        return s.modulePath;
    return QCoreApplication::applicationDirPath() + u'/' + QLatin1String(kModuleFileName);
}

void setModulePath(const QString &path)
{
    EngineState &s = state();
    s.modulePath = path;
    // A module that failed may be tried again from the new place; a loaded one stays.
    if (!s.engine) {
        s.tried = false;
        s.error.clear();
    }
}

} // namespace HtmlViewEngine
