// A second program that imports a CSV file into a library, for tests that
// end a process in the middle of an import:
//   csv-import-probe LIBRARY.store FILE.csv [--peak-memory]
// prints "importing" once the rows are read and the import begins, and the
// number of receipts imported when it is done; with --peak-memory, then the
// process's peak resident memory in kB (VmHWM), reading and import
// included.

#include "QBExport/CsvImport/CSVImportPlan.h"
#include "QBExport/CsvImport/CSVImporter.h"

#include "QBCore/Model/SchemaV4.h"

#include "Platform/ObjectStore/ModelContainer.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstring>

using namespace qb;

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const bool peak = argc == 4 && std::strcmp(argv[3], "--peak-memory") == 0;
    if (argc != 3 && !peak) {
        std::fprintf(stderr, "usage: csv-import-probe LIBRARY.store FILE.csv [--peak-memory]\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    // The bytes stay while the rows are read and imported, as the import
    // sheet keeps them.
    const QByteArray bytes = file.readAll();
    const auto plan = exporting::CSVImportPlan::read(bytes, core::RegionProfile::greece);
    if (!plan) {
        std::fprintf(stderr, "no plan\n");
        return 1;
    }
    const auto rows =
        plan->makeRows(foundation::Calendar::current().gregorianEquivalent(), QStringLiteral("EUR"));
    auto container =
        objectstore::ModelContainer::open(QString::fromLocal8Bit(argv[1]), core::SchemaV4::schema());
    if (!container) {
        std::fprintf(stderr, "%s\n", qPrintable(container.error().description()));
        return 1;
    }
    std::printf("importing\n");
    std::fflush(stdout);
    const auto result = exporting::CSVImporter::apply(rows, **container, std::nullopt);
    if (!result) {
        std::fprintf(stderr, "%s\n", qPrintable(result.error().description()));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(result->imported));
    if (peak) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                std::printf("peak %s\n", line.mid(6).trimmed().split(' ').front().constData());
        }
    }
    return 0;
}
