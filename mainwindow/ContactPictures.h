#pragma once

#include "PictureList.h"

#include <QImage>
#include <QString>
#include <QStringList>

// The main window's two picture lists and the rules that turn a picture name and a
// status into the key under which the contact list, the message windows and the tray
// find an image.
//
// A picture key is the picture's file name with its extension ("people.gif") followed
// by the status suffix: "" online, ".OFFLINE" offline and invisible, ".AWAY", ".DND".
// Every loaded picture is held under its key and under the key with each suffix; the
// suffixed variants are composed from the picture (washed out, or with a banner).
class ContactPictures
{
public:
    // Which variant ComposeStatusIcons builds.
    enum class StatusVariant { Offline, Away, DoNotDisturb };

    // The status suffixes of picture keys, and the key shown for a picture not loaded.
    static constexpr QLatin1StringView kOfflineSuffix{".OFFLINE"};
    static constexpr QLatin1StringView kAwaySuffix{".AWAY"};
    static constexpr QLatin1StringView kDndSuffix{".DND"};
    static constexpr QLatin1StringView kUnknownPicture{"unknownimage.gif"};

    static constexpr int kLargeSize = 32;
    static constexpr int kSmallSize = 16;
    // An offline variant keeps this share of its colour (the rest turns grey) and of
    // its distance from white: a pale picture whose shades keep their order, so that
    // gradients stay smooth and no colour but white becomes the transparent mask.
    static constexpr double kOfflineColour = 0.5;
    static constexpr double kOfflineDepth = 0.4;
    static QRgb washedOut(QRgb pixel);

    // Both lists start with the built-in pictures.
    ContactPictures();
    // The lists' deferred drawings refer to this object.
    ContactPictures(const ContactPictures &) = delete;
    ContactPictures &operator=(const ContactPictures &) = delete;

    PictureList IL{kLargeSize};      // 32 x 32; the list the key lookups search
    PictureList ILSmall{kSmallSize}; // 16 x 16, the same keys at the same positions

    // The position of the key in IL (exact comparison), -1 when it is not there.
    int GetImageListIndexFromKey(const QString &key) const;

    // Loads a picture of the data folder's "Images" folder into both lists under its
    // name (".gif" appended when the name ends in neither ".gif" nor ".ico"), with its
    // three status variants. A missing or unreadable file, or a name that is not a
    // plain file name, gives the default picture "people" instead. Keys the lists
    // already hold keep their images. Always true.
    bool LoadUserImageIntoImageLists(const QString &name);

    // One status variant of a picture at size x size: the picture drawn stretched on
    // white, then washed out or covered by the banner, and last every pure white pixel
    // made transparent.
    static QImage ComposeStatusIcons(const QImage &picture, int size, StatusVariant variant, const QImage &banner);

    // The key for a contact's picture name and status. An ".ico" name is replaced by
    // its ".gif" twin when "Images" holds that file (loading it when needed). A
    // suffixed key that no list holds becomes the matching "unknownimage.gif" key; an
    // online key is returned unchanged.
    QString GetUserImageKey(const QString &name, qint32 status);

    // The key itself when IL holds it, else kUnknownPicture.
    QString shownKey(const QString &key) const;

    // The status suffix of a status code ("" for online and unknown codes).
    static QString statusSuffix(qint32 status);

    // The key without any ".OFFLINE", ".AWAY" and ".DND" (exact letter case).
    static QString GetCleanImageName(const QString &key);

    // Whether the data folder's "Images" folder holds a file of that plain name.
    static bool pictureFileExists(const QString &fileName);
    // Whether the picture of that name comes from a readable file of "Images" (".gif"
    // appended as for loading); the default picture "people" always can.
    bool canLoadPicture(const QString &name) const;

    // The ".gif" files of the data folder's "Images" folder, sorted by name: the
    // pictures the preferences window offers.
    static QStringList iconList();

private:
    QImage loadPictureFile(const QString &name, int size) const;
    void addWithVariants(PictureList &list, const QString &name, const QImage &picture);
};
