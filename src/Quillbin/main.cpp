#include "Platform/Desktop/ProgramFiles.h"
#include "QBAgent/CommandLine/AgentCommandLine.h"

#include <QFile>
#include <QStringList>

#include <dlfcn.h>

#include <cstdio>

// `tallyworth` links only what agents' commands need, so that a command
// starts in a few milliseconds; the application's windows, readers and store
// are in a library loaded once the program is to become the application.
int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // `tallyworth <command>`, `tallyworth mcp`: a tool for agents and
    // scripts that talks to the running application and never becomes one.
    if (const std::optional<int> status =
            qb::agent::AgentCommandLine::run(arguments.mid(1), QStringLiteral(QB_VERSION)))
        return qb::agent::AgentCommandLine::closeOutput(*status);

    const QString module =
        qb::desktop::ProgramFiles::applicationModule(qb::agent::AgentCommandLine::executablePath());
    if (module.isEmpty()) {
        std::fprintf(stderr,
                     "tallyworth: Tallyworth can't start because its file %s is missing. "
                     "Install Tallyworth again.\n",
                     qb::desktop::ProgramFiles::applicationModuleName);
        return 1;
    }
    // Never closed: the application's statics go at exit.
    void* handle = ::dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL);
    using Entry = int (*)(int, char**);
    const auto entry =
        handle ? reinterpret_cast<Entry>(::dlsym(handle, "tallyworthApplicationMain")) : nullptr;
    if (!entry) {
        std::fprintf(stderr,
                     "tallyworth: Tallyworth can't start because %s can't be loaded (%s). "
                     "Install Tallyworth again.\n",
                     qPrintable(module), ::dlerror());
        return 1;
    }
    return entry(argc, argv);
}
