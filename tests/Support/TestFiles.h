#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace qb::testsupport {

// The bytes of the file at `path`, or "(missing)" when it cannot be read.
inline QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Makes a new file at `path` holding `bytes`; fails the test when something
// is there already.
inline void writeNewFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::NewOnly)) << path.toStdString();
    file.write(bytes);
}

} // namespace qb::testsupport
