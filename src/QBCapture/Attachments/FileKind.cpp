#include "FileKind.h"

#include <string_view>

namespace qb::capture {

namespace {

// Only the head of a file is looked at, so that detection costs the same for
// a page and for a 100 MiB scan.
constexpr qsizetype inspectedBytes = 1024;

struct ContentTypeEntry {
    FileKind kind;
    std::u16string_view identifier;
    std::u16string_view preferredExtension; // empty: none
};

constexpr std::array contentTypes{
    ContentTypeEntry{FileKind::pdf, u"com.adobe.pdf", u"pdf"},
    ContentTypeEntry{FileKind::jpeg, u"public.jpeg", u"jpeg"},
    ContentTypeEntry{FileKind::png, u"public.png", u"png"},
    ContentTypeEntry{FileKind::tiff, u"public.tiff", u"tiff"},
    ContentTypeEntry{FileKind::heic, u"public.heic", u"heic"},
    ContentTypeEntry{FileKind::gif, u"com.compuserve.gif", u"gif"},
    ContentTypeEntry{FileKind::unknown, u"public.data", u""},
};
static_assert(contentTypes.size() == foundation::allCases<FileKind>().size(), "one content type per kind");

QString text(std::u16string_view value)
{
    return QStringView(value.data(), static_cast<qsizetype>(value.size())).toString();
}

const ContentTypeEntry& entryFor(FileKind kind)
{
    for (const ContentTypeEntry& entry : contentTypes) {
        if (entry.kind == kind)
            return entry;
    }
    return contentTypes.back();
}

bool beginsWith(QByteArrayView bytes, std::string_view prefix)
{
    return bytes.startsWith(QByteArrayView(prefix.data(), static_cast<qsizetype>(prefix.size())));
}

// The major brand alone decides: a file that merely lists a HEIF brand among
// its compatible ones (an AVIF or an MP4) is not HEIC. The brands are ASCII,
// so comparing bytes is the same as comparing their text.
bool isHeic(QByteArrayView head)
{
    if (head.size() < 12 || head.sliced(4, 4) != QByteArrayView("ftyp"))
        return false;
    constexpr std::array<std::string_view, 8> brands{"heic", "heix", "hevc", "hevx",
                                                     "heim", "heis", "mif1", "msf1"};
    const QByteArrayView brand = head.sliced(8, 4);
    for (std::string_view candidate : brands) {
        if (brand == QByteArrayView(candidate.data(), 4))
            return true;
    }
    return false;
}

} // namespace

FileKind detect(QByteArrayView bytes)
{
    const QByteArrayView head = bytes.first(std::min(bytes.size(), inspectedBytes));
    if (beginsWith(head, "\xFF\xD8\xFF"))
        return FileKind::jpeg;
    if (beginsWith(head, "\x89PNG\r\n\x1A\n"))
        return FileKind::png;
    if (beginsWith(head, std::string_view("II\x2A\x00", 4)) ||
        beginsWith(head, std::string_view("MM\x00\x2A", 4)))
        return FileKind::tiff;
    if (beginsWith(head, "GIF8"))
        return FileKind::gif;
    if (isHeic(head))
        return FileKind::heic;
    // Some producers put a few bytes (a MIME preamble, a BOM) before the header.
    if (head.indexOf(QByteArrayView("%PDF-")) >= 0)
        return FileKind::pdf;
    return FileKind::unknown;
}

QString contentType(FileKind kind)
{
    return text(entryFor(kind).identifier);
}

std::optional<QString> preferredExtension(FileKind kind)
{
    const std::u16string_view extension = entryFor(kind).preferredExtension;
    if (extension.empty())
        return std::nullopt;
    return text(extension);
}

std::optional<FileKind> fileKindForContentType(QStringView identifier)
{
    for (const ContentTypeEntry& entry : contentTypes) {
        if (QStringView(entry.identifier.data(), static_cast<qsizetype>(entry.identifier.size())) ==
            identifier)
            return entry.kind;
    }
    return std::nullopt;
}

} // namespace qb::capture
