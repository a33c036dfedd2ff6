// The recogniser's line pictures, which it stores as PNG and reads back,
// are stored uncompressed by the stand-in for leptonica's pixWriteMem.

#include <leptonica/allheaders.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>

namespace {

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

struct Bytes {
    l_uint8* data = nullptr;
    size_t size = 0;
    ~Bytes() { lept_free(data); }
};

// A picture of `depth` bits a pixel with something of every level in it.
PixPtr patterned(int width, int height, int depth)
{
    PixPtr pix(pixCreate(width, height, depth));
    const l_uint32 levels = depth == 32 ? 0xffffffffu : (1u << depth) - 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixSetPixel(pix.get(), x, y, l_uint32((x * 7 + y * 13) % 251) & levels);
    }
    return pix;
}

} // namespace

TEST(LinePictures, theLibrariesCallsReachTheStandIn)
{
    // What a call from the recogniser's library binds to is the first
    // definition in the process's global scope.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "pixWriteMem"), reinterpret_cast<void*>(&pixWriteMem));
}

TEST(LinePictures, pngPicturesAreStoredUncompressedAndReadBackTheSame)
{
    for (const int depth : {1, 8, 32}) {
        SCOPED_TRACE(depth);
        const PixPtr pix = patterned(300, 40, depth);
        Bytes png;
        ASSERT_EQ(pixWriteMem(&png.data, &png.size, pix.get(), IFF_PNG), 0);
        // Stored: at least a byte for every eight bits of the picture.
        EXPECT_GE(png.size, size_t(300) * 40 * std::min(depth, 24) / 8);
        const PixPtr back(pixReadMem(png.data, png.size));
        ASSERT_TRUE(back);
        l_int32 same = 0;
        ASSERT_EQ(pixEqual(pix.get(), back.get(), &same), 0);
        EXPECT_TRUE(same);
    }
}

TEST(LinePictures, aLevelTheCallerSetIsKept)
{
    const PixPtr pix(pixCreate(400, 100, 8)); // all black: compresses to nearly nothing
    Bytes stored;
    ASSERT_EQ(pixWriteMem(&stored.data, &stored.size, pix.get(), IFF_PNG), 0);
    EXPECT_EQ(pix->special, 0) << "the caller's picture is left as it came";
    pixSetZlibCompression(pix.get(), 9);
    Bytes compressed;
    ASSERT_EQ(pixWriteMem(&compressed.data, &compressed.size, pix.get(), IFF_PNG), 0);
    EXPECT_GE(stored.size, size_t(400) * 100);
    EXPECT_LT(compressed.size, size_t(2000));
}

TEST(LinePictures, otherFormatsAreWrittenByLeptonica)
{
    const PixPtr pix = patterned(64, 32, 8);
    Bytes bmp;
    ASSERT_EQ(pixWriteMem(&bmp.data, &bmp.size, pix.get(), IFF_BMP), 0);
    ASSERT_GE(bmp.size, size_t(2));
    EXPECT_EQ(bmp.data[0], 'B');
    EXPECT_EQ(bmp.data[1], 'M');
    const PixPtr back(pixReadMem(bmp.data, bmp.size));
    ASSERT_TRUE(back);
    l_int32 same = 0;
    ASSERT_EQ(pixEqual(pix.get(), back.get(), &same), 0);
    EXPECT_TRUE(same);
}

// Grey pictures are written unfiltered by the stand-in itself: read back,
// each is what leptonica's own writing gives, pixels, size and resolution,
// across more than one stored block and with or without a resolution; a
// grey picture with a colour map or a text is left to leptonica.
TEST(LinePictures, greyPicturesWrittenUnfilteredReadBackAsLeptonicasOwn)
{
    struct Case {
        int width, height, xres, yres;
    };
    for (const Case& c : {Case{1, 1, 0, 0}, Case{300, 40, 0, 0}, Case{333, 41, 300, 300},
                          Case{1500, 120, 72, 96}, Case{17, 900, 300, 0}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.xres << "," << c.yres);
        const PixPtr pix = patterned(c.width, c.height, 8);
        pixSetResolution(pix.get(), c.xres, c.yres);
        Bytes ours;
        ASSERT_EQ(pixWriteMem(&ours.data, &ours.size, pix.get(), IFF_PNG), 0);
        EXPECT_EQ(pix->special, 0);
        // Unfiltered and stored: a filter byte a row, the rows as they are.
        EXPECT_GE(ours.size, size_t(c.width + 1) * size_t(c.height));
        EXPECT_LT(ours.size, size_t(c.width + 1) * size_t(c.height) + 200);
        Bytes leptonicas;
        ASSERT_EQ(pixWriteMemPng(&leptonicas.data, &leptonicas.size, pix.get(), 0.0f), 0);
        const PixPtr back(pixReadMem(ours.data, ours.size));
        const PixPtr theirs(pixReadMem(leptonicas.data, leptonicas.size));
        ASSERT_TRUE(back);
        ASSERT_TRUE(theirs);
        l_int32 same = 0;
        ASSERT_EQ(pixEqual(back.get(), theirs.get(), &same), 0);
        EXPECT_TRUE(same);
        ASSERT_EQ(pixEqual(back.get(), pix.get(), &same), 0);
        EXPECT_TRUE(same);
        EXPECT_EQ(pixGetDepth(back.get()), pixGetDepth(theirs.get()));
        EXPECT_EQ(pixGetSpp(back.get()), pixGetSpp(theirs.get()));
        EXPECT_EQ(pixGetXRes(back.get()), pixGetXRes(theirs.get()));
        EXPECT_EQ(pixGetYRes(back.get()), pixGetYRes(theirs.get()));
        EXPECT_EQ(pixGetColormap(back.get()) == nullptr, pixGetColormap(theirs.get()) == nullptr);
    }

    const PixPtr noted = patterned(64, 20, 8);
    pixSetText(noted.get(), "a note");
    Bytes withText;
    ASSERT_EQ(pixWriteMem(&withText.data, &withText.size, noted.get(), IFF_PNG), 0);
    const PixPtr back(pixReadMem(withText.data, withText.size));
    ASSERT_TRUE(back);
    ASSERT_NE(pixGetText(back.get()), nullptr);
    EXPECT_STREQ(pixGetText(back.get()), "a note");
}
