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

bool ContactPictureRoom::chosen(const QString &picture, const colGroups &groups, const QString &ownPicture)
{
    if (picture == pictureOf(ownPicture))
        return true;
    for (const colGroups::Pointer &group : groups) {
        if (pictureOf(group->IconName) == picture)
            return true;
    }
    return false;
}

void ContactPictureRoom::open(const colGroups &groups, const QString &ownPicture)
{
    if (m_room.isOpen())
        return;
    const QString folder = m_dataFolder.isEmpty() ? dataFolderPath(QStringLiteral("Images"))
                                                  : nativePathFromWire(m_dataFolder, QStringLiteral("images"));
    m_room.open(folder, [&](const QString &name) {
        const QString picture = pictureOf(name);
        return shipped(picture) || chosen(picture, groups, ownPicture);
    });
}

bool ContactPictureRoom::reserve(const QString &peer, const QString &fileName, qint64 size, const colUsers &users,
                                 const colGroups &groups, const QString &ownPicture)
{
    open(groups, ownPicture);
    // Asked only when room must be made: what stays besides the pictures shown. A sender
    // new to the user makes room only from what such senders fetched, whoever shows it
    // now; the others keep the pictures the contacts the user already had show.
    std::optional<QSet<QString>> ofContactsHad;
    const bool newSender = m_room.isNewSender(peer);
    const auto keep = [&](const QString &name) {
        if (!ofContactsHad) {
            ofContactsHad.emplace();
            for (const colUsers::Pointer &user : users) {
                if (!newSender && !m_room.isNewSender(user->ipAddress))
                    ofContactsHad->insert(pictureOf(user->IconName));
            }
        }
        const QString picture = pictureOf(name);
        return ofContactsHad->contains(picture) || shipped(picture) || chosen(picture, groups, ownPicture);
    };
    return m_room.reserve(peer, fileName, size, keep);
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
    m_shipped.emplace();
    for (const QString &name : names)
        m_shipped->insert(pictureOf(name));
}

bool ContactPictureRoom::shipped(const QString &picture)
{
    if (!m_shipped)
        setShippedPictures(mdlVarloPackedFile::packedFileNames(QStringLiteral("USERIMAGES")));
    return m_shipped->contains(picture);
}

QStringList ContactPictureRoom::arrived(const QString &peer, const QString &fileName, qint64 size,
                                        const colUsers &users, const colGroups &groups, const QString &ownPicture)
{
    m_room.stored(peer, fileName, size);
    const QString newest = pictureOf(fileName);
    QStringList kept;
    QStringList older;
    for (const QString &name : m_fetched.value(peer))
        (pictureOf(name) == newest ? kept : older) << name;
    kept.removeAll(fileName);
    kept << fileName;
    m_fetched.insert(peer, kept);

    QSet<QString> shown;
    for (const QString &name : m_room.shownNow())
        shown.insert(pictureOf(name));
    const auto inUse = [&](const QString &picture) {
        if (shown.contains(picture) || shipped(picture) || chosen(picture, groups, ownPicture))
            return true;
        for (const colUsers::Pointer &user : users) {
            if (pictureOf(user->IconName) == picture)
                return true;
        }
        for (auto it = m_fetched.cbegin(); it != m_fetched.cend(); ++it) {
            if (std::any_of(it->cbegin(), it->cend(), [&](const QString &name) { return pictureOf(name) == picture; }))
                return true;
        }
        return false;
    };
    QStringList removed;
    for (const QString &name : std::as_const(older)) {
        if (isPlainName(name) && !inUse(pictureOf(name)) && m_room.removeFile(name)) {
            m_room.removed(name);
            removed << name;
        }
    }
    return removed;
}
