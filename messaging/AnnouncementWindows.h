#pragma once

#include <QList>
#include <QString>

class AnnouncementPrompts;
class AnnouncementServices;
class frmAnnouncement;
class frmAnnouncementReply;
class QWidget;

// Finding and opening announcement windows: the lookups by recipient list and by
// handle, and the main window's two entry points. Asking windows register themselves
// while they are open.
namespace AnnouncementWindows {

// The open asking windows, oldest first.
QList<frmAnnouncement *> openWindows();
// A random handle, never 0 (the handle of an announcement, which no answer may find)
// and not used by an open asking window.
qint32 NewHandle();

// The first open asking window whose tag is the list; else a new hidden one with that
// tag. prompts: the notices of a new window; message boxes when null.
frmAnnouncement *GetAnnouncementWindow(AnnouncementServices &services, const QString &tag,
                                       AnnouncementPrompts *prompts = nullptr);
// The open asking window with that handle, or none.
frmAnnouncement *GetAnnouncementWindowFromHwnd(qint32 hWnd);

// Opens (or brings back) the asking window for a recipient list, with the recipients'
// names in its caption; nothing for an empty list.
frmAnnouncement *SendAnnouncementToUser(AnnouncementServices &services, const QString &list,
                                        AnnouncementPrompts *prompts = nullptr);
// At most this many reply windows are open for one sender, and this many in all: a
// stranger sending announcements as fast as it can must not bury the desktop in
// windows nor keep the copy busy laying them out.
constexpr int kMaxReplyWindowsPerSender = 5;
constexpr int kMaxReplyWindows = 20;

// The open reply windows, oldest first.
QList<frmAnnouncementReply *> openReplyWindows();

// Opens a new window showing a received announcement (mode 1, handle 0) or question
// from address; nothing for an empty address, nor while the sender already has
// kMaxReplyWindowsPerSender reply windows open or kMaxReplyWindows are open in all
// (the announcement is dropped: nothing is shown, answered or queued).
frmAnnouncementReply *ShowAnnouncementToUser(AnnouncementServices &services, const QString &address,
                                             const QString &text, qint16 mode, qint32 handle);
// An answer "ANNCR!" from source for the asking window with that handle: counted there
// (see frmAnnouncement::ReceiveAnswer); false when no open window has the handle or the
// answer was not counted.
bool ReceiveAnnouncementAnswer(qint32 handle, const QString &source, const QString &answer);

// A new announcement window: centred on the screen, and kept in front of other
// windows when alwaysOnTop (the setting MessagesAlwaysOnTop).
void placeNewWindow(QWidget *window, bool alwaysOnTop);

// Called by the asking and the reply windows as they open and close.
void registerWindow(frmAnnouncement *window);
void unregisterWindow(frmAnnouncement *window);
void registerReplyWindow(frmAnnouncementReply *window);
void unregisterReplyWindow(frmAnnouncementReply *window);

} // namespace AnnouncementWindows
