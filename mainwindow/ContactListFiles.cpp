/*
 * Reads the contact and group list files from the data folder at start-up and writes them back on
 * request. read runs the two readers, then records for each file whether it may be rewritten. It
 * also shows a single combined notice for the files that could not be read. The save methods check
 * those flags before writing. Until read runs, both flags stay true, so saves write.
 */
#include "ContactListFiles.h"

#include "ContactListPrompts.h"
#include "ProgramFolders.h"

ContactListFiles::ContactListFiles(const QString &dataFolder, ContactListPrompts &prompts)
    : m_users(UserListFile::defaultPath(dataFolder)),
      m_groups(GroupListFile::defaultPath(dataFolder)),
      m_prompts(prompts)
{
}

void ContactListFiles::read(const std::function<void(const colUsers::Pointer &)> &addUser, colGroups &groups,
                            const QDate &today)
{
    // Both readers run while this list is built, contacts first and groups second, since braced
    // initializers are evaluated left to right. Each reader's Outcome lands in the entry's outcome
    // field.
    const QList<Unread> files = {
        {m_users.path(), "the contact list", "an empty contact list", "contact",
         m_users.ContactListReader(addUser, today)},
        {m_groups.path(), "the groups", "no groups", "group", m_groups.GroupListReader(groups)},
    };
    // A file moved aside leaves room for a new one; one that stays must not be replaced.
    m_writeUsers = !files[0].outcome.unreadable || !files[0].outcome.keptAs.isEmpty();
    m_writeGroups = !files[1].outcome.unreadable || !files[1].outcome.keptAs.isEmpty();
    // When both files were read to their end the notice is empty and no dialog appears.
    const QString notice = unreadableNotice(files);
    if (!notice.isEmpty())
        m_prompts.ShowMessage(notice, QString(kProductName), ContactListPrompts::Icon::Exclamation);
}

bool ContactListFiles::saveUserList(const colUsers &users, const QDate &today) const
{
    // The && keeps SaveUserList from being called at all on a file that must stay. The call also
    // passes the contacts set by setActedOn.
    return m_writeUsers && m_users.SaveUserList(users, today, m_actedOn);
}

bool ContactListFiles::saveGroups(const colGroups &groups) const
{
    // Same rule as for the contact list: no write, and false, while the unread group file still
    // lies in place.
    return m_writeGroups && m_groups.SaveGroups(groups);
}

QString ContactListFiles::unreadableNotice(const QList<Unread> &files)
{
    QStringList paragraphs;
    for (const Unread &file : files) {
        if (!file.outcome.unreadable)
            continue;
        // kept counts the entries the reader took before it stopped. Zero means the run starts
        // with the file's startWith text instead.
        const int kept = file.outcome.kept;
        // For example, kept 1 gives "the 1 contact it could read" and kept 3 gives "the 3 contacts
        // it could read".
        const QString startWith = kept == 0
            ? QLatin1String(file.startWith)
            : QStringLiteral("the %1 %2%3 it could read")
                  .arg(QString::number(kept), QLatin1String(file.entries), QLatin1String(kept == 1 ? "" : "s"));
        QString text = QStringLiteral("Varlo could not read %1 in\n%2\nto its end and starts with %3. ")
                           .arg(QLatin1String(file.what), file.path, startWith);
        // An empty keptAs means the file could not be moved aside, which is also the case read
        // refuses to write over.
        if (file.outcome.keptAs.isEmpty())
            text += QStringLiteral("The file could not be set aside, so it stays as it is and Varlo will not "
                                   "write over it.");
        else
            text += QStringLiteral("The file was set aside, unchanged, as\n") + file.outcome.keptAs;
        paragraphs << text;
    }
    // Each unread file gives one paragraph, separated by a blank line. No unread file gives an
    // empty string.
    return paragraphs.join(QLatin1String("\n\n"));
}
