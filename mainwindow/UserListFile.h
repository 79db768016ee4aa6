#pragma once

#include "ListFileReader.h"
#include "colUsers.h"

#include <QDate>
#include <QLatin1String>
#include <QString>

#include <functional>

// "userlist.dat" in the data folder: the contacts this copy has heard of, kept across
// runs. Line 1 is the version, line 2 the number of contacts, then per contact its
// address, picture name, version, own name, local name, day last seen ("dd-mm-yyyy")
// and group name, one line each. Files with the versions "version1.1" and "version1.3"
// have no group-name line. A contact not seen for kRetentionDays days is left out when
// the file is written, unless the user acted on it.
class UserListFile
{
public:
    static constexpr QLatin1String kFileName{"userlist.dat"};
    static constexpr QLatin1String kCurrentVersion{"version1.2"};
    static constexpr int kRetentionDays = 14;
    // The largest count the file's count line can hold (a 16-bit number).
    static constexpr int kMaxContacts = 32767;

    // The file at path (a native path).
    explicit UserListFile(const QString &path);
    const QString &path() const { return m_path; }
    // The file in that data folder (a native path ending in "/").
    static QString defaultPath(const QString &dataFolder);

    // Whether the user acted on the contact at that address (wrote to it, added, renamed
    // or grouped it: KnownSenders).
    using ActedOn = std::function<bool(const QString &address)>;

    // SaveUserList: rewrites the file from users, in collection order, leaving out the
    // contacts last seen kRetentionDays or more days before today that the user did not
    // act on: the user's own contacts stay, with the names the user gave them, however
    // long they were away. A contact whose day last seen is empty or no date counts as
    // seen today. At most kMaxContacts are written (a larger count could not be read
    // back at all); beyond that the user's own contacts come first, then the most
    // recently seen (the later day, then the later presence message of this run). False
    // when the file was not written (the old one is then kept).
    bool SaveUserList(const colUsers &users, const QDate &today, const ActedOn &actedOn = {}) const;

    // ContactListReader: creates a missing file empty, then hands every contact of the
    // file to add, each offline and without group. The local name is kept as it stands
    // (also one equal to the own name), an empty day becomes today, the texts are cut
    // to what a row shows (clsUser::cutToShownTexts), and a record whose address is
    // not a canonical dotted IPv4 address (empty, a name, NUL bytes) is dropped. A
    // missing or empty file gives nothing. So does a file whose first lines cannot be
    // read (an unknown version line, no count after it). A file that cannot be read to
    // its end as the program writes it gives the contacts read before the damage: the
    // reading stops at a contact whose lines slid against their fields (a day where
    // the address belongs, an address or a day where the day or the group name
    // belongs: a line missing or added before them); fewer or more contacts than the
    // count, the last one cut short (kept with what it has) or a record without
    // address (dropped) leave the others in use. Either way the file is kept aside
    // (ListFileReader).
    ListFileReader::Outcome ContactListReader(const std::function<void(const colUsers::Pointer &)> &add,
                                              const QDate &today) const;

    // The day as the file writes it.
    static QString dateText(const QDate &date);
    // Whether a contact with this day-last-seen text is written on that day.
    static bool isKept(const QString &lastDateOnline, const QDate &today);

private:
    // The contacts SaveUserList writes, in collection order.
    static QList<colUsers::Pointer> contactsKept(const colUsers &users, const QDate &today, const ActedOn &actedOn);

    QString m_path;
};
