/*
 * Locates and reads test fixture files and checks that pieces of text occur in a given order.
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

bool appearsInOrder(const QString &text, const QStringList &parts)
{
    qsizetype from = 0;
    for (const QString &part : parts) {
        const qsizetype at = text.indexOf(part, from);
        if (at < 0)
            return false;
        // The next search starts after this match, so parts cannot overlap: {"ab","ab"} in "abab"
        // passes, {"aba","ba"} fails; an empty list passes.
        from = at + part.size();
    }
    return true;
}

} // namespace testsupport
