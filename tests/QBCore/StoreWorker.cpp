// A second process on a library, for tests of two processes on one store:
//   qbcore-store-worker STORE SEED STEPS
// does STEPS steps of random library work, then prints its tally. Exits 1
// when a save failed for another reason than a conflict.

#include "RandomLibraryWork.h"

#include "Platform/ObjectStore/ModelContainer.h"
#include "QBCore/Model/SchemaV4.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: qbcore-store-worker STORE SEED STEPS\n");
        return 2;
    }
    auto container =
        qb::objectstore::ModelContainer::open(QString::fromLocal8Bit(argv[1]), qb::core::SchemaV4::schema());
    if (!container) {
        std::fprintf(stderr, "%s\n", qPrintable(container.error().description()));
        return 1;
    }
    qb::objectstore::ModelContext context(**container);
    qb::testsupport::RandomLibraryWork work(context,
                                            static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)));
    const int steps = std::atoi(argv[3]);
    for (int i = 0; i < steps; ++i)
        work.step();
    work.finish();
    const auto& tally = work.tally();
    std::printf("%d steps, %d saves, %d conflicts\n", tally.steps, tally.saves, tally.conflicts);
    if (!tally.failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(tally.failure));
        return 1;
    }
    return 0;
}
