/*
 * Keeps the pictures fetched from contacts within a bounded room in the images folder and decides
 * which fetched pictures may go. Names are compared through pictureOf, so a picture's ".gif" and
 * ".ico" twins count as one picture. The room is opened lazily, at the first reserve or shown
 * call. When it opens, the pictures that never count (shipped, the user's own, groups') are kept
 * out of its record. reserve works out the protected set only when the room must make space.
 * arrived records each peer's newest picture and deletes that peer's older ones unless they stay
 * or are still in use.
 */
#include "ContactPictureRoom.h"

#include "PlainName.h"
#include "ProgramFolders.h"
#include "colGroups.h"
#include "colUsers.h"
#include "mdlVarloPackedFile.h"

#include <algorithm>

namespace {

// A picture name as pictures are compared: the file name as it stands (names in other
// letter case are other files), without its ".gif" or ".ico", so the two twins that
// show one picture compare equal.
QString pictureOf(const QString &name)
{
    // Only a lowercase-or-uppercase four-letter extension is chopped, and letter case elsewhere is
    // kept: "Cat.GIF" and "Cat.ico" both give "Cat", while "cat.gif" gives "cat", another picture.
    QString picture = name;
    if (picture.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)
        || picture.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive))
        picture.chop(4);
    return picture;
}

} // namespace

ContactPictureRoom::ContactPictureRoom()
    // One contact keeps only its newest picture: the room of one sender is the whole.
    : m_room({kMaxPictureSize, kRoomFiles, kRoomBytes, kRoomFiles, kRoomBytes, kNewSendersFiles, kNewSendersBytes})
{
}

void ContactPictureRoom::setDataFolder(const QString &nativeFolder)
{
    m_dataFolder = nativeFolder;
}

QSet<QString> ContactPictureRoom::picturesNeverCounted(const colGroups &groups, const QString &ownPicture)
{
    // The shipped set comes from the packed USERIMAGES names on first use, unless
    // setShippedPictures filled it before.
    if (!m_shipped)
        setShippedPictures(mdlVarloPackedFile::packedFileNames(QStringLiteral("USERIMAGES")));
    QSet<QString> pictures = *m_shipped;
    pictures.insert(pictureOf(ownPicture));
    for (const colGroups::Pointer &group : groups)
        pictures.insert(pictureOf(group->IconName));
    return pictures;
}

QSet<QString> ContactPictureRoom::picturesThatStay(const colUsers &users, const colGroups &groups,
                                                   const QString &ownPicture)
{
    QSet<QString> pictures = picturesNeverCounted(groups, ownPicture);
    for (const QString &name : m_room.shownNow())
        pictures.insert(pictureOf(name));
    for (const colUsers::Pointer &user : users) {
        if (!m_room.isNewSender(user->ipAddress))
            pictures.insert(pictureOf(user->IconName));
    }
    return pictures;
}

void ContactPictureRoom::open(const colGroups &groups, const QString &ownPicture)
{
    // Opening happens once; later calls return here, so groups or an own picture changed since do
    // not alter what the room left out.
    if (m_room.isOpen())
        return;
    // The folder is resolved now rather than in setDataFolder, so a folder created after that call
    // is the one used.
    const QString folder = m_dataFolder.isEmpty() ? dataFolderPath(QStringLiteral("Images"))
                                                  : nativePathFromWire(m_dataFolder, QStringLiteral("images"));
    const QSet<QString> neverCounted = picturesNeverCounted(groups, ownPicture);
    m_room.open(folder, [&](const QString &name) { return neverCounted.contains(pictureOf(name)); });
}

bool ContactPictureRoom::reserve(const QString &peer, const QString &fileName, qint64 size, const colUsers &users,
                                 const colGroups &groups, const QString &ownPicture)
{
    open(groups, ownPicture);
    // Asked only when room must be made.
    std::optional<QSet<QString>> staying;
    return m_room.reserve(peer, fileName, size, [&](const QString &name) {
        // The set is built at most once per reserve call, however many candidates the room weighs.
        if (!staying)
            staying = picturesThatStay(users, groups, ownPicture);
        return staying->contains(pictureOf(name));
    });
}

void ContactPictureRoom::shown(const QString &fileName, const colGroups &groups, const QString &ownPicture)
{
    open(groups, ownPicture);
    m_room.used(fileName);
}

void ContactPictureRoom::release(const QString &peer, const QString &fileName)
{
    m_room.release(peer, fileName);
}

void ContactPictureRoom::setShippedPictures(const QStringList &names)
{
    // emplace replaces any earlier set rather than adding to it.
    m_shipped.emplace();
    for (const QString &name : names)
        m_shipped->insert(pictureOf(name));
}

QStringList ContactPictureRoom::arrived(const QString &peer, const QString &fileName, qint64 size,
                                        const colUsers &users, const colGroups &groups, const QString &ownPicture)
{
    m_room.stored(peer, fileName, size);
    const QString newest = pictureOf(fileName);
    QStringList kept;
    QStringList older;
    // The peer's earlier fetches are split by picture. Say it had ["x.gif", "y.gif"] and "x.ico"
    // arrives: kept becomes ["x.gif", "x.ico"] and older ["y.gif"].
    for (const QString &name : m_fetched.value(peer))
        (pictureOf(name) == newest ? kept : older) << name;
    // Removing and re-adding fileName keeps it once, at the end, even when it arrived again.
    kept.removeAll(fileName);
    kept << fileName;
    // Stored before inUse is gathered, so the peer's new list itself counts as in use below.
    m_fetched.insert(peer, kept);
    if (older.isEmpty())
        return {};

    // What stays, and what is still someone's picture.
    QSet<QString> inUse = picturesThatStay(users, groups, ownPicture);
    for (const colUsers::Pointer &user : users)
        inUse.insert(pictureOf(user->IconName));
    for (auto it = m_fetched.cbegin(); it != m_fetched.cend(); ++it) {
        for (const QString &name : *it)
            inUse.insert(pictureOf(name));
    }
    QStringList removed;
    for (const QString &name : std::as_const(older)) {
        // A name enters the returned list only when the file was actually removed.
        if (isPlainName(name) && !inUse.contains(pictureOf(name)) && m_room.removeFile(name)) {
            m_room.removed(name);
            removed << name;
        }
    }
    return removed;
}
