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
// What stays, whatever arrives, is one rule (picturesThatStay): a picture the program
// ships, the user's own, a group's, one an open message window shows, and the current
// picture of each contact the user has acted on, asked now (its picture is mostly
// fetched before the user first writes to it). Of these, the shipped pictures, the
// user's own and the groups' never count either, and neither do those the user put in
// the folder (the room's record does not name them). Pictures are compared by their
// exact names, as the file system knows them, without their ".gif" or ".ico" (the two
// twins of a name count as one picture, both kept or both removed); a name in other
// letter case is another picture.
//
// One contact keeps only its newest picture: when another arrives from that contact,
// the ones fetched from it before in this run are removed, unless they stay by the rule
// above or are still someone's: the picture of any contact, or one fetched from another
// contact as well.
//
// All fetched pictures together have a bounded room as well: a picture is at most
// kMaxPictureSize bytes (the size of a picture a user may choose), and the pictures
// fetched from peers, in this run and earlier ones, take at most kRoomBytes. When it
// is full, a new picture takes the place of those used least recently (a picture is
// used when it arrives and each time a message window draws it), never of one that
// stays; a sender new to the user only ever takes the place of what such senders
// fetched, and they share kNewSendersBytes of the room. A picture that went stays in the
// contact list for the rest of the run and is fetched again at a later start.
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
    // The pictures (as compared) that never count: those the program ships, the user's
    // own and the groups'.
    QSet<QString> picturesNeverCounted(const colGroups &groups, const QString &ownPicture);
    // The pictures (as compared) that stay whatever arrives: those never counted, those
    // an open message window shows, and the current pictures of the contacts the user
    // has acted on, as things stand now.
    QSet<QString> picturesThatStay(const colUsers &users, const colGroups &groups, const QString &ownPicture);

    std::optional<QSet<QString>> m_shipped; // picture names as compared
    QString m_dataFolder;                   // native, ending in "/"; "" for PersonalPath()
    FetchedFileRoom m_room;
    QHash<QString, QStringList> m_fetched; // peer -> its newest picture (and its twin)
};
