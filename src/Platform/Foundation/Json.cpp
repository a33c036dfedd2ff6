/*
 * Turns JSON bytes into a JsonValue tree and such a tree back into UTF-8 bytes. Parsing checks the
 * size limit, then runs one Reader whose methods call each other recursively and share a single
 * position in the input; a fault anywhere unwinds as an exception and leaves parse() as an error
 * result. Writing walks the tree recursively and appends to one shared buffer, with the options
 * deciding layout, key order and slash escaping. Numbers travel as their source text in both
 * directions, not as converted values.
 */
#include "Json.h"

#include <algorithm>

#include <QHash>

#include <string>

namespace qb::foundation::json {

namespace {

// Recursive-descent reader over UTF-8 bytes. Faults throw JsonError, which
// parse() turns into a value; depth is checked on every array and object.
class Reader {
public:
    // Keeps pointers into the caller's bytes and copies nothing, so `bytes` must outlive the
    // Reader. The methods compare p_ with end_ before they look at a byte and do not count on a
    // terminating zero.
    Reader(const QByteArray& bytes, const ReadLimits& limits)
        : begin_(bytes.constData())
        , p_(bytes.constData())
        , end_(bytes.constData() + bytes.size())
        , limits_(limits)
    {}

    JsonValue readDocument()
    {
        // A UTF-8 byte order mark is tolerated at the very start.
        if (end_ - p_ >= 3 && static_cast<unsigned char>(p_[0]) == 0xEF &&
            static_cast<unsigned char>(p_[1]) == 0xBB && static_cast<unsigned char>(p_[2]) == 0xBF)
            p_ += 3;
        skipWhiteSpace();
        if (p_ == end_)
            fail("the input is empty");
        JsonValue value = readValue(0);
        skipWhiteSpace();
        // One document holds one value: for "1 2" the reader stops at the 2 and reports byte 2.
        if (p_ != end_)
            fail("unexpected text after the JSON value");
        return value;
    }

private:
    // The offset is wherever p_ stands at the time, counted from the first byte of the input, a
    // byte order mark included. Being [[noreturn]], it lets callers go on without a return after
    // it.
    [[noreturn]] void fail(const char* reason) const
    {
        throw JsonError(JsonError::Kind::dataCorrupted, QString(),
                        QStringLiteral("The given data was not valid JSON: %1 at byte %2.")
                            .arg(QString::fromLatin1(reason))
                            .arg(p_ - begin_));
    }

    void skipWhiteSpace()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
            ++p_;
    }

    // Moves p_ along while the bytes match, so "trux" is reported at byte 3. What follows the
    // literal is not looked at here: the x in "truex" is turned down by the caller, which expects
    // a comma, a closing bracket or the end.
    void expectLiteral(const char* literal)
    {
        for (const char* q = literal; *q; ++q) {
            if (p_ == end_ || *p_ != *q)
                fail("invalid literal");
            ++p_;
        }
    }

    // `depth` is the number of arrays and objects already open around this value. The document
    // starts at 0 and each container passes its own level down, so with maxDepth 1 "[1]" is read
    // and "[[1]]" is refused.
    JsonValue readValue(int depth)
    {
        if (p_ == end_)
            fail("unexpected end of input");
        switch (*p_) {
        case '{':
            return readObject(depth + 1);
        case '[':
            return readArray(depth + 1);
        case '"':
            return JsonValue(readString());
        case 't':
            expectLiteral("true");
            return JsonValue(true);
        case 'f':
            expectLiteral("false");
            return JsonValue(false);
        case 'n':
            expectLiteral("null");
            return JsonValue();
        default:
            if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9'))
                return readNumber();
            fail("unexpected character");
        }
    }

    // Called before anything inside the container is read, so the limit also bounds how deep the
    // call stack of this recursive reader can grow.
    void enter(int depth)
    {
        if (depth > limits_.maxDepth)
            fail("nesting is deeper than allowed");
    }

    JsonValue readObject(int depth)
    {
        enter(depth);
        ++p_; // '{'
        JsonValue::Object members;
        // Index of keys seen, so a repeated key is found without a linear
        // scan (hostile input can hold millions of keys).
        QHash<QString, std::size_t> positions;
        skipWhiteSpace();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return JsonValue(std::move(members));
        }
        for (;;) {
            skipWhiteSpace();
            if (p_ == end_ || *p_ != '"')
                fail("expected a key string");
            QString key = readString();
            skipWhiteSpace();
            if (p_ == end_ || *p_ != ':')
                fail("expected ':' after a key");
            ++p_;
            skipWhiteSpace();
            JsonValue member = readValue(depth);
            // A repeated key keeps its first place and takes its last value: {"a":1,"b":2,"a":3}
            // gives a = 3, then b = 2.
            const auto position = positions.constFind(key);
            if (position == positions.cend()) {
                // The size before the append is the index the new member will get. This must come
                // before the next line, which moves `key` away.
                positions.insert(key, members.size());
                members.emplace_back(std::move(key), std::move(member));
            } else {
                members[*position].second = std::move(member);
            }
            skipWhiteSpace();
            if (p_ == end_)
                fail("unterminated object");
            if (*p_ == ',') {
                // After a comma the loop demands another key, so a trailing comma as in {"a":1,}
                // fails with "expected a key string".
                ++p_;
                continue;
            }
            if (*p_ == '}') {
                ++p_;
                return JsonValue(std::move(members));
            }
            fail("expected ',' or '}' in an object");
        }
    }

    JsonValue readArray(int depth)
    {
        enter(depth);
        ++p_; // '['
        JsonValue::Array elements;
        skipWhiteSpace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return JsonValue(std::move(elements));
        }
        for (;;) {
            skipWhiteSpace();
            elements.push_back(readValue(depth));
            skipWhiteSpace();
            if (p_ == end_)
                fail("unterminated array");
            if (*p_ == ',') {
                // The next round reads a value without testing for ']' first, so "[1,]" fails in
                // readValue() as an unexpected character.
                ++p_;
                continue;
            }
            if (*p_ == ']') {
                ++p_;
                return JsonValue(std::move(elements));
            }
            fail("expected ',' or ']' in an array");
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Only walks over the number to check the JSON grammar and find its end; the caller guarantees
    // that p_ is on a minus sign or a digit.
    JsonValue readNumber()
    {
        const char* start = p_;
        if (*p_ == '-')
            ++p_;
        if (p_ == end_ || !isDigit(*p_))
            fail("invalid number");
        // A leading zero ends the integer part. Of "01" only the 0 is taken, and the 1 is then
        // refused by the caller.
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ != end_ && isDigit(*p_))
                ++p_;
        }
        if (p_ != end_ && *p_ == '.') {
            // At least one digit has to follow the point, so "1." is invalid; the exponent below
            // has the same rule, after its optional sign.
            ++p_;
            if (p_ == end_ || !isDigit(*p_))
                fail("invalid number");
            while (p_ != end_ && isDigit(*p_))
                ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (p_ == end_ || !isDigit(*p_))
                fail("invalid number");
            while (p_ != end_ && isDigit(*p_))
                ++p_;
        }
        // The text is handed on exactly as written, so this step loses no digits of a long number
        // and "1.0" does not become "1".
        return JsonValue::numberFromText(std::string(start, p_));
    }

    unsigned hex4()
    {
        // Checked once for all four digits, which lets the loop advance without testing for the
        // end.
        if (end_ - p_ < 4)
            fail("truncated \\u escape");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            // Each digit pushes the earlier ones up by four bits: "00e9" gives 0, 0, 0xE, then
            // 0xE9.
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<unsigned>(c - 'A' + 10);
            else
                fail("invalid \\u escape");
        }
        return value;
    }

    // Adds one code point as UTF-16. Above U+FFFF it takes a surrogate pair: U+1F600 less 0x10000
    // is 0xF600, whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
    static void append(std::u16string& out, char32_t c)
    {
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
    }

    // One UTF-8 sequence, strictly: no overlong forms, no encoded
    // surrogates, nothing above U+10FFFF.
    char32_t readUtf8()
    {
        // The caller has made sure that there is a byte at p_. The lead byte alone decides the
        // length, and `minimum` is the smallest code point that needs that length.
        const auto lead = static_cast<unsigned char>(*p_);
        int length;
        char32_t c;
        char32_t minimum;
        if (lead < 0x80) {
            ++p_;
            return lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
            minimum = 0x10000;
        } else {
            fail("invalid UTF-8");
        }
        if (end_ - p_ < length)
            fail("truncated UTF-8");
        for (int i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(p_[i]);
            if ((next & 0xC0) != 0x80)
                fail("invalid UTF-8");
            c = (c << 6) | (next & 0x3F);
        }
        // The bytes C0 AF, for instance, decode to 0x2F, which is below the two-byte minimum of
        // 0x80 and so is refused.
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            fail("invalid UTF-8");
        // p_ moves only once the whole sequence has been accepted, so a fault is reported at its
        // lead byte.
        p_ += length;
        return c;
    }

    QString readString()
    {
        ++p_; // opening quote
        std::u16string out;
        for (;;) {
            if (p_ == end_)
                fail("unterminated string");
            const char c = *p_;
            if (c == '"') {
                ++p_;
                // Copied as code units: Qt's UTF-16 decoding would take a
                // leading U+FEFF or U+FFFE for a byte order mark.
                return QStringView(out).toString();
            }
            // The cast matters where char is signed: bytes from 0x80 up would be negative there
            // and would pass for control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                fail("unescaped control character in a string");
            if (c != '\\') {
                append(out, readUtf8());
                continue;
            }
            ++p_;
            if (p_ == end_)
                fail("unterminated escape");
            const char escape = *p_++;
            switch (escape) {
            case '"':
                out.push_back(u'"');
                break;
            case '\\':
                out.push_back(u'\\');
                break;
            case '/':
                out.push_back(u'/');
                break;
            case 'b':
                out.push_back(u'\b');
                break;
            case 'f':
                out.push_back(u'\f');
                break;
            case 'n':
                out.push_back(u'\n');
                break;
            case 'r':
                out.push_back(u'\r');
                break;
            case 't':
                out.push_back(u'\t');
                break;
            case 'u': {
                const unsigned unit = hex4();
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u')
                        fail("unpaired surrogate escape");
                    p_ += 2;
                    const unsigned low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        fail("unpaired surrogate escape");
                    out.push_back(static_cast<char16_t>(unit));
                    out.push_back(static_cast<char16_t>(low));
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    fail("unpaired surrogate escape");
                } else {
                    out.push_back(static_cast<char16_t>(unit));
                }
                break;
            }
            default:
                fail("invalid escape");
            }
        }
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    ReadLimits limits_;
};

// Writes the text with its quotes. Input may be any QString, including one with broken surrogates,
// and the bytes added are still valid UTF-8.
void writeString(QByteArray& out, const QString& text, bool escapesSlashes = true)
{
    out.append('"');
    const qsizetype n = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = units[i];
        // The test of i + 1 < n comes first so that a high surrogate at the very end does not read
        // past the text.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // The reverse of Reader::append(): 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra ++i then skips the low half, which is already used.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        // `continue` goes to the next character of the loop, so only characters without a short
        // form reach the encoding below.
        switch (c) {
        case '"':
            out.append("\\\"");
            continue;
        case '\\':
            out.append("\\\\");
            continue;
        case '/':
            if (escapesSlashes)
                out.append("\\/");
            else
                out.append('/');
            continue;
        case '\b':
            out.append("\\b");
            continue;
        case '\f':
            out.append("\\f");
            continue;
        case '\n':
            out.append("\\n");
            continue;
        case '\r':
            out.append("\\r");
            continue;
        case '\t':
            out.append("\\t");
            continue;
        default:
            break;
        }
        if (c < 0x20) {
            static const char digits[] = "0123456789abcdef";
            const char escaped[] = {'\\', 'u', '0', '0', digits[(c >> 4) & 0xF], digits[c & 0xF]};
            out.append(escaped, 6);
        } else if (c < 0x80) {
            out.append(static_cast<char>(c));
        } else if (c < 0x800) {
            // Splits the code point into six-bit groups from the right: U+00E9 becomes C3 A9. The
            // longer branches do the same with one and two more groups.
            out.append(static_cast<char>(0xC0 | (c >> 6)));
            out.append(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.append(static_cast<char>(0xE0 | (c >> 12)));
            out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.append(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.append(static_cast<char>(0xF0 | (c >> 18)));
            out.append(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.append(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    out.append('"');
}

// Starts a new line and indents it by two spaces for each level.
void indent(QByteArray& out, int depth)
{
    out.append('\n');
    out.append(QByteArray(2 * depth, ' '));
}

// `depth` serves the indentation alone: contents go one level deeper, and the closing bracket
// returns to the level of the container.
void writeValue(QByteArray& out, const JsonValue& value, const WriteOptions& options, int depth)
{
    switch (value.type()) {
    case JsonValue::Type::null:
        out.append("null");
        return;
    case JsonValue::Type::boolean:
        out.append(value.toBool() ? "true" : "false");
        return;
    case JsonValue::Type::number:
        out.append(value.numberText().data(), static_cast<qsizetype>(value.numberText().size()));
        return;
    case JsonValue::Type::string:
        writeString(out, value.toString(), options.escapesSlashes);
        return;
    case JsonValue::Type::array: {
        // An empty array stays "[]" in pretty output too, instead of a bracket pair split over two
        // lines.
        if (value.array().empty()) {
            out.append("[]");
            return;
        }
        out.append('[');
        bool first = true;
        for (const JsonValue& element : value.array()) {
            if (!first)
                out.append(',');
            first = false;
            if (options.prettyPrinted)
                indent(out, depth + 1);
            writeValue(out, element, options, depth + 1);
        }
        if (options.prettyPrinted)
            indent(out, depth);
        out.append(']');
        return;
    }
    case JsonValue::Type::object: {
        if (value.object().empty()) {
            out.append("{}");
            return;
        }
        out.append('{');
        bool first = true;
        // Shared by the sorted and unsorted branches below; it holds `first` by reference, so the
        // comma comes before each member except the first one written, whatever the order.
        const auto writeMember = [&](const JsonValue::Member& member) {
            if (!first)
                out.append(',');
            first = false;
            if (options.prettyPrinted)
                indent(out, depth + 1);
            writeString(out, member.first, options.escapesSlashes);
            out.append(options.prettyPrinted ? " : " : ":");
            writeValue(out, member.second, options, depth + 1);
        };
        if (options.sortedKeys) {
            // Sorts pointers, so neither the value being written nor its members are copied or
            // reordered.
            std::vector<const JsonValue::Member*> members;
            members.reserve(value.object().size());
            for (const JsonValue::Member& member : value.object())
                members.push_back(&member);
            // The order is that of the plain < on the keys, not a language-aware one: "B" comes
            // before "a" and "a10" before "a2". Being stable, it leaves equal keys in the order
            // they are stored.
            std::stable_sort(
                members.begin(), members.end(),
                [](const JsonValue::Member* a, const JsonValue::Member* b) { return a->first < b->first; });
            for (const JsonValue::Member* member : members)
                writeMember(*member);
        } else {
            for (const JsonValue::Member& member : value.object())
                writeMember(member);
        }
        if (options.prettyPrinted)
            indent(out, depth);
        out.append('}');
        return;
    }
    }
}

} // namespace

Result<JsonValue, JsonError> parse(const QByteArray& bytes, const ReadLimits& limits)
{
    // Refuses oversized input before a single byte is read; input of exactly maxBytes is still
    // accepted.
    if (bytes.size() > limits.maxBytes) {
        return JsonError(JsonError::Kind::dataCorrupted, QString(),
                         QStringLiteral("The given data is %1 bytes long, more than the %2 allowed.")
                             .arg(bytes.size())
                             .arg(limits.maxBytes));
    }
    try {
        return Reader(bytes, limits).readDocument();
    } catch (const JsonError& error) {
        // Only JsonError becomes a result. Other exceptions, such as a failed allocation, pass
        // through to the caller.
        return error;
    }
}

QByteArray write(const JsonValue& value)
{
    return write(value, WriteOptions{});
}

QByteArray write(const JsonValue& value, const WriteOptions& options)
{
    // Starts at depth 0, so in pretty output the outermost closing bracket stands at the left
    // edge. No line break is added after the value.
    QByteArray out;
    writeValue(out, value, options, 0);
    return out;
}

} // namespace qb::foundation::json
