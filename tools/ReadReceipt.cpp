// read-receipt FILE...: shows how Tallyworth reads receipt files, for finding
// out why one was read wrongly. Per file it prints the text rows, their
// source and barcode payloads, then the merged reading: each field with its
// text, source and confidence, the notes, and the stored JSON form. With
// --model the language model is asked as the application asks it; with
// --time it prints how long each stage took.
//
// The stages run in this process, one after the other, as a warm reader
// process runs them, so each can be timed on its own.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/RawEnum.h"
#include "Platform/ImageIO/ImageSource.h"
#include "Platform/Pdf/PdfDocument.h"
#include "QBCore/Model/ExtractedReceipt.h"
#include "QBCore/Model/RegionProfile.h"
#include "QBExtraction/Reading/ReceiptExtractor.h"
#include "QBExtraction/Reading/SystemModelReader.h"
#include "QBExtraction/Reading/TextReaderContents.h"
#include "QBExtraction/Reading/TextRows.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <memory>

using namespace qb;
using namespace qb::extraction;

namespace {

// One stream, made on first use, serves main() and Stopwatch, so times and results share a buffer
// and come out in the order they were written.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// start() sets the zero point, and lap() prints the time since the last start() or lap() and
// begins the next stage. A start() has to come before the first lap(), since an unstarted
// QElapsedTimer gives no defined time. With 1,500,000 ns elapsed, lap("rows") prints "time rows:
// 1.50 ms".
struct Stopwatch {
    bool enabled = false;
    QElapsedTimer timer;
    void start() { timer.start(); }
    void lap(const char* stage)
    {
        if (enabled)
            out() << "time " << stage << ": " << QString::number(double(timer.nsecsElapsed()) / 1e6, 'f', 2)
                  << " ms\n";
        // Restarted after the printing, so the output's own cost is not charged to the next stage.
        // This happens with `enabled` off too.
        timer.start();
    }
};

// The marker may stand anywhere in the first 1024 bytes, so a file with other bytes before its
// header still counts as a PDF. Shorter input is searched whole.
bool looksLikePDF(const QByteArray& bytes)
{
    return bytes.left(1024).contains("%PDF-");
}

// The text reader's stages, each timed.
std::optional<TextReader::Result> readText(const QByteArray& bytes, const QString& languages,
                                           Stopwatch& watch, QString& why)
{
    // One deadline, taken before the first stage, covers both the text layer's enrichment and the
    // recognition. Time spent on opening and rendering is therefore taken from what recognition
    // has left.
    const TextReaderContents::Deadline deadline{TextReaderContents::Clock::now() +
                                                TextReader::defaultTimeout};
    std::optional<QImage> image;
    if (looksLikePDF(bytes)) {
        watch.start();
        // A PDF with invisible text does not get its text layer used: its first page is rendered
        // and recognised like a picture.
        const bool invisible = TextReaderContents::hasInvisibleText(bytes);
        watch.lap("invisible-text scan");
        const std::unique_ptr<platform::pdf::PdfDocument> document = platform::pdf::PdfDocument::open(bytes);
        watch.lap("open PDF");
        if (document && !invisible) {
            // A usable text layer ends the work here. Without one, control falls through to
            // rendering page 1, and the lap after this block closes the failed attempt's time.
            if (auto layer = TextReaderContents::textLayerTest(bytes)) {
                watch.lap("text layer and rows");
                TextReader::Result result =
                    TextReaderContents::enrichTextLayer(bytes, *layer, deadline, languages);
                watch.lap("page 1 recognition (logo text, barcodes)");
                return result;
            }
            watch.lap("text layer (too short: recognising)");
        }
        // A PDF that could not be opened leaves `image` unset and so ends as "unreadable" below.
        if (document) {
            if (auto page = TextReaderContents::renderFirstPage(*document, 2400))
                image = page->image;
        }
        watch.lap("render page 1");
    } else {
        watch.start();
        platform::imageio::ImageSource source(bytes);
        if (source.isValid() && source.count() > 0)
            image = source.thumbnail(0, 3000, true);
        watch.lap("decode image");
    }
    // One check for all the ways to get no picture: a PDF that does not open or render, and an
    // image file that is invalid, empty or not decodable.
    if (!image || image->isNull()) {
        why = QStringLiteral("unreadable");
        return std::nullopt;
    }
    auto recognition = TextReaderContents::recognize(*image, deadline, languages);
    watch.lap("recognition");
    if (!recognition.ok()) {
        why = QStringLiteral("recognition failed: %1").arg(recognition.error().message);
        return std::nullopt;
    }
    // Marked as ocr because these rows come from recognised pixels. The text layer path returns
    // earlier with the result that enrichTextLayer() made.
    TextReader::Result result{TextRows::rows(recognition->pieces), core::ExtractedReceipt::Source::ocr,
                              recognition->payloads};
    watch.lap("rows");
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QGuiApplication is constructed, which picks its platform then. A value
    // already in the environment wins, and without one the tool runs with no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("read-receipt"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows the text rows and the reading result of receipt files."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("time"), QStringLiteral("Print the time of each stage.")});
    parser.addOption({QStringLiteral("model"), QStringLiteral("Ask the on-device language model too.")});
    parser.addOption({QStringLiteral("region"),
                      QStringLiteral("The library's region: US, GR, ES or generic (default)."),
                      QStringLiteral("region"), QStringLiteral("generic")});
    parser.addOption({QStringLiteral("date"),
                      QStringLiteral("The reference date, yyyy-MM-dd (default: now)."),
                      QStringLiteral("date")});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("PDF or image files."),
                                 QStringLiteral("FILE..."));
    // Handles --help and unknown options itself and ends the process there, so the code below sees
    // only options that were declared.
    parser.process(app);

    // Wrong arguments end the run with 2 before a file is touched. Trouble with a single file
    // gives 1 and lets the others go on.
    const auto region = foundation::fromRaw<core::RegionProfile>(parser.value(QStringLiteral("region")));
    if (!region) {
        QTextStream(stderr) << "read-receipt: unknown region " << parser.value(QStringLiteral("region"))
                            << "\n";
        return 2;
    }
    foundation::Date reference = foundation::Date::now();
    if (parser.isSet(QStringLiteral("date"))) {
        const QDate day = QDate::fromString(parser.value(QStringLiteral("date")), Qt::ISODate);
        if (!day.isValid()) {
            QTextStream(stderr) << "read-receipt: the date must be yyyy-MM-dd\n";
            return 2;
        }
        // Twelve hours after the local start of the day, so the reference lies well inside the day
        // that was named and not on its edge: 2024-05-01 normally becomes noon of that day.
        reference = foundation::Date::fromDateTime(day.startOfDay().addSecs(12 * 3600));
    }
    const QStringList files = parser.positionalArguments();
    // showHelp() prints the usage and exits with the given code, so it does not return here.
    if (files.isEmpty())
        parser.showHelp(2);

    // As the capture coordinator makes it; the model only when asked for.
    std::shared_ptr<ModelReading> model;
    // Left null without --model; the extractor then has no model to ask and the stage is labelled
    // "rules".
    if (parser.isSet(QStringLiteral("model")))
        model = std::make_shared<SystemModelReader>();
    const ReceiptExtractor extractor(*region, model);
    // Only a notice: the files are still read when the model cannot be used.
    if (model && !model->isAvailable())
        out() << "the language model is not available on this system\n";

    // Set to 1 by a file that cannot be opened or gives no text, and not reset by later files, so
    // the exit code tells of a failure anywhere in the list.
    int status = 0;
    for (const QString& path : files) {
        out() << "== " << path << "\n";
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            out() << "cannot open: " << file.errorString() << "\n";
            status = 1;
            continue;
        }
        const QByteArray bytes = file.readAll();
        Stopwatch watch;
        watch.enabled = parser.isSet(QStringLiteral("time"));
        QString why;
        const auto text = readText(bytes, TextReader::languagesFor(*region), watch, why);
        if (!text) {
            out() << "no text: " << why << "\n";
            status = 1;
            continue;
        }
        out() << "source: " << foundation::rawValue(text->source) << "\n";
        for (const QString& row : text->rows)
            out() << "row: " << row << "\n";
        for (const QString& payload : text->qrPayloads)
            out() << "barcode: " << payload << "\n";

        watch.start();
        core::ExtractedReceipt result = extractor.extract(text->rows, reference);
        watch.lap(extractor.model ? "rules and model" : "rules");
        // extract() was given only rows and a date, so the payloads, the joined text and the
        // source are filled in here. This has to come before toStoredData(), or the printed JSON
        // would lack them.
        result.qrPayloads = text->qrPayloads;
        result.recognizedText = text->rows.join(QLatin1Char('\n'));
        result.textSource = text->source;
        for (const auto& [field, value] : result.fields)
            out() << "field " << foundation::rawValue(field) << ": " << value.text << " ("
                  << foundation::rawValue(value.source) << ", " << QString::number(value.confidence) << ")\n";
        for (const QString& note : result.notes)
            out() << "note: " << note << "\n";
        const auto stored = core::ExtractedReceipt::toStoredData(result);
        out() << "result: " << (stored ? QString::fromUtf8(*stored) : QStringLiteral("(none)")) << "\n";
        // Flushed per file, so finished results are visible while a slow file is still being read.
        out().flush();
    }
    return status;
}
