// What the Libraries window's receipt counts cost: 50 known library files
// of 10,000 receipts each (one in 20 in Recently Deleted), counted from
// their stores on disk as a recount does, off the GUI thread.

#include "Quillbin/Libraries/LibrariesWindow.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Storage/LibraryFileInfo.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace qb;

namespace {

constexpr int kLibraries = 50;
constexpr int kReceipts = 10'000;

// Copies the tree under `from` into `to`, hidden entries included, and stops at the first failure,
// leaving what was already copied in place.
bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The rest of the path keeps its leading slash: "<from>/a/b" gives "/a/b", which is
        // appended to `to`.
        const QString target = to + path.mid(from.size());
        // A folder that already exists is fine for mkpath, but QFile::copy refuses to overwrite,
        // so a target that already holds one of the files makes the copy fail.
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target))
            return false;
    }
    return true;
}

// Made once, outside any timing: one library filled through the store,
// copied to the others.
struct Packages {
    QTemporaryDir dir;
    // Each reference goes with its package's path; the paths lie inside `dir` and are valid only
    // as long as it lives.
    QList<std::pair<app::LibraryRef, QString>> folders;

    static Packages& shared()
    {
        static Packages packages;
        return packages;
    }

private:
    Packages()
    {
        const QString first = dir.filePath(QStringLiteral("Library 1.tallyworth"));
        auto created = core::LibraryFile::createLibrary(
            first, QStringLiteral("Library 1"), QStringLiteral("bench"), core::RegionProfile::unitedStates,
            foundation::Locale(QStringLiteral("en_US")), false);
        if (!created.ok()) {
            std::fprintf(stderr, "could not make the library\n");
            std::exit(1);
        }
        auto opened = core::LibraryStore::openContainer(first, std::nullopt);
        if (!opened) {
            std::fprintf(stderr, "could not open the library\n");
            std::exit(1);
        }
        {
            // The container is held only within this block, so this reference to the store is gone
            // before the folder is copied below.
            std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
            auto& context = container->mainContext();
            for (int i = 0; i < kReceipts; ++i) {
                auto receipt = core::Receipt::make(*foundation::Decimal::fromString(QStringLiteral("12.50")),
                                                   QStringLiteral("USD"));
                // Marks i = 0, 20, ... 9,980, which is 500 of the 10,000 receipts, and leaves
                // 9,500 to be counted.
                if (i % 20 == 0)
                    receipt->setDeletedAt(foundation::Date::now());
                context.insert(receipt);
            }
            if (!context.save().ok())
                std::exit(1);
        }
        folders.append({app::LibraryRef::file(QUuid::createUuid()), first});
        for (int i = 2; i <= kLibraries; ++i) {
            const QString copy = dir.filePath(QStringLiteral("Library %1.tallyworth").arg(i));
            if (!copyFolder(first, copy))
                std::exit(1);
            // The copies have the same content, so a fresh id for each keeps the 50 references
            // distinct.
            folders.append({app::LibraryRef::file(QUuid::createUuid()), copy});
        }
    }
};

void BM_LibrariesWindowCounts(benchmark::State& state)
{
    // The first call builds the packages, so it has to stay ahead of the timed loop.
    const auto& folders = Packages::shared().folders;
    for (auto _ : state) {
        const auto counts = app::LibrariesWindow::countReceipts(folders);
        // The size is tested first, so an empty result never reaches constBegin(). Only one
        // entry's value is compared, with 10,000 - 500 = 9,500.
        if (counts.size() != kLibraries || counts.constBegin().value() != kReceipts - kReceipts / 20)
            state.SkipWithError("wrong counts");
        benchmark::DoNotOptimize(counts);
    }
}
BENCHMARK(BM_LibrariesWindowCounts)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
