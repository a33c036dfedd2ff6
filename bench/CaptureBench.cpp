// What taking files in costs, per file: 200 PDFs (text receipts and scans)
// and 200 phone photos of about 3,000 × 4,000 pixels, each hashed, recognised,
// counted and pictured as attaching does; and reading a 50 MB e-mail message
// with ten attachments, side by side with Python's email package on the same
// message in the same run. Every file is made at run time in a temporary
// folder.

#include "QBCapture/Attachments/EmailMessage.h"
#include "QBCapture/Attachments/FileHashing.h"
#include "QBCapture/Attachments/FileKind.h"
#include "QBCapture/Attachments/Thumbnailer.h"
#include "QBExtraction/Reading/ReaderPool.h"
#include "QBUI/Capture/ReaderFileParser.h"

#include "PdfWriter.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "RandomBytes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <random>

using namespace qb;
using namespace qb::capture;
using Clock = std::chrono::steady_clock;

namespace {

// Pictures and page counts come from reader processes, as in the
// application, so their cost is measured with the round trip.
const bool parserInstalled = [] {
    // A reader already named in the environment wins over the built one. This runs while the
    // program's globals are initialised, so the parser is in place before a benchmark starts; the
    // returned value only gives the constant something to hold.
    if (qEnvironmentVariableIsEmpty("TALLYWORTH_READER"))
        qputenv("TALLYWORTH_READER", QB_READER);
    FileParser::install(std::make_shared<ui::ReaderFileParser>(extraction::ReaderPool::shared()));
    return true;
}();

// Split in half: 100 PDFs with a text layer and 100 scans.
constexpr int kPdfs = 200;
constexpr int kPhotos = 200;
// Distinct pictures behind the photos and scans; each file is still unique
// in its bytes (and so in its hash).
constexpr int kPictures = 10;
constexpr int kEmailAttachments = 10;
// Each attachment becomes 4,866,668 Base64 characters, and 64,036 line ends of two bytes bring
// that to 4,994,740, so the ten make 49.9 MB before the text bodies are added.
constexpr qsizetype kEmailAttachmentSize = 3'650'000; // about 5 MB each in Base64

// Keeps the fraction, since whole milliseconds would turn the shortest steps into 0.
double milliseconds(Clock::duration elapsed)
{
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

// True only when the file could be opened and took all the bytes; a file already at `path` is
// replaced.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives an empty array, which the caller cannot tell from an empty
// file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray jpeg(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to take it from.
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// Sensor or scanner grain, so that pictures compress as real ones do.
void addGrain(QImage& image, std::mt19937_64& rng, int amplitude)
{
    for (int y = 0; y < image.height(); ++y) {
        // The cast holds for 32-bit formats such as the Format_RGB32 both callers use; rows of
        // another pixel size would be misread.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); x += 2) {
            // One 64-bit draw serves two pixels, one byte per channel: bits 0 to 23 for the first
            // and 24 to 47 for the second. This halves the calls on pictures of 12 million pixels.
            const std::uint64_t r = rng();
            // The second test leaves out the partner of the last pixel when the width is odd.
            for (int i = 0; i < 2 && x + i < image.width(); ++i) {
                const int shift = i * 24;
                const auto grain = [&](int value, int bits) {
                    // With amplitude 10 the byte is taken modulo 21, giving 0 to 20, and shifted
                    // to -10 to 10; a byte of 255 gives 3, so -7. Above 127 the modulus would
                    // exceed what a byte can reach.
                    const int delta =
                        static_cast<int>((r >> (shift + bits)) & 0xFF) % (2 * amplitude + 1) - amplitude;
                    return std::clamp(value + delta, 0, 255);
                };
                const QRgb pixel = line[x + i];
                line[x + i] = qRgb(grain(qRed(pixel), 0), grain(qGreen(pixel), 8), grain(qBlue(pixel), 16));
            }
        }
    }
}

// Dark bars where a receipt has lines of print, inside `paper`.
void drawPrint(QPainter& painter, const QRect& paper, std::mt19937_64& rng)
{
    // The lower limit keeps the loop moving: paper less than 60 pixels high would otherwise give a
    // step of 0. Paper 3,200 high gives bars of 53 pixels with gaps of the same height.
    const int lineHeight = std::max(4, paper.height() / 60);
    for (int y = paper.top() + lineHeight * 2; y < paper.bottom() - lineHeight * 2; y += lineHeight * 2) {
        const int words = 1 + static_cast<int>(rng() % 6);
        int x = paper.left() + paper.width() / 12;
        for (int w = 0; w < words && x < paper.right() - paper.width() / 12; ++w) {
            // On paper 1,500 pixels wide a word is 75 to 324 pixels long.
            const int length = paper.width() / 20 + static_cast<int>(rng() % (paper.width() / 6));
            // The last word is cut at the right margin, a twelfth of the width; the loop's
            // condition has already made sure that some width is left.
            painter.fillRect(x, y, std::min(length, paper.right() - paper.width() / 12 - x), lineHeight,
                             QColor(40, 40, 45));
            x += length + paper.width() / 30;
        }
    }
}

// A phone photo of a receipt on a table, `width` × `height` pixels as stored.
QImage photoPicture(int width, int height, std::mt19937_64& rng)
{
    // A new QImage holds undefined pixels, so the gradient has to cover all of it before anything
    // else is drawn.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient table(0, 0, width, height);
    table.setColorAt(0, QColor(120, 86, 60));
    table.setColorAt(1, QColor(70, 50, 35));
    painter.fillRect(image.rect(), table);
    // For a 3000 × 4000 picture the paper starts at 750, 400 and measures 1500 × 3200.
    const QRect paper(width / 4, height / 10, width / 2, height * 8 / 10);
    painter.fillRect(paper, QColor(236, 234, 228));
    drawPrint(painter, paper, rng);
    // The painter has to let go of the image before addGrain writes to its pixels directly.
    painter.end();
    addGrain(image, rng, 10);
    return image;
}

// A 200 dpi colour scan of a receipt on a letter page.
QImage scanPicture(std::mt19937_64& rng)
{
    // Letter paper, 8.5 × 11 inches, at 200 dots per inch. The constructor of Files repeats these
    // two numbers for the PDF, so they have to change together.
    QImage image(1700, 2200, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 248));
    QPainter painter(&image);
    const QRect paper(500, 150, 700, 1700);
    painter.fillRect(paper, QColor(238, 238, 232));
    drawPrint(painter, paper, rng);
    painter.end();
    addGrain(image, rng, 4);
    return image;
}

// An EXIF block that says the picture is to be turned a quarter clockwise
// (orientation 6), as phones store portrait photos.
QByteArray exifOrientationSix()
{
    // The sizes are given because the literals contain zero bytes; without them each array would
    // end at its first zero.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + QByteArray("MM\0*\0\0\0\x08", 8) +
                               QByteArray("\0\x01"
                                          "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0"
                                          "\0\0\0\0",
                                          18);
    // A JPEG segment's length counts its own two bytes but not the marker before it, high byte
    // first. The 32 bytes of payload give 34, written as 0 and 34.
    const qsizetype length = payload.size() + 2;
    return QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
}

// `jpegBytes` with `segments` put right after the start marker and a comment
// that makes the file's bytes its own.
QByteArray withSegments(const QByteArray& jpegBytes, const QByteArray& segments, int number)
{
    // The number alone makes the copies differ. "copy 7" is 6 bytes, so its length field says 8;
    // decoders pass over a comment, and the picture stays the same.
    const QByteArray text = "copy " + QByteArray::number(number);
    const qsizetype length = text.size() + 2;
    const QByteArray comment = QByteArray("\xFF\xFE", 2) + char(length >> 8) + char(length & 0xFF) + text;
    // The first two bytes are the start marker, which has to stay in front of every segment.
    return jpegBytes.left(2) + segments + comment + jpegBytes.mid(2);
}

// --- Hand-made PDF files ---

QByteArray pdfFile(const QList<QByteArray>& objects)
{
    // The callers write references such as "2 0 R" by hand, so an object's place in the list,
    // counted from 1, has to be its number. Both put the catalog first.
    testsupport::pdf::PdfWriter writer;
    for (const QByteArray& object : objects)
        writer.add(object);
    return writer.build(1);
}

// A receipt as a PDF with a text layer, as shops send them: letter pages of
// Helvetica text and rules; every fifth one has three pages.
QByteArray textReceiptPdf(int index, std::mt19937_64& rng)
{
    static const char* items[] = {"COFFEE BEANS 1KG", "WHOLE MILK 2L", "SOURDOUGH LOAF", "BANANAS",
                                  "OLIVE OIL 750ML",  "PAPER TOWELS",  "DISH SOAP",      "CHEDDAR 400G"};
    // Among the 100 files, 20 have three pages and 80 have one, 140 pages in all.
    const int pages = index % 5 == 0 ? 3 : 1;
    // The second object, the page list, stays empty until the pages exist and their numbers are
    // known; the font is number 3, which each page refers to.
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray kids;
    for (int page = 0; page < pages; ++page) {
        QByteArray content =
            "0.2 0.2 0.2 RG 1 w 72 700 m 540 700 l S BT /F1 20 Tf 72 720 Td (CORNER MARKET " +
            QByteArray::number(index) + ") Tj ET\n";
        long long total = 0;
        for (int line = 0; line < 40; ++line) {
            // Prices run from 0.99 to 29.98. They are added up as whole cents, so the printed
            // total matches the lines exactly.
            const long long cents = 99 + static_cast<long long>(rng() % 2900);
            total += cents;
            // The baselines go from 680 down to 134, which leaves the total at 100 clear. The
            // second Td is relative to the first, so the prices start at 472. Cents are padded to
            // two digits: 305 prints as 3.05.
            content += "BT /F1 10 Tf 72 " + QByteArray::number(680 - line * 14) + " Td (" +
                       items[(index + line) % 8] + ") Tj 400 0 Td (" + QByteArray::number(cents / 100) + "." +
                       QByteArray::number(cents % 100).rightJustified(2, '0') + ") Tj ET\n";
        }
        content += "BT /F1 12 Tf 72 100 Td (TOTAL) Tj 400 0 Td (" + QByteArray::number(total / 100) + "." +
                   QByteArray::number(total % 100).rightJustified(2, '0') + ") Tj ET\n";
        objects.append(testsupport::pdf::PdfWriter::stream(content));
        // The size right after appending is the number of the object just added. The first page's
        // content is number 4 and the page itself 5; three pages become 5, 7 and 9.
        const qsizetype contentObject = objects.size();
        objects.append(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
            ">> /Contents " +
            QByteArray::number(contentObject) + " 0 R >>");
        kids += QByteArray::number(objects.size()) + " 0 R ";
    }
    // Fills the place kept for object 2, now that the count and the page numbers are known.
    objects[1] = "<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [" + kids + "] >>";
    return pdfFile(objects);
}

// A scanned receipt: one letter page holding a 200 dpi JPEG picture.
QByteArray scannedReceiptPdf(const QByteArray& scanJpeg, int width, int height, int index)
{
    // The line after the percent sign is a PDF comment: it draws nothing but makes each file's
    // bytes unique though the pictures are shared. The matrix stretches the picture's unit square
    // over the whole 612 × 792 page.
    const QByteArray content = "% scan " + QByteArray::number(index) + "\nq 612 0 0 792 0 0 cm /Im0 Do Q\n";
    // The position in this list gives the numbers used in the references: 4 is the picture and 5
    // the page's content. The JPEG goes in as it is, so `width` and `height` have to be its real
    // size.
    return pdfFile(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 4 0 R >> "
         ">> /Contents 5 0 R >>",
         testsupport::pdf::PdfWriter::stream(
             scanJpeg, "/Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height " +
                           QByteArray::number(height) +
                           " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode"),
         testsupport::pdf::PdfWriter::stream(content)});
}

// --- The files ---

struct Files {
    // Lives as long as the shared object, so the folder is there for every benchmark and is
    // removed when the program ends.
    QTemporaryDir dir;
    QStringList textPdfs;
    QStringList scannedPdfs;
    QStringList photos;
    qint64 photoBytes = 0;
    // Empty when every file was written. The benchmarks look here first, because the lists may be
    // empty or name files that are not there.
    QString problem;

    Files()
    {
        if (!dir.isValid()) {
            problem = QStringLiteral("no temporary folder");
            return;
        }
        // One generator feeds all the files in turn, so an extra draw in an early step changes
        // everything made after it.
        std::mt19937_64 rng(42);
        for (int i = 0; i < kPdfs / 2; ++i)
            add(textPdfs, QStringLiteral("text-%1.pdf").arg(i), textReceiptPdf(i, rng));

        // Drawing and compressing are the slow part of the setup, so ten pictures serve the 100
        // scans, each of them in ten files.
        QList<QByteArray> scans;
        for (int i = 0; i < kPictures; ++i)
            scans.append(jpeg(scanPicture(rng), 85));
        for (int i = 0; i < kPdfs / 2; ++i)
            add(scannedPdfs, QStringLiteral("scan-%1.pdf").arg(i),
                scannedReceiptPdf(scans[i % kPictures], 1700, 2200, i));

        // Half stand upright as stored; half are stored sideways with an
        // orientation tag, as phones keep portrait photos.
        QList<QByteArray> pictures;
        for (int i = 0; i < kPictures; ++i) {
            const bool sideways = i % 2 == 1;
            pictures.append(
                jpeg(sideways ? photoPicture(4000, 3000, rng) : photoPicture(3000, 4000, rng), 92));
        }
        for (int i = 0; i < kPhotos; ++i) {
            // The tag follows the picture's number, not the file's, and has to use the same
            // odd-number test as above: file 13 takes picture 3, which is stored sideways and so
            // gets the tag.
            const int picture = i % kPictures;
            const QByteArray bytes =
                withSegments(pictures[picture], picture % 2 == 1 ? exifOrientationSix() : QByteArray(), i);
            photoBytes += bytes.size();
            add(photos, QStringLiteral("IMG_%1.jpg").arg(1000 + i), bytes);
        }
    }

    // The path is listed even when writing fails; `problem` then tells, and keeps the last
    // failure.
    void add(QStringList& list, const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        if (!writeFile(path, bytes))
            problem = QStringLiteral("cannot write ") + path;
        list.append(path);
    }

    static Files& shared()
    {
        // The first caller waits while all the files are made. Both benchmarks call this before
        // their loop, so that wait is not timed.
        static Files files;
        return files;
    }
};

// Milliseconds spent on each step of taking one file in, summed over files.
struct StepTimes {
    // Sums, which `report` divides by `files`; only `slowestThumbnail` is a maximum and is
    // reported as it stands.
    double read = 0;
    double hash = 0;
    double kind = 0;
    double pages = 0;
    double thumbnail = 0;
    double slowestThumbnail = 0;
    int files = 0;
    int pageTotal = 0;
    int withoutThumbnail = 0;
    int wrongKind = 0;
};

// Takes one file in as attaching does: its bytes, their hash, their kind,
// their page count and the stored thumbnail.
void takeIn(const QString& path, FileKind expectedKind, StepTimes& times)
{
    // Each step starts at the moment the one before it ended, so the steps add up to the whole
    // time without gaps; the small cost of the sums falls into the step that follows.
    auto start = Clock::now();
    const QByteArray bytes = readFile(path);
    auto end = Clock::now();
    times.read += milliseconds(end - start);

    start = end;
    // Nothing uses the hash, so without this the compiler might leave the work out.
    benchmark::DoNotOptimize(FileHashing::sha256Hex(bytes));
    end = Clock::now();
    times.hash += milliseconds(end - start);

    start = end;
    // The detected kind, not the expected one, goes on to the next steps, so they work with what
    // recognition really answered.
    const FileKind kind = detect(bytes);
    end = Clock::now();
    times.kind += milliseconds(end - start);
    if (kind != expectedKind)
        ++times.wrongKind;

    start = end;
    times.pageTotal += Thumbnailer::pageCount(bytes, kind);
    end = Clock::now();
    times.pages += milliseconds(end - start);

    start = end;
    const std::optional<QByteArray> thumbnail =
        Thumbnailer::thumbnailJPEG(bytes, kind, Thumbnailer::maximumPixelSize);
    end = Clock::now();
    const double thumbnailTime = milliseconds(end - start);
    times.thumbnail += thumbnailTime;
    times.slowestThumbnail = std::max(times.slowestThumbnail, thumbnailTime);
    if (!thumbnail)
        ++times.withoutThumbnail;
    ++times.files;
}

// Writes the mean per file for each step. With no files the divisor becomes 1, so the counters
// show 0 and not a division by zero.
void report(benchmark::State& state, const StepTimes& times, const char* prefix = "")
{
    const double files = std::max(1, times.files);
    const std::string p(prefix);
    state.counters[p + "read_ms"] = times.read / files;
    state.counters[p + "hash_ms"] = times.hash / files;
    state.counters[p + "kind_ms"] = times.kind / files;
    state.counters[p + "pages_ms"] = times.pages / files;
    state.counters[p + "thumb_ms"] = times.thumbnail / files;
    state.counters[p + "thumb_max_ms"] = times.slowestThumbnail;
    // The five steps of an average file together; the slowest thumbnail is already part of its sum
    // and is not added again.
    state.counters[p + "total_ms"] =
        (times.read + times.hash + times.kind + times.pages + times.thumbnail) / files;
}

// Turns a failed step into a benchmark error, since a file that was not really processed would
// make the times look better than they are.
void check(benchmark::State& state, const StepTimes& times)
{
    if (times.withoutThumbnail > 0)
        state.SkipWithError("a file gave no thumbnail");
    else if (times.wrongKind > 0)
        state.SkipWithError("a file was recognised as the wrong kind");
}

void BM_CaptureAttach200Pdfs(benchmark::State& state)
{
    Files& files = Files::shared();
    if (!files.problem.isEmpty()) {
        state.SkipWithError(qPrintable(files.problem));
        return;
    }
    // Loads poppler's fonts and tables outside the timing.
    StepTimes warmUp;
    // One file of each sort, because the two take different ways through the PDF code; these times
    // are thrown away.
    takeIn(files.textPdfs.front(), FileKind::pdf, warmUp);
    takeIn(files.scannedPdfs.front(), FileKind::pdf, warmUp);

    StepTimes text;
    StepTimes scanned;
    for (auto _ : state) {
        for (const QString& path : files.textPdfs)
            takeIn(path, FileKind::pdf, text);
        for (const QString& path : files.scannedPdfs)
            takeIn(path, FileKind::pdf, scanned);
    }
    // Merged by hand, so a new field in StepTimes has to be added here too. The two failure counts
    // are left out, as `check` looks at each group separately below.
    StepTimes all = text;
    all.read += scanned.read;
    all.hash += scanned.hash;
    all.kind += scanned.kind;
    all.pages += scanned.pages;
    all.thumbnail += scanned.thumbnail;
    all.slowestThumbnail = std::max(text.slowestThumbnail, scanned.slowestThumbnail);
    all.files += scanned.files;
    all.pageTotal += scanned.pageTotal;
    report(state, all);
    state.counters["text_thumb_ms"] = text.thumbnail / std::max(1, text.files);
    state.counters["scan_thumb_ms"] = scanned.thumbnail / std::max(1, scanned.files);
    // Per round: 140 pages of text PDFs and 100 scans make 240 when every page is counted.
    state.counters["pages"] = static_cast<double>(all.pageTotal) / state.iterations();
    check(state, text);
    check(state, scanned);
}
// Real time is used because pictures and page counts are made in other processes, whose processor
// time is not counted as this one's.
BENCHMARK(BM_CaptureAttach200Pdfs)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CaptureAttach200Photos(benchmark::State& state)
{
    Files& files = Files::shared();
    if (!files.problem.isEmpty()) {
        state.SkipWithError(qPrintable(files.problem));
        return;
    }
    // An untimed photo first, so that one-off costs of the first call do not show up in the mean
    // or the slowest thumbnail.
    StepTimes warmUp;
    takeIn(files.photos.front(), FileKind::jpeg, warmUp);

    StepTimes times;
    for (auto _ : state) {
        for (const QString& path : files.photos)
            takeIn(path, FileKind::jpeg, times);
    }
    report(state, times);
    state.counters["MB_per_photo"] = static_cast<double>(files.photoBytes) / kPhotos / 1e6;
    check(state, times);
}
BENCHMARK(BM_CaptureAttach200Photos)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Hashing ---

// SHA-256 of 64 MB, as attaching a large scan hashes it: in memory, and read
// from a file (in the page cache after the first round). The rate is in
// bytes_per_second.
constexpr qsizetype kHashedBytes = 64 * 1024 * 1024;

void BM_CaptureHashBytes64MB(benchmark::State& state)
{
    std::mt19937_64 rng(7);
    // Made before the loop, so that only hashing is timed.
    const QByteArray bytes = bench::randomBytes(rng, kHashedBytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(FileHashing::sha256Hex(bytes));
    state.SetBytesProcessed(state.iterations() * kHashedBytes);
}
BENCHMARK(BM_CaptureHashBytes64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CaptureHashFile64MB(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("scan.pdf"));
    std::mt19937_64 rng(8);
    // The folder is tested first, so no random bytes are made when there is nowhere to put them.
    if (!folder.isValid() || !writeFile(path, bench::randomBytes(rng, kHashedBytes))) {
        state.SkipWithError("cannot write the file to hash");
        return;
    }
    for (auto _ : state) {
        const auto hash = FileHashing::sha256OfFile(path);
        if (!hash.ok()) {
            state.SkipWithError("cannot read the file to hash");
            break;
        }
        benchmark::DoNotOptimize(*hash);
    }
    state.SetBytesProcessed(state.iterations() * kHashedBytes);
}
BENCHMARK(BM_CaptureHashFile64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- A 50 MB e-mail message ---

// Quoted-printable text with accented letters and soft line breaks.
QByteArray quotedPrintableBody(int paragraphs, bool html)
{
    QByteArray body;
    for (int i = 0; i < paragraphs; ++i) {
        QByteArray line = html ? "<p>Caf=C3=A9 receipt line " : "Caf=C3=A9 receipt line ";
        line += QByteArray::number(i) + ": cr=C3=A8me br=C3=BBl=C3=A9e 4.50 EUR, total so far " +
                QByteArray::number(i * 4.5, 'f', 2) + " =E2=82=AC";
        if (html)
            line += "</p>";
        // Lines of at most 76 characters, the breaks soft.
        while (line.size() > 75) {
            // The cut leaves room for the "=" that marks a soft break, which makes 76 characters.
            // It moves back at most five places to fall after a space, and otherwise stays at 70.
            qsizetype cut = 75;
            while (cut > 70 && line[cut - 1] != ' ')
                --cut;
            // Never split an "=XX" escape.
            if (line[cut - 1] == '=')
                cut -= 1;
            else if (line[cut - 2] == '=')
                cut -= 2;
            // The decoder drops the "=" and the line end, which joins the pieces again. When "=C"
            // stood at the end of a cut at 70, the cut is now 68, so each round still shortens the
            // line and the loop ends.
            body += line.left(cut) + "=\r\n";
            line = line.mid(cut);
        }
        body += line + "\r\n";
    }
    return body;
}

QByteArray base64Lines(const QByteArray& bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray out;
    // Room for every line end, so the text is not moved while it grows: 100 characters make lines
    // of 76 and 24, and 100 + 2 + 2 bytes is exactly what they need.
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        out += encoded.mid(at, 76) + "\r\n";
    return out;
}

// One message kept twice with the same bytes: in memory for EmailMessage::parse and as a file for
// Python. An empty `path` means that the file could not be written.
struct Email {
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;

    Email()
    {
        std::mt19937_64 rng(7);
        // The outer part holds an inner one with the plain and the HTML text, followed by the
        // attachments. A boundary line starts with two hyphens, and the last one of a part also
        // ends with two.
        QByteArray message = "From: =?UTF-8?Q?Caf=C3=A9_Corner?= <receipts@example.com>\r\n"
                             "To: Alex Example <alex@example.org>\r\n"
                             "Subject: =?UTF-8?B?WW91ciByZWNlaXB0cyDigJQgTWFyY2g=?=\r\n"
                             "Date: Tue, 05 Mar 2024 14:21:07 +0100\r\n"
                             "Message-ID: <bench.50mb@example.com>\r\n"
                             "MIME-Version: 1.0\r\n"
                             "Content-Type: multipart/mixed; boundary=\"outer-boundary\"\r\n"
                             "\r\n"
                             "This is a multi-part message in MIME format.\r\n"
                             "--outer-boundary\r\n"
                             "Content-Type: multipart/alternative; boundary=\"inner-boundary\"\r\n"
                             "\r\n"
                             "--inner-boundary\r\n"
                             "Content-Type: text/plain; charset=utf-8\r\n"
                             "Content-Transfer-Encoding: quoted-printable\r\n"
                             "\r\n";
        message += quotedPrintableBody(2000, false);
        message += "--inner-boundary\r\n"
                   "Content-Type: text/html; charset=utf-8\r\n"
                   "Content-Transfer-Encoding: quoted-printable\r\n"
                   "\r\n";
        message += quotedPrintableBody(2000, true);
        message += "--inner-boundary--\r\n";
        for (int i = 0; i < kEmailAttachments; ++i) {
            const bool pdf = i % 2 == 0;
            QByteArray file = qb::bench::randomBytes(rng, kEmailAttachmentSize);
            const QByteArray head = pdf ? QByteArray("%PDF-1.7\n") : QByteArray("\xFF\xD8\xFF\xE0", 4);
            // Replaces as many bytes as it puts in, so the size stays the same while the content
            // begins like the type its header names.
            file.replace(0, head.size(), head);
            const QByteArray name = "receipt-" + QByteArray::number(i + 1) + (pdf ? ".pdf" : ".jpg");
            message += "--outer-boundary\r\n"
                       "Content-Type: " +
                       QByteArray(pdf ? "application/pdf" : "image/jpeg") + "; name=\"" + name +
                       "\"\r\n"
                       "Content-Disposition: attachment; filename=\"" +
                       name +
                       "\"\r\n"
                       "Content-Transfer-Encoding: base64\r\n"
                       "\r\n" +
                       base64Lines(file);
        }
        message += "--outer-boundary--\r\n";
        bytes = message;
        path = dir.filePath(QStringLiteral("receipts.eml"));
        if (!writeFile(path, bytes))
            path.clear();
    }

    static Email& shared()
    {
        static Email email;
        return email;
    }
};

// Python's email package on the same message: parsed with the default policy,
// every part walked and its content taken (text decoded, files Base64
// decoded), as EmailMessage::parse does. Timed inside Python, so the
// interpreter's start is not counted. Seconds, the best of three runs; none
// when Python cannot run it.
std::optional<double> pythonSeconds(QString* error)
{
    // Containers are skipped because only the leaf parts have content. The text parts carry no
    // file name, so `files` counts just the attachments. The output is three fields separated by
    // spaces, which the code below depends on.
    static const char* script =
        "import email, email.policy, sys, time\n"
        "start = time.perf_counter()\n"
        "with open(sys.argv[1], 'rb') as f:\n"
        "    message = email.message_from_binary_file(f, policy=email.policy.default)\n"
        "size = 0\n"
        "files = 0\n"
        "for part in message.walk():\n"
        "    if part.is_multipart():\n"
        "        continue\n"
        "    content = part.get_content()\n"
        "    size += len(content)\n"
        "    files += part.get_filename() is not None\n"
        "print(time.perf_counter() - start, files, size)\n";
    // Kept between calls: both e-mail benchmarks ask for this figure, and they get the same one
    // without running Python again. A failure is remembered in the same way and not tried again.
    static std::optional<double> best;
    static QString failure;
    static bool measured = false;
    if (!measured) {
        measured = true;
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            failure = QStringLiteral("python3 is not installed");
        // A missing interpreter has already set `failure`, so the loop is then not entered.
        for (int run = 0; run < 3 && failure.isEmpty(); ++run) {
            QProcess process;
            process.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), Email::shared().path});
            // No time limit here; the wait also ends with false when the process cannot be
            // started.
            if (!process.waitForFinished(-1) || process.exitCode() != 0) {
                failure = QString::fromLocal8Bit(process.readAllStandardError());
                break;
            }
            const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
            if (fields.size() != 3 || fields[1].toInt() != kEmailAttachments) {
                failure = QStringLiteral("Python did not find the ten attachments");
                break;
            }
            const double seconds = fields[0].toDouble();
            best = best ? std::min(*best, seconds) : seconds;
        }
        // A failure in a later run also discards the times of the earlier ones, so a result stands
        // for three good runs.
        if (!failure.isEmpty())
            best.reset();
    }
    if (error)
        *error = failure;
    return best;
}

void BM_CaptureEmailParse50MB(benchmark::State& state)
{
    const Email& email = Email::shared();
    if (email.path.isEmpty()) {
        state.SkipWithError("cannot write the message");
        return;
    }
    // A view, so the 50 MB are not copied; the message is a static object and outlives it.
    const QByteArrayView bytes(email.bytes);
    double best = 0;
    for (auto _ : state) {
        // Timed here as well as by the framework, because the comparison needs the fastest round
        // and not the mean.
        const auto start = Clock::now();
        const std::optional<EmailMessage> message = EmailMessage::parse(bytes);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = best == 0 ? seconds : std::min(best, seconds);
        // Checked after the clock has been read: a parser that stops early must not count as a
        // fast one.
        if (!message || message->attachments.size() != kEmailAttachments || !message->text || !message->html)
            state.SkipWithError("the message was not read whole");
    }
    state.counters["MB"] = static_cast<double>(email.bytes.size()) / 1e6;
    state.counters["best_ms"] = best * 1000;
    QString error;
    if (const std::optional<double> python = pythonSeconds(&error)) {
        state.counters["python_ms"] = *python * 1000;
        // The best of each side, so that neither pays for a cold run.
        state.counters["times_python"] = best / *python;
    } else {
        // Without Python's figure there is nothing to compare with, so the benchmark ends as an
        // error that carries the reason.
        state.SkipWithError(qPrintable(error));
    }
}
BENCHMARK(BM_CaptureEmailParse50MB)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CaptureEmailParse50MBPython(benchmark::State& state)
{
    QString error;
    // All the measuring happens here, or has happened in an earlier call; the loop only hands the
    // stored seconds to the framework.
    const std::optional<double> python = pythonSeconds(&error);
    for (auto _ : state) {
        if (!python) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.SetIterationTime(*python);
    }
    state.counters["MB"] = static_cast<double>(Email::shared().bytes.size()) / 1e6;
}
// One round is enough, as the figure is already the best of three; manual time makes the framework
// report it in place of the loop's own duration.
BENCHMARK(BM_CaptureEmailParse50MBPython)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
