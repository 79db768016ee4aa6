#include "UserListFile.h"

#include "Ipv4.h"
#include "ListFileReader.h"
#include "ListFileWriter.h"
#include "ProgramFolders.h"

#include <algorithm>
#include <tuple>

namespace {

// Files of these versions hold six lines per contact: the group name is missing.
const QLatin1String kSixLineVersions[] = {QLatin1String("version1.1"), QLatin1String("version1.3")};

// The day a day-last-seen text names; invalid for an empty text or one that is no date.
QDate dayOf(const QString &text)
{
    const QDate day = QDate::fromString(text.trimmed(), QStringLiteral("dd-MM-yyyy"));
    return day.isValid() ? day : QDate::fromString(text.trimmed(), QStringLiteral("d-M-yyyy"));
}

// The day of a day-last-seen text; today for an empty text or one that is no date.
QDate lastSeenDay(const QString &text, const QDate &today)
{
    const QDate day = dayOf(text);
    return day.isValid() ? day : today;
}

// Whether a contact's lines slid against the fields they belong to, as a line missing or
// added before them makes them: a day where its address belongs, or the next contact's
// address or a day where its day or its group name belongs. The program never writes
// either there.
bool linesSlid(const QString &address, const QString &day, const QString *groupLine)
{
    return dayOf(address).isValid() || isCanonicalIpv4(day)
        || (groupLine && (isCanonicalIpv4(*groupLine) || dayOf(*groupLine).isValid()));
}

} // namespace

UserListFile::UserListFile(const QString &path)
    : m_path(path)
{
}

QString UserListFile::defaultPath(const QString &dataFolder)
{
    return dataFolder + kFileName;
}

QString UserListFile::dateText(const QDate &date)
{
    return date.toString(QStringLiteral("dd-MM-yyyy"));
}

bool UserListFile::isKept(const QString &lastDateOnline, const QDate &today)
{
    return lastSeenDay(lastDateOnline, today).daysTo(today) < kRetentionDays;
}

QList<colUsers::Pointer> UserListFile::contactsKept(const colUsers &users, const QDate &today, const ActedOn &actedOn)
{
    struct Candidate {
        colUsers::Pointer user;
        int position;
        bool own;
        qint64 day;
    };
    QList<Candidate> candidates;
    int position = 0;
    for (const colUsers::Pointer &user : users) {
        const bool own = actedOn && actedOn(user->ipAddress);
        if (own || isKept(user->LastDateOnline, today))
            candidates.append({user, position, own, lastSeenDay(user->LastDateOnline, today).toJulianDay()});
        ++position;
    }
    // Strangers heard from very many addresses must neither make the whole file
    // unreadable nor push out the user's contacts: beyond the count the file can hold,
    // the user's own stay first, then the most recently seen.
    if (candidates.size() > kMaxContacts) {
        const auto keptFirst = [](const Candidate &a, const Candidate &b) {
            const auto rank = [](const Candidate &c) { return std::tuple(c.own, c.day, c.user->LastHeard); };
            return rank(a) != rank(b) ? rank(a) > rank(b) : a.position < b.position;
        };
        std::nth_element(candidates.begin(), candidates.begin() + kMaxContacts, candidates.end(), keptFirst);
        candidates.resize(kMaxContacts);
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate &a, const Candidate &b) { return a.position < b.position; });
    }
    QList<colUsers::Pointer> kept;
    kept.reserve(candidates.size());
    for (const Candidate &candidate : std::as_const(candidates))
        kept.append(candidate.user);
    return kept;
}

bool UserListFile::SaveUserList(const colUsers &users, const QDate &today, const ActedOn &actedOn) const
{
    const QList<colUsers::Pointer> kept = contactsKept(users, today, actedOn);
    ListFileWriter writer;
    writer.writeLine(kCurrentVersion);
    writer.writeNumber(qint32(kept.size()));
    for (const colUsers::Pointer &user : kept) {
        writer.writeLine(user->ipAddress);
        writer.writeLine(user->IconName);
        writer.writeLine(user->ClientVersion);
        writer.writeLine(user->Username);
        writer.writeLine(user->LocalUserName);
        writer.writeLine(dateText(lastSeenDay(user->LastDateOnline, today)));
        writer.writeLine(user->GroupName);
    }
    return writer.commit(m_path);
}

ListFileReader::Outcome UserListFile::ContactListReader(const std::function<void(const colUsers::Pointer &)> &add,
                                                        const QDate &today) const
{
    ListFileWriter::createWhenMissing(m_path);
    ListFileReader reader = ListFileReader::fromFile(m_path);
    if (!reader.isReadable())
        return ListFileReader::keepAside(m_path);
    if (reader.isEmpty())
        return {};
    const QString version = reader.readLine();
    const bool withGroupLine = version == kCurrentVersion;
    if (!withGroupLine && version != kSixLineVersions[0] && version != kSixLineVersions[1])
        return ListFileReader::keepAside(m_path);
    if (reader.atEnd())
        return {};
    const std::optional<qint16> count = reader.readListCount();
    if (!count)
        return ListFileReader::keepAside(m_path);

    // Read up to the damage, if any: what is read before it stays in use. A file that
    // does not end where its count says, or whose lines slid against their fields, is
    // then kept aside.
    int kept = 0;
    bool asWritten = true;
    // The counter is wider than the count: one of 32767 must still end the loop.
    for (int i = 1; i <= *count; ++i) {
        if (reader.atEnd()) {
            asWritten = false; // fewer contacts than the count
            break;
        }
        auto user = std::make_shared<clsUser>();
        user->ActiveMode = StatusCode::Offline;
        user->LastActiveMode = StatusCode::Offline;
        user->ipAddress = reader.readLine();
        user->IconName = reader.readLine();
        user->ClientVersion = reader.readLine();
        user->Username = reader.readLine();
        // The name the user gave stays the user's, also while it equals the name the
        // contact announces: the contact may announce another one later.
        user->LocalUserName = reader.readLine();
        user->LastDateOnline = reader.readLine();
        // Groups are kept in their own file: the group line is read and dropped.
        const QString groupLine = withGroupLine ? reader.readLine() : QString();
        // From here on every line would be read into the wrong field.
        if (linesSlid(user->ipAddress, user->LastDateOnline, withGroupLine ? &groupLine : nullptr)) {
            asWritten = false;
            break;
        }
        if (user->LastDateOnline.isEmpty())
            user->LastDateOnline = dateText(today);
        // Every contact the program keeps has an address: a record without one is
        // dropped, and the file is no list as the program writes it.
        if (user->ipAddress.isEmpty())
            asWritten = false;
        // Names from before they were cut, and picture names no row can show.
        user->cutToShownTexts();
        // The address names the contact on the wire and in file names: only an
        // address written the one canonical way makes a contact.
        if (isCanonicalIpv4(user->ipAddress)) {
            add(user);
            ++kept;
        }
    }
    // The last contact cut short, or more after the last one, is damage too.
    return reader.finish(m_path, asWritten, kept);
}
