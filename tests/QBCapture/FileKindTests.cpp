/*
 * Pins how the leading bytes of a file are turned into a FileKind, and how a kind maps to its raw
 * name, content type and extension. Hand-made byte strings go through one parameterised test for
 * signatures, cut-off input and precedence, while a separate test shows that a signature past the
 * first 1024 bytes does not count. The last two tests read real files from the shared FileCorpus:
 * one compares detection with the verdict of file(1), the other checks an encoded HEIC and is
 * skipped when the corpus gives a reason for having none.
 */
#include "QBCapture/Attachments/FileKind.h"

#include "FileCorpus.h"

#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using qb::capture::detect;
using qb::capture::FileKind;
using qb::foundation::rawValue;

// Takes ints so that values such as 0xFF and character literals can share one list; in a list of
// char, 0xFF would be a narrowing error where char is signed. Zero bytes are kept, whereas a
// QByteArray made from a plain literal ends at the first one.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values)
        result.append(static_cast<char>(value));
    return result;
}

// Builds the start of an ISO media file: a big-endian box length of 24, the tag ftyp and the major
// brand. The brand must have four characters to make twelve bytes in all, which
// elevenBytesAreNeverHeic relies on when it cuts one off. Detection has to succeed although the
// declared 24 bytes are not all present.
QByteArray heifHeader(const char* brand)
{
    return bytes({0x00, 0x00, 0x00, 0x18}) + QByteArray("ftyp") + QByteArray(brand);
}

// `length` bytes of filler (no signature of any kind) followed by `tail`.
QByteArray after(qsizetype length, const QByteArray& tail)
{
    return QByteArray(length, 'x') + tail;
}

struct DetectCase {
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    QByteArray input;
    FileKind expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DetectCase; without it a failure would print the struct as raw bytes.
void PrintTo(const DetectCase& c, std::ostream* out)
{
    *out << c.name;
}

class FileKindDetect : public ::testing::TestWithParam<DetectCase> {};

TEST_P(FileKindDetect, decidesByTheFirstSignatureThatHolds)
{
    const DetectCase& c = GetParam();
    // Comparing raw names is as strict as comparing kinds only while the names differ, which
    // rawValuesAndCasesInOrder pins.
    EXPECT_EQ(rawValue(detect(c.input)), rawValue(c.expected));
}

// The edge of the searched head is fixed by two rows: at offset 1019 the five bytes of "%PDF-"
// fill 1019 to 1023 and just fit, at 1020 the dash falls on 1024 and the answer is unknown. A
// foreign brand does not end the search, so mp4ThenPdf is a PDF found at 12 + 100 = 112. A JPEG
// marker at the start wins over a later PDF header. For HEIC only the major brand counts, not the
// compatible ones after it.
INSTANTIATE_TEST_SUITE_P(
    FileKindSignatures, FileKindDetect,
    ::testing::Values(
        DetectCase{"jpegMarker", bytes({0xFF, 0xD8, 0xFF}), FileKind::jpeg},
        DetectCase{"jpegBeatsLaterPdf", bytes({0xFF, 0xD8, 0xFF, 0xE0}) + after(40, "%PDF-1.7"),
                   FileKind::jpeg},
        DetectCase{"jpegCutShort", bytes({0xFF, 0xD8}), FileKind::unknown},
        DetectCase{"png", bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13}), FileKind::png},
        DetectCase{"pngCutShort", bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}), FileKind::unknown},
        DetectCase{"tiffIntel", bytes({'I', 'I', 0x2A, 0x00, 8, 0, 0, 0}), FileKind::tiff},
        DetectCase{"tiffMotorola", bytes({'M', 'M', 0x00, 0x2A, 0, 0, 0, 8}), FileKind::tiff},
        DetectCase{"tiffMixedOrder", bytes({'I', 'I', 0x00, 0x2A, 0, 0, 0, 8}), FileKind::unknown},
        DetectCase{"bigTiffIsNotTiff", bytes({'I', 'I', 0x2B, 0x00, 8, 0, 0, 0}), FileKind::unknown},
        DetectCase{"gif87a", QByteArray("GIF87a\x10\x00"), FileKind::gif},
        DetectCase{"gif89a", QByteArray("GIF89a"), FileKind::gif},
        DetectCase{"gifPrefixAlone", QByteArray("GIF8"), FileKind::gif},
        DetectCase{"gif7IsNotGif", QByteArray("GIF7a"), FileKind::unknown},
        DetectCase{"heicMif1", heifHeader("mif1"), FileKind::heic},
        DetectCase{"heicHeic", heifHeader("heic"), FileKind::heic},
        DetectCase{"heicHeix", heifHeader("heix"), FileKind::heic},
        DetectCase{"heicHevc", heifHeader("hevc"), FileKind::heic},
        DetectCase{"heicHevx", heifHeader("hevx"), FileKind::heic},
        DetectCase{"heicHeim", heifHeader("heim"), FileKind::heic},
        DetectCase{"heicHeis", heifHeader("heis"), FileKind::heic},
        DetectCase{"heicMsf1", heifHeader("msf1"), FileKind::heic},
        DetectCase{"brandCaseMatters", heifHeader("HEIC"), FileKind::unknown},
        DetectCase{"mp4", heifHeader("mp42"), FileKind::unknown},
        DetectCase{"mp4ThenPdf", heifHeader("mp42") + after(100, "%PDF-1.4"), FileKind::pdf},
        DetectCase{"compatibleBrandIsNotEnough", heifHeader("avif") + QByteArray("mif1heic"),
                   FileKind::unknown},
        DetectCase{"elevenBytesAreNeverHeic", heifHeader("mif1").first(11), FileKind::unknown},
        DetectCase{"ftypElsewhere", bytes({0, 0, 0, 0x18, 0}) + QByteArray("ftypheic"), FileKind::unknown},
        DetectCase{"pdfAtStart", QByteArray("%PDF-1.7\n"), FileKind::pdf},
        DetectCase{"pdfAfterJunk", QByteArray("\xEF\xBB\xBFjunk\r\n%PDF-1.3"), FileKind::pdf},
        DetectCase{"pdfAt1019", after(1019, "%PDF-1.7"), FileKind::pdf},
        DetectCase{"pdfAt1020", after(1020, "%PDF-1.7"), FileKind::unknown},
        DetectCase{"pdfWithoutDash", QByteArray("%PDF1.7 and more"), FileKind::unknown},
        DetectCase{"fourBytes", QByteArray("%PDF"), FileKind::unknown},
        DetectCase{"empty", QByteArray(), FileKind::unknown},
        DetectCase{"text", QByteArray("Coffee 3.50\nTotal 3.50\n"), FileKind::unknown}),
    [](const ::testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.name); });

TEST(FileKind, looksOnlyAtTheFirst1024BytesOfLargeInput)
{
    // Given a large input whose only signature lies beyond the head
    QByteArray large(8 * 1024 * 1024, '\0');
    large.replace(2000, 5, "%PDF-");

    // Then it is unknown, and the same bytes moved into the head are a PDF
    EXPECT_EQ(rawValue(detect(large)), QStringLiteral("unknown"));
    // The copy at 2000 stays where it is; this writes a second one at 500 to 504, inside the head.
    // Five bytes replace five, so the size does not change.
    large.replace(500, 5, "%PDF-");
    EXPECT_EQ(rawValue(detect(large)), QStringLiteral("pdf"));
}

TEST(FileKind, rawValuesAndCasesInOrder)
{
    const auto cases = qb::foundation::allCases<FileKind>();
    QStringList raw;
    for (FileKind kind : cases)
        raw << rawValue(kind);
    // The order matters too: contentTypeTableAndImageKinds expects its rows in this same sequence.
    EXPECT_EQ(raw.join(u','), QStringLiteral("pdf,jpeg,png,tiff,heic,gif,unknown"));
    for (FileKind kind : cases)
        EXPECT_EQ(qb::foundation::fromRaw<FileKind>(rawValue(kind)), kind);
    // Matching is exact: neither another letter case nor a usual file extension is accepted in
    // place of the raw name.
    EXPECT_FALSE(qb::foundation::fromRaw<FileKind>(u"PDF").has_value());
    EXPECT_FALSE(qb::foundation::fromRaw<FileKind>(u"jpg").has_value());
}

TEST(FileKind, contentTypeTableAndImageKinds)
{
    QStringList rows;
    for (FileKind kind : qb::foundation::allCases<FileKind>()) {
        const std::optional<QString> extension = qb::capture::preferredExtension(kind);
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(rawValue(kind), qb::capture::contentType(kind),
                         extension.value_or(QStringLiteral("-")),
                         qb::capture::isImage(kind) ? QStringLiteral("image") : QStringLiteral("-"));
        // The way back must hold for unknown as well, whose public.data is a content type of its
        // own and not a missing one.
        EXPECT_EQ(qb::capture::fileKindForContentType(qb::capture::contentType(kind)), kind);
    }
    EXPECT_EQ(rows.join(u'\n'), QStringLiteral("pdf com.adobe.pdf pdf -\n"
                                               "jpeg public.jpeg jpeg image\n"
                                               "png public.png png image\n"
                                               "tiff public.tiff tiff image\n"
                                               "heic public.heic heic image\n"
                                               "gif com.compuserve.gif gif image\n"
                                               "unknown public.data - -"));
    EXPECT_FALSE(qb::capture::fileKindForContentType(u"public.JPEG").has_value());
    // A broader type or an empty string gives no value at all, which callers can tell apart from
    // FileKind::unknown.
    EXPECT_FALSE(qb::capture::fileKindForContentType(u"public.image").has_value());
    EXPECT_FALSE(qb::capture::fileKindForContentType(u"").has_value());
}

// The kind `file --mime-type` names, in the terms of FileKind.
FileKind kindForMimeType(const QString& mimeType)
{
    if (mimeType == u"application/pdf")
        return FileKind::pdf;
    if (mimeType == u"image/jpeg")
        return FileKind::jpeg;
    if (mimeType == u"image/png")
        return FileKind::png;
    if (mimeType == u"image/tiff")
        return FileKind::tiff;
    if (mimeType == u"image/gif")
        return FileKind::gif;
    // The still and sequence names of the HEIF family all stand for the one kind heic.
    if (mimeType == u"image/heic" || mimeType == u"image/heif" || mimeType == u"image/heic-sequence" ||
        mimeType == u"image/heif-sequence")
        return FileKind::heic;
    return FileKind::unknown;
}

TEST(FileKind, agreesWithTheFileCommandOnRealFiles)
{
    // Given real files of every kind and of kinds the library does not take
    const auto& corpus = qb::capturetest::FileCorpus::shared();
    ASSERT_TRUE(corpus.problems.isEmpty()) << corpus.problems.join(u'\n').toStdString();

    // When file(1) names each one's type
    QByteArray output;
    // One run names all files. With --brief the output carries no paths, so a line belongs to a
    // file only by its position.
    ASSERT_TRUE(qb::capturetest::runTool(
        QStringLiteral("file"),
        QStringList{QStringLiteral("--brief"), QStringLiteral("--mime-type")} + corpus.files, &output));
    const QStringList mimeTypes = QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
    // Must stop the test: the loop below indexes mimeTypes by the position in corpus.files.
    ASSERT_EQ(mimeTypes.size(), corpus.files.size());

    // Then detection agrees on each, and the corpus holds every kind
    QSet<QString> seen;
    for (qsizetype i = 0; i < corpus.files.size(); ++i) {
        const FileKind expected = kindForMimeType(mimeTypes[i]);
        EXPECT_EQ(rawValue(detect(qb::capturetest::readAll(corpus.files[i]))), rawValue(expected))
            << corpus.files[i].toStdString() << " is " << mimeTypes[i].toStdString();
        // Records what file(1) named, not what detect returned, so the coverage check below does
        // not lean on the code under test.
        seen.insert(rawValue(expected));
    }
    QStringList expectedKinds{QStringLiteral("pdf"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                              QStringLiteral("tiff"), QStringLiteral("gif"),  QStringLiteral("unknown")};
    // HEIC is demanded only where the corpus could provide it; an empty reason means it could.
    if (corpus.heicSkipReason.isEmpty())
        expectedKinds << QStringLiteral("heic");
    for (const QString& kind : expectedKinds)
        EXPECT_TRUE(seen.contains(kind)) << "no " << kind.toStdString() << " file in the corpus";
}

TEST(FileKind, encodedHeicIsHeic)
{
    const auto& corpus = qb::capturetest::FileCorpus::shared();
    if (!corpus.heicSkipReason.isEmpty())
        GTEST_SKIP() << corpus.heicSkipReason.toStdString();
    ASSERT_TRUE(QFileInfo::exists(corpus.heicFile)) << corpus.problems.join(u'\n').toStdString();
    EXPECT_EQ(rawValue(detect(qb::capturetest::readAll(corpus.heicFile))), QStringLiteral("heic"));
}

} // namespace
