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

// The room the pictures fetched from one contact take in the "Images" folder: only its
// newest one is kept. When another arrives from that contact, the ones fetched from it
// before are removed, except a picture that the program ships, the user's own picture,
// one that any contact or group shows, and one fetched from another contact as well.
// Pictures are compared by their exact names, as the file system knows them, without
// their ".gif" or ".ico" (the two twins of a name count as one picture, both kept or
// both removed); a name in other letter case is another picture, an older one of that
// contact removed like any other. Only what
// this run fetched is ever removed: a picture that was there before (shipped, put there
// by the user, fetched in an earlier run) is not removed.
//
// All fetched pictures together have a bounded room as well (FetchedFileRoom): a
// picture is a small avatar, at most kMaxPictureSize bytes, and the pictures fetched
// from peers, in this run and earlier ones, take at most kRoomBytes. A picture beyond
// either is not fetched, and the contact shows the default picture; nothing is removed
// to make room. Shipped pictures, the user's own and the groups' are never counted.
class ContactPictureRoom
{
public:
    // The shipped pictures are 32 x 32 GIFs of at most 1.5 KiB; 64 KiB holds a picture of
    // several times that size with many frames.
    static constexpr qint64 kMaxPictureSize = 64 * 1024;
    // Room for 512 pictures of the largest size, thousands of usual ones.
    static constexpr qint64 kRoomBytes = 32 * 1024 * 1024;
    static constexpr int kRoomFiles = 4096;
    // Of it, what senders new to the user may take, with the pictures of earlier runs:
    // the rest stays for the contacts the user already had, however many addresses a
    // flood comes from.
    static constexpr qint64 kNewSendersBytes = 16 * 1024 * 1024;
    static constexpr int kNewSendersFiles = 2048;

    ContactPictureRoom();

    // The folder the fetched pictures are stored in, counted before the first fetch;
    // the data folder's "Images" unless set.
    void setImagesFolder(const QString &nativeFolder);
    // Whether the user already had a sender (FetchedFileRoom::setAlreadyHad).
    void setAlreadyHad(std::function<bool(const QString &)> alreadyHad) { m_room.setAlreadyHad(std::move(alreadyHad)); }
    // The pictures the program ships, kept whoever fetched them; the program's own
    // packed pictures unless set (tests).
    void setShippedPictures(const QStringList &names);

    // Holds room for fileName, of size bytes, about to be fetched from peer; false when
    // it is too large or the room is full. The pictures in the folder are counted first.
    bool reserve(const QString &peer, const QString &fileName, qint64 size, const colGroups &groups,
                 const QString &ownPicture);
    // The fetch of fileName from peer ended without a picture.
    void release(const QString &peer, const QString &fileName);

    // fileName, size bytes fetched from peer, has been stored: it is the peer's newest
    // picture. Returns the names of the peer's older pictures that are to be removed now.
    QStringList arrived(const QString &peer, const QString &fileName, qint64 size, const colUsers &users,
                        const colGroups &groups, const QString &ownPicture);
    // A picture of the folder has been removed.
    void removed(const QString &fileName) { m_room.removed(fileName); }

    const FetchedFileRoom &room() const { return m_room; }

private:
    // Whether a picture (as compared) is one the program ships.
    bool shipped(const QString &picture);

    // Whether a picture (as compared) is the user's or a group's.
    static bool chosen(const QString &picture, const colGroups &groups, const QString &ownPicture);

    std::optional<QSet<QString>> m_shipped; // picture names as compared
    QString m_imagesFolder;                 // native; "" for the data folder's
    FetchedFileRoom m_room;
    QHash<QString, QStringList> m_fetched; // peer -> its newest picture (and its twin)
};
