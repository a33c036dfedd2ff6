#include "Platform/TextRecognition/PixelSteps.h"

#include <leptonica/allheaders.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>

using qb::platform::recognition::whitenLongRuns;

namespace {

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// A grey picture of runs of ink and paper along each row, each run of a
// random length up to `longestRun` and a random grey on its side of 128.
QImage runsPicture(int width, int height, int longestRun, double ink, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> runLength(1, longestRun);
    std::uniform_real_distribution<double> share(0, 1);
    std::uniform_int_distribution<int> dark(0, 127);
    std::uniform_int_distribution<int> light(128, 255);
    QImage picture(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        uchar* row = picture.scanLine(y);
        for (int x = 0; x < width;) {
            const bool inked = share(random) < ink;
            for (int end = std::min(width, x + runLength(random)); x < end; ++x)
                row[x] = uchar(inked ? dark(random) : light(random));
        }
    }
    return picture;
}

// What leptonica's closing and opening by horizontal bricks make white.
QImage whitenedByLeptonica(QImage picture, int level, int gap, int length)
{
    const PixPtr binary(pixCreate(picture.width(), picture.height(), 1));
    l_uint32* data = pixGetData(binary.get());
    const int wordsPerLine = pixGetWpl(binary.get());
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* row = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            if (row[x] < level)
                SET_DATA_BIT(data + y * wordsPerLine, x);
        }
    }
    const PixPtr closed(pixCloseBrick(nullptr, binary.get(), gap, 1));
    const PixPtr runs(pixOpenBrick(nullptr, closed.get(), length, 1));
    const l_uint32* kept = pixGetData(runs.get());
    for (int y = 0; y < picture.height(); ++y) {
        uchar* row = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            if (GET_DATA_BIT(kept + y * wordsPerLine, x))
                row[x] = 255;
        }
    }
    return picture;
}

TEST(PixelSteps, longRunsAreWhitenedExactlyAsByLeptonicasClosingAndOpening)
{
    struct Case {
        int width, height, longestRun;
        double ink;
        int level, gap, length;
    };
    // Gaps and lengths odd and even, runs reaching the edges, pictures
    // narrower than a rule, dense ink and sparse.
    const Case cases[] = {
        {64, 8, 12, 0.5, 128, 3, 20},    {200, 6, 40, 0.6, 128, 4, 25},   {200, 6, 40, 0.6, 128, 7, 60},
        {33, 5, 50, 0.9, 128, 3, 20},    {19, 4, 30, 0.95, 128, 3, 20},   {300, 10, 6, 0.7, 128, 5, 21},
        {300, 10, 80, 0.3, 128, 2, 30},  {500, 4, 120, 0.5, 192, 6, 100}, {97, 12, 3, 0.8, 128, 3, 20},
        {1, 3, 5, 1.0, 128, 3, 20},      {128, 3, 128, 1.0, 128, 4, 128}, {128, 3, 128, 1.0, 128, 4, 129},
        {150, 700, 60, 0.5, 128, 4, 40},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        for (int repeat = 0; repeat < 5; ++repeat, ++seed) {
            const QImage picture = runsPicture(c.width, c.height, c.longestRun, c.ink, seed);
            const QImage expected = whitenedByLeptonica(picture, c.level, c.gap, c.length);
            // In one strip and in strips beside each other alike.
            for (const int threads : {1, 3}) {
                QImage ours = picture;
                whitenLongRuns(ours, c.level, c.gap, c.length, threads);
                EXPECT_EQ(ours, expected) << c.width << "x" << c.height << " gap " << c.gap << " length "
                                          << c.length << " seed " << seed << " threads " << threads;
            }
        }
    }
}

TEST(PixelSteps, aDashedRuleGoesAndTheWordsBesideItStay)
{
    // Given a dashed rule (dashes 6 long, gaps 2) and a word of letters 3
    // wide with gaps of 4 on the row below
    QImage picture(120, 2, QImage::Format_Grayscale8);
    picture.fill(255);
    for (int x = 10; x < 110; ++x) {
        if ((x - 10) % 8 < 6)
            picture.scanLine(0)[x] = 0;
        if ((x - 10) % 7 < 3)
            picture.scanLine(1)[x] = 0;
    }
    // When runs of 40 with gaps under 3 closed are whitened
    QImage whitened = picture;
    whitenLongRuns(whitened, 128, 3, 40);
    // Then the rule is white from its first dash to its last and the word
    // is as it was
    for (int x = 0; x < 120; ++x)
        EXPECT_EQ(whitened.constScanLine(0)[x], 255) << x;
    for (int x = 0; x < 120; ++x)
        EXPECT_EQ(whitened.constScanLine(1)[x], picture.constScanLine(1)[x]) << x;
}

} // namespace
