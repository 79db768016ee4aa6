#pragma once

#include <QImage>
#include <QStringList>

// The pictures the program carries itself: the default contact picture, the status
// icons, the two status banners, the message blink states, the group mark and the menu
// and window icons. They are drawn, so they are sharp at either list size.
namespace BuiltInPictures {

// The keys in the order the picture lists hold them.
const QStringList &keys();

// The picture under a key at size x size pixels; a null image for an unknown key.
// The banners ("awaybanner", "dndbanner") are transparent except for a badge in their
// lower-right quarter, so a contact picture drawn under them stays visible.
QImage picture(const QString &key, int size);

} // namespace BuiltInPictures
