// The contact and group list readers on any file content: every contact they hand
// over has a canonical address, a plain picture name and texts no longer than a row
// shows, a file they cannot read to its end is kept aside as it was, and what they
// read writes back to a file that reads to its end as the same list.
#include "FuzzSupport.h"

#include "GroupListFile.h"
#include "Ipv4.h"
#include "PlainName.h"
#include "UserListFile.h"
#include "colGroups.h"

#include <QFile>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// A file that could not be read was moved aside byte for byte; the copy goes, so that
// every input starts alike.
void checkKeptAside(const ListFileReader::Outcome &outcome, const QByteArray &input)
{
    if (!outcome.unreadable)
        return;
    QFile kept(outcome.keptAs);
    fuzzsupport::check(kept.open(QIODevice::ReadOnly) && kept.readAll() == input,
                       "an unreadable list file is kept aside as it was");
    kept.remove();
}

QStringList describe(const colGroups &groups)
{
    QStringList out;
    for (const colGroups::Pointer &group : groups) {
        QString line = group->GroupName + u'|' + group->IconName;
        for (const colUsers::Pointer &member : group->UsersInGroup)
            line += u'|' + member->ipAddress;
        out << line;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialize(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using fuzzsupport::check;
    const QByteArray input = fuzzsupport::bytes(data, size);
    const QString folder = fuzzsupport::folder(QStringLiteral("lists"));
    const QDate today(2024, 6, 1);

    const QString userPath = folder + QStringLiteral("/userlist.dat");
    writeFile(userPath, input);
    colUsers users;
    const ListFileReader::Outcome usersRead = UserListFile(userPath).ContactListReader(
        [&](const colUsers::Pointer &user) {
            check(isCanonicalIpv4(user->ipAddress), "a contact has a canonical address");
            check(isPlainName(user->IconName), "a picture name is a plain name");
            check(user->Username.size() <= kMaxShownTextLength && user->LocalUserName.size() <= kMaxShownTextLength
                      && user->ClientVersion.size() <= kMaxShownTextLength
                      && user->IconName.size() <= kMaxShownTextLength,
                  "a contact's texts are as long as a row shows");
            if (users.Count() < UserListFile::kMaxContacts)
                users.AddExisting(user);
        },
        today);
    checkKeptAside(usersRead, input);
    if (UserListFile(userPath).SaveUserList(users, today)) {
        int kept = 0;
        for (const colUsers::Pointer &user : users)
            kept += UserListFile::isKept(user->LastDateOnline, today) ? 1 : 0;
        int readBack = 0;
        const ListFileReader::Outcome again =
            UserListFile(userPath).ContactListReader([&](const colUsers::Pointer &) { ++readBack; }, today);
        check(!again.unreadable && readBack == kept, "a saved contact list reads back whole");
    }

    const QString groupPath = folder + QStringLiteral("/groups.dat");
    writeFile(groupPath, input);
    colGroups groups;
    checkKeptAside(GroupListFile(groupPath).GroupListReader(groups), input);
    for (const colGroups::Pointer &group : groups) {
        for (const colUsers::Pointer &member : group->UsersInGroup)
            check(isCanonicalIpv4(member->ipAddress), "a group member has a canonical address");
    }
    // Names may lose what a line cannot hold on the first save; from then on a saved
    // list reads back as itself.
    if (GroupListFile(groupPath).SaveGroups(groups)) {
        colGroups back;
        check(!GroupListFile(groupPath).GroupListReader(back).unreadable, "a saved group list can be read");
        if (GroupListFile(groupPath).SaveGroups(back)) {
            colGroups again;
            GroupListFile(groupPath).GroupListReader(again);
            check(describe(again) == describe(back), "a saved group list reads back as itself");
        }
    }
    return 0;
}
