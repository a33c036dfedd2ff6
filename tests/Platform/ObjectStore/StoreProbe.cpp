// A second program on a test store, for tests that watch a save from
// outside (its system calls) or need another process:
//   objectstore-probe replace-blob STORE   gives the only blob new bytes and saves

#include "TestModels.h"

#include "Platform/ObjectStore/ModelContainer.h"

#include <cstdio>

using namespace qb::testsupport;

int main(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[1]) != "replace-blob") {
        std::fprintf(stderr, "usage: objectstore-probe replace-blob STORE\n");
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
    blobs->front()->setData(QByteArray(128 * 1024, 'n'));
    const StoreStatus saved = context.save();
    if (!saved.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(saved.error().description()));
        return 1;
    }
    return 0;
}
