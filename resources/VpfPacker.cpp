/*
 * Turns a folder into one byte string of records. packFolder lists the folder and refuses anything
 * it cannot pack, sorts the names, then hands each file's bytes to appendRecord and pads the end
 * with zeros. isPackableName keeps a name from holding the separator, which would break its
 * record. The output is only ever appended to, and a read failure can leave earlier records
 * already in it.
 */
#include "VpfPacker.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace VpfPacker {

bool isPackableName(const std::string &name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // Any byte above 0x7E fails, so a name with a non-ASCII letter in UTF-8 is refused. A space
    // (0x20) passes.
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return c >= 0x20 && c <= 0x7E && c != '?' && c != '/' && c != '\\' && c != ':'; });
}

void appendRecord(std::string &out, const std::string &name, const std::string &data)
{
    // For example, name "a.txt" with data "hi" appends "a.txt?2?hi" and one zero byte. The size
    // lets a reader take data that holds "?" or zero bytes whole.
    out += name;
    out += '?';
    out += std::to_string(data.size());
    out += '?';
    out += data;
    out += '\0';
}

bool packFolder(const std::filesystem::path &folder, unsigned trailingZeros, std::string &out, std::string &error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        error = "not a folder: " + folder.string();
        return false;
    }
    std::vector<fs::path> files;
    // Only a failure to open the folder lands in ec. It yields no entries and is reported after
    // the loop.
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Checked before the type, so a hidden sub-folder is skipped rather than refused.
        if (name.front() == '.')
            continue;
        // is_regular_file follows symbolic links, so a link to a regular file is packed under the
        // link's name.
        if (!entry.is_regular_file()) {
            error = "not a regular file: " + entry.path().string();
            return false;
        }
        if (!isPackableName(name)) {
            error = "name cannot be packed: " + entry.path().string();
            return false;
        }
        files.push_back(entry.path());
    }
    if (ec) {
        error = "cannot list " + folder.string() + ": " + ec.message();
        return false;
    }
    // The listing order is unspecified, so sorting makes the same folder pack to the same bytes on
    // every run.
    std::sort(files.begin(), files.end(),
              [](const fs::path &a, const fs::path &b) { return a.filename().string() < b.filename().string(); });

    for (const fs::path &file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.is_open() || in.bad()) {
            error = "cannot read " + file.string();
            return false;
        }
        appendRecord(out, file.filename().string(), data);
    }
    // These come after the last record's own zero byte.
    out.append(trailingZeros, '\0');
    return true;
}

} // namespace VpfPacker
