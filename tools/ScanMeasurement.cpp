/*
 * Measures how well receipt scans are read, by scoring this application's recogniser and the
 * tesseract command against known transcripts and facts. A loader turns a folder into scans;
 * measure() reads them on several threads and scores words, rows and the fields that the rules
 * find; summarize() adds the results up per class, and table() prints them. The rules are also run
 * on the true transcript, which separates what recognition lost from what the rules cannot find.
 * differences() uses that to name the step where a field was lost. Loading stops at the first bad
 * scan, while a reading that fails keeps its error in the result and the run goes on.
 */
#include "ScanMeasurement.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/RawEnum.h"
#include "Platform/Foundation/Text.h"
#include "Platform/ImageIO/ImageSource.h"
#include "Platform/TextRecognition/TextRecognizer.h"
#include "QBCore/Model/ExtractedReceipt.h"
#include "QBExtraction/Reading/ReceiptRules.h"
#include "QBExtraction/Reading/TextReader.h"
#include "QBExtraction/Reading/TextRows.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace qb::tools::scans {

namespace {

using core::ExtractedReceipt;

// The two alternatives of the result are told apart by type: a QString returned here is the error,
// a QByteArray the content.
foundation::Result<QByteArray, QString> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    return file.readAll();
}

QStringList nonEmptyLines(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = foundation::text::trimmedWhiteSpace(line);
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

// An empty pattern takes every class. With * or ? the pattern has to fit the whole name, otherwise
// it may occur anywhere in it: "fad" and "fad*" both take "faded", but only "fad" takes "unfaded".
bool classMatches(const QString& name, const QString& pattern)
{
    if (pattern.isEmpty())
        return true;
    if (pattern.contains(u'*') || pattern.contains(u'?'))
        return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
            .match(name)
            .hasMatch();
    return name.contains(pattern);
}

// Merchant, date, total and a known region are required; currency and language may be empty. The
// values have to be JSON strings: a total written as the number 12.5 comes back from toString() as
// empty text and is reported as lacking.
foundation::Result<ScanFacts, QString> readFacts(const QString& path)
{
    auto bytes = readFile(path);
    if (!bytes)
        return bytes.error();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parseError);
    // Also catches text that does not parse, since a failed parse gives a null document. The parse
    // error's text is added for that case.
    if (!document.isObject())
        return QStringLiteral("%1 is no JSON object: %2").arg(path, parseError.errorString());
    const QJsonObject object = document.object();
    ScanFacts facts;
    facts.merchant = object.value(u"merchant").toString();
    facts.date = object.value(u"date").toString();
    facts.total = object.value(u"total").toString();
    facts.currency = object.value(u"currency").toString();
    facts.language = object.value(u"language").toString();
    const QString region = object.value(u"region").toString();
    const auto known = foundation::fromRaw<core::RegionProfile>(region);
    if (!known)
        return QStringLiteral("%1 names an unknown region \"%2\"").arg(path, region);
    facts.region = *known;
    if (facts.merchant.isEmpty() || facts.date.isEmpty() || facts.total.isEmpty())
        return QStringLiteral("%1 lacks the merchant, date or total").arg(path);
    return facts;
}

// Splits at white space and composes the accents of each word, so an "e" followed by a combining
// acute equals a single "é". Without this, two texts that look the same could fail to match.
QStringList words(const QString& text)
{
    QStringList found;
    QString word;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                found.append(word.normalized(QString::NormalizationForm_C));
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no space after it to close it.
    if (!word.isEmpty())
        found.append(word.normalized(QString::NormalizationForm_C));
    return found;
}

// Tells words from rules and ornaments: "-----" has neither a letter nor a digit and is left out
// of the scores.
bool hasLetterOrDigit(const QString& word)
{
    return std::ranges::any_of(word, [](QChar c) { return c.isLetterOrNumber(); });
}

// Forgives case and closing punctuation: "TOTAL:" and "Total" both give "total". Punctuation at
// the front or inside stays, so "12.50" keeps its point and "(x)" becomes "(x". A word of
// punctuation alone gives an empty key.
QString lenientKey(const QString& word)
{
    QString key = word.toCaseFolded();
    while (!key.isEmpty() && key.back().isPunct())
        key.chop(1);
    return key;
}

// Letters and digits only, case and accents folded: "Chez Marcel SARL" and
// "CHEZ MARCEL" compare by "chezmarcelsarl" and "chezmarcel".
QString merchantKey(const QString& name)
{
    using foundation::text::FoldOption;
    const QString folded =
        foundation::text::fold(name, FoldOption::caseInsensitive | FoldOption::diacriticInsensitive);
    QString key;
    for (const QChar c : folded) {
        if (c.isLetterOrNumber())
            key += c;
    }
    return key;
}

foundation::Date referenceDate()
{
    // After the last date the generator prints, and fixed, so a reading does
    // not change with the day it is measured.
    static const foundation::Date date =
        foundation::Date::fromDateTime(QDateTime(QDate(2026, 12, 31), QTime(12, 0), Qt::UTC));
    return date;
}

// Takes the list by value because it sorts it. An even count averages the middle two, so 1, 2, 4,
// 9 gives 3; an empty list gives 0.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::ranges::sort(values);
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One decimal, so 1 of 3 is "33.3%". A whole of 0 gives "0.0%", because share() answers 0 there.
QString percent(int part, int whole)
{
    return QString::number(100.0 * share(part, whole), 'f', 1) + u'%';
}

QString padded(const QString& text, int width)
{
    return text.rightJustified(width);
}

} // namespace

// A whole of zero or less answers 0 instead of dividing, so a class without words or scans can
// still be printed.
double share(int part, int whole)
{
    return whole > 0 ? double(part) / double(whole) : 0.0;
}

foundation::Result<QList<Scan>, QString> loadScans(const QString& folder, const QString& classPattern)
{
    const QDir root(folder);
    if (!root.exists())
        return QStringLiteral("no folder %1").arg(folder);
    QList<Scan> scans;
    for (const QString& className : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!classMatches(className, classPattern))
            continue;
        const QDir classFolder(root.filePath(className));
        for (const QString& image :
             classFolder.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
            // completeBaseName() removes only the last suffix, so "a.b.jpg" looks for "a.b.txt"
            // and not "a.txt".
            const QString stem = classFolder.filePath(QFileInfo(image).completeBaseName());
            auto transcript = readFile(stem + QStringLiteral(".txt"));
            if (!transcript)
                return transcript.error();
            auto facts = readFacts(stem + QStringLiteral(".json"));
            if (!facts)
                return facts.error();
            scans.append(Scan{className, classFolder.filePath(image),
                              nonEmptyLines(QString::fromUtf8(*transcript)), *facts});
        }
    }
    // Finding nothing is an error too, so a mistyped class pattern does not pass for a measurement
    // with no rows.
    if (scans.isEmpty())
        return QStringLiteral("no scans in %1%2")
            .arg(folder,
                 classPattern.isEmpty() ? QString() : QStringLiteral(" for class %1").arg(classPattern));
    return scans;
}

// Recognises the layout by its three entries alone. It does not look at whether they hold matching
// files; loadReceiptSet() finds that out per scan.
bool isReceiptSet(const QString& folder)
{
    const QDir root(folder);
    return root.exists(QStringLiteral("img")) && root.exists(QStringLiteral("key")) &&
           root.exists(QStringLiteral("box"));
}

// Builds the true rows by giving the set's text segments to the same row grouping that the
// recogniser's lines go through. Transcript and reading then break into rows by the same rules.
// One malformed line fails the file, with its line number counted from 1 and blank lines included.
foundation::Result<QStringList, QString> receiptSetRows(const QString& csvPath)
{
    auto bytes = readFile(csvPath);
    if (!bytes)
        return bytes.error();
    QList<extraction::TextRows::Piece> pieces;
    int lineNumber = 0;
    for (QString line : QString::fromUtf8(*bytes).split(u'\n')) {
        ++lineNumber;
        // Splitting at the newline leaves the carriage return of a CRLF file at the end, where it
        // would become part of the text.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (foundation::text::trimmedWhiteSpace(line).isEmpty())
            continue;
        // Eight numbers, then the text, which may hold commas of its own.
        QList<double> numbers;
        qsizetype start = 0;
        bool ok = true;
        // Takes exactly eight numbers and leaves the rest of the line alone. In
        // "10,20,90,20,90,40,10,40,TOTAL, 5.00" the text starts after the eighth comma and stays
        // "TOTAL, 5.00". A missing comma or a field that is no number clears `ok` and ends the
        // loop.
        while (numbers.size() < 8 && ok) {
            const qsizetype comma = line.indexOf(u',', start);
            if (comma < 0) {
                ok = false;
                break;
            }
            numbers.append(line.mid(start, comma - start).trimmed().toDouble(&ok));
            start = comma + 1;
        }
        if (!ok)
            return QStringLiteral("%1:%2 is no segment (eight corner numbers and a text)")
                .arg(csvPath)
                .arg(lineNumber);
        // y grows downwards in the file and upwards in the row grouping.
        const auto at = [&](int i) { return QPointF(numbers[2 * i], -numbers[2 * i + 1]); };
        // The file goes round the box: top left, top right, bottom right, bottom left. A piece
        // wants both top corners and then bottom left before bottom right, hence 3 before 2.
        pieces.append({line.mid(start), at(0), at(1), at(3), at(2)});
    }
    return extraction::TextRows::rows(pieces);
}

// Turns a printed date into yyyy-MM-dd, or empty when it is in none of the three forms or is no
// real day. Numeric dates are read day first: "25/12/18" gives 2018-12-25, while "12/25/2018"
// gives empty because there is no month 25.
QString printedDate(const QString& text)
{
    static const QRegularExpression numeric(
        QStringLiteral("^\\s*(\\d{1,2})[/.\\-](\\d{1,2})[/.\\-](\\d{2}|\\d{4})\\s*$"));
    static const QRegularExpression yearFirst(QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})\\s*$"));
    static const QRegularExpression monthWord(
        QStringLiteral("^\\s*(\\d{1,2})\\s+([A-Za-z]{3,9})\\.?\\s+(\\d{4})\\s*$"));
    static const QStringList months{QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                                    QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                    QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                                    QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    int year = 0, month = 0, day = 0;
    if (const auto m = numeric.match(text); m.hasMatch()) {
        day = m.captured(1).toInt();
        month = m.captured(2).toInt();
        year = m.captured(3).toInt();
        // Only two-digit years get here below 100 in normal use, and they are placed in this
        // century: 18 becomes 2018.
        if (year < 100)
            year += 2000;
    } else if (const auto m = yearFirst.match(text); m.hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    } else if (const auto m = monthWord.match(text); m.hasMatch()) {
        day = m.captured(1).toInt();
        // Only the first three letters count, so "Sept" and "September" are both 9. An unknown
        // word gives index -1 and so month 0, which the validity check below turns into an empty
        // answer.
        month = int(months.indexOf(m.captured(2).left(3).toLower())) + 1;
        year = m.captured(3).toInt();
    }
    // Text that matched no pattern arrives here as 0, 0, 0, which is no valid date either.
    const QDate date(year, month, day);
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

// Keeps digits, points and minus signs, so currency marks and thousands commas drop out: "RM
// 1,234.50" gives "1234.50". What is left has to parse as a decimal, otherwise the answer is empty
// and the loader reports the scan.
QString printedTotal(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit() || c == u'.' || c == u'-')
            digits += c;
    }
    return foundation::Decimal::fromString(QStringView(digits)) ? digits : QString();
}

// Loads the scans called `names`, in that order and without a suffix, or every jpg by name when
// the list is empty. Each needs img/x.jpg, key/x.json and box/x.csv; the first one lacking or
// unusable ends the load with an error.
foundation::Result<QList<Scan>, QString> loadReceiptSet(const QString& folder, const QStringList& names)
{
    if (!isReceiptSet(folder))
        return QStringLiteral("%1 holds no img, key and box folders").arg(folder);
    const QDir root(folder);
    QStringList stems;
    if (names.isEmpty()) {
        for (const QString& image : QDir(root.filePath(QStringLiteral("img")))
                                        .entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
            stems.append(QFileInfo(image).completeBaseName());
    } else {
        stems = names;
    }
    QList<Scan> scans;
    for (const QString& stem : stems) {
        const QString imagePath = root.filePath(QStringLiteral("img/%1.jpg").arg(stem));
        if (!QFileInfo(imagePath).isFile())
            return QStringLiteral("no scan %1").arg(imagePath);
        const QString keyPath = root.filePath(QStringLiteral("key/%1.json").arg(stem));
        auto key = readFile(keyPath);
        if (!key)
            return key.error();
        // A key file that does not parse gives an empty object, and the check for missing values
        // below then reports it.
        const QJsonObject object = QJsonDocument::fromJson(*key).object();
        ScanFacts facts;
        facts.merchant = object.value(u"company").toString();
        facts.date = printedDate(object.value(u"date").toString());
        facts.total = printedTotal(object.value(u"total").toString());
        facts.language = QStringLiteral("en");
        facts.region = core::RegionProfile::generic;
        // Makes fieldsRead() ask for the same merchant key instead of accepting a longer name that
        // contains it.
        facts.wholeMerchant = true;
        if (facts.merchant.isEmpty() || facts.date.isEmpty() || facts.total.isEmpty())
            return QStringLiteral("%1 lacks a company, a date or a total that can be read").arg(keyPath);
        auto rows = receiptSetRows(root.filePath(QStringLiteral("box/%1.csv").arg(stem)));
        if (!rows)
            return rows.error();
        // All scans of such a set share one class name, so summarize() gives them a single line.
        scans.append(Scan{QStringLiteral("receipts"), imagePath, *rows, facts});
    }
    if (scans.isEmpty())
        return QStringLiteral("no scans in %1").arg(folder);
    return scans;
}

// Keeps one recogniser per distinct language string, made when first asked for and reused for
// later scans. It has no lock of its own, so an OurReader belongs to one thread; measure() makes
// one in each.
struct OurReader::Engine {
    QString languages; // empty: the application's choice per scan
    std::map<QString, std::unique_ptr<platform::recognition::TextRecognizer>> recognizers;

    platform::recognition::TextRecognizer& recognizer(const QString& names)
    {
        // A reference into a std::map stays valid when other entries are added, so a recogniser
        // handed out earlier is not disturbed by a new language.
        auto& slot = recognizers[names];
        if (!slot) {
            slot = std::make_unique<platform::recognition::TextRecognizer>(names);
            // Loaded now, so that no scan's time includes the loading.
            QImage blank(64, 32, QImage::Format_Grayscale8);
            blank.fill(255);
            (void)slot->recognizeDocument(blank);
        }
        return *slot;
    }
};

// Depends on the scan's region and language, so scans of one run may need different recognisers.
QString applicationLanguages(const Scan& scan)
{
    return extraction::TextReader::languagesFor(scan.facts.region, QLocale(scan.facts.language));
}

OurReader::OurReader(const QString& languages)
    : engine_(std::make_unique<Engine>())
{
    engine_->languages = languages;
}

// Defined here, where Engine is a complete type, because destroying the unique_ptr needs its
// definition.
OurReader::~OurReader() = default;

// Takes the path from the file to text rows: decode, recognise, group the lines, drop blank rows.
// A failure at a step returns a reading with an error and no rows, so the scores that follow
// simply find nothing.
Reading OurReader::read(const Scan& scan, std::chrono::milliseconds timeout)
{
    const QString& imagePath = scan.imagePath;
    // Fetched before the clock starts and the deadline is set, because the first use of a language
    // loads its recogniser.
    platform::recognition::TextRecognizer& recognizer =
        engine_->recognizer(engine_->languages.isEmpty() ? applicationLanguages(scan) : engine_->languages);
    // Counted from before the file is read, so slow decoding leaves less time for recognition.
    // Only the recognition call is given this deadline.
    const auto deadline = platform::recognition::TextRecognizer::Clock::now() + timeout;
    Reading reading;
    QElapsedTimer timer;
    timer.start();
    auto bytes = readFile(imagePath);
    if (!bytes) {
        reading.error = bytes.error();
        return reading;
    }
    // Decoded as the reader decodes an image file.
    const platform::imageio::ImageSource source(*bytes);
    const QImage image = source.isValid() && source.count() > 0 ? source.thumbnail(0, 3000, true) : QImage();
    if (image.isNull()) {
        reading.error = QStringLiteral("cannot decode %1").arg(imagePath);
        return reading;
    }
    auto document = recognizer.recognizeDocument(image, deadline);
    if (!document) {
        reading.error =
            QStringLiteral("recognition failed on %1: %2").arg(imagePath, document.error().message);
        return reading;
    }
    // The recogniser answers single lines with their corners. Lines that lie side by side, such as
    // a label and its amount, only meet in TextRows::rows().
    QList<extraction::TextRows::Piece> pieces;
    for (const auto& line : document->lines)
        pieces.append({line.text, line.topLeft, line.topRight, line.bottomLeft, line.bottomRight});
    for (const QString& row : extraction::TextRows::rows(pieces)) {
        if (!foundation::text::trimmedWhiteSpace(row).isEmpty())
            reading.rows.append(row);
    }
    // Set only when the reading succeeded. The time covers file access, decoding, recognition and
    // row grouping.
    reading.seconds = double(timer.nsecsElapsed()) / 1e9;
    return reading;
}

// Runs tesseract as a separate process on the image file itself. The time includes starting the
// process and loading its language data, which OurReader::read() keeps out of its own time, so the
// two columns do not measure quite the same work.
Reading readWithCommand(const QString& imagePath, const QString& languages, std::chrono::milliseconds timeout)
{
    Reading reading;
    // The "-" in place of an output name makes tesseract write the text to standard output, where
    // it is collected below.
    QStringList arguments{imagePath, QStringLiteral("-"), QStringLiteral("--psm"), QStringLiteral("6")};
    if (!languages.isEmpty())
        arguments << QStringLiteral("-l") << languages;
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(QStringLiteral("tesseract"), arguments);
    if (!process.waitForStarted(30000)) {
        reading.error = QStringLiteral("tesseract could not be started (%1); install tesseract-ocr and its "
                                       "language data as listed in deps/debian.txt")
                            .arg(process.errorString());
        return reading;
    }
    // The image is passed by path, so the input is closed at once and the command cannot wait for
    // it.
    process.closeWriteChannel();
    if (!process.waitForFinished(int(timeout.count()))) {
        // The second wait lets the killed process be collected before the QProcess is destroyed at
        // the return.
        process.kill();
        process.waitForFinished(5000);
        reading.error = QStringLiteral("tesseract did not finish on %1 within %2 s")
                            .arg(imagePath)
                            .arg(double(timeout.count()) / 1000);
        return reading;
    }
    // Taken before the exit code is looked at, so a failed run carries a time as well. summarize()
    // leaves it out by its error.
    reading.seconds = double(timer.nsecsElapsed()) / 1e9;
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        reading.error = QStringLiteral("tesseract failed on %1: %2")
                            .arg(imagePath, QString::fromUtf8(process.readAllStandardError()).trimmed());
        return reading;
    }
    reading.rows = nonEmptyLines(output);
    return reading;
}

// Counts how many words of the transcript occur in the rows, wherever they stand. Each read word
// can answer for one true word: with "5.00" printed twice and read once, `words` is 2 and `exact`
// is 1. Extra words in the reading cost nothing here.
WordScore wordRecall(const QStringList& transcript, const QStringList& rows)
{
    QHash<QString, int> exact;
    QHash<QString, int> lenient;
    for (const QString& row : rows) {
        for (const QString& word : words(row)) {
            ++exact[word];
            ++lenient[lenientKey(word)];
        }
    }
    WordScore score;
    for (const QString& row : transcript) {
        for (const QString& word : words(row)) {
            // Rules of dashes are printed in any length and say nothing.
            if (!hasLetterOrDigit(word))
                continue;
            ++score.words;
            // An unseen word is entered with 0 and so fails the test. The exact and lenient stocks
            // are used up separately, and the lenient total cannot fall below the exact one, since
            // words that are equal have equal keys.
            if (int& left = exact[word]; left > 0) {
                --left;
                ++score.exact;
            }
            if (int& left = lenient[lenientKey(word)]; left > 0) {
                --left;
                ++score.lenient;
            }
        }
    }
    return score;
}

// Counts true rows that have a counterpart among the read rows. Rows are taken in order, and each
// claims the unused row that shares most words with it, the first one on a tie. A read row can be
// claimed once, so one merged row does not count for two true ones.
int rowsFound(const QStringList& transcript, const QStringList& rows)
{
    const auto keys = [](const QString& row) {
        QStringList found;
        for (const QString& word : words(row)) {
            if (hasLetterOrDigit(word))
                found.append(lenientKey(word));
        }
        return found;
    };
    QList<QStringList> readRows;
    for (const QString& row : rows)
        readRows.append(keys(row));
    QList<bool> used(readRows.size(), false);
    int found = 0;
    for (const QString& row : transcript) {
        const QStringList wanted = keys(row);
        if (wanted.isEmpty())
            continue;
        qsizetype best = -1;
        int bestShared = 0;
        for (qsizetype i = 0; i < readRows.size(); ++i) {
            if (used[i])
                continue;
            // Worked on as a copy from which matches are removed, so a word that is wanted twice
            // has to be there twice.
            QStringList left = readRows[i];
            int shared = 0;
            for (const QString& word : wanted) {
                if (left.removeOne(word))
                    ++shared;
            }
            if (shared > bestShared) {
                bestShared = shared;
                best = i;
            }
        }
        // Half of the true row's words are enough: of 3 words, 2 shared pass (4 >= 3) and 1 does
        // not (2 < 3).
        if (best >= 0 && 2 * bestShared >= wanted.size()) {
            used[best] = true;
            ++found;
        }
    }
    return found;
}

// Runs the rules alone, without a language model, and compares what they find with the facts. The
// same call serves the transcript and both readings, with the region and reference date held
// equal, so a difference between their scores comes from the rows.
FieldScore fieldsRead(const QStringList& rows, const ScanFacts& facts)
{
    const ExtractedReceipt result = extraction::ReceiptRules::read(rows, facts.region, referenceDate());
    FieldScore score;
    if (const auto merchant = result.valueForField(ExtractedReceipt::Field::merchant)) {
        score.merchantText = merchant->text;
        const QString expected = merchantKey(facts.merchant);
        const QString read = merchantKey(merchant->text);
        // The check for an empty key is needed because every string contains the empty one, which
        // would score a name without letters or digits as found.
        score.merchant =
            !expected.isEmpty() && (facts.wholeMerchant ? read == expected : read.contains(expected));
    }
    if (const auto date = result.valueForField(ExtractedReceipt::Field::date)) {
        score.dateText = date->text;
        // Compared as plain text, so facts.date has to be written in the same form as the rules'
        // answer.
        score.date = date->text == facts.date;
    }
    if (const auto total = result.valueForField(ExtractedReceipt::Field::total)) {
        score.totalText = total->text;
        // Compared as decimals and not as text. If either side does not parse, the total counts as
        // not read.
        const auto read = foundation::Decimal::fromString(QStringView(total->text));
        const auto expected = foundation::Decimal::fromString(QStringView(facts.total));
        score.total = read && expected && *read == *expected;
    }
    return score;
}

// Reads and scores the scans on up to options.jobs threads and returns when all are done. Results
// keep the order of `scans`, whichever thread finishes first. `progress` is called from the worker
// threads, one call at a time and in the order of finishing, so it must not assume the caller's
// thread.
QList<ScanResult> measure(const QList<Scan>& scans, const Options& options,
                          const std::function<void(const ScanResult&)>& progress)
{
    // Each thread fills its own elements; a vector never shares or detaches.
    std::vector<ScanResult> results(scans.size());
    // A shared ticket counter: next++ gives each index to exactly one thread, and a thread that
    // had short scans simply takes more.
    std::atomic<qsizetype> next = 0;
    std::mutex progressMutex;
    const auto work = [&] {
        // One reader per thread, so recognisers are not shared between threads. The price is that
        // each thread loads its own.
        OurReader ours(options.languages);
        for (qsizetype i = next++; i < scans.size(); i = next++) {
            ScanResult& result = results[std::size_t(i)];
            result.scan = scans[i];
            result.ours = ours.read(result.scan, options.timeout);
            // Without the command its reading stays empty. Its scores are still computed and show
            // nothing found.
            if (options.command)
                result.command =
                    readWithCommand(result.scan.imagePath, options.commandLanguages, options.timeout);
            result.oursWords = wordRecall(result.scan.transcript, result.ours.rows);
            result.commandWords = wordRecall(result.scan.transcript, result.command.rows);
            result.oursRowsFound = rowsFound(result.scan.transcript, result.ours.rows);
            result.commandRowsFound = rowsFound(result.scan.transcript, result.command.rows);
            result.transcriptFields = fieldsRead(result.scan.transcript, result.scan.facts);
            result.oursFields = fieldsRead(result.ours.rows, result.scan.facts);
            result.commandFields = fieldsRead(result.command.rows, result.scan.facts);
            if (progress) {
                // Held only around the callback, so scans are read in parallel while their reports
                // cannot interleave. A slow callback does hold up the other threads that want to
                // report.
                const std::lock_guard lock(progressMutex);
                progress(result);
            }
        }
    };
    // Never more threads than scans and at least one: 8 jobs for 3 scans start 3, 0 jobs give 1,
    // and an empty list also gives 1, which finds no work.
    const int threads = std::clamp<int>(options.jobs, 1, std::max<int>(1, int(scans.size())));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    // The calling thread works too, which is why the loop above starts at 1: for 4 threads it
    // creates 3.
    work();
    // The workers hold references to locals of this function, so they have to end before the
    // results are moved out and the function returns.
    for (std::thread& thread : pool)
        thread.join();
    return QList<ScanResult>(std::make_move_iterator(results.begin()),
                             std::make_move_iterator(results.end()));
}

void FieldCounts::add(const FieldScore& score)
{
    merchant += score.merchant ? 1 : 0;
    date += score.date ? 1 : 0;
    total += score.total ? 1 : 0;
}

// Adds the results up by class name, with the classes in the order they first appear. Counts are
// summed directly, while times are collected per class first, because a median cannot be built
// from running sums.
QList<ClassSummary> summarize(const QList<ScanResult>& results)
{
    QList<ClassSummary> summaries;
    QHash<QString, QList<double>> oursTimes;
    QHash<QString, QList<double>> commandTimes;
    for (const ScanResult& result : results) {
        const QString& name = result.scan.className;
        auto found = std::ranges::find(summaries, name, &ClassSummary::className);
        if (found == summaries.end()) {
            summaries.append(ClassSummary{});
            summaries.back().className = name;
            // Looked up again after the append, which may move the list's storage and leave the
            // old iterator dangling.
            found = summaries.end() - 1;
        }
        ClassSummary& summary = *found;
        ++summary.scans;
        summary.oursWords.words += result.oursWords.words;
        summary.oursWords.exact += result.oursWords.exact;
        summary.oursWords.lenient += result.oursWords.lenient;
        summary.commandWords.words += result.commandWords.words;
        summary.commandWords.exact += result.commandWords.exact;
        summary.commandWords.lenient += result.commandWords.lenient;
        // Matched against itself, the transcript gives the number of its rows that could be found
        // at all. Rows without a letter or digit do not count: 5 rows of which one is dashes give
        // 4. This is the ceiling for the two counts below.
        summary.transcriptRows += rowsFound(result.scan.transcript, result.scan.transcript);
        summary.oursRowsFound += result.oursRowsFound;
        summary.commandRowsFound += result.commandRowsFound;
        summary.oursRows += int(result.ours.rows.size());
        summary.commandRows += int(result.command.rows.size());
        // Both readers count, so one scan can add 2.
        summary.failures += (result.ours.error.isEmpty() ? 0 : 1) + (result.command.error.isEmpty() ? 0 : 1);
        summary.transcriptFields.add(result.transcriptFields);
        summary.oursFields.add(result.oursFields);
        summary.commandFields.add(result.commandFields);
        // Failed readings are kept out of the times, since they did not do the whole work and
        // would distort the median.
        if (result.ours.error.isEmpty())
            oursTimes[name].append(result.ours.seconds);
        if (result.command.error.isEmpty())
            commandTimes[name].append(result.command.seconds);
    }
    for (ClassSummary& summary : summaries) {
        // operator[] gives an empty list for a class in which no reading succeeded. Median and
        // worst are then 0, and max_element is not dereferenced.
        const QList<double>& ours = oursTimes[summary.className];
        const QList<double>& command = commandTimes[summary.className];
        summary.oursMedianSeconds = median(ours);
        summary.oursWorstSeconds = ours.isEmpty() ? 0 : *std::ranges::max_element(ours);
        summary.commandMedianSeconds = median(command);
        summary.commandWorstSeconds = command.isEmpty() ? 0 : *std::ranges::max_element(command);
    }
    return summaries;
}

namespace {

QStringList lenientWords(const QString& row)
{
    QStringList found;
    for (const QString& word : words(row)) {
        if (hasLetterOrDigit(word))
            found.append(lenientKey(word));
    }
    return found;
}

// The Levenshtein distance: the fewest single-character insertions, deletions and replacements
// that turn one string into the other, so "tota1" and "total" are 1 apart. Two rows of the usual
// table are enough, since a cell depends only on its own row and the one before.
int editDistance(const QString& a, const QString& b)
{
    std::vector<int> previous(std::size_t(b.size()) + 1);
    std::vector<int> current(previous.size());
    // The row for an empty `a`: reaching the first j characters of `b` takes j insertions.
    for (std::size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j)
            current[std::size_t(j)] =
                std::min({previous[std::size_t(j)] + 1, current[std::size_t(j - 1)] + 1,
                          previous[std::size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        // After the swap `previous` holds the finished row, which is why the answer is read from
        // it, also when `a` is empty and the loop did not run.
        std::swap(previous, current);
    }
    return previous.back();
}

// Words of `wanted` found in `offered`, each used once; a misread word
// (a third of its characters or fewer wrong) counts as found.
int sharedWords(const QStringList& wanted, QStringList offered)
{
    int shared = 0;
    for (const QString& word : wanted) {
        qsizetype best = -1;
        // One above the largest distance allowed, because the test below is strict. A word of 9
        // characters may be 3 off; one of 1 to 5 characters may still be 1 off, since the
        // allowance does not go below 1.
        int bestDistance = std::max<int>(1, int(word.size()) / 3) + 1;
        for (qsizetype i = 0; i < offered.size(); ++i) {
            const int distance = editDistance(word, offered[i]);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        if (best >= 0) {
            // Removed from this function's own copy, so the same offered word cannot answer for a
            // second wanted one.
            offered.removeAt(best);
            ++shared;
        }
    }
    return shared;
}

// The row of `rows` sharing most words with `row`, when it shares at least
// half of them; -1 otherwise.
qsizetype matchingRow(const QString& row, const QStringList& rows)
{
    const QStringList wanted = lenientWords(row);
    qsizetype best = -1;
    int bestShared = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int shared = sharedWords(wanted, lenientWords(rows[i]));
        if (shared > bestShared) {
            bestShared = shared;
            best = i;
        }
    }
    // A row without usable words shares nothing with any other, leaves `best` at -1 and so matches
    // none. On a tie the earlier row is kept.
    return best >= 0 && 2 * bestShared >= wanted.size() ? best : -1;
}

// The printed forms of `value` in `row`: date tokens or amounts.
QStringList printedValues(const QString& row, const QString& field, const ScanFacts& facts)
{
    // Tokens are returned exactly as they stand in the row, not normalised, so that lossStep() can
    // look for the same characters in our reading. A field other than date or total gives an empty
    // list.
    QStringList found;
    if (field == u"date") {
        static const QRegularExpression dates(
            QStringLiteral("\\d{1,4}[/.\\-]\\d{1,2}[/.\\-]\\d{2,4}|\\d{1,2}\\s+[A-Za-z]{3,9}\\.?\\s+\\d{4}"));
        for (auto it = dates.globalMatch(row); it.hasNext();) {
            const QString token = it.next().captured();
            // The token is normalised before the comparison: with the date 2018-12-25, both
            // "25/12/18" and "25 Dec 2018" are found.
            if (printedDate(token) == facts.date)
                found.append(token);
        }
    } else if (field == u"total") {
        // Needs a point and two decimals. Thousands commas are allowed in the token and removed
        // only for the comparison, so "1,234.50" fits a total of 1234.50.
        static const QRegularExpression amounts(QStringLiteral("\\d[\\d,]*\\.\\d{2}"));
        const auto expected = foundation::Decimal::fromString(QStringView(facts.total));
        for (auto it = amounts.globalMatch(row); it.hasNext();) {
            const QString token = it.next().captured();
            const auto value = foundation::Decimal::fromString(QStringView(QString(token).remove(u',')));
            if (value && expected && *value == *expected)
                found.append(token);
        }
    }
    return found;
}

// The true row that holds the field's value as printed.
qsizetype trueRowOf(const ScanResult& result, const QString& field)
{
    const QStringList& rows = result.scan.transcript;
    if (field == u"merchant") {
        const QString expected = merchantKey(result.scan.facts.merchant);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (!expected.isEmpty() && merchantKey(rows[i]).contains(expected))
                return i;
        }
        // For a name that stands in no single row as a whole, the row sharing at least half of its
        // words is taken; -1 when there is none.
        const qsizetype best = matchingRow(result.scan.facts.merchant, rows);
        return best;
    }
    // The labelled one when there are several (DATE: ..., TOTAL ...).
    const QString label = field == u"date" ? QStringLiteral("DATE") : QStringLiteral("TOTAL");
    qsizetype found = -1;
    qsizetype labelledTotal = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (printedValues(rows[i], field, result.scan.facts).isEmpty())
            continue;
        // The first labelled date; the last labelled total (a rounded or
        // net total follows the others).
        const bool labelled = rows[i].toUpper().contains(label);
        if (labelled && field == u"date")
            return i;
        if (labelled)
            labelledTotal = i;
        if (found < 0)
            found = i;
    }
    // A labelled total goes before a plain one. With "CASH 10.00", "TOTAL 10.00" and "NET TOTAL
    // 10.00" the answer is the third row; without a label it is the first row that holds the
    // value.
    return labelledTotal >= 0 ? labelledTotal : found;
}

// Names the first step that explains a lost field, going from coarse to fine: the row was missed,
// split or merged, its characters were misread, or the text was good and the rules chose
// otherwise. The order matters, since a split row would also look misread. `ourIndex` gets the
// matching row of our reading, or -1 when there is none.
QString lossStep(const ScanResult& result, const QString& field, qsizetype trueIndex, qsizetype& ourIndex)
{
    const QStringList& truth = result.scan.transcript;
    const QStringList& ours = result.ours.rows;
    ourIndex = -1;
    if (trueIndex < 0)
        return QStringLiteral("row missed");
    const QString& trueRow = truth[trueIndex];
    ourIndex = matchingRow(trueRow, ours);
    if (ourIndex < 0)
        return QStringLiteral("row missed");
    const QStringList wanted = lenientWords(trueRow);
    const QStringList matched = lenientWords(ours[ourIndex]);
    const int shared = sharedWords(wanted, matched);
    // The rest of the true row's words, in another row of ours.
    if (shared < wanted.size()) {
        // Holds the true words that our row lacks letter for letter, so a misread word stays in it
        // although sharedWords() counted it. Another row has to hold more than half of them to
        // call it a split: of 2 words both, of 3 at least 2.
        QStringList rest = wanted;
        for (const QString& word : matched)
            rest.removeOne(word);
        for (qsizetype i = 0; i < ours.size(); ++i) {
            if (i != ourIndex && !rest.isEmpty() &&
                2 * sharedWords(rest, lenientWords(ours[i])) > rest.size())
                return QStringLiteral("row split");
        }
    }
    // Words of another true row beside it.
    QStringList extra = matched;
    for (const QString& word : wanted)
        extra.removeOne(word);
    // At least two surplus words, found together in another true row, are asked for. A single
    // stray word is no sign that two rows were joined.
    if (extra.size() >= 2) {
        for (qsizetype i = 0; i < truth.size(); ++i) {
            if (i != trueIndex && sharedWords(lenientWords(truth[i]), extra) >= 2)
                return QStringLiteral("rows merged");
        }
    }
    const QString& ourRow = ours[ourIndex];
    if (field == u"merchant") {
        // Blamed on the letters only if the true row holds the whole name and ours does not. A
        // true row that was found merely by shared words proves nothing here.
        if (!merchantKey(ourRow).contains(merchantKey(result.scan.facts.merchant)) &&
            merchantKey(trueRow).contains(merchantKey(result.scan.facts.merchant)))
            return QStringLiteral("letters misread");
        // The rules took a row of ours that no true row matches.
        const QString read = merchantKey(result.oursFields.merchantText);
        for (const QString& row : ours) {
            if (!read.isEmpty() && merchantKey(row).contains(read) && matchingRow(row, truth) < 0)
                return QStringLiteral("stray row");
        }
        // Our row holds the name and no stray row explains the answer, so the cause lies in what
        // the rules chose.
        return QStringLiteral("rules");
    }
    // The value has to appear in our row character for character. If each printed form is there,
    // the text was good enough and the rules are named instead.
    for (const QString& token : printedValues(trueRow, field, result.scan.facts)) {
        if (!ourRow.contains(token))
            return QStringLiteral("digits misread");
    }
    return QStringLiteral("rules");
}

} // namespace

// Reports the fields on which the rules did differently with our rows than with the true
// transcript. Right in both or wrong in both is no difference. `lost` means the transcript gave
// the right value and ours did not; the opposite is a win.
QList<FieldDifference> differences(const ScanResult& result)
{
    QList<FieldDifference> found;
    const struct {
        const char16_t* name;
        bool truth;
        bool ours;
        QString read;
    } fields[] = {
        {u"merchant", result.transcriptFields.merchant, result.oursFields.merchant,
         result.oursFields.merchantText},
        {u"date", result.transcriptFields.date, result.oursFields.date, result.oursFields.dateText},
        {u"total", result.transcriptFields.total, result.oursFields.total, result.oursFields.totalText},
    };
    for (const auto& field : fields) {
        if (field.truth == field.ours)
            continue;
        FieldDifference difference;
        difference.field = QString::fromUtf16(field.name);
        difference.lost = field.truth;
        difference.read = field.read;
        const qsizetype trueIndex = trueRowOf(result, difference.field);
        if (trueIndex >= 0)
            difference.trueRow = result.scan.transcript[trueIndex];
        if (difference.lost) {
            // Filled by lossStep(); it stays -1 when no row of ours matches, and ourRow is then
            // left empty.
            qsizetype ourIndex = -1;
            difference.step = lossStep(result, difference.field, trueIndex, ourIndex);
            if (ourIndex >= 0)
                difference.ourRow = result.ours.rows[ourIndex];
        } else {
            // A win has no lost step: the rules failed on the true text and happened to succeed on
            // ours.
            difference.step = QStringLiteral("rules on true text");
        }
        found.append(difference);
    }
    return found;
}

// Puts a count of scans per step and field in front, then one line for each difference with the
// rows behind it. The map sorts by key, so the "lost: " steps come before the "won: " ones.
QString differencesTable(const QList<ScanResult>& results)
{
    QMap<QString, QMap<QString, int>> counts; // step -> field -> scans
    QString lines;
    for (const ScanResult& result : results) {
        for (const FieldDifference& d : differences(result)) {
            ++counts[(d.lost ? QStringLiteral("lost: ") : QStringLiteral("won: ")) + d.step][d.field];
            // The values are passed in one arg() call, which replaces all markers in a single
            // pass. Chained calls would take a "%1" inside a receipt's own text for a marker.
            lines += QStringLiteral("%1 %2 %3 %4: true row \"%5\", ours \"%6\", read \"%7\"\n")
                         .arg(QFileInfo(result.scan.imagePath).completeBaseName(), d.field.leftJustified(8),
                              d.lost ? QStringLiteral("lost") : QStringLiteral("won "), d.step, d.trueRow,
                              d.ourRow, d.read);
        }
    }
    QString text = QStringLiteral("%1 %2 %3 %4\n")
                       .arg(QStringLiteral("step").leftJustified(28), padded(QStringLiteral("merchant"), 8),
                            padded(QStringLiteral("date"), 5), padded(QStringLiteral("total"), 5));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        text += QStringLiteral("%1 %2 %3 %4\n")
                    .arg(it.key().leftJustified(28),
                         padded(QString::number(it->value(QStringLiteral("merchant"))), 8),
                         padded(QString::number(it->value(QStringLiteral("date"))), 5),
                         padded(QString::number(it->value(QStringLiteral("total"))), 5));
    }
    return text + lines;
}

// Lays the summaries out in fixed columns. "t/o/c" stands for transcript, ours and command, "~"
// for the lenient word count. "rows t/o/c" counts true rows that were found, whereas "all o/c"
// counts the rows each reader produced, so a large second number beside a small first one points
// to stray or broken rows.
QString table(const QList<ClassSummary>& summaries)
{
    const auto seconds = [](double median, double worst) {
        return QString::number(median, 'f', 2) + u'/' + QString::number(worst, 'f', 2);
    };
    const auto triple = [](int transcript, int ours, int command) {
        return QStringLiteral("%1/%2/%3").arg(transcript).arg(ours).arg(command);
    };
    const auto pair = [](int ours, int command) { return QStringLiteral("%1/%2").arg(ours).arg(command); };
    QString text;
    text += QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13 %14 %15\n")
                .arg(QStringLiteral("class").leftJustified(8), padded(QStringLiteral("scans"), 5),
                     padded(QStringLiteral("words"), 6), padded(QStringLiteral("ours"), 6),
                     padded(QStringLiteral("ours~"), 6), padded(QStringLiteral("cmd"), 6),
                     padded(QStringLiteral("cmd~"), 6), padded(QStringLiteral("rows t/o/c"), 14),
                     padded(QStringLiteral("all o/c"), 9), padded(QStringLiteral("ours s med/max"), 14),
                     padded(QStringLiteral("cmd s med/max"), 14), padded(QStringLiteral("merch t/o/c"), 11),
                     padded(QStringLiteral("date t/o/c"), 11), padded(QStringLiteral("total t/o/c"), 11),
                     padded(QStringLiteral("failed"), 6));
    for (const ClassSummary& s : summaries) {
        // The widths have to agree with those of the heading above. They are minimums: a longer
        // class name is not cut but pushes its line to the right. The single arg() call also keeps
        // the percent signs of the values from being taken for markers.
        text +=
            QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13 %14 %15\n")
                .arg(s.className.leftJustified(8), padded(QString::number(s.scans), 5),
                     padded(QString::number(s.oursWords.words), 6),
                     padded(percent(s.oursWords.exact, s.oursWords.words), 6),
                     padded(percent(s.oursWords.lenient, s.oursWords.words), 6),
                     padded(percent(s.commandWords.exact, s.commandWords.words), 6),
                     padded(percent(s.commandWords.lenient, s.commandWords.words), 6),
                     padded(triple(s.transcriptRows, s.oursRowsFound, s.commandRowsFound), 14),
                     padded(pair(s.oursRows, s.commandRows), 9),
                     padded(seconds(s.oursMedianSeconds, s.oursWorstSeconds), 14),
                     padded(seconds(s.commandMedianSeconds, s.commandWorstSeconds), 14),
                     padded(
                         triple(s.transcriptFields.merchant, s.oursFields.merchant, s.commandFields.merchant),
                         11),
                     padded(triple(s.transcriptFields.date, s.oursFields.date, s.commandFields.date), 11),
                     padded(triple(s.transcriptFields.total, s.oursFields.total, s.commandFields.total), 11),
                     padded(QString::number(s.failures), 6));
    }
    return text;
}

} // namespace qb::tools::scans
