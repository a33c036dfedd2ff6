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
// (tests/Support/make-receipt-scans.py) or of real ones with their true
// text (loadReceiptSet): our recognizer run in this process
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
    // The merchant read must be the name itself (compared ignoring case,
    // spaces and punctuation), not merely hold it.
    bool wholeMerchant = false;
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

// A set of real receipt scans: img/<name>.jpg with key/<name>.json (the
// true "company", "date" as printed, day first, and "total" as printed) and
// box/<name>.csv (the true text, one printed segment a line: its four
// corners x1,y1,...,x4,y4 from the top left clockwise, y down, then the
// text). The transcript is the true text grouped into rows as the reader
// groups recognised lines; the region is generic and the merchant must be
// read whole. Scans in the order of their names; `names` (without
// extension) picks some, all when empty. An error names the first file
// that is missing or unreadable.
bool isReceiptSet(const QString& folder);
foundation::Result<QList<Scan>, QString> loadReceiptSet(const QString& folder, const QStringList& names = {});
// The true text rows of one box/<name>.csv; an error when a line is no
// segment.
foundation::Result<QStringList, QString> receiptSetRows(const QString& csvPath);
// A printed day-first date ("25/12/2018", "05-02-18", "9/3/2018",
// "05 MAR 2018", "2018-03-23") as yyyy-MM-dd; empty when it is none.
QString printedDate(const QString& text);
// A printed total ("RM 57.40", "$8.20", "1,007.50") as a point decimal;
// empty when it holds none.
QString printedTotal(const QString& text);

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
    // What the rules read; empty when nothing.
    QString merchantText;
    QString dateText;
    QString totalText;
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

// A field of a scan that the rules read right from one source and wrong
// from the other, with the recognition step that lost (or won) it.
struct FieldDifference {
    QString field; // "merchant", "date" or "total"
    // True: right from the true text, wrong from our rows. False: the other
    // way round, which means the rules misread the true text.
    bool lost = true;
    // For a loss, the first that holds of: "row missed" (no row of ours
    // shares half the words of the true row holding the value), "row split"
    // (its words spread over rows of ours), "rows merged" (our row holds
    // words of another true row too), "letters misread" or "digits misread"
    // (our row does not hold the value as printed), "stray row" (the rules
    // took a row of ours that matches no true row: a logo, stamp or
    // handwriting read as letters) and "rules" (recognition read the row
    // right; the rules chose otherwise). For a gain, "rules on true text".
    QString step;
    QString trueRow; // the true row holding the value; empty when none does
    QString ourRow;  // our row matched with it; empty when none
    QString read;    // what the rules read from our rows
};
QList<FieldDifference> differences(const ScanResult& result);
// Per field and step, how many scans; then one line per difference.
QString differencesTable(const QList<ScanResult>& results);

// The recognition languages the application chooses for `scan`.
QString applicationLanguages(const Scan& scan);

struct Options {
    // Ours: empty for the application's choice per scan. The command: empty
    // for its default (English).
    QString languages;
    QString commandLanguages;
    int jobs = 1;
    // Whether the command reads too; its results stay empty when not.
    bool command = true;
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
