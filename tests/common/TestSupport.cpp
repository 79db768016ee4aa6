/*
 * Finds and reads test input files under the folder the build names in VARLO_TEST_FIXTURES.
 */
#include "TestSupport.h"

#include <QFile>

namespace testsupport {

QString fixturePath(const QString &name)
{
    return QStringLiteral(VARLO_TEST_FIXTURES) + QLatin1Char('/') + name;
}

QByteArray readFixture(const QString &name)
{
    QFile f(fixturePath(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace testsupport
