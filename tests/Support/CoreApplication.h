#pragma once

#include <QCoreApplication>

namespace qb::testsupport {

// The process's QCoreApplication, made on first use and kept for the rest
// of the run: tests of timers and cross-thread notices need an event loop.
inline QCoreApplication& coreApplication()
{
    if (QCoreApplication* existing = QCoreApplication::instance())
        return *existing;
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

} // namespace qb::testsupport
