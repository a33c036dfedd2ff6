#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qb::testsupport {

// Runs the test that calls it once more, in a process of its own, as a user
// without privileges, when the tests run as root: root reads and writes past
// every file mode, so checks of read-only folders and unreadable files would
// prove nothing there (and CI runs as root).
//
// Call it first in the test body:
//     if (rerunAsNormalUser())
//         return;
// As root, it runs the same test executable, filtered to this test, as the
// user "nobody" (uid and gid 65534) in a home folder of its own, records a
// failure unless that run passes, and answers true; the body then returns.
// As anyone else it answers false and the body runs here.
//
// The child gets the executable (linked, or copied) and a copy of the leak
// checker's suppressions in a folder it may enter: the build may lie in a
// folder only root may enter. What else the test reads must be readable by
// everyone.
inline bool rerunAsNormalUser()
{
    if (::geteuid() != 0)
        return false;
    constexpr uid_t nobody = 65534;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + '.' + info->name();

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/qb-normal-user-XXXXXX"));
    if (!home.isValid()) {
        ADD_FAILURE() << "no folder for the normal user's run";
        return true;
    }
    // A link where the file system allows one: the executable is large.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString executable = home.filePath(QStringLiteral("tests"));
    if (::link(QFile::encodeName(self).constData(), QFile::encodeName(executable).constData()) != 0 &&
        !QFile::copy(self, executable)) {
        ADD_FAILURE() << "the test executable could not be copied for the normal user's run";
        return true;
    }
    // The folders become the normal user's; the executable stays root's,
    // which everyone may run.
    const auto giveAway = [](const QString& path) {
        return ::chown(QFile::encodeName(path).constData(), nobody, nobody) == 0;
    };
    bool given = giveAway(home.path());
    for (const char* folder : {"tmp", ".config", ".local", ".local/share", ".cache", "run"}) {
        const QString path = home.filePath(QString::fromUtf8(folder));
        given = QDir().mkpath(path) && giveAway(path) && given;
    }
    ::chmod(QFile::encodeName(home.filePath(QStringLiteral("run"))).constData(), 0700);
    if (!given) {
        ADD_FAILURE() << "the normal user's folder could not be given to it";
        return true;
    }

    // The environment as it is, but for the folders of the user.
    const QByteArray root = QFile::encodeName(home.path());
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        if (name == "HOME" || name == "TMPDIR" || name == "XDG_CONFIG_HOME" || name == "XDG_DATA_HOME" ||
            name == "XDG_CACHE_HOME" || name == "XDG_RUNTIME_DIR" || name == "USER" || name == "LOGNAME")
            continue;
        if (name == "LSAN_OPTIONS") {
            // A suppressions file the user cannot read would end its run.
            std::string options = text.substr(text.find('=') + 1);
            const std::string key = "suppressions=";
            if (const auto at = options.find(key); at != std::string::npos) {
                const auto end = options.find(':', at);
                const std::string path = options.substr(at + key.size(), end - at - key.size());
                const QString copy = home.filePath(QStringLiteral("lsan-suppressions.txt"));
                if (QFile::copy(QString::fromStdString(path), copy)) {
                    giveAway(copy);
                    options.replace(at + key.size(), path.size(), QFile::encodeName(copy).toStdString());
                }
            }
            environment.push_back("LSAN_OPTIONS=" + options);
            continue;
        }
        environment.push_back(text);
    }
    const std::string base = root.toStdString();
    environment.push_back("HOME=" + base);
    environment.push_back("TMPDIR=" + base + "/tmp");
    environment.push_back("XDG_CONFIG_HOME=" + base + "/.config");
    environment.push_back("XDG_DATA_HOME=" + base + "/.local/share");
    environment.push_back("XDG_CACHE_HOME=" + base + "/.cache");
    environment.push_back("XDG_RUNTIME_DIR=" + base + "/run");
    environment.push_back("USER=nobody");
    environment.push_back("LOGNAME=nobody");

    const std::string program = QFile::encodeName(executable).toStdString();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(filter.c_str()),
                               nullptr};
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Only calls safe after fork in a process with threads, up to exec.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(root.constData()) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 ||
            ::setuid(nobody) != 0)
            ::_exit(120);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(121);
    }
    if (child < 0) {
        ADD_FAILURE() << "no process for the normal user's run: errno " << errno;
        return true;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the test failed when run as the user nobody (status " << status << "; its output is above)";
    // The run's files are the normal user's; root removes them all the same.
    return true;
}

} // namespace qb::testsupport
