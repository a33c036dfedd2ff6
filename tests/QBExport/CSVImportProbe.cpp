// A second program that imports a CSV file into a library, for tests that
// end a process in the middle of an import:
//   csv-import-probe LIBRARY.store FILE.csv
// prints "importing" once the rows are read and the import begins, and the
// number of receipts imported when it is done.

#include "QBExport/CsvImport/CSVImportPlan.h"
#include "QBExport/CsvImport/CSVImporter.h"

#include "QBCore/Model/SchemaV4.h"

#include "Platform/ObjectStore/ModelContainer.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace qb;

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: csv-import-probe LIBRARY.store FILE.csv\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    const auto plan = exporting::CSVImportPlan::read(file.readAll(), core::RegionProfile::greece);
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
    return 0;
}
