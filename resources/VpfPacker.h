#pragma once

#include <filesystem>
#include <string>

// Builds packed resource files: one record per file, each the file name, "?", the size
// in decimal, "?", the bytes and one zero byte. Standard library only, so that the
// build can run it as a host tool before anything else exists.
namespace VpfPacker {

// A name that can travel in a record and land as a plain file: printable ASCII
// without "?" (the separator) and without folder or drive separators.
bool isPackableName(const std::string &name);

// Appends one record.
void appendRecord(std::string &out, const std::string &name, const std::string &data);

// Packs every regular file directly inside folder, in byte order of their names,
// followed by trailingZeros zero bytes. Names beginning with "." are not packed (they
// keep otherwise empty folders in version control). Returns false with a reason in
// error when the folder cannot be packed: it is missing, holds a sub-folder or a name
// that is not packable, or a file cannot be read.
bool packFolder(const std::filesystem::path &folder, unsigned trailingZeros, std::string &out, std::string &error);

} // namespace VpfPacker
