/*
 * Converts between a tree of typed values and an XML property list, in memory and on disk. toXml()
 * hands the root to a Writer, which walks the tree recursively and stops at the first value it
 * cannot express. fromXml() hands the bytes to a Reader, which pulls tokens one at a time and
 * assembles the tree from them. The Reader's methods share one parser position: a value is entered
 * on its start tag and, when it succeeds, left on its end tag. readFile() adds a size limit to
 * reading, and writeFile() adds an atomic replacement to writing. Failures come back as return
 * values, not exceptions.
 */
#include "PropertyList.h"

#include "FileOperations.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QTime>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>

namespace qb::core::PropertyList {

namespace {

using foundation::Date;

// The header every XML property list carries; readers do not need it, but
// other tools look for it.
const char documentType[] = "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";

// Characters XML 1.0 can carry: a text with any other cannot be written so
// that it reads back.
bool isXmlText(const QString& text)
{
    // QString holds UTF-16, so a character above U+FFFF takes two units. U+1F600 is 0xD83D 0xDE00:
    // a high surrogate, then a low one, skipped together. A 0xD83D at the end of the text or
    // before an ordinary letter is refused. An empty text passes.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text.at(i + 1).unicode()))
                return false;
            ++i;
            continue;
        }
        // A low surrogate met here has no high one before it, since a proper pair was stepped over
        // as a whole.
        if (QChar::isLowSurrogate(c))
            return false;
        // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0
        // allows.
        if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD)
            return false;
        if (c == 0xFFFE || c == 0xFFFF)
            return false;
    }
    return true;
}

// Whole seconds, always in UTC: "yyyy-MM-ddTHH:mm:ssZ".
std::optional<QString> formatDate(Date instant)
{
    // Rounding down keeps the direction the same on both sides of 1970: -0.5 becomes -1, written
    // as 1969-12-31T23:59:59Z, where a plain cast would give 0 and so a later second.
    const double seconds = std::floor(instant.unixSeconds());
    // NaN and the infinities pass through floor() unchanged and have no calendar day.
    if (!std::isfinite(seconds))
        return std::nullopt;
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), QTimeZone::utc());
    const QDate day = utc.date();
    const QTime time = utc.time();
    // The year has exactly four digits in the text, and parseDate() accepts no other width. Year
    // 33 is padded to "0033"; year 10000 would need a fifth digit.
    if (!day.isValid() || day.year() < 1 || day.year() > 9999)
        return std::nullopt;
    return QStringLiteral("%1-%2-%3T%4:%5:%6Z")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

// Checks the shape first, then the calendar, and takes no surrounding white space: the caller
// trims. It accepts the one form formatDate() writes, so offsets such as "+02:00" and fractions of
// a second are refused.
std::optional<Date> parseDate(QStringView text)
{
    // Exactly 20 characters, digits where digits belong.
    static const QString pattern = QStringLiteral("dddd-dd-ddTdd:dd:ddZ");
    if (text.size() != pattern.size())
        return std::nullopt;
    // A 'd' in the pattern stands for one ASCII digit; the other characters must match literally.
    // The explicit range also shuts out digits of other scripts, which QChar::isDigit() would let
    // through.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool digitWanted = pattern.at(i) == QLatin1Char('d');
        const QChar c = text.at(i);
        if (digitWanted ? !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) : c != pattern.at(i))
            return std::nullopt;
    }
    // The loop above has proved these positions to be digits, so toInt() cannot fail here and its
    // result needs no check.
    const auto number = [&](qsizetype from, qsizetype length) { return text.mid(from, length).toInt(); };
    const QDate day(number(0, 4), number(5, 2), number(8, 2));
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    // QDate is invalid for a day its month lacks, so 2023-02-29 is refused while 2024-02-29
    // passes. A leap second written as 60 is refused too.
    if (!day.isValid() || day.year() < 1 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const QDateTime utc(day, QTime(hour, minute, second), QTimeZone::utc());
    return Date::fromUnixSeconds(static_cast<double>(utc.toSecsSinceEpoch()));
}

// An optional sign, then decimal digits; nothing when it does not fit 64 bits.
std::optional<qint64> parseInteger(QStringView text)
{
    text = text.trimmed();
    qsizetype start = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-'))) {
        negative = text.front() == QLatin1Char('-');
        start = 1;
    }
    // Catches the empty text and a sign standing alone, which would otherwise pass the loop
    // untouched and read as 0.
    if (start >= text.size())
        return std::nullopt;
    // Accumulate as a negative number, which reaches one further than a positive one.
    qint64 value = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tests before multiplying, because signed overflow is undefined. With value
        // -922337203685477580, digit 8 gives a bound of -922337203685477580 and is accepted,
        // reaching the minimum exactly. Digit 9 gives -922337203685477579, as division rounds
        // toward zero, and is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // 9223372036854775808 without a minus sign ends up here: its negative fits 64 bits but the
    // number itself does not, so it cannot be negated.
    if (value == std::numeric_limits<qint64>::min())
        return std::nullopt;
    return -value;
}

// Reads the words for the non-finite values in any letter case, then plain numbers with a decimal
// point, whatever the user's locale. The words cover what formatReal() writes.
std::optional<double> parseReal(QStringView text)
{
    const QString trimmed = text.trimmed().toString().toLower();
    if (trimmed == u"nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (trimmed == u"inf" || trimmed == u"+inf" || trimmed == u"infinity" || trimmed == u"+infinity")
        return std::numeric_limits<double>::infinity();
    if (trimmed == u"-inf" || trimmed == u"-infinity")
        return -std::numeric_limits<double>::infinity();
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // A number too large for a double, such as "1e400", is refused rather than turned into
    // infinity; only the words above produce that.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Writes a form that parseReal() turns back into the same double.
QString formatReal(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
    // The shortest digits that still identify the double: 0.1 becomes "0.1", not a long expansion,
    // and no precision is lost.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Writes one document into a byte array it does not own, which must outlive it. Meant for a single
// write(): after an error the array holds the part written so far, which the caller has to
// discard.
class Writer {
public:
    explicit Writer(QByteArray* out)
        : xml_(out)
    {
        xml_.setAutoFormatting(true);
        xml_.setAutoFormattingIndent(-1); // one tab per level
    }

    std::optional<Error> write(const Value& root)
    {
        xml_.writeStartDocument(QStringLiteral("1.0"));
        xml_.writeDTD(QString::fromLatin1(documentType));
        xml_.writeStartElement(QStringLiteral("plist"));
        xml_.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        if (auto error = value(root))
            return error;
        xml_.writeEndElement();
        xml_.writeEndDocument();
        // The writer records its own failures instead of returning them from each call, so they
        // are collected once at the end.
        if (xml_.hasError())
            return Error{QStringLiteral("The property list could not be encoded.")};
        return std::nullopt;
    }

private:
    // Used for strings and dictionary keys alike, so both obey the same character rule. The check
    // comes before the start tag is written.
    std::optional<Error> text(const QString& element, const QString& content)
    {
        if (!isXmlText(content))
            return Error{QStringLiteral("A text holds characters an XML property list cannot carry.")};
        // A reader turns a carriage return written as such into a line feed;
        // as a character reference it reads back as itself.
        xml_.writeStartElement(element);
        // "a\rb" splits into "a" and "b" and is written as a&#13;b. A text of just "\r" gives two
        // empty runs with one reference between them, and an empty text gives one empty run and no
        // content.
        const QList<QStringView> runs = QStringView(content).split(u'\r');
        for (qsizetype i = 0; i < runs.size(); ++i) {
            if (i > 0)
                xml_.writeEntityReference(QStringLiteral("#13"));
            if (!runs.at(i).isEmpty())
                xml_.writeCharacters(runs.at(i).toString());
        }
        xml_.writeEndElement();
        return std::nullopt;
    }

    // Writes one value and, through recursion, what it contains. An error from any depth is passed
    // straight up, leaving the open elements unclosed. The dereferenced accessors are sure to hold
    // a value, because the case has already fixed the type.
    std::optional<Error> value(const Value& v)
    {
        switch (v.type()) {
        case Value::Type::dictionary:
            if (v.entries().empty()) {
                xml_.writeEmptyElement(QStringLiteral("dict"));
                return std::nullopt;
            }
            xml_.writeStartElement(QStringLiteral("dict"));
            // Entries go out in stored order, and the format pairs a key with its value only by
            // position: the value element must directly follow its key.
            for (const auto& [key, item] : v.entries()) {
                if (auto error = text(QStringLiteral("key"), key))
                    return error;
                if (auto error = value(item))
                    return error;
            }
            xml_.writeEndElement();
            return std::nullopt;
        case Value::Type::array:
            if (v.items().empty()) {
                xml_.writeEmptyElement(QStringLiteral("array"));
                return std::nullopt;
            }
            xml_.writeStartElement(QStringLiteral("array"));
            for (const Value& item : v.items())
                if (auto error = value(item))
                    return error;
            xml_.writeEndElement();
            return std::nullopt;
        case Value::Type::string:
            return text(QStringLiteral("string"), *v.toString());
        case Value::Type::integer:
            xml_.writeTextElement(QStringLiteral("integer"), QString::number(*v.toInteger()));
            return std::nullopt;
        case Value::Type::real:
            xml_.writeTextElement(QStringLiteral("real"), formatReal(*v.toReal()));
            return std::nullopt;
        case Value::Type::boolean:
            xml_.writeEmptyElement(*v.toBoolean() ? QStringLiteral("true") : QStringLiteral("false"));
            return std::nullopt;
        case Value::Type::date: {
            const auto formatted = formatDate(*v.toDate());
            // One date that cannot be expressed fails the whole document; it is neither skipped
            // nor clamped.
            if (!formatted)
                return Error{QStringLiteral("A date lies outside the years 1 to 9999.")};
            xml_.writeTextElement(QStringLiteral("date"), *formatted);
            return std::nullopt;
        }
        case Value::Type::data:
            xml_.writeTextElement(QStringLiteral("data"), QString::fromLatin1(v.toData()->toBase64()));
            return std::nullopt;
        }
        return std::nullopt;
    }

    QXmlStreamWriter xml_;
};

// Reads one document, once, by recursive descent over a single parser. Where a helper stops on bad
// structure it raises the error in the parser itself, so callers can tell it from an ordinary end
// tag with hasError().
class Reader {
public:
    explicit Reader(const QByteArray& document)
        : xml_(document)
    {}

    foundation::Result<Value, Error> read()
    {
        if (!nextElement())
            return failure(QStringLiteral("There is no property list in the document."));
        if (xml_.name() != u"plist")
            return failure(QStringLiteral("The document is not a property list."));
        if (!nextElement())
            return failure(QStringLiteral("The property list holds no value."));
        // The root counts as level 1. With a limit of 128, a string inside 127 nested arrays is
        // level 128 and is read; inside 128 arrays it is refused.
        auto root = value(1);
        if (!root)
            return root;
        // After the root value only </plist> and the end of the document may follow.
        if (nextElement())
            return failure(QStringLiteral("The property list holds more than one value."));
        // The parser notices errors only in what it has read, so the rest is consumed here.
        // Without this, content after </plist>, such as a second root element, would go unnoticed.
        while (!xml_.atEnd() && !xml_.hasError())
            xml_.readNext();
        if (xml_.hasError())
            return failure(xml_.errorString());
        return root;
    }

private:
    // Takes the position the parser has reached at this moment, so it must be called before
    // reading any further.
    Error failure(const QString& message) const
    {
        return Error{message, xml_.lineNumber(), xml_.columnNumber()};
    }

    // Moves to the next start element; false at an end element, at the end
    // of the document or on an error (text other than white space, entity
    // references and a second document type count as errors).
    bool nextElement()
    {
        while (!xml_.atEnd()) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
            case QXmlStreamReader::EndDocument:
            case QXmlStreamReader::Invalid:
                return false;
            case QXmlStreamReader::Characters:
                // Indentation between elements arrives as text too and is passed over.
                if (!xml_.isWhitespace()) {
                    xml_.raiseError(QStringLiteral("Text stands where an element belongs."));
                    return false;
                }
                break;
            case QXmlStreamReader::EntityReference:
                xml_.raiseError(QStringLiteral("An entity reference cannot be resolved."));
                return false;
            case QXmlStreamReader::DTD:
                // A declared entity would be expanded or silently dropped
                // in the values; no property list declares any.
                if (!xml_.entityDeclarations().isEmpty()) {
                    xml_.raiseError(QStringLiteral("The document declares entities."));
                    return false;
                }
                break;
            default: // document start, comments, processing instructions
                break;
            }
        }
        return false;
    }

    // The text of the current element, which must hold no element and no
    // entity reference that cannot be resolved.
    std::optional<QString> elementText()
    {
        QString text;
        while (!xml_.atEnd()) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::Characters:
                // Text may come in several pieces, for example around a comment: ab<!-- x -->cd
                // reads as "abcd".
                text += xml_.text();
                break;
            case QXmlStreamReader::EndElement:
                return text;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            case QXmlStreamReader::StartElement:
                xml_.raiseError(QStringLiteral("An element stands inside a text value."));
                return std::nullopt;
            case QXmlStreamReader::EntityReference:
                xml_.raiseError(QStringLiteral("An entity reference cannot be resolved."));
                return std::nullopt;
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Expects the parser on the value's start tag. `depth` is the level of this value, and
    // checking it first bounds the recursion through dictionary() and array().
    foundation::Result<Value, Error> value(int depth)
    {
        if (depth > maximumDepth)
            return failure(QStringLiteral("The property list is nested too deeply."));
        const QStringView name = xml_.name();
        if (name == u"dict")
            return dictionary(depth);
        if (name == u"array")
            return array(depth);
        if (name == u"true" || name == u"false") {
            // Decided before elementText() moves the parser on, because `name` is a view into the
            // parser's own storage.
            const bool flag = name == u"true";
            const auto text = elementText();
            if (!text)
                return failure(xml_.errorString());
            // Not even white space is accepted between the tags, as the text is not trimmed.
            if (!text->isEmpty())
                return failure(QStringLiteral("A Boolean holds text."));
            return Value::boolean(flag);
        }
        // A copy, since the name is still needed after elementText() has moved the parser past the
        // start tag.
        const QString element = name.toString();
        if (element != u"string" && element != u"integer" && element != u"real" && element != u"date" &&
            element != u"data")
            return failure(QStringLiteral("The element \"%1\" is not part of a property list.").arg(element));
        const auto text = elementText();
        if (!text)
            return failure(xml_.errorString());
        // Strings keep their white space exactly; the other types drop it around the value.
        if (element == u"string")
            return Value::string(*text);
        if (element == u"integer") {
            const auto number = parseInteger(*text);
            if (!number)
                return failure(QStringLiteral("An integer is malformed or too large."));
            return Value::integer(*number);
        }
        if (element == u"real") {
            const auto number = parseReal(*text);
            if (!number)
                return failure(QStringLiteral("A real number is malformed."));
            return Value::real(*number);
        }
        if (element == u"date") {
            const auto instant = parseDate(QStringView(*text).trimmed());
            if (!instant)
                return failure(QStringLiteral("A date is not of the form 2001-01-01T00:00:00Z."));
            return Value::date(*instant);
        }
        QByteArray base64 = text->toLatin1();
        // Data is often wrapped and indented, and the strict decoding below refuses any character
        // outside the base64 alphabet. "SGVs", a line break, a tab and "bG8=" join to "SGVsbG8=",
        // which decodes to "Hello".
        base64.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
        auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return failure(QStringLiteral("Data are not valid base64."));
        return Value::data(std::move(decoded.decoded));
    }

    // Starts on <dict> and takes keys and values in pairs until nextElement() meets the closing
    // tag. Nested values consume their own end tags, so the end tag that stops the loop is this
    // dictionary's.
    foundation::Result<Value, Error> dictionary(int depth)
    {
        Value dict = Value::dictionary();
        while (nextElement()) {
            if (xml_.name() != u"key")
                return failure(QStringLiteral("A dictionary entry has no key."));
            const auto key = elementText();
            if (!key)
                return failure(xml_.errorString());
            // A false result means either </dict> right after a key or an error in the parser; the
            // two get different messages.
            if (!nextElement())
                return failure(xml_.hasError() ? xml_.errorString()
                                               : QStringLiteral("A dictionary key has no value."));
            auto item = value(depth + 1);
            if (!item)
                return item;
            // insert() replaces an earlier entry of the same key, so a=1, b=2, a=3 is read as a=3,
            // b=2: the last value, in the first position.
            dict.insert(*key, std::move(item).value());
        }
        // The loop also ends on an error. Without this check a document cut off in the middle
        // would yield the entries read so far as if they were complete.
        if (xml_.hasError())
            return failure(xml_.errorString());
        return dict;
    }

    // Works like dictionary(), but without keys; items keep the document's order.
    foundation::Result<Value, Error> array(int depth)
    {
        std::vector<Value> items;
        while (nextElement()) {
            auto item = value(depth + 1);
            if (!item)
                return item;
            items.push_back(std::move(item).value());
        }
        if (xml_.hasError())
            return failure(xml_.errorString());
        return Value::array(std::move(items));
    }

    QXmlStreamReader xml_;
};

} // namespace

// Like the other factories, sets the type and the one field that belongs to it, leaving the rest
// at their defaults. The memberwise comparison relies on this: unused fields are equal, so only
// type and content decide. The entries are taken as given, repeated keys included.
Value Value::dictionary(std::vector<Entry> entries)
{
    Value v;
    v.type_ = Type::dictionary;
    v.entries_ = std::move(entries);
    return v;
}

Value Value::array(std::vector<Value> items)
{
    Value v;
    v.type_ = Type::array;
    v.items_ = std::move(items);
    return v;
}

Value Value::string(QString text)
{
    Value v;
    v.type_ = Type::string;
    v.text_ = std::move(text);
    return v;
}

Value Value::integer(qint64 number)
{
    Value v;
    v.type_ = Type::integer;
    v.integer_ = number;
    return v;
}

// NaN is allowed, but a value holding it compares unequal even to itself, and so does any
// dictionary or array containing it.
Value Value::real(double number)
{
    Value v;
    v.type_ = Type::real;
    v.real_ = number;
    return v;
}

Value Value::boolean(bool flag)
{
    Value v;
    v.type_ = Type::boolean;
    v.flag_ = flag;
    return v;
}

// Keeps the instant as given. toXml() drops a fraction of a second, so such a value does not
// compare equal after being written and read back.
Value Value::date(foundation::Date instant)
{
    Value v;
    v.type_ = Type::date;
    v.date_ = instant;
    return v;
}

Value Value::data(QByteArray bytes)
{
    Value v;
    v.type_ = Type::data;
    v.bytes_ = std::move(bytes);
    return v;
}

std::optional<QString> Value::toString() const
{
    return type_ == Type::string ? std::optional(text_) : std::nullopt;
}

std::optional<qint64> Value::toInteger() const
{
    return type_ == Type::integer ? std::optional(integer_) : std::nullopt;
}

// No conversion between number types: a document's <integer>1</integer> gives nothing here. A
// caller that accepts either form has to ask toInteger() as well.
std::optional<double> Value::toReal() const
{
    return type_ == Type::real ? std::optional(real_) : std::nullopt;
}

std::optional<bool> Value::toBoolean() const
{
    return type_ == Type::boolean ? std::optional(flag_) : std::nullopt;
}

std::optional<foundation::Date> Value::toDate() const
{
    return type_ == Type::date ? std::optional(date_) : std::nullopt;
}

std::optional<QByteArray> Value::toData() const
{
    return type_ == Type::data ? std::optional(bytes_) : std::nullopt;
}

// Searches from the end, so that the last of several equal keys wins. The pointer leads into this
// value's own storage: it ends with the value, and an insert() that appends may invalidate it.
const Value* Value::find(const QString& key) const
{
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->first == key)
            return &it->second;
    return nullptr;
}

void Value::insert(const QString& key, Value value)
{
    // Checked in debug builds only, so callers must make sure of the type themselves.
    Q_ASSERT(type_ == Type::dictionary);
    for (Entry& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(key, std::move(value));
}

QString Error::description() const
{
    if (line <= 0)
        return message;
    return QStringLiteral("%1 (line %2, column %3)").arg(message).arg(line).arg(column);
}

foundation::Result<QByteArray, Error> toXml(const Value& root)
{
    QByteArray out;
    Writer writer(&out);
    // On failure `out` holds an unfinished document, so only the error is returned.
    if (auto error = writer.write(root))
        return *error;
    return out;
}

foundation::Result<Value, Error> fromXml(const QByteArray& document)
{
    return Reader(document).read();
}

foundation::Result<Value, Error> readFile(const QString& path)
{
    // A missing, unreadable, oversized or non-regular file all come back as nothing here, hence
    // one message that covers them together.
    const std::optional<QByteArray> bytes = FileOperations::readAtMost(path, maximumFileSize);
    if (!bytes)
        return Error{QStringLiteral("The file cannot be read as a regular file of at most %1 bytes.")
                         .arg(maximumFileSize)};
    return fromXml(*bytes);
}

StorageStatus writeFile(const Value& root, const QString& path)
{
    // The document is encoded completely in memory before the file is touched, so a value that
    // cannot be written leaves an existing file as it was.
    const auto document = toXml(root);
    if (!document)
        return StorageError(
            FileSystemError{QStringLiteral("encode property list"), path, document.error().message});
    QSaveFile file(path);
    // Ends a failed attempt before commit(): the temporary file is given up and the old one stays.
    // The message is fetched before cancelWriting(), so it describes the step that failed.
    const auto failed = [&](const QString& operation) {
        const QString message = file.errorString();
        file.cancelWriting();
        return StorageError(FileSystemError{operation, path, message});
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed(QStringLiteral("write"));
    // Done before the first byte is written, so the content does not sit in the temporary file
    // under wider permissions.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return failed(QStringLiteral("set permissions"));
    // A short write counts as a failure as well, not just the -1 of an error.
    if (file.write(*document) != document->size())
        return failed(QStringLiteral("write"));
    // The old file is replaced only here. No cancelWriting() is needed on failure, as commit()
    // itself discards the temporary file.
    if (!file.commit())
        return StorageError(FileSystemError{QStringLiteral("write"), path, file.errorString()});
    return std::monostate{};
}

} // namespace qb::core::PropertyList
