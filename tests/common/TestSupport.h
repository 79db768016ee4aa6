#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// Absolute path of a file under tests/fixtures.
QString fixturePath(const QString &name);

// Whole content of a fixture file; empty when it cannot be read.
QByteArray readFixture(const QString &name);

} // namespace testsupport
