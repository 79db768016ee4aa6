#pragma once

#include "AppSettings.h"
#include "ContactTestSupport.h"
#include "HtmlCommand.h"
#include "IncomingMessages.h"
#include "MessageWindows.h"
#include "NetworkFakes.h"
#include "PeerNetwork.h"
#include "PresenceExchange.h"
#include "ProgramFolders.h"
#include "RecordingHtmlView.h"
#include "ScopedXdgHome.h"
#include "frmAnnouncement.h"
#include "frmAnnouncementReply.h"
#include "frmMain.h"
#include "frmMessage.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace robustnesstest {

inline const QString kOwn = QStringLiteral("10.0.0.1");
inline const QString kBob = QStringLiteral("10.0.0.2");
inline const QString kCarol = QStringLiteral("10.0.0.3");
inline const QString kStranger = QStringLiteral("10.0.0.77");
inline const QString kProber = QStringLiteral("10.0.0.9");

// Every place a run could write to, in one fresh temporary folder: the XDG homes the
// program uses, and HOME, the cache home, TMPDIR and the working folder, which it must
// leave alone. Everything is put back when the object goes.
class Sandbox
{
public:
    Sandbox()
    {
        for (const char *folder : {"home", "cache", "tmp", "cwd"})
            QDir().mkpath(xdg.path(QLatin1String(folder)));
        set("HOME", xdg.path(QStringLiteral("home")));
        set("XDG_CACHE_HOME", xdg.path(QStringLiteral("cache")));
        set("TMPDIR", xdg.path(QStringLiteral("tmp")));
        m_oldCurrent = QDir::currentPath();
        QDir::setCurrent(xdg.path(QStringLiteral("cwd")));
    }
    ~Sandbox() { QDir::setCurrent(m_oldCurrent); }
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    QString root() const { return QDir(xdg.path()).canonicalPath(); }

    // Files and links below the sandbox that lie outside the folders the program owns
    // (its data and settings homes and the runtime folder).
    QStringList strayEntries() const
    {
        const QString base = root() + u'/';
        const QStringList owned = {base + QLatin1String("data/"), base + QLatin1String("config/"),
                                   base + QLatin1String("runtime/")};
        QStringList stray;
        QDirIterator it(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info = it.nextFileInfo();
            if (info.isSymLink()) {
                stray << QLatin1String("link ") + info.filePath();
                continue;
            }
            if (info.isDir())
                continue;
            const QString path = info.absoluteFilePath();
            if (!std::any_of(owned.cbegin(), owned.cend(), [&](const QString &p) { return path.startsWith(p); }))
                stray << path;
        }
        return stray;
    }

    // Files below the data folder with any execute bit.
    static QStringList executableDataFiles()
    {
        QStringList found;
        QDirIterator it(PersonalPath(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (testsupport::unixMode(path) & 0111)
                found << path;
        }
        return found;
    }

    testsupport::ScopedXdgHome xdg;

private:
    void set(const char *name, const QString &value) { m_environment.set(name, value); }

    testsupport::ScopedEnvironment m_environment;
    QString m_oldCurrent;
};

// The names of the entries of a folder (not below it).
inline QSet<QString> entryNames(const QString &folder)
{
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return QSet<QString>(names.cbegin(), names.cend());
}

// What in a page's markup could run script or load a document of its own: such
// elements, event attributes other than the program's own button commands, and
// script addresses in attribute values.
inline QStringList unsafeMarkup(const QString &html)
{
    static const QRegularExpression tag(QStringLiteral("<([a-zA-Z][a-zA-Z0-9]*)((?:[^>\"']|\"[^\"]*\"|'[^']*')*)>"));
    static const QRegularExpression attribute(
        QStringLiteral("([a-zA-Z_:][-a-zA-Z0-9_:.]*)\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]+)"));
    static const QRegularExpression ownCommand(QStringLiteral("^\"document\\.location='varlo://[a-z]+/\\?[^'\"]*'\"$"));
    static const QStringList elements = {QStringLiteral("script"), QStringLiteral("iframe"), QStringLiteral("frame"),
                                         QStringLiteral("object"), QStringLiteral("embed"),  QStringLiteral("meta"),
                                         QStringLiteral("base"),   QStringLiteral("link"),   QStringLiteral("applet")};
    QStringList found;
    for (auto tags = tag.globalMatch(html); tags.hasNext();) {
        const QRegularExpressionMatch t = tags.next();
        if (elements.contains(t.captured(1).toLower()))
            found << t.captured(0);
        for (auto attributes = attribute.globalMatch(t.captured(2)); attributes.hasNext();) {
            const QRegularExpressionMatch a = attributes.next();
            const QString name = a.captured(1).toLower();
            const QString value = a.captured(2).toLower();
            const bool event = name.startsWith(QLatin1String("on"));
            if ((event && !(name == QLatin1String("onclick") && ownCommand.match(a.captured(2)).hasMatch()))
                || value.contains(QLatin1String("javascript:")) || value.contains(QLatin1String("vbscript:")))
                found << t.captured(0);
        }
    }
    return found;
}

// One run of the whole program on a recording transport, in the sandbox's homes, its
// message windows on recording HTML views that the test makes ready.
struct ProgramRun {
    explicit ProgramRun(
        std::unique_ptr<networktest::RecordingTransport> owned = std::make_unique<networktest::RecordingTransport>())
    {
        transport = owned.get();
        transport->address = kOwn;
        main = std::make_unique<frmMain>(std::move(owned));
        main->messageWindows().setHtmlViewFactory([this](QWidget *parent) {
            auto *view = new RecordingHtmlView(parent);
            view->setAnswersAtOnce(true);
            views.append(view);
            return view;
        });
        loaded = main->Form_Load(QString());
        AppSettings &settings = main->mutableSettings();
        settings.MyPlayMessage = false;
        settings.MyPlayOnline = false;
        settings.MyPlayOffline = false;
        settings.BeepOnRecv = false;
    }
    ~ProgramRun()
    {
        if (main->Tray1())
            main->cmdExit_Click();
    }

    // A datagram as the socket hands it over: any bytes, from sender.
    void arriveBytes(const QString &sender, const QByteArray &bytes)
    {
        transport->pending.append({bytes, sender, transport->address});
        emit transport->datagramsPending();
    }
    void arrive(const QString &sender, const QString &text) { transport->arrive(sender, text); }

    // What the timers would do meanwhile: the queues leave, the views become ready, the
    // start-up completes, posted events run.
    void settle()
    {
        PeerNetwork &network = main->network();
        network.SendQueuedDatagramsNow();
        for (int i = 0; i < 1000 && network.imageRequestQueue().Count() > 0; ++i)
            network.tmrDelayedImageRequesting_Timer();
        for (const QPointer<RecordingHtmlView> &view : std::as_const(views)) {
            if (view && !view->isReady())
                view->simulateReady();
        }
        views.removeAll(nullptr);
        main->unreadMessages().tmrMessageQueue_Timer();
        QCoreApplication::processEvents();
    }

    // What the pages of the open windows show that could run script (see unsafeMarkup).
    QStringList unsafeMarkupShown() const
    {
        QStringList found;
        for (const QPointer<RecordingHtmlView> &view : views) {
            if (view)
                found << unsafeMarkup(view->document().bodyHtml());
        }
        return found;
    }

    // The windows a user would close now and then; what their pages showed is kept in
    // unsafeMarkupSeen.
    void closeWindows()
    {
        unsafeMarkupSeen << unsafeMarkupShown();
        for (frmMessage *window : main->messageWindows().openWindows())
            window->close();
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<frmAnnouncementReply *>(widget) || qobject_cast<frmAnnouncement *>(widget))
                widget->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The view of the window whose recipient list is address; null when none is open.
    RecordingHtmlView *viewOf(const QString &address) const
    {
        frmMessage *window = main->messageWindows().GetMessageWindowByTag(address, false);
        return window ? qobject_cast<RecordingHtmlView *>(window->WBHistory) : nullptr;
    }

    // A button of the page clicked: the navigation its command address starts.
    void click(const QString &address, const QString &word, const QString &argument)
    {
        if (RecordingHtmlView *view = viewOf(address))
            view->simulateNavigation(HtmlCommand::address(word, argument));
    }

    QStringList sentTo(const QString &address) const { return transport->sentTo(address); }

    networktest::RecordingTransport *transport = nullptr;
    std::unique_ptr<frmMain> main;
    QList<QPointer<RecordingHtmlView>> views;
    QStringList unsafeMarkupSeen;
    bool loaded = false;
};

// The event loop still turns: a timer started now fires.
inline bool eventLoopRuns()
{
    bool fired = false;
    QTimer::singleShot(0, qApp, [&fired] { fired = true; });
    for (int i = 0; i < 100 && !fired; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return fired;
}

// The program still answers a valid presence probe from a new address.
inline bool answersProbe(ProgramRun &run, const QString &prober)
{
    run.transport->sent.clear();
    run.arrive(prober, QStringLiteral("ALIVE?%1~!@~Prober~!@~people~!@~1.0.1032~!@~0").arg(prober));
    const QStringList answers = run.sentTo(prober);
    return std::any_of(answers.cbegin(), answers.cend(),
                       [](const QString &text) { return text.startsWith(QLatin1String("ALIVE!")); });
}

} // namespace robustnesstest
