#pragma once

#include <QString>

// The picture file a picture name stands for: the name itself when it ends in ".gif"
// or ".ico" (any letter case), else the name with ".gif" appended. The default picture
// is stored as "people" and is the file "people.gif".
QString pictureFileName(const QString &name);

// The picture name to use for a contact's or the own picture name: an ".ico" name
// becomes the ".gif" of the same base name when the data folder's "Images" folder holds
// that file, and stays as it is otherwise; any other name stays when its picture exists
// and becomes "unknownimage.gif" when it does not. A name without ".gif" or ".ico" at
// its end stands for that name with ".gif" appended, as everywhere pictures are loaded.
QString GetUserImageFilenameAsGifInsteadOfIco(const QString &name);
