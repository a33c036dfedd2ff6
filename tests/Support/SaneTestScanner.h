#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qb::testsupport {

// The scanner library's "test" backend (Debian libsane1), and nothing else,
// for the scanners of this process: a configuration folder of our own with
// a dll.conf that lists only "test", named by SANE_CONFIG_DIR, so nothing in
// /etc changes. The backend reads it at each sane_init; the variable stays
// set for the rest of the process.
class SaneTestScanner {
public:
    // `devices` virtual scanners ("test:0", "test:1", ...), drawing a grid.
    explicit SaneTestScanner(int devices = 2)
    {
        if (!folder_.isValid())
            return;
        write(QStringLiteral("dll.conf"), "test\n");
        write(QStringLiteral("test.conf"), "number_of_devices " + QByteArray::number(devices) +
                                               "\ntest-picture \"Grid\"\nmode Gray\ndepth 8\n"
                                               "resolution 50.0\nbr_x 80.0\nbr_y 100.0\n");
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(folder_.path()));
    }

    // Whether the test backend is installed; why not, when it is not.
    static bool available(std::string* missing)
    {
        for (const char* place :
             {"/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1",
              "/usr/lib/aarch64-linux-gnu/sane/libsane-test.so.1", "/usr/lib/sane/libsane-test.so.1"})
            if (QFileInfo::exists(QString::fromLatin1(place)))
                return true;
        if (missing)
            *missing = "the SANE test backend is not installed (apt-get install libsane1)";
        return false;
    }

    QString folder() const { return folder_.path(); }

private:
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QTemporaryDir folder_;
};

} // namespace qb::testsupport
