// tallyworth-reader: the process in which files from outside are parsed and
// recognised for the text reader, one request at a time over its standard
// input and output.

#include "QBExtraction/Reading/ReaderRequests.h"
#include "QBExtraction/Reading/ReaderService.h"

#include <QGuiApplication>

#include <sys/resource.h>

int main(int argc, char** argv)
{
    // Drawing the warm-up sample needs fonts, not a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
#if !defined(__SANITIZE_ADDRESS__)
    // A file that makes a parser take memory without end ends this process,
    // not the computer's patience.
    const rlim_t limit = rlim_t(4) << 30;
    const rlimit bounds{limit, limit};
    setrlimit(RLIMIT_AS, &bounds);
#endif
    QGuiApplication app(argc, argv);
    return qb::extraction::serveReaderRequests(&qb::extraction::ReaderRequests::handle);
}
