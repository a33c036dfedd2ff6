// tallyworth-reader: the process in which files from outside are parsed and
// recognised for the text reader, one request at a time over its standard
// input and output.

#include "QBExtraction/Reading/ReaderRequests.h"
#include "QBExtraction/Reading/ReaderService.h"

#include "Platform/ImageIO/ImageSource.h"

#include <QGuiApplication>
#include <QImageReader>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Recognition's worker threads spin while they wait by default, which
    // starves the other reader processes; and each thread that recognises
    // starts a team of them for a share of each line's network, whose
    // meeting and parting cost more than they share out: with teams, the
    // 126 real scans on eight processes took 329 s of CPU and 49 s, with
    // none 188 s and 23 s (15 cores, load 25 to 28). A reader reads a scan's
    // lines on engines of its own at once instead. The
    // threading library reads these when it loads, so set them and start
    // again once.
    const bool waitSet = std::getenv("OMP_WAIT_POLICY");
    const bool limitSet = std::getenv("OMP_THREAD_LIMIT");
    if (!waitSet || !limitSet) {
        if (!waitSet)
            setenv("OMP_WAIT_POLICY", "PASSIVE", 1);
        if (!limitSet)
            setenv("OMP_THREAD_LIMIT", "1", 1);
        execv("/proc/self/exe", argv);
        // Should that fail, read on as we are.
    }
    // Drawing the warm-up sample needs fonts, not a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
#if !defined(__SANITIZE_ADDRESS__)
    // Each thread that allocates gets an arena of its own, 64 MB of address
    // space each, kept: recognition's threads (a scan's lines read on a few
    // engines at once, each with its network's own threads) left a reader
    // at 1.6 GB after a scan, past what the pool lets a process keep for the
    // next job under the limit below, so most were ended after one job and
    // their followers loaded their engines anew. With four arenas a reader
    // stays near 0.7 GB (its peak 1.8 -> 0.8 GB), resident memory the same.
    mallopt(M_ARENA_MAX, 4);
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
