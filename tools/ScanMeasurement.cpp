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

foundation::Result<ScanFacts, QString> readFacts(const QString& path)
{
    auto bytes = readFile(path);
    if (!bytes)
        return bytes.error();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parseError);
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
    if (!word.isEmpty())
        found.append(word.normalized(QString::NormalizationForm_C));
    return found;
}

bool hasLetterOrDigit(const QString& word)
{
    return std::ranges::any_of(word, [](QChar c) { return c.isLetterOrNumber(); });
}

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

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::ranges::sort(values);
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

QString percent(int part, int whole)
{
    return QString::number(100.0 * share(part, whole), 'f', 1) + u'%';
}

QString padded(const QString& text, int width)
{
    return text.rightJustified(width);
}

} // namespace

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
    if (scans.isEmpty())
        return QStringLiteral("no scans in %1%2")
            .arg(folder,
                 classPattern.isEmpty() ? QString() : QStringLiteral(" for class %1").arg(classPattern));
    return scans;
}

struct OurReader::Engine {
    QString languages; // empty: the application's choice per scan
    std::map<QString, std::unique_ptr<platform::recognition::TextRecognizer>> recognizers;

    platform::recognition::TextRecognizer& recognizer(const QString& names)
    {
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

QString applicationLanguages(const Scan& scan)
{
    return extraction::TextReader::languagesFor(scan.facts.region, QLocale(scan.facts.language));
}

OurReader::OurReader(const QString& languages)
    : engine_(std::make_unique<Engine>())
{
    engine_->languages = languages;
}

OurReader::~OurReader() = default;

Reading OurReader::read(const Scan& scan, std::chrono::milliseconds timeout)
{
    const QString& imagePath = scan.imagePath;
    platform::recognition::TextRecognizer& recognizer =
        engine_->recognizer(engine_->languages.isEmpty() ? applicationLanguages(scan) : engine_->languages);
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
    QList<extraction::TextRows::Piece> pieces;
    for (const auto& line : document->lines)
        pieces.append({line.text, line.topLeft, line.topRight, line.bottomLeft, line.bottomRight});
    for (const QString& row : extraction::TextRows::rows(pieces)) {
        if (!foundation::text::trimmedWhiteSpace(row).isEmpty())
            reading.rows.append(row);
    }
    reading.seconds = double(timer.nsecsElapsed()) / 1e9;
    return reading;
}

Reading readWithCommand(const QString& imagePath, const QString& languages, std::chrono::milliseconds timeout)
{
    Reading reading;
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
    process.closeWriteChannel();
    if (!process.waitForFinished(int(timeout.count()))) {
        process.kill();
        process.waitForFinished(5000);
        reading.error = QStringLiteral("tesseract did not finish on %1 within %2 s")
                            .arg(imagePath)
                            .arg(double(timeout.count()) / 1000);
        return reading;
    }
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
        if (best >= 0 && 2 * bestShared >= wanted.size()) {
            used[best] = true;
            ++found;
        }
    }
    return found;
}

FieldScore fieldsRead(const QStringList& rows, const ScanFacts& facts)
{
    const ExtractedReceipt result = extraction::ReceiptRules::read(rows, facts.region, referenceDate());
    FieldScore score;
    if (const auto merchant = result.valueForField(ExtractedReceipt::Field::merchant)) {
        const QString expected = merchantKey(facts.merchant);
        score.merchant = !expected.isEmpty() && merchantKey(merchant->text).contains(expected);
    }
    if (const auto date = result.valueForField(ExtractedReceipt::Field::date))
        score.date = date->text == facts.date;
    if (const auto total = result.valueForField(ExtractedReceipt::Field::total)) {
        const auto read = foundation::Decimal::fromString(QStringView(total->text));
        const auto expected = foundation::Decimal::fromString(QStringView(facts.total));
        score.total = read && expected && *read == *expected;
    }
    return score;
}

QList<ScanResult> measure(const QList<Scan>& scans, const Options& options,
                          const std::function<void(const ScanResult&)>& progress)
{
    // Each thread fills its own elements; a vector never shares or detaches.
    std::vector<ScanResult> results(scans.size());
    std::atomic<qsizetype> next = 0;
    std::mutex progressMutex;
    const auto work = [&] {
        OurReader ours(options.languages);
        for (qsizetype i = next++; i < scans.size(); i = next++) {
            ScanResult& result = results[std::size_t(i)];
            result.scan = scans[i];
            result.ours = ours.read(result.scan, options.timeout);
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
                const std::lock_guard lock(progressMutex);
                progress(result);
            }
        }
    };
    const int threads = std::clamp<int>(options.jobs, 1, std::max<int>(1, int(scans.size())));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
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
        summary.transcriptRows += rowsFound(result.scan.transcript, result.scan.transcript);
        summary.oursRowsFound += result.oursRowsFound;
        summary.commandRowsFound += result.commandRowsFound;
        summary.oursRows += int(result.ours.rows.size());
        summary.commandRows += int(result.command.rows.size());
        summary.failures += (result.ours.error.isEmpty() ? 0 : 1) + (result.command.error.isEmpty() ? 0 : 1);
        summary.transcriptFields.add(result.transcriptFields);
        summary.oursFields.add(result.oursFields);
        summary.commandFields.add(result.commandFields);
        if (result.ours.error.isEmpty())
            oursTimes[name].append(result.ours.seconds);
        if (result.command.error.isEmpty())
            commandTimes[name].append(result.command.seconds);
    }
    for (ClassSummary& summary : summaries) {
        const QList<double>& ours = oursTimes[summary.className];
        const QList<double>& command = commandTimes[summary.className];
        summary.oursMedianSeconds = median(ours);
        summary.oursWorstSeconds = ours.isEmpty() ? 0 : *std::ranges::max_element(ours);
        summary.commandMedianSeconds = median(command);
        summary.commandWorstSeconds = command.isEmpty() ? 0 : *std::ranges::max_element(command);
    }
    return summaries;
}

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
