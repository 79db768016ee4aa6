// The record of fetched files on any file content: it reads no more lines than it is
// allowed, every line it gives names a plain file from a canonical address with a size
// of at least 0, no name twice, and what it gives written back reads back as itself,
// undamaged.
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
    // Few lines, so that the bound is met often.
    constexpr qsizetype kMaxLines = 16;
    const FetchedFileRecord::Contents contents = FetchedFileRecord::parse(fuzzsupport::bytes(data, size), kMaxLines);
    const QList<FetchedFileRecord::Line> &lines = contents.lines;
    check(contents.lineCount <= kMaxLines && lines.size() <= contents.lineCount, "no more lines than allowed");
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
    const FetchedFileRecord::Contents again = FetchedFileRecord::parse(written, kMaxLines);
    check(again.lines == lines && !again.damaged, "a written record reads back as itself");
    return 0;
}
