#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class colGroups;
class colUsers;

// The room the pictures fetched from one contact take in the "Images" folder: only its
// newest one is kept. When another arrives from that contact, the ones fetched from it
// before are removed, except a picture that the program ships, the user's own picture,
// one that any contact or group shows, and one fetched from another contact as well.
// Pictures are compared by name without letter case and without their ".gif" or ".ico"
// (the two twins of a name count as one picture, both kept or both removed). Only what
// this run fetched is ever removed: a picture that was there before (shipped, put there
// by the user, fetched in an earlier run) is not counted.
class ContactPictureRoom
{
public:
    // The pictures the program ships, kept whoever fetched them; the program's own
    // packed pictures unless set (tests).
    void setShippedPictures(const QStringList &names);

    // fileName, fetched from peer, has been stored: it is the peer's newest picture.
    // Returns the names of the peer's older pictures that are to be removed now.
    QStringList arrived(const QString &peer, const QString &fileName, const colUsers &users, const colGroups &groups,
                        const QString &ownPicture);

private:
    // Whether a picture (as compared) is one the program ships.
    bool shipped(const QString &picture);

    std::optional<QSet<QString>> m_shipped; // picture names as compared
    QHash<QString, QStringList> m_fetched;  // peer -> its newest picture (and its twin)
};
