// The record of fetched files on any file content: every line it gives names a plain
// file from a canonical address with a size of at least 0, no name twice, and what it
// gives written back reads back as itself.
#include "FuzzSupport.h"

#include "FetchedFileRecord.h"
#include "Ipv4.h"
#include "PlainName.h"

#include <QSet>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialize(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using fuzzsupport::check;
    const QList<FetchedFileRecord::Line> lines = FetchedFileRecord::parse(fuzzsupport::bytes(data, size));
    QSet<QString> names;
    QByteArray written =
        QByteArray(FetchedFileRecord::kVersionLine.data(), FetchedFileRecord::kVersionLine.size()) + '\n';
    for (const FetchedFileRecord::Line &line : lines) {
        check(isPlainName(line.name), "a recorded name is a plain name");
        check(isCanonicalIpv4(line.peer), "a recorded sender is a canonical address");
        check(line.size >= 0, "a recorded size is not negative");
        check(!names.contains(line.name), "a name is given once");
        names.insert(line.name);
        written += FetchedFileRecord::lineText(line);
    }
    check(FetchedFileRecord::parse(written) == lines, "a written record reads back as itself");
    return 0;
}
