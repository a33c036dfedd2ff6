/*
 * Writes a workbook of typed cells as the XML parts of an .xlsx file and packs them into one ZIP
 * archive. The cell makers fill only the fields their kind needs, and worksheet() later picks
 * style, type and value by that kind. data() checks the size limits, numbers the currencies,
 * builds the parts and hands them to ZipWriter. The currency numbers link styles() with the money
 * cells, and one SharedStrings pool is filled by all worksheets, so it can be written only after
 * the last of them. Relationship ids, part names and style positions are repeated in several
 * functions and must agree.
 */
#include "XLSXWorkbook.h"

#include "QBCore/Model/Money.h"

#include "Platform/Foundation/Text.h"

#include <QHash>
#include <QSet>

#include <charconv>

namespace qb::exporting {

using Cell = XLSXWorkbook::Cell;
using Kind = XLSXWorkbook::Cell::Kind;
using foundation::Decimal;

// Constructors of the cell kinds.

Cell Cell::makeText(QString text, bool bold)
{
    // The full text is kept here. It is cut to the format's length only when the worksheet is
    // written.
    Cell cell;
    cell.kind = Kind::text;
    cell.text = std::move(text);
    cell.bold = bold;
    return cell;
}

Cell Cell::wrapped(QString text)
{
    Cell cell;
    cell.kind = Kind::wrappedText;
    cell.text = std::move(text);
    return cell;
}

Cell Cell::number(const Decimal& value)
{
    Cell cell;
    cell.kind = Kind::number;
    cell.value = value;
    return cell;
}

Cell Cell::integer(qint64 value, bool bold)
{
    Cell cell;
    cell.kind = Kind::integer;
    cell.value = Decimal(static_cast<long long>(value));
    cell.bold = bold;
    return cell;
}

Cell Cell::percent(const Decimal& fraction)
{
    Cell cell;
    cell.kind = Kind::percent;
    // Holds the fraction and not the percentage: 0.25 is displayed as 25%.
    cell.value = fraction;
    return cell;
}

Cell Cell::money(const Decimal& amount, QString currency, bool bold)
{
    Cell cell;
    cell.kind = Kind::money;
    cell.value = amount;
    cell.currency = std::move(currency);
    cell.bold = bold;
    return cell;
}

Cell Cell::date(int year, int month, int day)
{
    Cell cell;
    cell.kind = Kind::date;
    // The parts are stored in narrow fields, so the year has to fit in 16 bits and the month and
    // day in 8. They become a serial number only on writing.
    cell.year = static_cast<qint16>(year);
    cell.month = static_cast<qint8>(month);
    cell.day = static_cast<qint8>(day);
    return cell;
}

Cell Cell::boolean(bool flag)
{
    Cell cell;
    cell.kind = Kind::boolean;
    cell.flag = flag;
    return cell;
}

Cell Cell::moneyFormula(QString formula, const Decimal& cached, QString currency, bool bold)
{
    Cell cell;
    // The text field holds the formula, while the value holds the result already worked out. Both
    // are written, so a reader that does not calculate still has an amount to show.
    cell.kind = Kind::moneyFormula;
    cell.text = std::move(formula);
    cell.value = cached;
    cell.currency = std::move(currency);
    cell.bold = bold;
    return cell;
}

Cell Cell::integerFormula(QString formula, qint64 cached, bool bold)
{
    Cell cell;
    // Like a money formula but without a currency, so it uses the general number style, plain or
    // bold.
    cell.kind = Kind::integerFormula;
    cell.text = std::move(formula);
    cell.value = Decimal(static_cast<long long>(cached));
    cell.bold = bold;
    return cell;
}

namespace {

const char* const declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const mainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves twice: as the namespace behind the r: prefix, and as the stem of the relationship types
// for the workbook, sheets, styles and strings.
const char* const officeRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const packageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

// Encodes one code point in one to four bytes. The euro sign, U+20AC, takes the third branch and
// gives E2 82 AC. Surrogates must be sorted out by the caller, as appendEscaped() does.
void appendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

// Element text: & < > as entities; tab, line feed and carriage return kept,
// other controls, U+FFFE, U+FFFF and lone surrogates dropped (XML 1.0
// cannot carry them). In attributes the quotes become entities too.
void appendEscaped(QByteArray& out, QStringView text, bool attribute = false)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            // A valid pair is joined into one code point and the index moves past its second half.
            // Encoding the halves separately would give bytes that are not valid UTF-8.
            if (i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text[i], text[i + 1]);
                ++i;
            } else {
                continue;
            }
        } else if (QChar::isLowSurrogate(c)) {
            continue;
        }
        // The continue statements in this switch belong to the loop, so a character handled here
        // never reaches the control filter or the encoder below.
        switch (c) {
        case U'&':
            out.append("&amp;");
            continue;
        case U'<':
            out.append("&lt;");
            continue;
        case U'>':
            out.append("&gt;");
            continue;
        case U'"':
            out.append(attribute ? "&quot;" : "\"");
            continue;
        case U'\'':
            out.append(attribute ? "&apos;" : "'");
            continue;
        case U'\t':
        case U'\n':
        case U'\r':
            out.append(char(c));
            continue;
        default:
            break;
        }
        // Tab, line feed and carriage return were already written by the switch, so the test below
        // 32 catches just the controls that must go.
        if (c < 32 || c == 0xFFFE || c == 0xFFFF)
            continue;
        appendUtf8(out, c);
    }
}

void appendNumber(QByteArray& out, qint64 value)
{
    // The longest 64-bit value has 20 characters with its sign, so 24 bytes always suffice and the
    // conversion cannot run out of room. No terminator is written, hence the explicit length.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

void appendDecimal(QByteArray& out, const Decimal& value)
{
    // The amount is written from the decimal's own text, with no detour through a binary double
    // here that could alter its digits.
    out.append(value.toStdString());
}

// The shortest form that reads back the same, with a decimal place.
void appendDouble(QByteArray& out, double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view text(buffer, result.ptr - buffer);
    out.append(text.data(), qsizetype(text.size()));
    // 11 comes out as "11" and becomes "11.0", while 8.5 stays as it is. An exponent also counts
    // as complete, because a suffix after it would spoil the number.
    if (text.find_first_of(".e") == std::string_view::npos)
        out.append(".0");
}

// A text cut to the format's length without splitting a pair.
QStringView cellText(const QString& text)
{
    // The result is a view into the given text, which must outlive it. The caller passes it
    // straight on to the string pool, which makes its own copy.
    if (text.size() <= XLSXWorkbook::maxCellText)
        return text;
    qsizetype length = XLSXWorkbook::maxCellText;
    // If the last kept unit opens a surrogate pair, it is dropped too, so the text ends one unit
    // short instead of in half a character.
    if (text[length - 1].isHighSurrogate())
        --length;
    return QStringView(text).left(length);
}

// Pool of the distinct cell texts for the whole workbook. Cells refer to a text by its position in
// texts, so entries are appended and never moved; index finds the position again.
struct SharedStrings {
    QHash<QString, qint64> index;
    QList<QString> texts;
    qint64 count = 0;

    // Adding "Food", "Cash" and "Food" returns 0, 1 and 0. Afterwards count is 3 and texts holds
    // 2, the two totals that the shared strings part states.
    qint64 add(QStringView text)
    {
        ++count;
        const QString key = text.toString();
        const auto found = index.constFind(key);
        if (found != index.constEnd())
            return *found;
        const qint64 at = texts.size();
        index.insert(key, at);
        texts.append(key);
        return at;
    }
};

// Decides whether a text needs the xml:space mark. Without it, spreadsheet programs may trim white
// space at the ends of a text. An empty text is answered first, since front() and back() need a
// character.
bool needsPreserve(QStringView text)
{
    if (text.isEmpty())
        return false;
    if (text.contains(u'\n') || text.contains(u'\r'))
        return true;
    return foundation::text::isWhiteSpace(text.front().unicode()) ||
           foundation::text::isWhiteSpace(text.back().unicode());
}

// Gives the symbol to print for a currency, or an empty string where the caller should fall back
// to the code. The Canadian and Australian signs carry letters so they are not taken for US
// dollars.
QString symbolOf(const QString& code)
{
    if (code == u"USD")
        return QStringLiteral("$");
    if (code == u"EUR")
        return QStringLiteral("€");
    if (code == u"GBP")
        return QStringLiteral("£");
    if (code == u"JPY")
        return QStringLiteral("¥");
    if (code == u"CAD")
        return QStringLiteral("CA$");
    if (code == u"AUD")
        return QStringLiteral("A$");
    return {};
}

// Declares the type of each part in the package. The sheet numbers run from 1, and each name must
// match the path data() gives the part, or a reader cannot tell what the part is.
QByteArray contentTypes(qsizetype sheets)
{
    QByteArray out(declaration);
    out.append(
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>");
    for (qsizetype n = 1; n <= sheets; ++n) {
        out.append("<Override PartName=\"/xl/worksheets/sheet");
        appendNumber(out, n);
        out.append(
            ".xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>");
    }
    out.append("</Types>");
    return out;
}

// The entry point of the package: a reader finds the workbook and the document properties through
// these two links. The targets are relative to the package root and must match the paths in
// data().
QByteArray packageRelationships()
{
    QByteArray out(declaration);
    out.append("<Relationships xmlns=\"");
    out.append(packageRelNs);
    out.append("\"><Relationship Id=\"rId1\" Type=\"");
    out.append(officeRelNs);
    out.append("/officeDocument\" Target=\"xl/workbook.xml\"/><Relationship Id=\"rId2\" Type=\"");
    out.append(packageRelNs);
    out.append("/metadata/core-properties\" Target=\"docProps/core.xml\"/></Relationships>");
    return out;
}

// The content is fixed and holds no time stamp, so this part is the same for each workbook.
QByteArray coreProperties()
{
    QByteArray out(declaration);
    out.append("<cp:coreProperties "
               "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
               "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator>Quillbin</dc:creator>"
               "</cp:coreProperties>");
    return out;
}

// The sheet name as a formula writes it: bare when it is letters, digits
// and "_" not starting with a digit, else between apostrophes.
QString quotedSheetName(const QString& name)
{
    // A leading digit rules out the bare form, and so does an empty name. The test allows ASCII
    // letters only, so a name with an accent is quoted.
    bool bare = !name.isEmpty() && !name.front().isDigit();
    for (const QChar c : name) {
        const bool plain =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
        if (!plain)
            bare = false;
    }
    if (bare)
        return name;
    // An apostrophe inside the quotes is written twice: Bob's Books becomes 'Bob''s Books'.
    QString doubled = name;
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

// A1:S20 as $A$1:$S$20.
QString absoluteRange(const QString& range)
{
    QStringList pieces;
    for (const QString& piece : range.split(u':', Qt::SkipEmptyParts)) {
        // Counts the leading letters to find where the column ends and the row begins. For S20 it
        // stops at 1, giving $S$20.
        qsizetype letters = 0;
        while (letters < piece.size() && piece[letters].isLetter())
            ++letters;
        pieces.append(u'$' + piece.left(letters) + u'$' + piece.mid(letters));
    }
    return pieces.join(u':');
}

// Lists the sheets in tab order and ties each to its part by an rId. workbookRelationships() must
// give out the same ids.
QByteArray workbookPart(const QList<XLSXWorkbook::Sheet>& sheets)
{
    QByteArray out(declaration);
    out.append("<workbook xmlns=\"");
    out.append(mainNs);
    out.append("\" xmlns:r=\"");
    out.append(officeRelNs);
    out.append("\"><bookViews><workbookView/></bookViews><sheets>");
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        out.append("<sheet name=\"");
        appendEscaped(out, sheets[i].name, true);
        out.append("\" sheetId=\"");
        appendNumber(out, i + 1);
        out.append("\" r:id=\"rId");
        appendNumber(out, i + 1);
        out.append("\"/>");
    }
    out.append("</sheets>");
    // The list of defined names is written only if at least one sheet has a filter.
    const bool anyFilter = std::any_of(sheets.begin(), sheets.end(),
                                       [](const auto& sheet) { return sheet.autoFilter.has_value(); });
    if (anyFilter) {
        out.append("<definedNames>");
        for (qsizetype i = 0; i < sheets.size(); ++i) {
            if (!sheets[i].autoFilter)
                continue;
            // Excel keeps the range of a sheet's filter under this hidden built-in name. The
            // localSheetId counts from 0, while sheetId and rId above count from 1, so the first
            // sheet is 0 here and 1 there.
            out.append("<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"");
            appendNumber(out, i);
            out.append("\" hidden=\"1\">");
            appendEscaped(out, quotedSheetName(sheets[i].name) + u'!' + absoluteRange(*sheets[i].autoFilter));
            out.append("</definedName>");
        }
        out.append("</definedNames>");
    }
    // fullCalcOnLoad asks the program to work out all formulas on opening, so the stored results
    // are replaced by fresh ones.
    out.append("<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/></workbook>");
    return out;
}

// Sheets take rId1 to rIdN, matching workbookPart(), and the styles and strings follow. With three
// sheets the styles are rId4 and the strings rId5.
QByteArray workbookRelationships(qsizetype sheets)
{
    QByteArray out(declaration);
    out.append("<Relationships xmlns=\"");
    out.append(packageRelNs);
    out.append("\">");
    const auto relationship = [&](qsizetype id, const char* type, const QByteArray& target) {
        out.append("<Relationship Id=\"rId");
        appendNumber(out, id);
        out.append("\" Type=\"");
        out.append(officeRelNs);
        out.append('/');
        out.append(type);
        out.append("\" Target=\"");
        out.append(target);
        out.append("\"/>");
    };
    for (qsizetype k = 1; k <= sheets; ++k)
        relationship(k, "worksheet", "worksheets/sheet" + QByteArray::number(k) + ".xml");
    relationship(sheets + 1, "styles", "styles.xml");
    relationship(sheets + 2, "sharedStrings", "sharedStrings.xml");
    out.append("</Relationships>");
    return out;
}

// Writes the style table that cells point into by position: 0 plain, 1 bold, 2 date, 3 wrapped, 4
// percent, then a plain and a bold style for each currency. worksheet() uses these positions as
// bare numbers, so a new style in front would shift them all.
QByteArray styles(const QStringList& currencies)
{
    const qsizetype n = currencies.size();
    QByteArray out(declaration);
    out.append("<styleSheet xmlns=\"");
    out.append(mainNs);
    out.append("\"><numFmts count=\"");
    // One format for dates plus one per currency. Custom format ids start at 164, as lower ones
    // are reserved for built-in formats, so currency i gets 165 + i.
    appendNumber(out, n + 1);
    out.append("\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>");
    for (qsizetype i = 0; i < n; ++i) {
        out.append("<numFmt numFmtId=\"");
        appendNumber(out, 165 + i);
        out.append("\" formatCode=\"");
        appendEscaped(out, XLSXWorkbook::moneyFormatCode(currencies[i]), true);
        out.append("\"/>");
    }
    // The first two fills are reserved by Excel for none and gray125, so both are listed although
    // the cell styles use just the first.
    out.append(
        "</numFmts><fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
        "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
        "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/>"
        "<diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
        "fillId=\"0\" "
        "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"");
    // Five fixed styles and two per currency: two currencies make 9. The count must equal the
    // number of xf entries written below.
    appendNumber(out, 2 * n + 5);
    out.append(
        "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
        "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
        "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\">"
        "<alignment vertical=\"top\" wrapText=\"1\"/></xf>"
        "<xf numFmtId=\"9\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>");
    // Currency i gets its plain style at 5 + 2i and its bold one right after. The order of each
    // pair matters, since worksheet() adds 1 for bold.
    for (qsizetype i = 0; i < n; ++i) {
        out.append("<xf numFmtId=\"");
        appendNumber(out, 165 + i);
        out.append("\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/><xf "
                   "numFmtId=\"");
        appendNumber(out, 165 + i);
        out.append("\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" "
                   "applyFont=\"1\"/>");
    }
    out.append("</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
               "</cellStyles></styleSheet>");
    return out;
}

// Writes one sheet and adds its texts to the shared pool as it goes. currencyIndex must be the
// numbering that styles() was built from, or amounts would take on another currency's format.
QByteArray worksheet(const XLSXWorkbook::Sheet& sheet, bool first,
                     const QHash<QString, qint64>& currencyIndex, SharedStrings& strings)
{
    // Takes the widest of the column list and all rows, so there is a column letter for each cell
    // even when a row is longer than the list of widths.
    qsizetype width = sheet.columnWidths.size();
    for (const auto& row : sheet.rows)
        width = std::max(width, row.size());
    QList<QByteArray> letters;
    letters.reserve(width);
    for (qsizetype k = 0; k < width; ++k)
        letters.append(XLSXWorkbook::columnName(k).toLatin1());

    QByteArray out(declaration);
    // About 30 bytes a cell: room ahead saves copying a large part.
    out.reserve(1024 + sheet.rows.size() * std::max<qsizetype>(width, 1) * 32);
    out.append("<worksheet xmlns=\"");
    out.append(mainNs);
    out.append("\" xmlns:r=\"");
    out.append(officeRelNs);
    out.append("\">");
    // With no rows or no columns there is no last cell to name, and letters.last() would have
    // nothing to return. A sheet of 19 columns and 6 rows gives A1:S6.
    if (!sheet.rows.isEmpty() && width > 0) {
        out.append("<dimension ref=\"A1:");
        out.append(letters.last());
        appendNumber(out, sheet.rows.size());
        out.append("\"/>");
    }
    out.append("<sheetViews><sheetView");
    if (first)
        out.append(" tabSelected=\"1\"");
    out.append(" workbookViewId=\"0\">");
    // Freezes one row and makes A2 the first cell of the scrolling part, with the cursor placed
    // there.
    if (sheet.freezeTopRow)
        out.append("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
                   "<selection pane=\"bottomLeft\" activeCell=\"A2\" sqref=\"A2\"/>");
    out.append("</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>");
    if (!sheet.columnWidths.isEmpty()) {
        out.append("<cols>");
        // Each width gets its own col element, with min and max naming the same column, counted
        // from 1.
        for (qsizetype k = 0; k < sheet.columnWidths.size(); ++k) {
            out.append("<col min=\"");
            appendNumber(out, k + 1);
            out.append("\" max=\"");
            appendNumber(out, k + 1);
            out.append("\" width=\"");
            appendDouble(out, sheet.columnWidths[k]);
            out.append("\" customWidth=\"1\"/>");
        }
        out.append("</cols>");
    }
    out.append("<sheetData>");
    // Finds the style position for an amount. The second currency has index 1, so its plain style
    // is 7 and its bold one 8.
    const auto moneyStyle = [&](const Cell& cell) {
        const qint64 i = currencyIndex.value(cell.currency, 0);
        return 5 + 2 * i + (cell.bold ? 1 : 0);
    };
    for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
        out.append("<row r=\"");
        appendNumber(out, r + 1);
        out.append("\">");
        const QList<Cell>& row = sheet.rows[r];
        for (qsizetype k = 0; k < row.size(); ++k) {
            const Cell& cell = row[k];
            // Blank cells are left out altogether. Each written cell carries its own address, so a
            // gap does not shift the cells after it.
            if (cell.kind == Kind::empty)
                continue;
            out.append("<c r=\"");
            out.append(letters[k]);
            appendNumber(out, r + 1);
            out.append('"');
            qint64 style = 0;
            const char* type = nullptr;
            // Numbers and booleans fall to the default and keep style 0. Their bold flag, and that
            // of dates, percentages and wrapped texts, has no effect.
            switch (cell.kind) {
            case Kind::text:
            case Kind::integer:
            case Kind::integerFormula:
                style = cell.bold ? 1 : 0;
                break;
            case Kind::wrappedText:
                style = 3;
                break;
            case Kind::date:
                style = 2;
                break;
            case Kind::percent:
                style = 4;
                break;
            case Kind::money:
            case Kind::moneyFormula:
                style = moneyStyle(cell);
                break;
            default:
                break;
            }
            // Type "s" says that the value is a position in the shared strings, "b" that it is 0
            // or 1. With no type the value is read as a number, which suits dates, amounts and
            // formula results.
            if (cell.kind == Kind::text || cell.kind == Kind::wrappedText)
                type = "s";
            else if (cell.kind == Kind::boolean)
                type = "b";
            // Style 0 is what a cell without the attribute gets, so it is left out to keep the
            // sheet small.
            if (style != 0) {
                out.append(" s=\"");
                appendNumber(out, style);
                out.append('"');
            }
            if (type) {
                out.append(" t=\"");
                out.append(type);
                out.append('"');
            }
            out.append('>');
            // The formula has to come before the value in the cell element. It is escaped because
            // it may hold characters such as < or &.
            if (cell.kind == Kind::moneyFormula || cell.kind == Kind::integerFormula) {
                out.append("<f>");
                appendEscaped(out, cell.text);
                out.append("</f>");
            }
            out.append("<v>");
            switch (cell.kind) {
            case Kind::text:
            case Kind::wrappedText:
                // Adding to the pool both stores the text and returns its position, so this line
                // must run exactly once per text cell for the pool's count to be right.
                appendNumber(out, strings.add(cellText(cell.text)));
                break;
            case Kind::date:
                appendNumber(out, XLSXWorkbook::dateSerial(cell.year, cell.month, cell.day));
                break;
            case Kind::boolean:
                out.append(cell.flag ? '1' : '0');
                break;
            // Numbers, percentages, amounts and both kinds of formula all write the value field;
            // for a formula that is its stored result.
            default:
                appendDecimal(out, cell.value);
                break;
            }
            out.append("</v></c>");
        }
        out.append("</row>");
    }
    out.append("</sheetData>");
    // The format fixes the order of these elements: the filter comes after the sheet data and
    // before the page margins.
    if (sheet.autoFilter) {
        out.append("<autoFilter ref=\"");
        out.append(sheet.autoFilter->toUtf8());
        out.append("\"/>");
    }
    out.append("<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
               "footer=\"0.3\"/></worksheet>");
    return out;
}

// Writes the pool in the order of its texts, because the cells refer to them by position. It must
// be called after all worksheets have added theirs.
QByteArray sharedStringsPart(const SharedStrings& strings)
{
    QByteArray out(declaration);
    qsizetype bytes = 0;
    // A rough size, with 24 bytes a text for the tags. It saves regrowing the buffer, and a longer
    // result still fits.
    for (const QString& text : strings.texts)
        bytes += text.size() + 24;
    out.reserve(256 + bytes);
    out.append("<sst xmlns=\"");
    out.append(mainNs);
    out.append("\" count=\"");
    appendNumber(out, strings.count);
    out.append("\" uniqueCount=\"");
    appendNumber(out, strings.texts.size());
    out.append("\">");
    for (const QString& text : strings.texts) {
        out.append(needsPreserve(text) ? "<si><t xml:space=\"preserve\">" : "<si><t>");
        appendEscaped(out, text);
        out.append("</t></si>");
    }
    out.append("</sst>");
    return out;
}

} // namespace

// Accepts exactly three ASCII capitals: "USD" passes, while "usd", "US$" and an empty code do not.
// Such a code has no quote or other special character, so it can stand inside the quotes of a
// formula or number format.
bool XLSXWorkbook::isPlainCurrencyCode(const QString& code)
{
    return code.size() == 3 &&
           std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
}

QString XLSXWorkbook::moneyFormatCode(const QString& currency)
{
    const int digits = core::Money::fractionDigits(currency);
    QString pattern = QStringLiteral("#,##0");
    if (digits > 0)
        pattern += u'.' + QString(digits, u'0');
    // Any other code is left out of the format, and the amount shows as a bare number with its
    // decimal places.
    if (!isPlainCurrencyCode(currency))
        return pattern;
    if (currency == u"EUR")
        return pattern + QStringLiteral("\\ \"€\"");
    const QString symbol = symbolOf(currency);
    if (!symbol.isEmpty())
        return u'"' + symbol + u'"' + pattern;
    return pattern + QStringLiteral("\\ \"") + currency + u'"';
}

// Turns a column index counted from 0 into letters: 0 is A, 25 is Z, 26 is AA. A negative index
// gives an empty string.
QString XLSXWorkbook::columnName(qsizetype index)
{
    QString letters;
    qsizetype k = index + 1;
    while (k > 0) {
        // Letters run from 1 to 26 with no zero, hence the minus 1 before each division. Index 27
        // starts as k = 28: 27 % 26 gives B, then k is 1 and gives A, making AB.
        const qsizetype digit = (k - 1) % 26;
        letters.prepend(QChar(char16_t(u'A' + digit)));
        k = (k - 1) / 26;
    }
    return letters;
}

// Counts days with whole-number arithmetic, using no time zone. The parts must form a real
// Gregorian date, since they are not checked. 1 March 2024 gives 45352.
qint64 XLSXWorkbook::dateSerial(int year, int month, int day)
{
    // The year is taken to start in March, which puts the leap day at its very end. January and
    // February therefore belong to the year before.
    const qint64 y = year - (month <= 2 ? 1 : 0);
    // Splits off blocks of 400 years, each 146097 days long. Taking 399 from a negative year makes
    // the division round down, so the year within the block stays between 0 and 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 mp = month > 2 ? month - 3 : month + 9;
    // Day within the year that starts on 1 March, from 0. For 29 February mp is 11, so (153 * 11 +
    // 2) / 5 + 28 gives 365, the day just before the next March.
    const qint64 doy = (153 * mp + 2) / 5 + day - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1 January 1970 the first two terms come to 719468, which cancels out and leaves 25569,
    // the spreadsheet serial of that day.
    return era * 146097 + doe - 719468 + 25569;
}

// Turns any list of names into tab names Excel accepts: no forbidden characters, no apostrophe at
// either end, at most 31 units long and unique. The result has the same length and order as the
// input, and callers rely on that to find a tab by position.
QStringList XLSXWorkbook::sheetNames(const QStringList& names)
{
    // Holds the names in lower case, because Excel treats tabs that differ only in case as the
    // same name.
    QSet<QString> used;
    QStringList result;
    for (const QString& original : names) {
        QString name = original;
        // Excel refuses these characters in a tab name. Each becomes a hyphen, so "Food/Drink"
        // turns into "Food-Drink".
        for (QChar& c : name) {
            if (c == u':' || c == u'\\' || c == u'/' || c == u'?' || c == u'*' || c == u'[' || c == u']')
                c = u'-';
        }
        // Horizontal white space only: spaces and tabs, not line breaks.
        const auto horizontal = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
        qsizetype from = 0;
        qsizetype to = name.size();
        while (from < to && horizontal(name[from]))
            ++from;
        while (to > from && horizontal(name[to - 1]))
            --to;
        name = name.mid(from, to - from);
        // Runs after the white space is gone, so an apostrophe behind a leading space is caught as
        // well.
        while (name.startsWith(u'\''))
            name.remove(0, 1);
        while (name.endsWith(u'\''))
            name.chop(1);
        // Checked after all the trimming, since a name of just spaces or apostrophes ends up empty
        // too.
        if (name.isEmpty())
            name = QStringLiteral("Sheet");
        // Excel reserves the name History in any case, so "History" becomes "History 1".
        if (name.toLower() == u"history")
            name += QStringLiteral(" 1");
        const auto cut = [](const QString& text, qsizetype length) {
            if (text.size() <= length)
                return text;
            // Gives up one more unit when the cut would fall inside a surrogate pair.
            if (length > 0 && text[length - 1].isHighSurrogate())
                --length;
            return text.left(length);
        };
        QString candidate = cut(name, 31);
        // Tries (2), (3) and so on until the name is free: "Home" and "home" become "Home" and
        // "home (2)". The base is cut again to make room, so with the 4 units of " (2)" it keeps
        // at most 27 and the whole stays within 31.
        for (int k = 2; used.contains(candidate.toLower()); ++k) {
            const QString suffix = QStringLiteral(" (%1)").arg(k);
            candidate = cut(name, 31 - suffix.size()) + suffix;
        }
        used.insert(candidate.toLower());
        result.append(candidate);
    }
    return result;
}

// Makes the file's bytes, or a failure when a sheet exceeds the format's limits or the archive
// cannot be made. The workbook itself is not changed.
foundation::Result<QByteArray, XLSXWorkbook::Failure> XLSXWorkbook::data() const
{
    // All sheets are checked before anything is built, so an oversized one costs no work. Too many
    // columns are reported with the same error as too many rows.
    for (const Sheet& sheet : sheets) {
        qsizetype width = sheet.columnWidths.size();
        for (const auto& row : sheet.rows)
            width = std::max(width, row.size());
        if (sheet.rows.size() > maxRows || width > maxColumns)
            return Failure(Error::tooManyRows);
    }
    // Numbers each currency in the order it first appears, over all sheets. The list gives
    // styles() its order and the map gives worksheet() the matching index, so the two must be
    // filled together.
    QStringList currencies;
    QHash<QString, qint64> currencyIndex;
    for (const Sheet& sheet : sheets) {
        for (const auto& row : sheet.rows) {
            for (const Cell& cell : row) {
                if ((cell.kind == Kind::money || cell.kind == Kind::moneyFormula) &&
                    !currencyIndex.contains(cell.currency)) {
                    currencyIndex.insert(cell.currency, currencies.size());
                    currencies.append(cell.currency);
                }
            }
        }
    }
    // The paths here are the ones named in the content types and relationships, so renaming a part
    // means changing it there as well.
    QList<std::pair<QString, QByteArray>> parts;
    parts.append({QStringLiteral("[Content_Types].xml"), contentTypes(sheets.size())});
    parts.append({QStringLiteral("_rels/.rels"), packageRelationships()});
    parts.append({QStringLiteral("docProps/core.xml"), coreProperties()});
    parts.append({QStringLiteral("xl/workbook.xml"), workbookPart(sheets)});
    parts.append({QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRelationships(sheets.size())});
    parts.append({QStringLiteral("xl/styles.xml"), styles(currencies)});
    // One pool serves all sheets, so a text used on several of them is stored once. The sheets
    // must be built before the strings part further down, which would otherwise miss their texts.
    SharedStrings strings;
    for (qsizetype i = 0; i < sheets.size(); ++i)
        parts.append({QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                      worksheet(sheets[i], i == 0, currencyIndex, strings)});
    parts.append({QStringLiteral("xl/sharedStrings.xml"), sharedStringsPart(strings)});
    auto archive = ZipWriter::archive(parts);
    // An error from the archive step is passed on to the caller as this function's own failure.
    if (!archive.ok())
        return Failure(archive.error());
    return std::move(archive).value();
}

} // namespace qb::exporting
