// The unpacker of packed resource files on any bytes: the records it writes land in
// the target folder and nowhere else.
#include "FuzzSupport.h"

#include "PackedRecords.h"
#include "mdlVarloPackedFile.h"

#include <QDir>
#include <QDirIterator>

namespace {

class GoOn : public UnpackErrorQuestion
{
public:
    bool askToContinue(int, const QString &) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialize(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzsupport::bytes(data, size);

    PackedRecords::Reader reader(input);
    PackedRecords::Record record;
    qsizetype total = 0;
    while (reader.next(record))
        total += record.data.size();
    fuzzsupport::check(total <= input.size(), "records lie inside the buffer");
    PackedRecords::findRecord(input, QStringLiteral("emoticons.txt"));

    // Unpacked into target/ inside a sandbox folder: nothing may appear beside target/.
    const QString sandbox = fuzzsupport::folder(QStringLiteral("unpack"));
    const QString target = sandbox + QStringLiteral("/target/");
    QDir().mkpath(target);
    GoOn question;
    mdlVarloPackedFile::VPF_UnpackBuffer(input, target, question);
    const QStringList beside = QDir(sandbox).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    fuzzsupport::check(beside == QStringList{QStringLiteral("target")}, "nothing is written outside the folder");
    QDirIterator below(target, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    fuzzsupport::check(!below.hasNext(), "no folder is made inside the folder");
    QDir(sandbox).removeRecursively();
    return 0;
}
