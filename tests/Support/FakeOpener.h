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
// kind"); without, there is no xdg-open to be found at all.
class FakeOpener {
public:
    explicit FakeOpener(bool installed, int exitCode = 0)
    {
        if (!installed)
            return;
        QFile script(QDir(folder_.path()).filePath(QStringLiteral("xdg-open")));
        if (!script.open(QIODevice::WriteOnly))
            return;
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\nexit %2\n")
                         .arg(log(), QString::number(exitCode))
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

private:
    QString log() const { return QDir(folder_.path()).filePath(QStringLiteral("opened.log")); }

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
    {"no program for the kind", true, 3, "No program on this computer opens"},
};

} // namespace qb::testsupport
