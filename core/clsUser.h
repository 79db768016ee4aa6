#pragma once

#include <QString>

// Presence status codes: of contacts (clsUser::ActiveMode), of the own status and on
// the wire.
namespace StatusCode {
inline constexpr qint32 Online = 0;
inline constexpr qint32 Offline = 1;
inline constexpr qint32 Away = 2;
inline constexpr qint32 DoNotDisturb = 3;
inline constexpr qint32 Invisible = 4;
} // namespace StatusCode

// The most characters a contact's name, local name and version keep, and the longest
// picture name a contact may have: as much as a row of the contact list shows. The own
// texts are held to it as well. What a peer announces, or a stored list holds, is cut
// to it where it arrives, so no text from outside makes the lists, their file or their
// redraw large.
inline constexpr qsizetype kMaxShownTextLength = 255;

// The text cut to kMaxShownTextLength characters; a pair of surrogates is never split.
QString shownText(const QString &text);

// One contact. Records are shared by reference (std::shared_ptr): the record a
// collection hands out is the member itself. Every field starts empty, zero or false.
class clsUser
{
public:
    QString ipAddress;            // dotted IPv4 address; the key in colUsers and the name of its message files
    QString ClientVersion;        // version text from the peer's presence messages
    QString Username;             // the peer's own name; "NickName" in the label templates
    QString FullName;             // filled only on the local user's own record
    QString Department;           // as FullName
    QString Location;             // as FullName
    QString LocalUserName;        // name the local user gave the contact; "" = none
    QString IconName;             // picture file name; "unknownimage" while a picture request is pending
    qint32 ActiveMode = 0;        // status code: 0 online, 1 offline, 2 away, 3 do not disturb, 4 invisible
    qint32 LastActiveMode = 0;    // ActiveMode before its last change
    QString LastDateOnline;       // day last seen online, day first
    QString GroupName;            // kept in the contact list file
    bool RequestingImage = false; // a picture request is outstanding
    quint64 LastHeard = 0;        // this run's order of the contact's last presence message (0 = none); not stored

    // The display name: LocalUserName when there is one and ignoreLocalName is false,
    // otherwise the label built from the contact-label template (the setting
    // CustomContactLabel).
    QString GetUserName(bool ignoreLocalName, const QString &labelPattern) const;

    // Keeps what came from outside (a peer's presence message, a stored list) as a row
    // shows it: Username, LocalUserName and ClientVersion cut to kMaxShownTextLength
    // characters; an IconName that is no plain file name of at most that length becomes
    // the default picture "people".
    void cutToShownTexts();

private:
    QString GetFormattedUserName(const QString &labelPattern) const;
};
