#include "DamagedFile.h"

#include <QFile>
#include <QFileInfo>

namespace DamagedFile {

QString keepAside(const QString &path, Keep how, const QString &base)
{
    constexpr int kMaxKeptAside = 100;
    const QString first = (base.isEmpty() ? path : base) + QLatin1String(".damaged");
    for (int n = 1; n <= kMaxKeptAside; ++n) {
        const QString name = n == 1 ? first : first + u'.' + QString::number(n);
        const QFileInfo taken(name);
        if (taken.exists() || taken.isSymLink())
            continue;
        // Neither renaming nor copying replaces a file that appeared under that name
        // meanwhile: the next name is tried then.
        if (how == Keep::Moved ? QFile::rename(path, name) : QFile::copy(path, name))
            return name;
        if (!QFileInfo(name).exists())
            break;
    }
    return QString();
}

} // namespace DamagedFile
