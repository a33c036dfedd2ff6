// scan-study FOLDER: measures our text recognition against the plain
// `tesseract FILE - --psm 6` command on generated receipt scans
// (tests/Support/make-receipt-scans.py FOLDER) or on a set of real ones
// (FOLDER/img, key and box, as tests/QBExtraction/data/receipt-scans). Per
// class it prints the word recall of each, the rows each gives, the time
// each takes per scan, and how often the receipt rules read merchant, date
// and total right from the true text's rows, our rows and the command's
// rows. For a real set it then counts, per field, which recognition step
// lost what the true text's rules read right, and lists each such scan.

#include "ScanMeasurement.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>

#include <unistd.h>

using namespace qb::tools;

int main(int argc, char** argv)
{
    // Each reading on one thread, ours and the command's alike (they inherit
    // it): with recognition's worker threads the times measure how busy the
    // machine is rather than the work, and --jobs gives the parallelism. The
    // threading library reads these when it loads, so set them and start
    // again once; values set by the caller stay.
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        if (!std::getenv("OMP_WAIT_POLICY"))
            setenv("OMP_WAIT_POLICY", "PASSIVE", 1);
        execv("/proc/self/exe", argv);
        // Should that fail, measure as we are.
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("scan-study"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Measures our text recognition against `tesseract FILE - --psm 6` on generated scans."));
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("class"),
         QStringLiteral("Only classes whose name contains PATTERN (or matches it, with * or ?)."),
         QStringLiteral("PATTERN")});
    parser.addOption({QStringLiteral("jobs"), QStringLiteral("Scans read in parallel, one recognizer each."),
                      QStringLiteral("N"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("command-languages"),
                      QStringLiteral("The command's languages, as its -l (default: its own, English)."),
                      QStringLiteral("LANGS")});
    parser.addOption({QStringLiteral("languages"),
                      QStringLiteral("Our recognition languages (\"eng+ell\"; default: the application's "
                                     "choice for each scan's region and language)."),
                      QStringLiteral("LANGS")});
    parser.addOption({QStringLiteral("no-command"),
                      QStringLiteral("Leave the tesseract command out (its columns read nothing).")});
    parser.addOption({QStringLiteral("rows"),
                      QStringLiteral("Also print, per scan, the fields read and the rows of each source.")});
    parser.addPositionalArgument(
        QStringLiteral("FOLDER"),
        QStringLiteral("The generator's output: FOLDER/<class>/<name>.{jpg,txt,json}."));
    parser.process(app);

    QTextStream err(stderr);
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        parser.showHelp(2);
    bool jobsOk = false;
    scans::Options options;
    options.jobs = parser.value(QStringLiteral("jobs")).toInt(&jobsOk);
    if (!jobsOk || options.jobs < 1) {
        err << "scan-study: --jobs must be a whole number of at least 1\n";
        return 2;
    }
    options.languages = parser.value(QStringLiteral("languages"));
    options.commandLanguages = parser.value(QStringLiteral("command-languages"));
    options.command = !parser.isSet(QStringLiteral("no-command"));

    const QString folder = positional.first();
    const auto scans = scans::isReceiptSet(folder)
                           ? scans::loadReceiptSet(folder)
                           : scans::loadScans(folder, parser.value(QStringLiteral("class")));
    if (!scans) {
        err << "scan-study: " << scans.error() << "\n";
        return 1;
    }

    int done = 0;
    const auto results = scans::measure(*scans, options, [&](const scans::ScanResult& result) {
        ++done;
        err << "[" << done << "/" << scans->size() << "] " << result.scan.imagePath;
        for (const QString& error : {result.ours.error, result.command.error}) {
            if (!error.isEmpty())
                err << "  " << error;
        }
        err << "\n";
        err.flush();
    });

    QTextStream out(stdout);
    if (parser.isSet(QStringLiteral("rows"))) {
        for (const scans::ScanResult& r : results) {
            out << "== " << r.scan.imagePath << "  ours " << r.ours.seconds << " s, command "
                << r.command.seconds << " s\n";
            out << "facts: " << r.scan.facts.merchant << " | " << r.scan.facts.date << " | "
                << r.scan.facts.total << "\n";
            const auto fields = [&](const char* name, const scans::FieldScore& f) {
                out << name << ": " << (f.merchant ? "+" : "-") << f.merchantText << " | "
                    << (f.date ? "+" : "-") << f.dateText << " | " << (f.total ? "+" : "-") << f.totalText
                    << "\n";
            };
            fields("true", r.transcriptFields);
            fields("ours", r.oursFields);
            fields("cmd ", r.commandFields);
            out << "-- true rows\n"
                << r.scan.transcript.join(u'\n') << "\n-- our rows\n"
                << r.ours.rows.join(u'\n') << "\n";
        }
    }
    const auto summaries = scans::summarize(results);
    out << scans::table(summaries);
    if (scans::isReceiptSet(folder))
        out << "\n" << scans::differencesTable(results);
    // A reading that failed is no figure: say so in the status too.
    const bool anyFailed =
        std::ranges::any_of(summaries, [](const scans::ClassSummary& s) { return s.failures > 0; });
    return anyFailed ? 1 : 0;
}
