// A second program on a test store, for tests that watch a save from
// outside (its system calls) or need another process:
//   objectstore-probe replace-blob STORE         gives the only blob new bytes and saves
//   objectstore-probe replace-blob-ahead STORE   the same, the bytes' file written ahead unflushed

#include "TestModels.h"

#include "Platform/ObjectStore/ModelContainer.h"

#include <cstdio>

using namespace qb::testsupport;

int main(int argc, char** argv)
{
    const std::string verb = argc == 3 ? argv[1] : "";
    if (verb != "replace-blob" && verb != "replace-blob-ahead") {
        std::fprintf(stderr, "usage: objectstore-probe replace-blob|replace-blob-ahead STORE\n");
        return 2;
    }
    auto container = ModelContainer::open(QString::fromLocal8Bit(argv[2]), testSchema());
    if (!container) {
        std::fprintf(stderr, "%s\n", qPrintable(container.error().description()));
        return 1;
    }
    ModelContext context(**container);
    auto blobs = context.fetch<Blob>(FetchDescriptor::of<Blob>());
    if (!blobs || blobs->size() != 1) {
        std::fprintf(stderr, "expected one blob\n");
        return 1;
    }
    // Bytes of each verb's own, so that one run after the other changes them.
    const QByteArray bytes(128 * 1024, verb == "replace-blob" ? 'n' : 'a');
    std::shared_ptr<qb::objectstore::ExternalStorage::Prewritten> ahead;
    if (verb == "replace-blob-ahead") {
        auto written = (*container)->externalStorage().prewriteUnflushed(bytes);
        if (!written || !*written) {
            std::fprintf(stderr, "the file could not be written ahead\n");
            return 1;
        }
        ahead = *written;
    }
    blobs->front()->setData(bytes);
    const StoreStatus saved = context.save();
    if (!saved.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(saved.error().description()));
        return 1;
    }
    return 0;
}
