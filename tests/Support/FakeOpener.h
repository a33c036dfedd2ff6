#pragma once

// The desktop's file opener as tests see it: an environment variable set
// for a test's length, and a stand-in `xdg-open` that PATH finds instead of
// the real one, recording what it was asked to open.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace qb::testsupport {

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QString& value)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name))
        , old_(qgetenv(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    ~ScopedVariable()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// PATH holds only a folder of this object's own. With `installed`, that
// folder has an `xdg-open` that appends its argument to a log, one line per
// call, and ends with `exitCode` (3 is xdg-open's "no program for this
// kind", 4 "the program failed") after `seconds` (as a viewer it waited
// for); without, there is no xdg-open to be found at all.
class FakeOpener {
public:
    explicit FakeOpener(bool installed, int exitCode = 0, double seconds = 0)
    {
        if (!installed)
            return;
        QFile script(QDir(folder_.path()).filePath(QStringLiteral("xdg-open")));
        if (!script.open(QIODevice::WriteOnly))
            return;
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$$\" >> '%4'\nprintf '%s\\n' \"$1\" >> "
                                    "'%1'\n/bin/sleep %3\nexit %2\n")
                         .arg(log(), QString::number(exitCode), QString::number(seconds), pids())
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The paths it was asked to open, in order.
    QStringList opened() const
    {
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // True once every xdg-open it ran has ended and been reaped. QProcess
    // reaps its program in the same call that emits finished(), so on the
    // GUI thread whatever finished() does has then been done.
    bool allEnded() const
    {
        QFile file(pids());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QStringList ids = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            if (QFile::exists(QStringLiteral("/proc/") + id))
                return false;
        }
        return !ids.isEmpty();
    }

private:
    QString log() const { return QDir(folder_.path()).filePath(QStringLiteral("opened.log")); }
    QString pids() const { return QDir(folder_.path()).filePath(QStringLiteral("pids.log")); }

    QTemporaryDir folder_;
    ScopedVariable path_{"PATH", folder_.path()};
};

// The two ways a file fails to open that FakeOpener stages, with words the
// person's alert must hold for each.
struct OpenerFailure {
    const char* name;
    bool installed;
    int exitCode;
    const char* says;
};
inline constexpr OpenerFailure openerFailures[] = {
    {"no xdg-open", false, 0, "Install the package xdg-utils"},
    {"no program for the kind", true, 3, "No program on this computer could open"},
};

} // namespace qb::testsupport
