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
