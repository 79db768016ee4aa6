#include "ContactPictureRoom.h"

#include "PackedRecords.h"
#include "PlainName.h"
#include "Windows1252.h"
#include "colGroups.h"
#include "colUsers.h"
#include "mdlVarloPackedFile.h"

#include <algorithm>

namespace {

// A picture name as pictures are compared: lower case, without ".gif" or ".ico".
QString pictureOf(const QString &name)
{
    QString picture = name.toLower();
    if (picture.endsWith(QLatin1String(".gif")) || picture.endsWith(QLatin1String(".ico")))
        picture.chop(4);
    return picture;
}

} // namespace

void ContactPictureRoom::setShippedPictures(const QStringList &names)
{
    m_shipped.emplace();
    for (const QString &name : names)
        m_shipped->insert(pictureOf(name));
}

bool ContactPictureRoom::shipped(const QString &picture)
{
    if (!m_shipped) {
        QStringList names;
        const QByteArray packed = mdlVarloPackedFile::loadPackedResource(QStringLiteral("USERIMAGES"));
        PackedRecords::Reader reader(packed);
        PackedRecords::Record record;
        while (reader.next(record))
            names << Windows1252::toUnicode(record.name);
        setShippedPictures(names);
    }
    return m_shipped->contains(picture);
}

QStringList ContactPictureRoom::arrived(const QString &peer, const QString &fileName, const colUsers &users,
                                        const colGroups &groups, const QString &ownPicture)
{
    const QString newest = pictureOf(fileName);
    QStringList kept;
    QStringList older;
    for (const QString &name : m_fetched.value(peer))
        (pictureOf(name) == newest ? kept : older) << name;
    kept.removeAll(fileName);
    kept << fileName;
    m_fetched.insert(peer, kept);

    const auto inUse = [&](const QString &picture) {
        if (picture == pictureOf(ownPicture) || shipped(picture))
            return true;
        for (const colUsers::Pointer &user : users) {
            if (pictureOf(user->IconName) == picture)
                return true;
        }
        for (const colGroups::Pointer &group : groups) {
            if (pictureOf(group->IconName) == picture)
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
        if (isPlainName(name) && !inUse(pictureOf(name)))
            removed << name;
    }
    return removed;
}
