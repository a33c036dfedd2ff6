/*
 * Checks that page preparation, large-text search and barcode reading give the same result
 * whatever the thread count, with the one-thread result as the measure. The strip helpers come
 * first: they must cover the rows, wait for their workers and pass exceptions on. Most of the page
 * tests take a drawn page, and usually the scans too, along one path: greyImage, then preparePage,
 * then largeTextRows, with readBarcodes working straight from the grey picture. Thresholding and
 * pen-stroke removal are also held against slower references worked out here, so a mistake made
 * alike on one thread and on several would still show.
 */
#include "Platform/TextRecognition/Barcodes.h"
#include "Platform/TextRecognition/LargeRows.h"
#include "Platform/TextRecognition/Leptonica.h"
#include "Platform/TextRecognition/PageAnalysis.h"
#include "Platform/TextRecognition/PixelSteps.h"

#include <QImage>
#include <QPainter>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace qb::platform::recognition;

namespace {

const char* const kScans[] = {"000.jpg", "030.jpg", "090.jpg", "570.jpg"};

// A file that can't be loaded gives a null QImage and no failure here, so the tests assert on each
// picture before using it. Two null pictures would compare equal and let a comparison pass with
// nothing compared.
QImage scan(const char* name)
{
    return QImage(QStringLiteral(QB_TEST_DATA_DIR "/../../../QBExtraction/data/receipt-scans/img/") +
                  QLatin1String(name));
}

// A receipt in purple print on cream paper, turned a little, with a QR code
// and a Code 128 symbol among its rows: every step of the page's
// preparation and both kinds of barcode have work on it.
QImage printedPage()
{
    QImage page(900, 1400, QImage::Format_RGB32);
    page.fill(QColor(246, 238, 220));
    QPainter painter(&page);
    // Turns everything drawn until resetTransform clockwise about the top left corner. The rule
    // drawn at y 990 then falls from about y 992 at its left end to 1022 at its right, and passes
    // over the QR code's columns at about 995 to 1006, clear of its top at 1020.
    painter.rotate(2.5);
    // Rows of letter-sized marks: strokes and bars, as a font would draw
    // them, without needing one.
    std::mt19937 random(7);
    // The seed fixes the generator's numbers, but how a distribution maps them to shapes is left
    // to the standard library, so the tests must not count on particular marks.
    std::uniform_int_distribution<int> shape(0, 3);
    const QColor ink(92, 40, 140);
    for (int row = 0; row < 40; ++row) {
        for (int letter = 0; letter < 34; ++letter) {
            const int left = 80 + letter * 11;
            const int top = 60 + row * 22;
            switch (shape(random)) {
            case 0:
                break; // a space
            case 1:
                painter.fillRect(left, top, 2, 14, ink);
                painter.fillRect(left + 6, top, 2, 14, ink);
                painter.fillRect(left, top + 6, 8, 2, ink);
                break;
            case 2:
                painter.fillRect(left, top, 8, 2, ink);
                painter.fillRect(left, top + 12, 8, 2, ink);
                painter.fillRect(left, top, 2, 14, ink);
                break;
            default:
                painter.fillRect(left + 3, top, 2, 14, ink);
                break;
            }
        }
    }
    painter.fillRect(60, 990, 700, 3, QColor(92, 40, 140));
    const auto symbol = [&](ZXing::BarcodeFormat format, const std::wstring& text, int width, int height,
                            int left, int top) {
        const ZXing::BitMatrix bits =
            ZXing::MultiFormatWriter(format).setMargin(4).encode(text, width, height);
        for (int y = 0; y < bits.height(); ++y) {
            for (int x = 0; x < bits.width(); ++x) {
                if (bits.get(x, y))
                    painter.fillRect(left + x, top + y, 1, 1, ink);
            }
        }
    };
    // The symbols are drawn upright, so that each set bit of the matrix fills exactly one pixel.
    // Under the rotation the 1 by 1 squares would land unevenly and blur the widths a reader
    // measures.
    painter.resetTransform();
    symbol(ZXing::BarcodeFormat::QRCode, L"https://example.com/r?id=42", 180, 180, 100, 1020);
    symbol(ZXing::BarcodeFormat::Code128, L"INV-2024-0042", 420, 90, 340, 1060);
    // Ends the painting before the picture is handed out; otherwise the painter would still be
    // active on it at the return.
    painter.end();
    return page;
}

} // namespace

TEST(PixelStepsTests, stripsCoverEveryRowOnceWhateverTheThreads)
{
    for (const int threads : {1, 2, 3, 4, 9}) {
        for (const int rows : {0, 1, 63, 64, 129, 1000}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << rows << " rows");
            // One counter a row, atomic because strips may run at the same time. A row left out
            // shows as 0 and a row in two strips as 2. The vector and the set below can't be
            // changed by two threads at once, hence the mutex.
            std::vector<std::atomic_int> seen(static_cast<std::size_t>(rows));
            std::mutex mutex;
            std::vector<std::pair<int, int>> strips;
            std::set<std::thread::id> workers;
            inStrips(rows, threads, [&](int first, int end) {
                for (int row = first; row < end; ++row)
                    ++seen[std::size_t(row)];
                std::lock_guard lock(mutex);
                strips.emplace_back(first, end);
                workers.insert(std::this_thread::get_id());
            });
            for (int row = 0; row < rows; ++row)
                EXPECT_EQ(seen[std::size_t(row)], 1) << "row " << row;
            EXPECT_LE(int(workers.size()), threads);
            if (threads == 1 && rows > 0) {
                // One strip of every row, on the caller's thread.
                EXPECT_EQ(strips, (std::vector<std::pair<int, int>>{{0, rows}}));
                EXPECT_EQ(workers, std::set<std::thread::id>{std::this_thread::get_id()});
            }
            // A strip under 64 rows is accepted only when it is the sole one: 63 rows make one
            // strip, and 129 may be cut into 64 and 65 but not into 64, 64 and 1.
            for (const auto& [first, end] : strips)
                EXPECT_TRUE(end - first >= 64 || strips.size() == 1) << first << ".." << end;
        }
    }
}

TEST(PixelStepsTests, aStripThatThrowsIsPassedOnOnceEveryStripHasEnded)
{
    std::atomic_int running{0};
    std::atomic_int calls{0};
    // Every strip but the one starting at row 0 throws, so several fail in one call and a single
    // exception must come out. The count of running strips drops before the throw, so anything but
    // 0 afterwards means a strip was still at work when the call returned, using locals of this
    // test.
    const auto step = [&](int first, int) {
        ++running;
        ++calls;
        const bool fails = first > 0;
        --running;
        if (fails)
            throw std::runtime_error("strip failed");
    };
    EXPECT_THROW(inStrips(1000, 4, step), std::runtime_error);
    EXPECT_EQ(running, 0);
    // 1000 rows hold 15 strips of at least 64 (15 * 64 = 960). All 15 must have been called: a
    // failure doesn't cancel the strips still waiting.
    EXPECT_EQ(calls, 15);

    calls = 0;
    bool firstRan = false;
    // The second task throws, as its first row is 1, and the first must have run all the same. The
    // plain bool can be read afterwards only because the call waits for both tasks.
    EXPECT_THROW(bothAtOnce([&] { firstRan = true; }, [&] { step(1, 2); }, 2), std::runtime_error);
    EXPECT_TRUE(firstRan);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(calls, 1);
}

TEST(PixelStepsTests, bothAtOnceRunsBothOnOneThreadOrTwo)
{
    for (const int threads : {1, 2, 4}) {
        // Plain ints are enough: each task touches its own, and they are read after the call has
        // returned.
        int first = 0;
        int second = 0;
        bothAtOnce([&] { ++first; }, [&] { ++second; }, threads);
        EXPECT_EQ(first, 1) << threads;
        EXPECT_EQ(second, 1) << threads;
    }
}

TEST(PageAnalysisTests, theGreyPictureIsTheSameOnOneThreadOrMany)
{
    // The purple print takes the coloured print's road, not the luminance.
    const QImage printed = printedPage();
    // Guards the test itself: if the drawn page came out as the plain conversion, the comparisons
    // below would no longer cover the treatment of coloured print.
    EXPECT_NE(greyImage(printed, 1), printed.convertToFormat(QImage::Format_Grayscale8));
    std::vector<QImage> images{printed};
    for (const char* name : kScans)
        images.push_back(scan(name));
    for (const QImage& image : images) {
        ASSERT_FALSE(image.isNull());
        const QImage one = greyImage(image, 1);
        for (const int threads : {2, 3, 4})
            EXPECT_EQ(greyImage(image, threads), one) << threads << " threads";
    }
}

TEST(PageAnalysisTests, thePreparedPageIsTheSameOnOneThreadOrMany)
{
    std::vector<QImage> images{printedPage()};
    for (const char* name : kScans)
        images.push_back(scan(name));
    for (const QImage& image : images) {
        ASSERT_FALSE(image.isNull());
        // The grey picture is made once, on one thread, so a difference below can come only from
        // preparePage.
        const QImage grey = greyImage(image, 1);
        const PreparedPage one = preparePage(grey, 1);
        ASSERT_FALSE(one.picture.isNull());
        for (const int threads : {2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            const PreparedPage many = preparePage(grey, threads);
            // All three are compared without a tolerance, so a measurement that depended on how
            // the rows were shared out would fail.
            EXPECT_EQ(many.picture, one.picture);
            EXPECT_EQ(many.fromImage, one.fromImage);
            EXPECT_EQ(many.letterHeight, one.letterHeight);
        }
    }
}

TEST(PageAnalysisTests, theBlackAndWhitePictureHoldsEveryPixelBelowItsThreshold)
{
    // Widths around the 32 pixels of a word and the 16 compared at once,
    // levels at and beyond the ends of grey, with a threshold picture and
    // without, in one strip and several.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> grey(0, 255);
    const auto noise = [&](int width, int height) {
        QImage picture(width, height, QImage::Format_Grayscale8);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                picture.scanLine(y)[x] = uchar(grey(random));
        }
        return picture;
    };
    for (const int width : {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 257}) {
        // 300 rows are enough for several strips of at least 64 rows, while 9 rows stay in one.
        const int height = width == 257 ? 300 : 9;
        const QImage picture = noise(width, height);
        const QImage thresholds = noise(width, height);
        // The comparison is strict: -1 and 0 select no pixel, 255 leaves out just the pixels of
        // 255, and 256 and 300 select them all.
        for (const int level : {-1, 0, 1, 128, 255, 256, 300}) {
            for (const bool withThresholds : {false, true}) {
                // A threshold picture takes the place of the level, so one level is enough with
                // it.
                if (withThresholds && level != 0)
                    continue;
                for (const int threads : {1, 3}) {
                    SCOPED_TRACE(testing::Message() << width << " wide, level " << level << ", thresholds "
                                                    << withThresholds << ", " << threads << " threads");
                    const PixPtr binary =
                        binaryBelow(picture, withThresholds ? thresholds : QImage(), level, threads);
                    ASSERT_TRUE(binary);
                    const l_uint32* data = pixGetData(binary.get());
                    const int wordsPerLine = pixGetWpl(binary.get());
                    int wrong = 0;
                    for (int y = 0; y < height; ++y) {
                        const l_uint32* line = data + y * wordsPerLine;
                        // Runs over the padding bits as well, which must be clear. A width of 33
                        // takes two words, so the 31 bits after the last pixel are checked too.
                        for (int x = 0; x < wordsPerLine * 32; ++x) {
                            // In the padding the index falls back to 0 to keep the read inside the
                            // row; the limit is then unused, as `below` is already false.
                            const int limit =
                                withThresholds ? thresholds.constScanLine(y)[x < width ? x : 0] : level;
                            const bool below = x < width && picture.constScanLine(y)[x] < limit;
                            wrong += (GET_DATA_BIT(line, x) != 0) != below ? 1 : 0;
                        }
                    }
                    EXPECT_EQ(wrong, 0);
                }
            }
        }
    }
}

// Pen strokes made white as leptonica's connected components with their
// pixels tell them, every mark looked at.
QImage withoutStrokesByEveryMark(QImage picture, double letterHeight)
{
    // The picture comes by value, so whitening it leaves the caller's alone. Connectivity 8 joins
    // pixels that touch at a corner, which keeps a thin slanting stroke in one piece.
    const PixPtr binary = binaryBelow(picture, QImage(), 128);
    Pixa* pieces = nullptr;
    const std::unique_ptr<Boxa, BoxaDeleter> boxes(pixConnComp(binary.get(), &pieces, 8));
    const int count = boxaGetCount(boxes.get());
    for (int i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
        // With letters 10 high, a mark is considered from 20 to 80 high and from 20 wide up to
        // half the picture's width. Smaller ones may be letters.
        if (h < 2 * letterHeight || w < 2 * letterHeight || h > 8 * letterHeight || w > picture.width() / 2)
            continue;
        // The clone is a counted reference, given back by pixDestroy at the end of each round; the
        // array itself is released after the loop.
        Pix* piece = pixaGetPix(pieces, i, L_CLONE);
        l_int32 ink = 0;
        pixCountPixels(piece, &ink, nullptr);
        // A thin outline fills little of its box: a frame 40 by 40 drawn one pixel wide has 156 of
        // 1600 pixels, under the limit of 240, and goes. At two pixels wide it has 304 and stays.
        if (double(ink) < 0.15 * double(w) * double(h)) {
            for (int row = 0; row < h; ++row) {
                for (int column = 0; column < w; ++column) {
                    // The piece is cut to its box, hence the offsets. Only the mark's own pixels
                    // turn white, so print lying inside a ring is kept.
                    if (GET_DATA_BIT(pixGetData(piece) + row * pixGetWpl(piece), column))
                        picture.scanLine(y + row)[x + column] = 255;
                }
            }
        }
        pixDestroy(&piece);
    }
    pixaDestroy(&pieces);
    return picture;
}

TEST(PageAnalysisTests, penStrokesGoAsWhenEveryMarkIsLookedAt)
{
    // Rings, ticks and frames of many sizes among letter-sized blots, some
    // crossing each other, some joined to a line that leaves their box and
    // comes back, strokes at the picture's edges.
    std::mt19937 random(3);
    int removing = 0;
    const auto any = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    for (int trial = 0; trial < 40; ++trial) {
        QImage picture(any(200, 700), any(200, 900), QImage::Format_Grayscale8);
        picture.fill(255);
        // Drawn independently of the blots, the letter height moves the size limits from trial to
        // trial: marks 12 to 48 high at 6, 28 to 112 at 14.
        const double letterHeight = any(6, 14);
        {
            // The inner block ends the painter before the picture is copied and compared.
            QPainter painter(&picture);
            for (int blot = 0; blot < 150; ++blot)
                painter.fillRect(any(-5, picture.width()), any(-5, picture.height()), any(2, 9), any(3, 12),
                                 QColor::fromRgb(0, 0, 0).lighter(100 + any(0, 160)));
            for (int stroke = 0; stroke < 12; ++stroke) {
                // Levels up to 140 let some strokes come out at or above the reference's limit of
                // 128; these don't count as ink and must be left in place.
                painter.setPen(QPen(QColor(any(0, 140), any(0, 140), any(0, 140)), any(1, 3)));
                const QRect box(any(-20, picture.width()), any(-20, picture.height()), any(10, 150),
                                any(10, 130));
                switch (any(0, 3)) {
                case 0:
                    painter.drawEllipse(box);
                    break;
                case 1:
                    painter.drawRect(box);
                    break;
                case 2:
                    painter.drawLine(box.topLeft(), box.bottomRight());
                    painter.drawLine(box.bottomRight(), box.topRight());
                    break;
                default:
                    painter.drawEllipse(box);
                    // Out of the box and back in: one mark with a larger box.
                    painter.drawLine(box.center(), box.center() + QPoint(box.width(), 0));
                    painter.drawLine(box.center() + QPoint(box.width(), 0), box.topRight() + QPoint(0, 2));
                    break;
                }
            }
        }
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const QImage expected = withoutStrokesByEveryMark(picture, letterHeight);
        for (const int threads : {1, 3}) {
            // Strokes are removed in place, so each thread count starts from a fresh copy.
            QImage ours = picture;
            removePenStrokes(ours, letterHeight, threads);
            EXPECT_EQ(ours, expected) << threads << " threads";
        }
        // Counts the trials where the reference changed something; without such trials, a removal
        // that did nothing would pass.
        removing += expected != picture ? 1 : 0;
    }
    // Most pictures have strokes to remove.
    EXPECT_GT(removing, 20);
}

TEST(PageAnalysisTests, largeRowsAreTheSameOnOneThreadOrMany)
{
    std::vector<QImage> images{printedPage()};
    for (const char* name : kScans)
        images.push_back(scan(name));
    int found = 0;
    for (const QImage& image : images) {
        ASSERT_FALSE(image.isNull());
        const PreparedPage page = preparePage(greyImage(image, 1), 1);
        const QList<LargeText> one = largeTextRows(page.picture, page.letterHeight, 1);
        found += int(one.size());
        for (const int threads : {2, 4}) {
            const QList<LargeText> many = largeTextRows(page.picture, page.letterHeight, threads);
            // Stops here on unequal counts, since the loop below indexes both lists. Rows must
            // also come in the same order.
            ASSERT_EQ(many.size(), one.size()) << threads << " threads";
            for (qsizetype i = 0; i < one.size(); ++i) {
                EXPECT_EQ(many[i].box, one[i].box) << threads << " threads";
                EXPECT_EQ(many[i].letterHeight, one[i].letterHeight) << threads << " threads";
            }
        }
    }
    // The scans' shop names are printed large.
    EXPECT_GT(found, 0);
}

TEST(PageAnalysisTests, barcodesAreTheSameOnOneThreadOrTwo)
{
    const QImage grey = greyImage(printedPage(), 1);
    const Barcodes one = readBarcodes(grey, 1);
    // Fixes the order as well as the text, the QR code before the Code 128 symbol. It also makes
    // sure that both were found, so the comparison with two threads is not between empty results.
    ASSERT_EQ(one.payloads,
              QStringList({QStringLiteral("https://example.com/r?id=42"), QStringLiteral("INV-2024-0042")}));
    const Barcodes two = readBarcodes(grey, 2);
    EXPECT_EQ(two.payloads, one.payloads);
    EXPECT_EQ(two.areas, one.areas);
}
