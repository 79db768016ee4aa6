#pragma once

#include <QString>

// The user's special folders, asked by the ids the program has always used.
namespace mdlSpecialFolders {

// The user's documents folder.
inline constexpr int kPersonalFolderId = 5;
// The user's application-data folder: the base of the data folder.
inline constexpr int kAppDataFolderId = 0x1A;

// The native path of the folder with that id, without a trailing separator; "" for an
// id the program does not know or a folder the system cannot name. Documents follow
// the XDG user folders; application data is $XDG_DATA_HOME (default ~/.local/share).
QString GetSpecialFolder(int folderId);

} // namespace mdlSpecialFolders
