#pragma once

#include <QLatin1String>
#include <QString>

// The three datagrams of announcements and questions, and the answer words.
namespace AnnouncementDatagrams {

inline constexpr QLatin1String kAnswerYes("yes");
inline constexpr QLatin1String kAnswerNo("no");
inline constexpr QLatin1String kAnswerClosed("closed");

// Answer modes of a question; an announcement is shown with mode 1.
inline constexpr qint16 kModeQuestion = 0;
inline constexpr qint16 kModeAnnouncement = 1;
inline constexpr qint16 kModeFakeYes = 2; // the Yes button runs away
inline constexpr qint16 kModeFakeNo = 3;  // the No button runs away

// "ANNCE!": own address, the text scrambled with the recipient's address.
QString Announcement(const QString &ownAddress, const QString &recipient, const QString &text);
// "ANNCR?": own address, the asking window's handle, the text scrambled with the
// recipient's address, the answer mode.
QString Question(const QString &ownAddress, qint32 handle, const QString &recipient, const QString &text, qint16 mode);
// "ANNCR!": own address, the handle the question carried, the answer word in clear.
QString Answer(const QString &ownAddress, qint32 handle, const QString &word);

// Texts travel with CR LF line breaks; the text boxes hold LF alone.
QString lineBreaksForWire(const QString &text);
QString lineBreaksForDisplay(const QString &text);

} // namespace AnnouncementDatagrams
