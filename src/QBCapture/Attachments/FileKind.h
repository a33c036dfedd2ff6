#pragma once

#include "Platform/Foundation/RawEnum.h"

#include <QByteArrayView>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace qb::capture {

// What a run of bytes is, judged by its content alone: never by a file's name
// or extension. The image kinds are jpeg, png, tiff, heic and gif.
//
// A plain value; any thread. rawValue(), fromRaw<FileKind>() (exact match, no
// fallback), allCases<FileKind>() and the JSON coding (the raw value alone)
// come from RawEnum.h. The raw values are stored: never change or reuse one.
//
// The kind's own operations are free functions beside the enumeration, named
// as the members they stand for: detect(bytes), isImage(kind), and the content
// type table, contentType(kind), preferredExtension(kind) and
// fileKindForContentType(identifier).
enum class FileKind { pdf, jpeg, png, tiff, heic, gif, unknown };

constexpr auto rawCases(FileKind)
{
    using foundation::RawCase;
    return std::array{RawCase{FileKind::pdf, u"pdf"},        RawCase{FileKind::jpeg, u"jpeg"},
                      RawCase{FileKind::png, u"png"},        RawCase{FileKind::tiff, u"tiff"},
                      RawCase{FileKind::heic, u"heic"},      RawCase{FileKind::gif, u"gif"},
                      RawCase{FileKind::unknown, u"unknown"}};
}

// Feeds the raw value, so a QHash or QSet keyed by it hashes what is stored.
inline size_t qHash(FileKind value, size_t seed = 0)
{
    return ::qHash(foundation::rawValue(value), seed);
}

// The kind of `bytes`, from their first 1,024 bytes only; the first test that
// holds decides:
// 1. jpeg: they begin with FF D8 FF;
// 2. png: they begin with 89 50 4E 47 0D 0A 1A 0A;
// 3. tiff: they begin with "II" 2A 00 or "MM" 00 2A (classic TIFF, not BigTIFF);
// 4. gif: they begin with "GIF8";
// 5. heic: at least 12 bytes, "ftyp" at offset 4 and a major brand at offset 8
//    of "heic", "heix", "hevc", "hevx", "heim", "heis", "mif1" or "msf1"
//    (compatible brands are not looked at);
// 6. pdf: "%PDF-" starts at any offset from 0 to 1,019, so that it lies
//    whole within the first 1,024 bytes (a header after other data counts);
// 7. otherwise unknown, empty input included.
// Never fails and copies nothing, whatever the size of the input.
FileKind detect(QByteArrayView bytes);

// True for jpeg, png, tiff, heic and gif: the kinds that have image
// thumbnails, preview images and are photos to the watched folder.
constexpr bool isImage(FileKind kind)
{
    switch (kind) {
    case FileKind::jpeg:
    case FileKind::png:
    case FileKind::tiff:
    case FileKind::heic:
    case FileKind::gif:
        return true;
    case FileKind::pdf:
    case FileKind::unknown:
        return false;
    }
    return false;
}

// The content type table: each kind's uniform type identifier, as attachments
// store it in `contentType`, and that type's preferred file-name extension.
//
//   pdf      "com.adobe.pdf"       "pdf"
//   jpeg     "public.jpeg"         "jpeg"
//   png      "public.png"          "png"
//   tiff     "public.tiff"         "tiff"
//   heic     "public.heic"         "heic"
//   gif      "com.compuserve.gif"  "gif"
//   unknown  "public.data"         none
//
// The identifiers are stored and exchanged with other libraries: never change
// one.
QString contentType(FileKind kind);
// Nothing for unknown: the generic data type has no extension of its own, and
// callers that must name such a file choose one ("dat").
std::optional<QString> preferredExtension(FileKind kind);
// The kind whose identifier is exactly `identifier` (letter case included), or
// nothing for an identifier outside the table. "public.data" gives unknown.
std::optional<FileKind> fileKindForContentType(QStringView identifier);

} // namespace qb::capture
