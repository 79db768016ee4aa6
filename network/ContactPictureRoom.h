#pragma once

#include "FetchedFileRoom.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class colGroups;
class colUsers;

// The room the pictures fetched from contacts take in the "Images" folder
// (FetchedFileRoom).
//
// One contact keeps only its newest picture: when another arrives from that contact,
// the ones fetched from it before in this run are removed, except a picture that the
// program ships, the user's own picture, one that any contact or group shows, one an
// open message window shows, and one fetched from another contact as well. Pictures
// are compared by their exact names, as the file system knows them, without their
// ".gif" or ".ico" (the two twins of a name count as one picture, both kept or both
// removed); a name in other letter case is another picture, an older one of that
// contact removed like any other.
//
// All fetched pictures together have a bounded room as well: a picture is at most
// kMaxPictureSize bytes (the size of a picture a user may choose), and the pictures
// fetched from peers, in this run and earlier ones, take at most kRoomBytes. When it
// is full, a new picture takes the place of those used least recently (a picture is
// used when it arrives and each time a message window draws it). A picture never goes
// while an open message window shows it; the pictures the program ships, the user's
// own, the groups' and those the user put in the folder never go and never count. The
// current picture of a contact the user already had does not give way to another such
// contact's (a sender new to the user only ever takes the place of what such senders
// fetched). A picture that went stays in the contact list for the rest of the run and
// is fetched again at a later start.
class ContactPictureRoom
{
public:
    // A user may choose any picture; the shipped ones are 32 x 32 GIFs of at most
    // 1.5 KiB, and 1 MiB holds a large one with many frames.
    static constexpr qint64 kMaxPictureSize = 1024 * 1024;
    // Room for 32 pictures of the largest size, thousands of usual ones.
    static constexpr qint64 kRoomBytes = 32 * 1024 * 1024;
    static constexpr int kRoomFiles = 4096;
    // Of it, what senders new to the user may take: the rest stays for the contacts the
    // user already had, however many addresses a flood comes from.
    static constexpr qint64 kNewSendersBytes = 16 * 1024 * 1024;
    static constexpr int kNewSendersFiles = 2048;

    ContactPictureRoom();

    // The data folder whose "Images" the fetched pictures are stored in (found when the
    // room is opened, before the first fetch, so that a folder made after this call is
    // the one found); PersonalPath() unless set.
    void setDataFolder(const QString &nativeFolder);
    // Whether the user already had a sender (FetchedFileRoom::setAlreadyHad).
    void setAlreadyHad(std::function<bool(const QString &)> alreadyHad) { m_room.setAlreadyHad(std::move(alreadyHad)); }
    // The pictures the open message windows show (FetchedFileRoom::setInUse).
    void setPicturesInUse(std::function<QSet<QString>()> inUse) { m_room.setInUse(std::move(inUse)); }
    // How a picture of the folder is removed (FetchedFileRoom::setRemoveFile).
    void setRemoveFile(std::function<bool(const QString &)> removeFile) { m_room.setRemoveFile(std::move(removeFile)); }
    // The pictures the program ships, kept whoever fetched them; the program's own
    // packed pictures unless set (tests).
    void setShippedPictures(const QStringList &names);

    // Holds room for fileName, of size bytes, about to be fetched from peer; false when
    // it is too large or no room can be made. The room is opened first.
    bool reserve(const QString &peer, const QString &fileName, qint64 size, const colUsers &users,
                 const colGroups &groups, const QString &ownPicture);
    // The fetch of fileName from peer ended without a picture.
    void release(const QString &peer, const QString &fileName);

    // fileName, size bytes fetched from peer, has been stored: it is the peer's newest
    // picture. Removes the peer's older pictures that are of no more use and returns
    // their names.
    QStringList arrived(const QString &peer, const QString &fileName, qint64 size, const colUsers &users,
                        const colGroups &groups, const QString &ownPicture);
    // A message window drew the picture: a fetched one counts as used now. The room is
    // opened first.
    void shown(const QString &fileName, const colGroups &groups, const QString &ownPicture);

    const FetchedFileRoom &room() const { return m_room; }

private:
    void open(const colGroups &groups, const QString &ownPicture);
    // Whether a picture (as compared) is one the program ships.
    bool shipped(const QString &picture);

    // Whether a picture (as compared) is the user's or a group's.
    static bool chosen(const QString &picture, const colGroups &groups, const QString &ownPicture);

    std::optional<QSet<QString>> m_shipped; // picture names as compared
    QString m_dataFolder;                   // native, ending in "/"; "" for PersonalPath()
    FetchedFileRoom m_room;
    QHash<QString, QStringList> m_fetched; // peer -> its newest picture (and its twin)
};
