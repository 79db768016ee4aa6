// vpfpack <folder> <output> [trailing zero bytes]
// Packs the files of one content folder into one packed resource file. The output is
// written beside its final name and renamed into place, so a failed run leaves no
// half-written file for the next build to take as up to date.

#include "VpfPacker.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: vpfpack <folder> <output> [trailing zero bytes]\n");
        return 2;
    }
    unsigned trailingZeros = 0;
    if (argc == 4) {
        char *end = nullptr;
        const unsigned long value = std::strtoul(argv[3], &end, 10);
        if (*argv[3] == '\0' || *end != '\0' || value > 16) {
            std::fprintf(stderr, "vpfpack: bad trailing zero count: %s\n", argv[3]);
            return 2;
        }
        trailingZeros = static_cast<unsigned>(value);
    }

    std::string packed;
    std::string error;
    if (!VpfPacker::packFolder(argv[1], trailingZeros, packed, error)) {
        std::fprintf(stderr, "vpfpack: %s\n", error.c_str());
        return 1;
    }

    const std::filesystem::path output(argv[2]);
    std::error_code ec;
    std::filesystem::create_directories(output.parent_path(), ec);
    std::filesystem::path temporary = output;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(packed.data(), static_cast<std::streamsize>(packed.size()));
        if (!out.good()) {
            std::fprintf(stderr, "vpfpack: cannot write %s\n", temporary.string().c_str());
            return 1;
        }
    }
    std::filesystem::rename(temporary, output, ec);
    if (ec) {
        std::fprintf(stderr, "vpfpack: cannot rename to %s: %s\n", output.string().c_str(), ec.message().c_str());
        return 1;
    }
    return 0;
}
