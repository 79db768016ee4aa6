#include "ClientVersion.h"

#include "mdlWinsock.h"

namespace {
constexpr int kFirstOldRevision = 1;
constexpr int kLastOldRevision = 558;
} // namespace

bool IsReallyOldVersion(const QString &version)
{
    QString rest = version;
    qint16 revision = 0;
    for (int part = 0; part < 3; ++part) {
        bool ok = false;
        revision = mdlWinsock::GetNextToken(rest, u".").trimmed().toShort(&ok);
        if (!ok)
            return false;
    }
    return revision >= kFirstOldRevision && revision <= kLastOldRevision;
}
