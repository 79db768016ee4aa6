/*
 * Keeps two process-wide lists, one of the open asking windows and one of the open reply windows;
 * the windows add and remove themselves through the register and unregister calls. The lookups by
 * tag and by handle search only the asking list, so a window is found only while it is registered.
 * Opening a reply window first checks the reply list against the total and per-sender limits.
 * NewHandle checks the asking list so that no two open windows share a handle.
 */
#include "AnnouncementWindows.h"

#include "AnnouncementServices.h"
#include "frmAnnouncement.h"
#include "frmAnnouncementReply.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QScreen>

#include <algorithm>

namespace AnnouncementWindows {

namespace {

// Function-local statics are built on first use, so each list exists whenever the first window
// registers, whatever the order of static initialization.
QList<frmAnnouncement *> &registry()
{
    static QList<frmAnnouncement *> windows;
    return windows;
}

QList<frmAnnouncementReply *> &replyRegistry()
{
    static QList<frmAnnouncementReply *> windows;
    return windows;
}

// Whether one more reply window from address stays within the limits.
bool mayOpenReplyWindow(const QString &address)
{
    // Example: with 20 reply windows open, every sender is refused; with 12 open, 5 of them tagged
    // with this address, this sender is refused but another is allowed.
    const QList<frmAnnouncementReply *> &open = replyRegistry();
    if (open.size() >= kMaxReplyWindows)
        return false;
    const auto fromSender = std::count_if(open.cbegin(), open.cend(),
                                          [&](const frmAnnouncementReply *window) { return window->Tag() == address; });
    return fromSender < kMaxReplyWindowsPerSender;
}

} // namespace

QList<frmAnnouncement *> openWindows()
{
    return registry();
}

void registerWindow(frmAnnouncement *window)
{
    // A null pointer or a second registration of the same window is ignored, so each window
    // appears at most once and keeps its place in opening order.
    if (window && !registry().contains(window))
        registry().append(window);
}

void unregisterWindow(frmAnnouncement *window)
{
    registry().removeAll(window);
}

QList<frmAnnouncementReply *> openReplyWindows()
{
    return replyRegistry();
}

void registerReplyWindow(frmAnnouncementReply *window)
{
    if (window && !replyRegistry().contains(window))
        replyRegistry().append(window);
}

void unregisterReplyWindow(frmAnnouncementReply *window)
{
    replyRegistry().removeAll(window);
}

// Only the window's size is used: its rect is moved so that its centre meets the centre of the
// primary screen's available area. Without a primary screen the window keeps its position.
void placeNewWindow(QWidget *window, bool alwaysOnTop)
{
    if (alwaysOnTop)
        window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->rect();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

qint32 NewHandle()
{
    for (;;) {
        // A handle another copy cannot guess answers only its own question.
        const auto handle = qint32(QRandomGenerator::system()->generate());
        if (handle != 0 && !GetAnnouncementWindowFromHwnd(handle))
            return handle;
    }
}

frmAnnouncement *GetAnnouncementWindow(AnnouncementServices &services, const QString &tag, AnnouncementPrompts *prompts)
{
    for (frmAnnouncement *window : registry()) {
        if (window->Tag() == tag)
            return window;
    }
    auto *window = new frmAnnouncement(services, prompts);
    window->setTag(tag);
    return window;
}

frmAnnouncement *GetAnnouncementWindowFromHwnd(qint32 hWnd)
{
    for (frmAnnouncement *window : registry()) {
        if (window->hWnd() == hWnd)
            return window;
    }
    return nullptr;
}

frmAnnouncement *SendAnnouncementToUser(AnnouncementServices &services, const QString &list,
                                        AnnouncementPrompts *prompts)
{
    if (list.isEmpty())
        return nullptr;
    frmAnnouncement *window = GetAnnouncementWindow(services, list, prompts);
    QStringList names;
    // Each comma-separated address becomes a name, so "a,b" gives a caption ending in the two
    // names joined by a comma.
    for (const QString &address : list.split(u','))
        names.append(services.GetNameFromIP(address));
    window->setWindowTitle(QLatin1String("Send Announcement to ") + names.join(u','));
    window->setTag(list);
    window->RefreshAnnounceMode();
    window->show();
    return window;
}

frmAnnouncementReply *ShowAnnouncementToUser(AnnouncementServices &services, const QString &address,
                                             const QString &text, qint16 mode, qint32 handle)
{
    if (address.isEmpty() || !mayOpenReplyWindow(address))
        return nullptr;
    auto *window = new frmAnnouncementReply(services);
    window->setWindowTitle(AnnouncementReply::caption(mode, services.GetNameFromIP(address)));
    window->setTag(address);
    window->RefreshAnnounceMode(mode);
    window->setWindowHandle(handle);
    window->setMessageText(text);
    window->show();
    return window;
}

bool ReceiveAnnouncementAnswer(qint32 handle, const QString &source, const QString &answer)
{
    frmAnnouncement *window = GetAnnouncementWindowFromHwnd(handle);
    // A handle that no registered window holds gives false without touching any window.
    return window && window->ReceiveAnswer(source, answer);
}

} // namespace AnnouncementWindows
