#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Makes a new file at `path` that the file system says holds `size` bytes,
// none of them written (a sparse file): a large file at no cost.
inline void makeSparseFile(const QString& path, qint64 size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path.toStdString();
    const int truncated = ::ftruncate(fd, size);
    ::close(fd);
    ASSERT_EQ(truncated, 0) << path.toStdString();
}

// Makes a named pipe at `path`: opening it to read waits for a writer.
inline void makePipe(const QString& path)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

} // namespace qb::testsupport
