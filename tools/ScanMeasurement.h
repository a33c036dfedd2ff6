#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Result.h"
#include "QBCore/Model/RegionProfile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

// Measures text recognition on a folder of generated receipt scans
// (tests/Support/make-receipt-scans.py): our recognizer run in this process
// against the plain `tesseract FILE - --psm 6` command, by the words of the
// printed transcript each reads, the rows each gives, the time each takes
// and the merchant, date and total the receipt rules find in those rows.
namespace qb::tools::scans {

// What a scan's .json says was printed.
struct ScanFacts {
    QString merchant;
    QString date;  // yyyy-MM-dd
    QString total; // point decimal
    QString currency;
    QString language;
    core::RegionProfile region = core::RegionProfile::generic;
};

struct Scan {
    QString className; // the folder: "el-poor"
    QString imagePath;
    QStringList transcript; // the printed rows, top to bottom
    ScanFacts facts;
};

// Every <folder>/<class>/<name>.jpg with its .txt and .json, classes whose
// name contains `classPattern` (all when empty), sorted by class and name.
// An error names the first file that is missing or unreadable.
foundation::Result<QList<Scan>, QString> loadScans(const QString& folder, const QString& classPattern);

struct Reading {
    QStringList rows; // non-empty rows, top to bottom
    double seconds = 0;
    QString error; // empty when the reading worked
};

// Our recognizer on the decoded image, rows built as the reader builds them.
// Each scan is read with the languages the application would choose for a
// library of the scan's region kept by a person who speaks its language,
// unless `languages` ("eng+ell") names them.
class OurReader {
public:
    explicit OurReader(const QString& languages = {});
    ~OurReader();
    OurReader(const OurReader&) = delete;
    OurReader& operator=(const OurReader&) = delete;
    // Gives up with an error once `timeout` has passed.
    Reading read(const Scan& scan, std::chrono::milliseconds timeout);

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
};

// `tesseract FILE - --psm 6 [-l languages]`, its standard output split into
// lines. An empty `languages` leaves -l out. The process is killed, and the
// reading an error, once `timeout` has passed.
Reading readWithCommand(const QString& imagePath, const QString& languages,
                        std::chrono::milliseconds timeout);

struct WordScore {
    int words = 0;   // transcript words that hold a letter or digit
    int exact = 0;   // of them found, multiset-wise, as written (NFC)
    int lenient = 0; // found ignoring case and trailing punctuation
};
WordScore wordRecall(const QStringList& transcript, const QStringList& rows);

// Transcript rows found among `rows`: each transcript row (with a word that
// holds a letter or digit) is matched with the unused row sharing most of
// its words, leniently compared, and counts when that is at least half of
// them. Stray rows read from the background or noise count for nothing.
int rowsFound(const QStringList& transcript, const QStringList& rows);

struct FieldScore {
    bool merchant = false;
    bool date = false;
    bool total = false;
};
// The rules on `rows` with the scan's region, against its facts. The
// reference date is fixed so results do not change with the day.
FieldScore fieldsRead(const QStringList& rows, const ScanFacts& facts);

struct ScanResult {
    Scan scan;
    Reading ours;
    Reading command;
    WordScore oursWords;
    WordScore commandWords;
    int oursRowsFound = 0;
    int commandRowsFound = 0;
    FieldScore transcriptFields;
    FieldScore oursFields;
    FieldScore commandFields;
};

// The recognition languages the application chooses for `scan`.
QString applicationLanguages(const Scan& scan);

struct Options {
    // Ours: empty for the application's choice per scan. The command: empty
    // for its default (English).
    QString languages;
    QString commandLanguages;
    int jobs = 1;
    // Per reading, as the application's text reader allows.
    std::chrono::milliseconds timeout{60'000};
};

// Every scan read both ways on `options.jobs` threads, one recognizer per
// thread; results in the order of `scans`. `progress` (any thread, may be
// empty) hears of each finished scan.
QList<ScanResult> measure(const QList<Scan>& scans, const Options& options,
                          const std::function<void(const ScanResult&)>& progress = {});

struct FieldCounts {
    int merchant = 0;
    int date = 0;
    int total = 0;
    void add(const FieldScore& score);
};

struct ClassSummary {
    QString className;
    int scans = 0;
    WordScore oursWords;
    WordScore commandWords;
    int transcriptRows = 0; // with a word of letters or digits
    int oursRowsFound = 0;
    int commandRowsFound = 0;
    int oursRows = 0; // every row given
    int commandRows = 0;
    double oursMedianSeconds = 0;
    double oursWorstSeconds = 0;
    double commandMedianSeconds = 0;
    double commandWorstSeconds = 0;
    int failures = 0; // readings of either kind that failed
    // Scans whose field the rules got right from each source's rows.
    FieldCounts transcriptFields;
    FieldCounts oursFields;
    FieldCounts commandFields;
};
QList<ClassSummary> summarize(const QList<ScanResult>& results);
// One line per class: scans, transcript words, word recall of ours and of
// the command (exact, and ~ lenient), transcript rows and those found by
// ours and the command, all rows given by ours and the command, seconds per
// scan (median/worst), and merchant, date and total right from the
// transcript's/our/the command's rows.
QString table(const QList<ClassSummary>& summaries);

double share(int part, int whole);

} // namespace qb::tools::scans
