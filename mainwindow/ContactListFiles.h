#pragma once

#include "GroupListFile.h"
#include "UserListFile.h"

#include <QDate>
#include <QString>

#include <functional>

class ContactListPrompts;

// The contact and group list files of the data folder as the start-up reads them and
// the exit writes them. A file that cannot be read to its end is kept aside under a
// name of its own and the user is told once where; the run goes on with what could be
// read of it, or an empty list. A file that could not be moved aside stays where it is
// and is not written over.
class ContactListFiles
{
public:
    ContactListFiles(const QString &dataFolder, ContactListPrompts &prompts);

    // Reads both files, handing every contact to addUser and every group to groups;
    // one notice tells of the files that could not be read.
    void read(const std::function<void(const colUsers::Pointer &)> &addUser, colGroups &groups, const QDate &today);

    // Tells the contacts the user acted on, which the contact list file keeps first.
    void setActedOn(UserListFile::ActedOn actedOn) { m_actedOn = std::move(actedOn); }

    // Rewrite the files; false when not written, or left alone because it could not be
    // read and still lies there.
    bool saveUserList(const colUsers &users, const QDate &today) const;
    bool saveGroups(const colGroups &groups) const;

    // The notice for the files that could not be read, in plain words: which list, where
    // it was set aside, what the run starts with (nothing, or what was read of it); ""
    // when every file was read.
    struct Unread {
        QString path;
        const char *what;      // "the contact list", "the groups"
        const char *startWith; // "an empty contact list", "no groups"
        const char *entries;   // "contact", "group": what the run keeps of what was read
        ListFileReader::Outcome outcome;
    };
    static QString unreadableNotice(const QList<Unread> &files);

private:
    UserListFile m_users;
    GroupListFile m_groups;
    ContactListPrompts &m_prompts;
    UserListFile::ActedOn m_actedOn;
    bool m_writeUsers = true;
    bool m_writeGroups = true;
};
