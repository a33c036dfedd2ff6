#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTimeZone>

#include <map>
#include <optional>
#include <vector>

namespace qb::capture {

// An e-mail message (RFC 5322 with the MIME structure of RFC 2045 and 2046)
// read from its bytes: sender, recipients, subject, date, the first HTML and
// plain-text bodies, the attached files and the inline images that the HTML
// body refers to by content ID ("cid:", RFC 2392).
//
// Reading never fails: bytes that do not look like a message give no message
// at all, and inside a message every malformed or missing piece is skipped or
// replaced by a default. Header fields are read one character per byte (ISO
// Latin 1) and decoded here (RFC 2047 encoded words, RFC 2231 parameters,
// named character sets through ICU); in the texts given out (sender,
// recipients, subject, file names) a field's raw 8-bit bytes are read as
// UTF-8 (RFC 6532) when they are valid UTF-8, else stay ISO Latin 1. Address
// lists are not parsed: `from` and `to` are the whole field texts.
//
// Limits against hostile input: multiparts and embedded messages nested more
// than `maxDepth` levels below the top are ignored, and a message yields at
// most `maxParts` MIME parts, embedded messages included. Reading takes time
// roughly linear in the size of the message and never recurses deeper than
// those levels.
//
// A value, copyable on purpose. Every operation is pure and may run on any
// thread.
class EmailMessage {
public:
    // One file part. Its name, when it has one, has been through
    // safeFileName().
    struct File {
        std::optional<QString> name;
        // The part's media type, lower case, without parameters ("image/png");
        // "text/plain" for a part without a Content-Type field.
        QString contentType;
        // The body after transfer decoding. Parts that are not turned into
        // text keep the bytes of the message exactly (CR LF stays CR LF).
        QByteArray data;

        friend bool operator==(const File&, const File&) = default;
    };

    // One header field: the name as written before the first colon, lower
    // case and not trimmed; the value after it, unfolded (each fold becomes
    // one space) and trimmed of spaces and tabs.
    struct Header {
        QString name;
        QString value;

        friend bool operator==(const Header&, const Header&) = default;
    };
    using Headers = std::vector<Header>;

    // One MIME entity: its header fields in order and the bytes after the
    // blank line that ends them (line ends as written; leading line ends
    // dropped).
    struct Entity {
        Headers headers;
        QByteArray body;
    };

    // Entities nested deeper than this below the top are ignored.
    static constexpr int maxDepth = 32;
    // At most this many parts are taken out of multipart bodies in one
    // message, embedded messages included; later ones are ignored.
    static constexpr int maxParts = 10000;
    // Recognition looks at this many bytes at most: it runs on every file
    // that is opened or dropped.
    static constexpr qsizetype recognitionWindow = 262144;

    std::optional<QString> from;
    std::optional<QString> to;
    std::optional<QString> subject;
    std::optional<foundation::Date> date;
    // The calendar day of `date` at the offset `timeZone`, or at GMT when
    // that is absent. Absent exactly when `date` is.
    std::optional<foundation::Calendar::Components> sentDay;
    // The numeric zone that ends the Date field, as a fixed offset.
    std::optional<QTimeZone> timeZone;
    std::optional<QString> html;
    std::optional<QString> text;
    // File parts in the order met, then the inline images that the HTML body
    // does not refer to, in ascending order of content ID.
    std::vector<File> attachments;
    // Inline images that the HTML body refers to, by content ID.
    std::map<QString, File> inlineImages;

    // The attachments, in order, whose bytes are of a known file kind (PDF or
    // an image); never the inline images.
    std::vector<File> receiptFiles() const;

    // --- Reading a message ---

    // True when the first `recognitionWindow` bytes begin with a header block
    // of at least two of the fields From, Date, Subject, MIME-Version and
    // Content-Type, every line a field, a folded continuation or a leading
    // mbox "From " line.
    static bool looksLikeMessage(QByteArrayView data);
    // The message in `data`; none exactly when looksLikeMessage() is false.
    static std::optional<EmailMessage> parse(QByteArrayView data);

    // The header fields and body of one entity. The header block ends at the
    // first blank line (LF or CR LF line ends alike) or, without one, at the
    // end of `data` (no body). Lines without a colon are skipped.
    static Entity splitEntity(QByteArrayView data);
    // The value of the first field named exactly `name` (lower case).
    static std::optional<QString> header(QStringView name, const Headers& headers);
    // The "filename" parameter of Content-Disposition, else the "name"
    // parameter of Content-Type, decoded and made safe; none when neither is
    // there or nothing usable remains.
    static std::optional<QString> fileName(const Headers& headers);
    // The parts of a multipart body, split at the lines "--" boundary and
    // ended by "--" boundary "--"; none without a boundary parameter. The line
    // end before a delimiter belongs to the delimiter. At most `maxParts`.
    static std::vector<Entity> splitMultipart(const Headers& headers, QByteArrayView body);
    // The body after its Content-Transfer-Encoding: base64 (empty when
    // broken), quoted-printable, or the bytes unchanged.
    static QByteArray decodeBody(const Headers& headers, QByteArrayView body);
    // Walks one entity depth first and fills in `message`: bodies once set
    // stay, attachments only grow, inline images are added by content ID.
    static void collectParts(const Headers& headers, QByteArrayView body, EmailMessage& message);

    // --- Header and text decoding ---

    // Each byte as the character with the same code.
    static QString latin1Text(QByteArrayView bytes);
    // A field value read one character per byte, with its 8-bit bytes taken
    // as UTF-8 (RFC 6532) when together they are valid UTF-8; otherwise, and
    // when it holds a character above U+00FF, the value unchanged. Decided
    // per value, so that one field in another character set leaves the
    // others alone.
    static QString headerText(QStringView value);
    // `bytes` in the character set named `charset` (an IANA name, any case;
    // UTF-8 when none). When the name is unknown or the bytes do not decode
    // in it: UTF-8 when valid, else ISO Latin 1. Always gives a text.
    static QString decodeText(QByteArrayView bytes, const std::optional<QString>& charset);
    // Quoted-printable (RFC 2045; with `underscoreIsSpace`, the Q form of RFC
    // 2047). "=" LF and "=" CR LF are soft line breaks; "=" and two
    // hexadecimal digits give that byte; any other "=" stands for itself.
    // `text` holds one character per byte.
    static QByteArray decodeQuotedPrintable(QByteArrayView text, bool underscoreIsSpace);
    // The same over a text whose characters stand for bytes (characters
    // above U+00FF give their UTF-8 bytes).
    static QByteArray decodeQuotedPrintable(QStringView text, bool underscoreIsSpace);
    // A header value with its RFC 2047 encoded words decoded, wherever they
    // stand; white space between two encoded words is dropped; a word whose
    // Base64 is broken gives nothing. Trimmed of spaces and tabs.
    static QString decodeEncodedWords(QStringView value);
    // The pieces of a structured value between semicolons outside double
    // quotes; the quotes stay. An empty value gives one empty piece.
    static QStringList valueSegments(QStringView value);
    // The text before the parameters (a media type, a disposition), trimmed.
    static QString mainValue(QStringView value);
    // The parameter `name` (lower case) of a structured value: quotes
    // removed, RFC 2231 continuations joined and extended values
    // percent-decoded in their charset. The last plain occurrence counts; RFC
    // 2231 pieces win over a plain value.
    static std::optional<QString> parameter(QStringView name, QStringView value);
    // "%" and two hexadecimal digits give that byte; other characters give
    // their UTF-8 bytes.
    static QByteArray percentDecode(QStringView text);
    // The instant of a Date field in one of the forms "d MMM yyyy HH:mm:ss Z",
    // "d MMM yyyy HH:mm Z", "d MMM yyyy HH:mm:ss zzz" and "d MMM yy HH:mm:ss Z",
    // after a leading day name and a trailing comment are cut off. Two-digit
    // years are 1950 to 2049.
    static std::optional<foundation::Date> parseDate(QStringView value);
    // The numeric zone (+hhmm or -hhmm) that ends a Date field; none for a
    // zone name or an offset beyond 18 hours.
    static std::optional<QTimeZone> parseTimeZone(QStringView value);
    // The day of parseDate() at the offset of parseTimeZone(), or at GMT.
    static std::optional<foundation::Calendar::Components> parseSentDay(QStringView value);

private:
    // Base64 with characters outside the alphabet ignored; none when what
    // remains is not whole groups of four with padding only at the end.
    static std::optional<QByteArray> decodeBase64(QByteArrayView text);
    static QStringView trimmedSpacesAndTabs(QStringView text);
};

// A name that came from outside (an attachment's file name), made fit to name
// a file: control characters (NUL and line breaks included), the characters
// that steer text direction (an override shows "\u202Etxt.exe" as "exe.txt")
// and unpaired surrogates are dropped, "/" becomes "-", and a name longer
// than 255 bytes of UTF-8 is cut, keeping its extension. None when nothing
// usable remains ("", "." or "..").
std::optional<QString> safeFileName(QStringView name);

} // namespace qb::capture
