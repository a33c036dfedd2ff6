#pragma once

#include <dlfcn.h>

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
// /etc changes. The library reads the variable once per process, so the
// folder is one for the whole run; its backends read it at each sane_init.
class SaneTestScanner {
public:
    // Two virtual scanners ("test:0", "test:1"), drawing a grid.
    SaneTestScanner()
    {
        static QTemporaryDir folder;
        static const bool written = [] {
            if (!folder.isValid())
                return false;
            write(folder.filePath(QStringLiteral("dll.conf")), "test\n");
            write(folder.filePath(QStringLiteral("test.conf")),
                  "number_of_devices 2\ntest-picture \"Grid\"\nmode Gray\ndepth 8\n"
                  "resolution 50.0\nbr_x 80.0\nbr_y 100.0\n");
            qputenv("SANE_CONFIG_DIR", QFile::encodeName(folder.path()));
            return true;
        }();
        EXPECT_TRUE(written);
        folder_ = folder.path();
    }

    // Whether the test backend is installed; why not, when it is not.
    static bool available(std::string* missing)
    {
        for (const char* place :
             {"/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1",
              "/usr/lib/aarch64-linux-gnu/sane/libsane-test.so.1", "/usr/lib/sane/libsane-test.so.1"})
            if (QFileInfo::exists(QString::fromLatin1(place))) {
                // Kept loaded for the life of the test, so that what the
                // backend's reader threads leave when they are cancelled is
                // reported under its name (and suppressed as the backend's).
                static void* const kept = dlopen(place, RTLD_NOW | RTLD_LOCAL);
                (void)kept;
                return true;
            }
        if (missing)
            *missing = "the SANE test backend is not installed (apt-get install libsane1)";
        return false;
    }

    QString folder() const { return folder_; }

private:
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }

    QString folder_;
};

} // namespace qb::testsupport
