/*
 * Chooses the merchant's name for a receipt and records it with a confidence that reflects where
 * it was found. readMerchant works down a ladder of sources: the mail sender, a known chain near
 * the top, a company name with its legal form, the first row that reads like a name, and a chain
 * mentioned anywhere. The helpers below it reject rows that are addresses, labels, prose, dates or
 * amounts, and tidy names printed in capitals. Tables are compared with normalised text or with
 * capitals, while the names returned are cut from the rows as printed.
 */
#include "ReceiptRules.h"

#include "KnownChains.h"

#include "Platform/Foundation/RegularExpression.h"
#include "Platform/Foundation/Text.h"

#include <algorithm>

namespace qb::extraction::ReceiptRules {

namespace {

using foundation::RegularExpression;
using Field = core::ExtractedReceipt::Field;
using Source = core::ExtractedReceipt::Source;

// Words a document's title row begins with (normalised); such a row names the
// merchant only after a separator ("Receipt from Joe's Diner").
const QStringList titleWords{
    QStringLiteral("WELCOME"),   QStringLiteral("RECEIPT"),      QStringLiteral("INVOICE"),
    QStringLiteral("ORDER"),     QStringLiteral("CONFIRMATION"), QStringLiteral("THANK"),
    QStringLiteral("PAGE "),     QStringLiteral("YOUR "),        QStringLiteral("ΑΠΟΔΕΙΞΗ"),
    QStringLiteral("ΤΙΜΟΛΟΓΙΟ"), QStringLiteral("ΚΑΛΩΣ"),        QStringLiteral("ΣΕΛΙΔΑ"),
    QStringLiteral("FACTURA"),   QStringLiteral("TICKET"),       QStringLiteral("BIENVENID"),
    QStringLiteral("GRACIAS"),   QStringLiteral("PAGINA"),       QStringLiteral("FACTURE"),
    QStringLiteral("BIENVENUE"), QStringLiteral("MERCI")};

// Labels of the customer's block (normalised): a company name under them is
// the buyer, not the merchant.
const QStringList billedPartyLabels{
    QStringLiteral("BILL TO"),         QStringLiteral("BILLED TO"),  QStringLiteral("SHIP TO"),
    QStringLiteral("SHIPPED TO"),      QStringLiteral("SOLD TO"),    QStringLiteral("CUSTOMER"),
    QStringLiteral("INVOICE TO"),      QStringLiteral("DELIVER TO"), QStringLiteral("ΠΕΛΑΤΗΣ"),
    QStringLiteral("ΣΤΟΙΧΕΙΑ ΠΕΛΑΤΗ"), QStringLiteral("CLIENTE"),    QStringLiteral("DATOS DEL CLIENTE"),
    QStringLiteral("FACTURAR A")};

// Trailing words of a sender's display name that name a department, not the
// business ("Acme Support").
const QStringList genericSenderWords{
    QStringLiteral("receipts"),      QStringLiteral("receipt"),      QStringLiteral("orders"),
    QStringLiteral("order"),         QStringLiteral("team"),         QStringLiteral("support"),
    QStringLiteral("notifications"), QStringLiteral("notification"), QStringLiteral("billing"),
    QStringLiteral("service"),       QStringLiteral("services"),     QStringLiteral("customer"),
    QStringLiteral("no-reply"),      QStringLiteral("noreply"),      QStringLiteral("updates"),
    QStringLiteral("info")};

// Names printed in capitals that are written that way.
const QStringList keptAsWritten{QStringLiteral("USPS"), QStringLiteral("IKEA"), QStringLiteral("IHOP"),
                                QStringLiteral("AT&T"), QStringLiteral("CVS"),  QStringLiteral("UPS"),
                                QStringLiteral("BP"),   QStringLiteral("KFC"),  QStringLiteral("REI"),
                                QStringLiteral("H&M")};

// Joining words that become lower case inside a name printed in capitals; titleCasedName
// capitalises one that opens the name.
const QStringList lowerCaseWords{QStringLiteral("AND"), QStringLiteral("OF"), QStringLiteral("FOR"),
                                 QStringLiteral("AT"),  QStringLiteral("DE"), QStringLiteral("DEL"),
                                 QStringLiteral("Y"),   QStringLiteral("DU"), QStringLiteral("DES"),
                                 QStringLiteral("ET"),  QStringLiteral("AU"), QStringLiteral("AUX")};

// Listed because words of fewer than four letters otherwise stay in capitals: "LA" has to become
// "La".
const QStringList articles{QStringLiteral("THE"), QStringLiteral("LA"),  QStringLiteral("LAS"),
                           QStringLiteral("EL"),  QStringLiteral("LOS"), QStringLiteral("LE"),
                           QStringLiteral("LES")};

// Searched from the end of the raw line, case-sensitively.
const QStringList titleSeparators{QStringLiteral(" - "), QStringLiteral(" \u2013 "), QStringLiteral(" | "),
                                  QStringLiteral(" from "), QStringLiteral(" From ")};

// The comparison is case-sensitive, so callers pass the normalised form of the text, as the tables
// are written in that form.
bool startsWithAny(const QString& text, const QStringList& prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const QString& prefix) { return text.startsWith(prefix); });
}

bool matches(const RegularExpression& pattern, QStringView text)
{
    return pattern.firstMatch(text).has_value();
}

// Copies the stretches between the matches and closes the gaps without adding a space. It relies
// on the matches coming in text order without overlap.
QString removingMatches(const RegularExpression& pattern, QStringView text)
{
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    for (const auto& match : pattern.allMatches(text)) {
        result.append(text.mid(from, match.range.start - from));
        from = match.range.start + match.range.length;
    }
    result.append(text.mid(from));
    return result;
}

// Carries the length with the value so that loops can step over a surrogate pair as one character.
struct CodePoint {
    char32_t value = 0;
    qsizetype length = 1; // in UTF-16 code units
};

// The index must lie inside the text. An unpaired surrogate comes back as its own value with
// length 1, so a caller's loop still moves forward.
CodePoint codePointAt(QStringView text, qsizetype index)
{
    const QChar high = text.at(index);
    if (high.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(high, text.at(index + 1)), 2};
    return {high.unicode(), 1};
}

// Here the index is the exclusive end of the character wanted and must be at least 1.
CodePoint codePointBefore(QStringView text, qsizetype index)
{
    const QChar low = text.at(index - 1);
    if (low.isLowSurrogate() && index >= 2 && text.at(index - 2).isHighSurrogate())
        return {QChar::surrogateToUcs4(text.at(index - 2), low), 2};
    return {low.unicode(), 1};
}

// `text` without the characters at either end that are white space or in
// `extra`.
QString trimmed(QStringView text, QStringView extra)
{
    // The set in `extra` is searched by single code units; without the range check a character
    // above U+FFFF would be shortened by the cast and could match a wrong one.
    const auto strip = [&](char32_t c) {
        return foundation::text::isWhiteSpace(c) || (c < 0x10000 && extra.contains(QChar(char16_t(c))));
    };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end) {
        const CodePoint c = codePointAt(text, start);
        if (!strip(c.value))
            break;
        start += c.length;
    }
    // When everything was stripped from the front, start has already reached end, so this loop
    // does not run and the result is empty.
    while (end > start) {
        const CodePoint c = codePointBefore(text, end);
        if (!strip(c.value))
            break;
        end -= c.length;
    }
    return text.mid(start, end - start).toString();
}

// The words are views into the given text, which must outlive them. Runs of white space produce no
// empty words, because a word is added only while wordStart is set; -1 means the scan is between
// words.
QList<QStringView> whiteSpaceWords(QStringView text)
{
    QList<QStringView> words;
    qsizetype wordStart = -1;
    for (qsizetype i = 0; i < text.size();) {
        const CodePoint c = codePointAt(text, i);
        if (foundation::text::isWhiteSpace(c.value)) {
            if (wordStart >= 0)
                words.append(text.mid(wordStart, i - wordStart));
            wordStart = -1;
        } else if (wordStart < 0) {
            wordStart = i;
        }
        i += c.length;
    }
    // The last word has no white space after it to close it.
    if (wordStart >= 0)
        words.append(text.mid(wordStart));
    return words;
}

QString lettersOf(QStringView text)
{
    QString letters;
    for (qsizetype i = 0; i < text.size();) {
        const CodePoint c = codePointAt(text, i);
        if (QChar::isLetter(c.value))
            letters.append(text.mid(i, c.length));
        i += c.length;
    }
    return letters;
}

// Counts characters instead of UTF-16 units, so a surrogate pair weighs the same as any other
// letter in the ratios of looksLikeName.
qsizetype codePointCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); i += codePointAt(text, i).length)
        ++count;
    return count;
}

// The first character upper-cased, the rest lower-cased.
QString withCapitalHead(QStringView text)
{
    if (text.isEmpty())
        return QString();
    const qsizetype head = codePointAt(text, 0).length;
    return text.left(head).toString().toUpper() + text.mid(head).toString().toLower();
}

// The word lower-cased with its first letter upper-cased; characters other
// than letters stay where they are.
QString capitalizedWord(QStringView word)
{
    const QString lower = word.toString().toLower();
    for (qsizetype i = 0; i < lower.size();) {
        const CodePoint c = codePointAt(lower, i);
        if (QChar::isLetter(c.value))
            return lower.left(i) + lower.mid(i, c.length).toUpper() + lower.mid(i + c.length);
        i += c.length;
    }
    return lower;
}

// Each space-separated word with its first character upper-cased and the
// rest lower-cased.
QString capitalizedWords(QStringView text)
{
    // Empty parts are kept by the split, so repeated spaces survive the join.
    QStringList words = text.toString().split(u' ');
    for (QString& word : words)
        word = withCapitalHead(word);
    return words.join(u' ');
}

void setMerchant(core::ExtractedReceipt& result, const QString& name, double confidence)
{
    result.setValue(core::ExtractedReceipt::Value{name, confidence, Source::rules}, Field::merchant);
}

} // namespace

// Collects, in row order, the values of all rows in the range that begin with the label; the range
// is clamped to the rows there are. The prefix must be given in normalised form, and it is
// expected to take up as many characters in the raw row, from which the value is cut with its own
// case.
QStringList headerValues(const QString& prefix, const QStringList& rows, qsizetype first, qsizetype end)
{
    QStringList values;
    end = std::min(end, rows.size());
    for (qsizetype i = std::max<qsizetype>(first, 0); i < end; ++i) {
        const QString& row = rows.at(i);
        if (normalized(row).startsWith(prefix))
            values.append(foundation::text::trimmedWhiteSpace(QStringView(row).mid(prefix.size())));
    }
    return values;
}

std::optional<QString> senderName(QStringView fromValue)
{
    static const RegularExpression addressWithDomain(
        QStringLiteral("[A-Za-z0-9._%+\\-]+@([A-Za-z0-9.\\-]+\\.[A-Za-z]{2,})"));
    static const RegularExpression anyAddress(QStringLiteral("[A-Za-z0-9._%+\\-]+@[A-Za-z0-9.\\-]+"));
    static const RegularExpression angleBrackets(QStringLiteral("<[^>]*>"));

    // Taken from the untouched value, since the next step removes the addresses.
    std::optional<QString> domain;
    if (const auto match = addressWithDomain.firstMatch(fromValue))
        domain = match->captured(fromValue, 1);

    QString name =
        trimmed(removingMatches(anyAddress, removingMatches(angleBrackets, fromValue)), u"\"'()[]");
    if (name.isEmpty() && domain) {
        // No display name: the domain's own name, as in orders@acme.com.
        const QStringList labels = domain->toLower().split(u'.', Qt::SkipEmptyParts);
        if (labels.size() < 2)
            return std::nullopt;
        name = capitalizedWords(labels.at(labels.size() - 2));
    }

    QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    // Several department words can follow each other: "Acme Customer Service" loses both. The last
    // remaining word is always kept, so the name never becomes empty here.
    while (words.size() > 1 && genericSenderWords.contains(words.last().toLower()))
        words.removeLast();
    name = words.join(u' ');

    if (!looksLikeName(name))
        return std::nullopt;
    return name;
}

// Treats the rows as a mail only if both a subject and a sender stand within the first ten;
// otherwise there is no header at all. Within a header, the sender's name and the date can each
// still be missing.
std::optional<EmailHeader> emailHeader(const QStringList& rows)
{
    static const RegularExpression forwarded(QStringLiteral("^(FWD?|FW):"));
    const QString subject = QStringLiteral("SUBJECT:");
    const QString from = QStringLiteral("FROM:");
    const QString date = QStringLiteral("DATE:");

    const QStringList subjects = headerValues(subject, rows, 0, 10);
    const QStringList senders = headerValues(from, rows, 0, 10);
    if (subjects.isEmpty() || senders.isEmpty())
        return std::nullopt;

    if (matches(forwarded, normalized(subjects.first()))) {
        // The innermost forwarded message is the shop's: its sender comes last.
        QStringList names;
        // The quoted headers of forwarded messages lie lower down, hence thirty rows instead of
        // ten. Senders that yield no usable name are passed over; if none yields one, the outer
        // header is used as for an ordinary mail.
        for (const QString& value : headerValues(from, rows, 0, 30)) {
            if (auto name = senderName(value))
                names.append(*name);
        }
        if (!names.isEmpty()) {
            const QStringList dates = headerValues(date, rows, 0, 30);
            return EmailHeader{names.last(),
                               dates.isEmpty() ? std::nullopt : std::optional<QString>(dates.last())};
        }
    }

    const QStringList dates = headerValues(date, rows, 0, 10);
    return EmailHeader{senderName(senders.first()),
                       dates.isEmpty() ? std::nullopt : std::optional<QString>(dates.first())};
}

// Requires at least three letters, letters making up more than half of the characters, fewer than
// eight words and no amount at the end. "Joe's Diner" has 9 letters in 11 characters and passes.
// "Coffee 4.50" has 6 in 11, which is also over half, and is stopped only by its price.
bool looksLikeName(QStringView text)
{
    static const RegularExpression trailingAmount(QStringLiteral("\\d[.,]\\d{2}\\s*$"));
    const qsizetype letters = codePointCount(lettersOf(text));
    return letters > 2 && letters * 2 > codePointCount(text) && whiteSpaceWords(text).size() < 8 &&
           !matches(trailingAmount, text);
}

bool isAddressOrPhoneLine(QStringView line)
{
    // A leading house number and a street word are both needed; text after the street word, such
    // as a suite, does not matter.
    static const RegularExpression street(QStringLiteral(
        "(?i)^\\d{1,6}\\s+[\\p{L}0-9 .'\\-]+\\b"
        "(ST|STREET|AVE|AVENUE|RD|ROAD|BLVD|BOULEVARD|DR|DRIVE|WAY|LN|LANE|HWY|HIGHWAY|PKWY|PARKWAY|"
        "CT|COURT|PL|PLACE|PLAZA|PLZ|CIR|CIRCLE|SQ|TER|TRL)\\b\\.?"));
    // Kept case-sensitive so that a two-letter word counts as a state only in capitals. Such a
    // state may stand without a ZIP code, while a longer state name needs one: "Austin, TX" and
    // "Austin, Texas 78701" both match.
    static const RegularExpression cityStateZip(
        QStringLiteral("^[\\p{L} .'\\-]{2,30},?\\s+"
                       "([A-Z]{2}\\.?(\\s+\\d{5}(-\\d{4})?)?|[\\p{L} ]{4,20}\\s+\\d{5}(-\\d{4})?)$"));
    // The separator before the last four digits is mandatory, so an unbroken run of ten digits is
    // not taken for a phone number.
    static const RegularExpression phone(
        QStringLiteral("(^|\\s)\\(?\\d{3}\\)?[\\s.\\-]?\\d{3}[\\s.\\-]\\d{4}$"));
    static const RegularExpression maskedCard(QStringLiteral("(?i)[X*\u2022]{4,}"));

    // The patterns are anchored to the ends of the line, so white space there would defeat them.
    const QString trimmedLine = foundation::text::trimmedWhiteSpace(line);
    return matches(street, trimmedLine) || matches(cityStateZip, trimmedLine) ||
           matches(phone, trimmedLine) || matches(maskedCard, trimmedLine);
}

bool isLabelOrProseLine(QStringView line)
{
    // White space must follow the colon: "Cashier: Ann" is a label, a time such as 10:15 is not.
    static const RegularExpression label(QStringLiteral("^[^:]{1,30}:\\s"));
    if (matches(label, line))
        return true;
    qsizetype letterWords = 0;
    qsizetype lowerCaseWords = 0;
    for (const QStringView word : whiteSpaceWords(line)) {
        const char32_t first = codePointAt(word, 0).value;
        if (!QChar::isLetter(first))
            continue;
        ++letterWords;
        if (QChar::isLower(first))
            ++lowerCaseWords;
    }
    // Prose has mostly lower-case words. "Thanks for shopping with us" has 4 of 5 and counts as
    // prose; "House of Pancakes" has 1 of 3 and does not. Words that begin with a digit or sign
    // are left out of both counts, and a single word is never prose.
    return letterWords >= 2 && lowerCaseWords * 2 > letterWords;
}

// Takes what follows the rightmost separator of a title row, whichever separator that is: "Order -
// Receipt from Joe's Diner!" gives "Joe's Diner".
std::optional<QString> greetingMerchant(QStringView line)
{
    qsizetype bestEnd = -1;
    for (const QString& separator : titleSeparators) {
        const qsizetype position = line.lastIndexOf(separator);
        if (position >= 0)
            bestEnd = std::max(bestEnd, position + separator.size());
    }
    if (bestEnd < 0)
        return std::nullopt;
    const QString name = trimmed(line.mid(bestEnd), u".!:");
    // Any numeric character rules the text out, since what follows a title is often an order
    // number or a date.
    bool hasNumber = false;
    for (qsizetype i = 0; i < name.size() && !hasNumber;) {
        const CodePoint c = codePointAt(name, i);
        hasNumber = foundation::text::isNumeric(c.value);
        i += c.length;
    }
    if (hasNumber || !looksLikeName(name))
        return std::nullopt;
    return name;
}

// Returns the first of the top six rows that can be a name, along with its index, which
// readMerchant uses to judge how near the top it stands.
std::optional<MerchantLine> merchantLine(const QStringList& rows, foundation::Date referenceDate)
{
    // A lone small letter before a capitalised word is dropped: "e Blue Cafe" becomes "Blue Cafe".
    static const RegularExpression strayInitial(QStringLiteral("^\\p{Ll}\\s+(?=\\p{Lu})"));
    const qsizetype count = std::min<qsizetype>(rows.size(), 6);
    for (qsizetype i = 0; i < count; ++i) {
        const QString& row = rows.at(i);
        // Tested before the other filters, since a title row can carry the name in its second half
        // even if it would count as a label or prose. A title row without such a name is skipped
        // as a whole.
        if (startsWithAny(normalized(row), titleWords)) {
            if (auto name = greetingMerchant(row))
                return MerchantLine{*name, static_cast<int>(i)};
            continue;
        }
        // The date matters here only by its presence, so the generic region is enough: it accepts
        // either order of day and month.
        if (isWeekdaySentLine(row) || row.contains(u'@') || isAddressOrPhoneLine(row) ||
            isLabelOrProseLine(row) ||
            readDate(QStringList{row}, core::RegionProfile::generic, referenceDate))
            continue;
        const QString cleaned = removingMatches(strayInitial, foundation::text::trimmedWhiteSpace(row));
        if (looksLikeName(cleaned))
            return MerchantLine{cleaned, static_cast<int>(i)};
    }
    return std::nullopt;
}

// Looks through all rows for a piece that ends in a legal form, such as "Acme Foods, Inc.", and
// returns it as printed. The form needs a name before it, so "Inc" alone does not match.
std::optional<QString> companyNameLine(const QStringList& rows)
{
    static const RegularExpression companyName(QStringLiteral(
        "(?i)^[\\p{L}0-9&'.,\\- ]{2,60}?[ ,]+"
        "(INC|INCORPORATED|LLC|L\\.L\\.C|LTD|LIMITED|CORP|CORPORATION|CO|COMPANY|PBC|PLC|LLP|GMBH|AG|"
        "S\\.A\\.U|SAU|S\\.A|SA|S\\.L\\.U|SLU|S\\.L|SL|S\\.COOP|B\\.V|BV|SARL|SASU|SAS|EURL|SNC|"
        "S\\.R\\.L|SRL|PTY LTD|Α\\.Ε|ΑΕ|Ε\\.Π\\.Ε|ΕΠΕ|Ι\\.Κ\\.Ε|ΙΚΕ|Ο\\.Ε|ΟΕ)\\.?$"));
    // The rows after a customer label hold the buyer's details.
    qsizetype skipThrough = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i <= skipThrough)
            continue;
        // Row grouping joins the pieces of one row with two spaces.
        for (const QString& piece : rows.at(i).split(QStringLiteral("  "))) {
            const QString segment = foundation::text::trimmedWhiteSpace(piece);
            if (segment.isEmpty())
                continue;
            if (startsWithAny(normalized(segment), billedPartyLabels)) {
                // Leaves out the rest of this row and the next three: a label on row 4 skips rows
                // 5 to 7. Pieces to the left of the label have already been checked.
                skipThrough = i + 3;
                break;
            }
            if (companyName.matchesWhole(segment))
                return segment;
        }
    }
    return std::nullopt;
}

// Turns a name printed wholly in capitals into title case: "THE HOUSE OF PIES" becomes "The House
// of Pies". Names of up to three letters are returned unchanged, as they are likely abbreviations.
QString titleCasedName(QStringView name)
{
    // Mixed-case names and names in other scripts (Greek) stay as printed.
    const QString letters = lettersOf(name);
    if (codePointCount(letters) <= 3)
        return name.toString();
    for (qsizetype i = 0; i < letters.size();) {
        const CodePoint c = codePointAt(letters, i);
        if (!QChar::isUpper(c.value))
            return name.toString();
        // Accents are removed before the test, so the É in "CAFÉ" counts as a Latin letter, while
        // a Greek capital stays outside ASCII and leaves the name as printed.
        const QString plain = foundation::text::fold(letters.mid(i, c.length),
                                                     foundation::text::FoldOption::diacriticInsensitive);
        if (std::any_of(plain.begin(), plain.end(), [](QChar p) { return p.unicode() >= 0x80; }))
            return name.toString();
        i += c.length;
    }

    QStringList words = name.toString().split(u' ');
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString& word = words[i];
        const QString wordLetters = lettersOf(word);
        // Comes before the length rule, which would turn IKEA into "Ikea". The whole word is tried
        // for entries with a sign, such as AT&T, and the bare letters for words with punctuation
        // around them.
        if (keptAsWritten.contains(word) || keptAsWritten.contains(wordLetters))
            continue;
        if (lowerCaseWords.contains(wordLetters)) {
            // A name may open with one of these words: "DEL TACO" becomes "Del Taco".
            word = i > 0 ? word.toLower() : capitalizedWord(word);
        } else if (articles.contains(wordLetters)) {
            word = capitalizedWord(word);
        } else if (codePointCount(wordLetters) >= 4) {
            // Each part of a hyphenated word gets its own capital: "COCA-COLA" becomes
            // "Coca-Cola".
            QStringList pieces = word.split(u'-');
            for (QString& piece : pieces)
                piece = withCapitalHead(piece);
            word = pieces.join(u'-');
        }
        // Shorter words outside the tables are abbreviations and stay in capitals.
    }
    return words.join(u' ');
}

// The first source that yields a name ends the search, so the steps run in order of preference. If
// none does, the merchant field is left as it was. Names of chains, companies and senders are
// stored as found; only a plain printed line goes through titleCasedName.
void readMerchant(core::ExtractedReceipt& result, const QStringList& rows, foundation::Date referenceDate,
                  const std::optional<EmailHeader>& header)
{
    if (header && header->senderName) {
        setMerchant(result, *header->senderName, 0.8);
        return;
    }

    const auto line = merchantLine(rows, referenceDate);
    // The search for a chain covers the rows down to the one after the merchant line: with the
    // line at index 1, rows 0 to 2. Without a line it covers the first six.
    const qsizetype headerEnd = std::min<qsizetype>(rows.size(), line ? line->rowIndex + 2 : 6);
    if (auto chain = KnownChains::firstMention(rows.mid(0, headerEnd).join(u' '), false)) {
        setMerchant(result, *chain, 0.75);
        return;
    }

    // Unlike the joined text above, each row is now offered by itself, and all of the first six
    // are tried even if the merchant line stood higher.
    for (qsizetype i = 0; i < std::min<qsizetype>(rows.size(), 6); ++i) {
        if (auto chain = KnownChains::canonicalName(rows.at(i))) {
            setMerchant(result, *chain, 0.75);
            return;
        }
    }

    if (auto company = companyNameLine(rows)) {
        setMerchant(result, *company, 0.7);
        return;
    }

    // A name within the first three rows is preferred to a chain mentioned somewhere in the text,
    // although its confidence is the lower one.
    if (line && line->rowIndex < 3) {
        setMerchant(result, titleCasedName(line->text), 0.5);
        return;
    }

    if (auto chain = KnownChains::firstMention(rows.join(u' '), true)) {
        setMerchant(result, *chain, 0.65);
        return;
    }

    // Reached when the line stands on the fourth to sixth row and no other source gave a name.
    if (line)
        setMerchant(result, titleCasedName(line->text), 0.5);
}

} // namespace qb::extraction::ReceiptRules
