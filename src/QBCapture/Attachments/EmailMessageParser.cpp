/*
 * Turns the raw bytes of a mail message into an EmailMessage with its header fields, body texts,
 * attachments and inline images. parse() leads to parseAt, which turns away bytes that
 * looksLikeMessage does not accept, splits header from body and hands the body to collect. collect
 * sorts each part into the message, going through forEachPart for multiparts and back into parseAt
 * for embedded messages. One WalkBudget is shared by reference across that recursion, so nested
 * messages draw on the same allowance of parts. settleInlineImages runs after the walk, because it
 * needs the final HTML. Bodies stay views until they are decoded, so the input must outlive the
 * walk.
 */
#include "EmailMessage.h"

#include "FileKind.h"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace qb::capture {

namespace {

// The header names whose lines make bytes a message.
constexpr std::array<QStringView, 5> recognisedNames = {u"from", u"date", u"subject", u"mime-version",
                                                        u"content-type"};

// An entity whose body is still a view into the message's bytes, so that the
// walk copies no body until it becomes a file or a text.
struct RawEntity {
    EmailMessage::Headers headers;
    // Points into the bytes given to splitRaw, which must stay alive and unchanged while the
    // entity is in use.
    QByteArrayView body;
};

// What one walk over a message and the messages embedded in it has used up.
struct WalkBudget {
    // Counts parts at all nesting levels together; forEachPart visits no more once it reaches
    // EmailMessage::maxParts.
    int parts = 0;
};

// The length of the line end (LF or CR LF) at `i`, 0 when there is none.
qsizetype lineEndAt(QByteArrayView data, qsizetype i)
{
    if (i < data.size() && data[i] == '\n')
        return 1;
    // A CR with no LF after it is no line end, so "\rA" gives 0 here.
    if (i + 1 < data.size() && data[i] == '\r' && data[i + 1] == '\n')
        return 2;
    return 0;
}

// `bytes` with every CR LF turned into LF.
QByteArray withLineFeeds(QByteArrayView bytes)
{
    QByteArray result;
    result.reserve(bytes.size());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        // Drops a CR only directly before an LF, which the next round appends: "a\r\nb\rc" becomes
        // "a\nb\rc".
        if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n')
            continue;
        result.append(bytes[i]);
    }
    return result;
}

// Without spaces and tabs at either end.
QStringView trimmed(QStringView text)
{
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text;
}

bool startsWithSpaceOrTab(QStringView line)
{
    return !line.isEmpty() && (line.front() == u' ' || line.front() == u'\t');
}

// The fields of a header block (line ends as written).
EmailMessage::Headers parseHeaderBlock(QByteArrayView block)
{
    // Latin-1 gives one character per byte, so no byte is lost whichever charset the sender wrote
    // in.
    const QString text = QString::fromLatin1(withLineFeeds(block));
    EmailMessage::Headers headers;
    std::optional<EmailMessage::Header> open;
    qsizetype start = 0;
    // `<=` lets the last line through when no LF follows it; `start` then becomes size + 1, which
    // ends the loop.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).sliced(start, end - start);
        start = end + 1;
        if (line.isEmpty())
            continue;
        // A folded line belongs to the open field and its indentation shrinks to one space:
        // "Subject: a" followed by "\t b" gives the value "a b". Before the first field there is
        // nothing to continue, so the line is dropped.
        if (startsWithSpaceOrTab(line)) {
            if (open) {
                open->value.append(u' ');
                open->value.append(trimmed(line));
            }
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        // A field is stored only when the next one begins, because continuation lines may still
        // extend its value.
        if (open)
            headers.push_back(std::move(*open));
        // Names are stored in lower case because header() compares them exactly.
        open = EmailMessage::Header{line.first(colon).toString().toLower(),
                                    trimmed(line.sliced(colon + 1)).toString()};
    }
    if (open)
        headers.push_back(std::move(*open));
    return headers;
}

// Splits one entity where the message's text, with every CR LF read as LF,
// has its first blank line. The header fields get LF line ends; the body
// stays a view of the bytes as written, so that binary parts come out byte
// for byte and only text bodies have their line ends changed.
RawEntity splitRaw(QByteArrayView data)
{
    // Without a blank line these defaults stand: everything is header and the body is empty.
    qsizetype headerEnd = data.size();
    qsizetype bodyStart = data.size();
    // A line end right at the start means an empty header block; the loop at the end of this
    // function then steps over it.
    if (lineEndAt(data, 0) > 0) {
        headerEnd = 0;
        bodyStart = 0;
    } else {
        // The first line end followed by another one.
        for (qsizetype i = data.indexOf('\n'); i >= 0; i = data.indexOf('\n', i + 1)) {
            if (lineEndAt(data, i + 1) > 0) {
                // In "A: b\r\n\r\nhi" the LF at 5 is followed by CR LF, so the header ends at 4,
                // before its own CR, and the body provisionally starts at 6. The loop below moves
                // that to 8, leaving "hi".
                headerEnd = i > 0 && data[i - 1] == '\r' ? i - 1 : i;
                bodyStart = i + 1;
                break;
            }
        }
    }
    // Passes the blank line itself and any line ends directly after it, which are not part of the
    // body.
    for (qsizetype length = lineEndAt(data, bodyStart); length > 0; length = lineEndAt(data, bodyStart))
        bodyStart += length;
    return RawEntity{parseHeaderBlock(data.first(headerEnd)), data.sliced(bodyStart)};
}

// Lines are cut at LF, so in a CR LF message each still ends in CR. Removing it, along with
// padding blanks, lets a delimiter line be compared as a whole.
QByteArrayView trimmedDelimiterLine(QByteArrayView line)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.isEmpty() && isBlank(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && isBlank(line.back()))
        line.chop(1);
    return line;
}

// Calls `visit` with each part of a multipart body in order, until the
// closing delimiter, the end of the body or the budget of parts.
void forEachPart(const EmailMessage::Headers& headers, QByteArrayView body, WalkBudget& budget,
                 const std::function<void(RawEntity)>& visit)
{
    const auto contentType = EmailMessage::header(u"content-type", headers);
    if (!contentType)
        return;
    // A multipart without a boundary cannot be split, so none of its parts is visited.
    const auto boundary = EmailMessage::parameter(u"boundary", *contentType);
    if (!boundary)
        return;
    // Lines are bytes read one character per byte: a boundary with characters
    // beyond that range matches no line.
    if (std::any_of(boundary->cbegin(), boundary->cend(), [](QChar c) { return c.unicode() > 0xFF; }))
        return;
    const QByteArray delimiter = "--" + boundary->toLatin1();
    const QByteArray closing = delimiter + "--";

    // Empty until the first delimiter line, so that closePart drops the text in front of it.
    std::optional<qsizetype> partStart;
    const auto closePart = [&](qsizetype end) {
        if (!partStart || budget.parts >= EmailMessage::maxParts)
            return;
        // Counted before the visit, because the visit may recurse and spend from the same budget.
        ++budget.parts;
        // With two delimiter lines in a row, the end found lies before the part's start: in
        // "--b\n--b--" the start is 4 and the end 3. The clamp turns that into an empty part
        // instead of a negative length.
        visit(splitRaw(body.sliced(*partStart, std::max<qsizetype>(end - *partStart, 0))));
    };
    // The part before a delimiter line ends before the line end that precedes
    // it.
    const auto endBefore = [&](qsizetype delimiterLine) {
        qsizetype end = delimiterLine;
        if (end > 0 && body[end - 1] == '\n')
            --end;
        // The CR goes only if it lies inside the part. In "--b\nhi\r\n--b--" the delimiter at 8
        // gives 7, then 6, so the part from 4 is "hi".
        if (end > 0 && body[end - 1] == '\r' && partStart && end > *partStart)
            --end;
        return end;
    };

    qsizetype start = 0;
    // The budget is tested again for each line, since the parts nested in the last visit may have
    // used it up.
    while (start <= body.size() && budget.parts < EmailMessage::maxParts) {
        qsizetype end = body.indexOf('\n', start);
        if (end < 0)
            end = body.size();
        const QByteArrayView line = trimmedDelimiterLine(body.sliced(start, end - start));
        // Whole lines are compared, so with the boundary "a" an inner multipart's "--ab" does not
        // end the outer part. Whatever follows the closing delimiter is ignored.
        if (line == closing) {
            closePart(endBefore(start));
            return;
        }
        if (line == delimiter) {
            closePart(endBefore(start));
            // A delimiter on a last line without LF has `end` at the body's size; the minimum
            // keeps the start within the body.
            partStart = std::min(end + 1, body.size());
        }
        start = end + 1;
    }
    // Without a closing delimiter, as in a message cut short, the last part runs to the end. If
    // the loop stopped for the budget, closePart does nothing.
    closePart(body.size());
}

// `identity` also covers a missing field and any value other than the two decoded ones, so such
// bodies pass through unchanged.
enum class TransferEncoding { base64, quotedPrintable, identity };

TransferEncoding transferEncoding(const EmailMessage::Headers& headers)
{
    const auto field = EmailMessage::header(u"content-transfer-encoding", headers);
    if (!field)
        return TransferEncoding::identity;
    const QStringView value = trimmed(*field);
    if (value.compare(u"base64", Qt::CaseInsensitive) == 0)
        return TransferEncoding::base64;
    if (value.compare(u"quoted-printable", Qt::CaseInsensitive) == 0)
        return TransferEncoding::quotedPrintable;
    return TransferEncoding::identity;
}

// Brings "<logo@x>" to "logo@x", the form that follows "cid:" in HTML. The result is a view into
// the caller's string, which must outlive it.
QStringView trimmedContentId(QStringView id)
{
    const auto isTrimmed = [](QChar c) { return c == u'<' || c == u'>' || c == u' ' || c == u'\t'; };
    while (!id.isEmpty() && isTrimmed(id.front()))
        id = id.sliced(1);
    while (!id.isEmpty() && isTrimmed(id.back()))
        id.chop(1);
    return id;
}

// Which of `ids` the HTML refers to as "cid:" followed by the ID, found in
// one pass over the HTML (Aho-Corasick over "cid:" + ID), so that many inline
// images do not each search the whole HTML again.
std::vector<bool> referencedIds(QStringView html, const std::vector<QString>& ids)
{
    // A node stands for a prefix of one or more patterns, and node 0 for the empty prefix.
    struct Node {
        std::map<char16_t, int> next;
        // The node of the longest proper suffix of this prefix that is itself a prefix of a
        // pattern; 0 when only the empty one is left.
        int fail = 0;
        int id = -1;         // the ID that ends here
        int outputLink = -1; // the nearest node on the fail chain where an ID ends
        bool reported = false;
    };
    std::vector<Node> nodes(1);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        int node = 0;
        const QString pattern = QStringLiteral("cid:") + ids[i];
        for (QChar c : pattern) {
            const auto found = nodes[node].next.find(c.unicode());
            if (found != nodes[node].next.end()) {
                node = found->second;
            } else {
                // Nodes refer to each other by index, because growing the vector may move them; a
                // reference held across this line would dangle.
                nodes.emplace_back();
                const int added = static_cast<int>(nodes.size()) - 1;
                nodes[node].next.emplace(c.unicode(), added);
                node = added;
            }
        }
        // Expects distinct IDs: of two equal ones only the later index would be marked. The keys
        // of the image map meet this.
        nodes[node].id = static_cast<int>(i);
    }
    // Follows fail links until a node continues with `c`. Each link leads to a shorter prefix, so
    // the loop ends at the root at the latest.
    const auto step = [&nodes](int state, char16_t c) {
        for (;;) {
            const auto found = nodes[state].next.find(c);
            if (found != nodes[state].next.end())
                return found->second;
            if (state == 0)
                return 0;
            state = nodes[state].fail;
        }
    };
    std::deque<int> queue;
    // The root's children keep fail 0 and are queued directly. Passed through the step below, they
    // would get themselves as fail node, and a mismatch would loop forever.
    for (const auto& [c, child] : nodes[0].next)
        queue.push_back(child);
    while (!queue.empty()) {
        const int node = queue.front();
        queue.pop_front();
        for (const auto& [c, child] : nodes[node].next) {
            // Breadth-first order matters: the fail node is nearer to the root than the child, so
            // its own links are already set.
            nodes[child].fail = step(nodes[node].fail, c);
            const Node& target = nodes[nodes[child].fail];
            // One position can end several IDs. With the IDs "a" and "cid:a", the node for
            // "cid:cid:a" links to the node for "cid:a", so both are found there.
            nodes[child].outputLink = target.id >= 0 ? nodes[child].fail : target.outputLink;
            queue.push_back(child);
        }
    }

    std::vector<bool> referenced(ids.size(), false);
    int state = 0;
    for (QChar c : html) {
        state = step(state, c.unicode());
        // A node once reported has had its whole output chain reported.
        for (int node = nodes[state].id >= 0 ? state : nodes[state].outputLink;
             node >= 0 && !nodes[node].reported; node = nodes[node].outputLink) {
            nodes[node].reported = true;
            referenced[static_cast<std::size_t>(nodes[node].id)] = true;
        }
    }
    return referenced;
}

// Moves the inline images that the HTML body does not refer to into the
// attachments, in ascending order of content ID.
void settleInlineImages(EmailMessage& message)
{
    if (message.inlineImages.empty())
        return;
    std::vector<QString> ids;
    ids.reserve(message.inlineImages.size());
    for (const auto& [id, file] : message.inlineImages)
        ids.push_back(id);
    // Without an HTML body nothing is referenced, so all inline images become attachments.
    const std::vector<bool> referenced =
        referencedIds(message.html ? QStringView(*message.html) : QStringView(), ids);
    auto image = message.inlineImages.begin();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (referenced[i]) {
            ++image;
            continue;
        }
        message.attachments.push_back(std::move(image->second));
        // erase returns the following element, which keeps `image` in step with index `i`; the
        // file has to be moved out first.
        image = message.inlineImages.erase(image);
    }
}

// The file name a part gives, decoded but not yet made safe.
std::optional<QString> decodedFileName(const EmailMessage::Headers& headers)
{
    std::optional<QString> name;
    if (const auto disposition = EmailMessage::header(u"content-disposition", headers))
        name = EmailMessage::parameter(u"filename", EmailMessage::headerText(*disposition));
    // The content type's name is the fallback both when there is no disposition and when it has no
    // file name.
    if (!name) {
        if (const auto contentType = EmailMessage::header(u"content-type", headers))
            name = EmailMessage::parameter(u"name", EmailMessage::headerText(*contentType));
    }
    if (!name)
        return std::nullopt;
    // Encoded words are decoded after the parameter has been cut out, so a decoded semicolon or
    // quote cannot be taken for header syntax.
    return EmailMessage::decodeEncodedWords(*name);
}

// Declared ahead because collect and parseAt call each other.
std::optional<EmailMessage> parseAt(QByteArrayView data, int depth, WalkBudget& budget);

// Sorts one entity into `message`: a multipart recurses into its parts, an embedded message is
// parsed and merged, and anything else becomes a body text, an attachment or an inline image, or
// is left out. Parts arrive in order, so the first HTML and the first plain text fill the two body
// slots.
void collect(const EmailMessage::Headers& headers, QByteArrayView body, EmailMessage& message, int depth,
             WalkBudget& budget)
{
    const auto contentType = EmailMessage::header(u"content-type", headers);
    const QString type =
        contentType ? EmailMessage::mainValue(*contentType).toLower() : QStringLiteral("text/plain");

    if (type.startsWith(u"multipart/")) {
        // Depth limits containers only: a plain part at maxDepth is still sorted, while a
        // multipart there is dropped with its contents.
        if (depth >= EmailMessage::maxDepth)
            return;
        forEachPart(headers, body, budget,
                    [&](RawEntity part) { collect(part.headers, part.body, message, depth + 1, budget); });
        return;
    }

    if (type == u"message/rfc822") {
        if (depth >= EmailMessage::maxDepth)
            return;
        const TransferEncoding encoding = transferEncoding(headers);
        // Must live until parseAt returns, which reads it through a view. Without a transfer
        // encoding it stays empty and the body is read in place, which saves a copy.
        QByteArray decoded;
        if (encoding != TransferEncoding::identity)
            decoded = EmailMessage::decodeBody(headers, body);
        auto embedded = parseAt(encoding == TransferEncoding::identity ? body : QByteArrayView(decoded),
                                depth + 1, budget);
        if (!embedded)
            return;
        // The embedded message fills only body slots that are still empty, and its sender, subject
        // and date are not taken over.
        if (!message.html)
            message.html = std::move(embedded->html);
        if (!message.text)
            message.text = std::move(embedded->text);
        message.attachments.insert(message.attachments.end(),
                                   std::make_move_iterator(embedded->attachments.begin()),
                                   std::make_move_iterator(embedded->attachments.end()));
        // An image already present under the same ID is kept. These images were settled against
        // the embedded HTML, and the enclosing parseAt settles them again against the HTML that
        // was finally chosen.
        for (auto& [id, file] : embedded->inlineImages)
            message.inlineImages.try_emplace(id, std::move(file));
        return;
    }

    std::optional<QString> disposition;
    if (const auto field = EmailMessage::header(u"content-disposition", headers))
        disposition = EmailMessage::mainValue(*field).toLower();
    // Whether the part names a file decides how it is sorted, even when the
    // name is unfit to keep.
    const std::optional<QString> name = decodedFileName(headers);
    const bool isText = type.startsWith(u"text/");
    // A missing disposition also counts as "not inline". So a named image/png without one is an
    // attachment, the same part marked inline goes on to the content ID below, and a named
    // text/plain without one remains a body candidate.
    const bool isAttachment =
        disposition == u"attachment" || (disposition != u"inline" && name.has_value() && !isText);

    // Decodes only when called, so a part that is left out costs no decoding. The body goes in as
    // written, without the line-end change made for texts, and a name that safeFileName refuses
    // leaves the file unnamed.
    const auto file = [&] {
        return EmailMessage::File{name ? safeFileName(*name) : std::nullopt, type,
                                  EmailMessage::decodeBody(headers, body)};
    };
    if (isAttachment) {
        message.attachments.push_back(file());
        return;
    }

    // A body candidate.
    const auto bodyText = [&] {
        const std::optional<QString> charset =
            contentType ? EmailMessage::parameter(u"charset", *contentType) : std::nullopt;
        return EmailMessage::decodeText(EmailMessage::decodeBody(headers, withLineFeeds(body)), charset);
    };
    if (type == u"text/html" && !message.html) {
        message.html = bodyText();
        return;
    }
    if (type == u"text/plain" && !message.text) {
        message.text = bodyText();
        return;
    }
    // Text that found no free slot, such as a second text/html or a text/calendar not marked as
    // attachment, does not become a file.
    if (isText)
        return;
    const auto contentId = EmailMessage::header(u"content-id", headers);
    const QStringView id = contentId ? trimmedContentId(*contentId) : QStringView();
    if (!id.isEmpty()) {
        // A repeated ID within one message replaces the earlier image. The part's type is not
        // checked here, so any non-text part with an ID lands in this map.
        message.inlineImages.insert_or_assign(id.toString(), file());
        return;
    }
    // Without an ID no HTML could refer to the part, so it is an attachment even when marked
    // inline.
    message.attachments.push_back(file());
}

std::optional<EmailMessage> parseAt(QByteArrayView data, int depth, WalkBudget& budget)
{
    if (!EmailMessage::looksLikeMessage(data))
        return std::nullopt;
    const RawEntity top = splitRaw(data);
    EmailMessage message;
    if (const auto value = EmailMessage::header(u"from", top.headers))
        message.from = EmailMessage::decodeEncodedWords(EmailMessage::headerText(*value));
    if (const auto value = EmailMessage::header(u"to", top.headers))
        message.to = EmailMessage::decodeEncodedWords(EmailMessage::headerText(*value));
    if (const auto value = EmailMessage::header(u"subject", top.headers))
        message.subject = EmailMessage::decodeEncodedWords(EmailMessage::headerText(*value));
    if (const auto value = EmailMessage::header(u"date", top.headers)) {
        message.date = EmailMessage::parseDate(*value);
        message.timeZone = EmailMessage::parseTimeZone(*value);
        if (message.date) {
            // The day is the one on the sender's clock, with UTC when no zone was read: 1 May
            // 23:30 at -0500 is 04:30 UTC on 2 May, yet sentDay is 1 May.
            const foundation::Calendar calendar(message.timeZone.value_or(QTimeZone::utc()));
            message.sentDay = calendar.components(*message.date);
        }
    }
    collect(top.headers, top.body, message, depth, budget);
    // Has to follow collect, since the HTML may come after the images it refers to.
    settleInlineImages(message);
    return message;
}

} // namespace

// Stricter than parseHeaderBlock: one malformed line in the header block rejects the data, where
// the parser would skip it. That keeps ordinary text with a few colons from passing as mail.
bool EmailMessage::looksLikeMessage(QByteArrayView data)
{
    const QByteArrayView window = data.first(std::min(data.size(), recognitionWindow));
    if (lineEndAt(window, 0) > 0)
        return false; // an empty header block
    qsizetype blockEnd = -1;
    // Takes whichever blank line comes first, in either style of line end; -1 means that style
    // does not occur.
    for (const qsizetype end : {window.indexOf("\n\n"), window.indexOf("\r\n\r\n")}) {
        if (end >= 0 && (blockEnd < 0 || end < blockEnd))
            blockEnd = end;
    }
    if (blockEnd < 0) {
        // The window showed all the data and there is no blank line, so no header block ends here.
        if (data.size() <= recognitionWindow)
            return false;
        // The window's last line may be cut off.
        blockEnd = std::max<qsizetype>(window.lastIndexOf('\n'), 0);
    }
    const QByteArrayView block = window.first(blockEnd);

    int recognised = 0;
    bool firstLine = true;
    qsizetype start = 0;
    while (start <= block.size()) {
        qsizetype end = block.indexOf('\n', start);
        if (end < 0)
            end = block.size();
        QByteArrayView line = block.sliced(start, end - start);
        start = end + 1;
        const bool isFirst = std::exchange(firstLine, false);
        while (!line.isEmpty() && line.front() == '\r')
            line = line.sliced(1);
        while (!line.isEmpty() && line.back() == '\r')
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (line.front() == ' ' || line.front() == '\t') {
            // A continuation line needs a field before it.
            if (isFirst)
                return false;
            continue;
        }
        // Accepts the envelope line that mbox files put before a message; it is no header field,
        // so it is allowed only as the first line.
        if (isFirst && line.startsWith("From "))
            continue;
        const qsizetype colon = line.indexOf(':');
        // Covers both a missing colon (-1) and an empty name (0).
        if (colon < 1)
            return false;
        const QByteArrayView name = line.first(colon);
        // Names must be printable ASCII without spaces. Bytes from 0x80 up fail either way:
        // negative where char is signed, above 0x7E where it is not.
        if (std::any_of(name.begin(), name.end(), [](char c) { return c < 0x21 || c > 0x7E; }))
            return false;
        const QString lowerName = QString::fromLatin1(name).toLower();
        if (std::find(recognisedNames.begin(), recognisedNames.end(), lowerName) != recognisedNames.end())
            ++recognised;
    }
    // Counts lines rather than distinct names. "Date: x" with "Subject: y" reaches 2, while a note
    // with a lone "Subject: y" does not.
    return recognised >= 2;
}

std::optional<EmailMessage> EmailMessage::parse(QByteArrayView data)
{
    WalkBudget budget;
    return parseAt(data, 0, budget);
}

// Copies the body, so unlike a RawEntity the result does not depend on `data` staying alive.
EmailMessage::Entity EmailMessage::splitEntity(QByteArrayView data)
{
    RawEntity entity = splitRaw(data);
    return Entity{std::move(entity.headers), entity.body.toByteArray()};
}

// The first field of that name wins. `name` must be in lower case, as the stored names are.
std::optional<QString> EmailMessage::header(QStringView name, const Headers& headers)
{
    for (const Header& field : headers) {
        if (field.name == name)
            return field.value;
    }
    return std::nullopt;
}

// Nothing comes back both for a part without a name and for a name that safeFileName refuses.
std::optional<QString> EmailMessage::fileName(const Headers& headers)
{
    const auto name = decodedFileName(headers);
    return name ? safeFileName(*name) : std::nullopt;
}

// Splits one level only: a nested multipart comes back as a single part, still encoded. Its budget
// is its own, so at most maxParts parts are returned.
std::vector<EmailMessage::Entity> EmailMessage::splitMultipart(const Headers& headers, QByteArrayView body)
{
    std::vector<Entity> parts;
    WalkBudget budget;
    forEachPart(headers, body, budget, [&parts](RawEntity part) {
        parts.push_back(Entity{std::move(part.headers), part.body.toByteArray()});
    });
    return parts;
}

QByteArray EmailMessage::decodeBody(const Headers& headers, QByteArrayView body)
{
    switch (transferEncoding(headers)) {
    case TransferEncoding::base64:
        // Base64 that cannot be decoded gives empty bytes, so the part still becomes a file, but
        // one without content.
        return decodeBase64(body).value_or(QByteArray());
    case TransferEncoding::quotedPrintable:
        return decodeQuotedPrintable(body, false);
    case TransferEncoding::identity:
        break;
    }
    return body.toByteArray();
}

// Walks without settling: inline images that the HTML does not refer to stay in `inlineImages`,
// except within embedded messages, which parseAt settles.
void EmailMessage::collectParts(const Headers& headers, QByteArrayView body, EmailMessage& message)
{
    WalkBudget budget;
    collect(headers, body, message, 0, budget);
}

std::vector<EmailMessage::File> EmailMessage::receiptFiles() const
{
    std::vector<File> files;
    for (const File& file : attachments) {
        // Decided by the bytes, not by the declared type or name, so a PDF sent as
        // application/octet-stream is kept and a file with empty data is left out.
        if (detect(file.data) != FileKind::unknown)
            files.push_back(file);
    }
    return files;
}

} // namespace qb::capture
