// tallyworth-reader: the process in which files from outside are parsed and
// recognised for the text reader, one request at a time over its standard
// input and output.

#include "QBExtraction/Reading/ReaderRequests.h"
#include "QBExtraction/Reading/ReaderService.h"

#include "Platform/ImageIO/ImageSource.h"

#include <QGuiApplication>
#include <QImageReader>

#include <sys/resource.h>

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Recognition's worker threads spin while they wait by default, which
    // starves the other reader processes; the threading library reads this
    // when it loads, so set it and start again once.
    if (!std::getenv("OMP_WAIT_POLICY")) {
        setenv("OMP_WAIT_POLICY", "PASSIVE", 1);
        execv("/proc/self/exe", argv);
        // Should that fail, read on as we are.
    }
    // Drawing the warm-up sample needs fonts, not a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
#if !defined(__SANITIZE_ADDRESS__)
    // A file that makes a parser take memory without end ends this process,
    // not the computer's patience.
    const rlim_t limit = rlim_t(4) << 30;
    const rlimit bounds{limit, limit};
    setrlimit(RLIMIT_AS, &bounds);
#endif
    // Under that cap, every image the declared-size rule admits may be
    // decoded whole (four bytes a pixel) where its format cannot be decoded
    // reduced; Qt's default would refuse those beyond 128 MB.
    using qb::platform::imageio::ImageSource;
    QImageReader::setAllocationLimit(int(ImageSource::maximumPixels * 4 / (1024 * 1024)) + 1);
    QGuiApplication app(argc, argv);
    return qb::extraction::serveReaderRequests(&qb::extraction::ReaderRequests::handle);
}
