#pragma once

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContainer.h"

#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <vector>

namespace qb::bench {

// Makes the process a GUI application on the offscreen platform, once.
void ensureApplication();
// ensureApplication(), then the application's reader processes as the
// parser of files (the reader built with the benchmarks), once.
void useReaders();

// The CPU time the calling thread has used, in milliseconds: what a step
// cost the GUI thread itself, apart from waiting.
double threadMilliseconds();
// A line of /proc/self/status ("VmRSS:", "VmHWM:") in megabytes.
double statusMegabytes(const QByteArray& key);
// The peak resident memory since the last resetPeak(), in megabytes: the
// kernel's high-water mark (VmHWM), which writing 5 to clear_refs resets.
double peakMegabytes();
// Gives freed memory back to the system first, so that the next peak is
// that of the step measured.
void resetPeak();
// The middle value (the upper one of an even count); 0 for none.
double median(std::vector<double> values);

// A saved library of 100,000 till receipts (about 2 KB of recognised text
// each) in three currencies, with 20 books and 50 folders (ten of them
// smart), one receipt in 20 in Recently Deleted and one in 10 waiting for
// review. Made once per process, outside any timing, and shared by the
// benchmarks of the library window; "showsSidebarCounts" is on.
struct BenchLibrary {
    static constexpr int receipts = 100'000;
    static constexpr int books = 20;
    static constexpr int folders = 50;
    static constexpr int smartFolders = 10;

    QTemporaryDir dir;
    std::shared_ptr<objectstore::ModelContainer> container;
    std::unique_ptr<foundation::Defaults> defaults;
    std::vector<QUuid> bookIDs;
    std::vector<QUuid> folderIDs;      // plain folders
    std::vector<QUuid> smartFolderIDs; // smart folders

    static BenchLibrary& shared();

    // The store file, for a second container on the same library.
    QString storePath() const;

private:
    BenchLibrary();
};

} // namespace qb::bench
