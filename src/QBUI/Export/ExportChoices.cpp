/*
 * Works out what an export offers and proposes, from arguments alone: the current date, calendar,
 * locale and stored columns all come from the caller. periodToken is the base of the period rules,
 * since both the period's name and the narrowed filter are derived from its token and so can't
 * disagree. The column functions work together in the same way: columnChoices sets the order
 * offered, and toggled writes the stored text back in that order.
 */
#include "ExportChoices.h"

#include "QBExport/Csv/ReceiptCSV.h"

#include "Platform/Foundation/DateFormat.h"

#include <QSet>

namespace qb::ui {

using Period = ExportChoices::Period;
using Token = core::ReceiptFilter::Token;
using exporting::ReportColumn;

QList<Period> ExportChoices::periods()
{
    return {Period::shown, Period::thisMonth, Period::lastMonth, Period::thisYear, Period::lastYear};
}

QString ExportChoices::periodLabel(Period period)
{
    switch (period) {
    case Period::shown:
        return tr("All receipts shown");
    case Period::thisMonth:
        return tr("This month");
    case Period::lastMonth:
        return tr("Last month");
    case Period::thisYear:
        return tr("This year");
    case Period::lastYear:
        return tr("Last year");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new period lacks a case.
    return {};
}

// With a date in March 2025, thisMonth and lastMonth use offsets 0 and -1, while thisYear gives
// 2025 and lastYear 2024. The year is read after the change to Gregorian, as a calendar with
// another era would count a different number.
std::optional<Token> ExportChoices::periodToken(Period period, foundation::Date now,
                                                const foundation::Calendar& calendar)
{
    const foundation::Calendar gregorian = calendar.gregorianEquivalent();
    switch (period) {
    case Period::shown:
        return std::nullopt;
    case Period::thisMonth:
        return Token::relativeMonth(0, now, gregorian);
    case Period::lastMonth:
        return Token::relativeMonth(-1, now, gregorian);
    case Period::thisYear:
        return Token::year(gregorian.components(now).year);
    case Period::lastYear:
        return Token::year(gregorian.components(now).year - 1);
    }
    return std::nullopt;
}

std::optional<QString> ExportChoices::periodName(Period period, foundation::Date now,
                                                 const foundation::Calendar& calendar,
                                                 const foundation::Locale& locale)
{
    const std::optional<Token> token = periodToken(period, now, calendar);
    if (!token)
        return std::nullopt;
    // QString::number writes plain digits, so the year reads 2025 without a group separator.
    if (token->kind() == Token::Kind::year)
        return QString::number(token->payload<qint64>());
    if (token->kind() != Token::Kind::month)
        return std::nullopt;
    // The token holds only year and month, so the first day stands in for the whole month. It is
    // formatted in the time zone of the calendar that made it; in a zone further west, the first
    // of March could read as February.
    const auto month = token->payload<Token::Month>();
    const foundation::Calendar gregorian = calendar.gregorianEquivalent();
    const std::optional<foundation::Date> first = gregorian.date(month.year, month.month, 1);
    if (!first)
        return std::nullopt;
    return foundation::formatDate(first->toDateTime(), u"yMMMM", locale, gregorian.timeZone());
}

// The filter is taken by value, so the caller's own stays as it was. For all receipts shown it
// comes back unchanged, date tokens included.
core::ReceiptFilter ExportChoices::narrowed(core::ReceiptFilter filter, Period period, foundation::Date now,
                                            const foundation::Calendar& calendar)
{
    const std::optional<Token> token = periodToken(period, now, calendar);
    if (!token)
        return filter;
    // Old date tokens go first, so that a token for 2024 can't remain beside one for this month.
    // Tokens of other kinds keep their order, and the new one goes last.
    filter.tokens.removeIf([](const Token& existing) { return existing.isDate(); });
    filter.tokens.append(*token);
    return filter;
}

QString ExportChoices::heading(ExportKind kind)
{
    switch (kind) {
    case ExportKind::excel:
        return tr("Export to Excel");
    case ExportKind::csv:
        return tr("Export to CSV");
    case ExportKind::pdf:
        return tr("Export PDF Report");
    case ExportKind::originals:
        return tr("Export Original Files");
    }
    return {};
}

// The zip extension fits the originals only as an archive; ExportRun can also write them to a
// folder.
QString ExportChoices::extension(ExportKind kind)
{
    switch (kind) {
    case ExportKind::excel:
        return QStringLiteral("xlsx");
    case ExportKind::csv:
        return QStringLiteral("csv");
    case ExportKind::pdf:
        return QStringLiteral("pdf");
    case ExportKind::originals:
        return QStringLiteral("zip");
    }
    return {};
}

QString ExportChoices::fileFilter(ExportKind kind)
{
    switch (kind) {
    case ExportKind::excel:
        return tr("Excel Workbook (*.xlsx)");
    case ExportKind::csv:
        return tr("CSV File (*.csv)");
    case ExportKind::pdf:
        return tr("PDF Document (*.pdf)");
    case ExportKind::originals:
        return tr("ZIP Archive (*.zip)");
    }
    return {};
}

QString ExportChoices::defaultFileName(foundation::Date today, const foundation::Calendar& calendar)
{
    return tr("Receipts %1").arg(exporting::ReceiptCSV::dayString(today, calendar));
}

QString ExportChoices::namingNote(capture::AttachmentActions::FileNaming naming)
{
    using Naming = capture::AttachmentActions::FileNaming;
    switch (naming) {
    // The sample merchant is translated on its own, with a note for translators, so each language
    // can use a familiar name. The date and amount are part of the sentence.
    case Naming::dateMerchantTotal:
        return tr("Files are named by date, merchant and amount, e.g. 2025-03-12 %1 54.20.jpg, as set in "
                  "Settings > General.")
            .arg(tr("Starbucks", "a sample merchant"));
    case Naming::originalName:
        return tr("Files keep the names they had when they were added, as set in Settings > General.");
    case Naming::merchant:
        return tr("Files are named after the merchant, as set in Settings > General.");
    }
    return {};
}

// ExportRun calls this for each attachment, so the names follow the same setting that namingNote
// describes. Mind the order: naming comes first here but last in exportFileName.
QString ExportChoices::originalName(capture::AttachmentActions::FileNaming naming,
                                    const std::optional<QString>& original,
                                    const std::optional<QString>& merchant, foundation::Date date,
                                    const foundation::Decimal& total, const QString& currencyCode)
{
    return capture::AttachmentActions::exportFileName(original, merchant, date, total, currencyCode, naming);
}

// A custom column carries only the field's id; its name has to be looked up through fieldNames.
QList<ReportColumn> ExportChoices::columnChoices(const QList<std::pair<QUuid, QString>>& customFields)
{
    QList<ReportColumn> choices = ReportColumn::builtIn();
    for (const auto& field : customFields)
        choices.append(ReportColumn::custom(field.first));
    return choices;
}

QHash<QUuid, QString> ExportChoices::fieldNames(const QList<std::pair<QUuid, QString>>& customFields)
{
    QHash<QUuid, QString> names;
    for (const auto& [id, name] : customFields) {
        // insert would replace an earlier value, so without this test the last name of a repeated
        // id would win.
        if (!names.contains(id))
            names.insert(id, name);
    }
    return names;
}

// With A, B, C offered and C, X, A stored, ticking B gives A, B, C, X, and clearing C instead
// gives A, X. Ticking a column that is neither offered nor stored changes nothing, as neither loop
// below reaches it.
QString ExportChoices::toggled(const QString& stored, const ReportColumn& column, bool on,
                               const QList<ReportColumn>& choices)
{
    const QList<ReportColumn> chosenList = ReportColumn::list(stored);
    // The set only answers whether a column is chosen. It has no order of its own, so the result
    // is built by walking the two lists.
    QSet<ReportColumn> chosen(chosenList.begin(), chosenList.end());
    if (on)
        chosen.insert(column);
    else
        chosen.remove(column);
    QList<ReportColumn> result;
    for (const ReportColumn& choice : choices) {
        if (chosen.contains(choice))
            result.append(choice);
    }
    // Keeps columns such as those of a field not offered now, so that one tick doesn't lose them.
    // The test against chosen still lets such a column be cleared, and the test against result
    // keeps a repeated one only once.
    for (const ReportColumn& kept : chosenList) {
        if (!choices.contains(kept) && chosen.contains(kept) && !result.contains(kept))
            result.append(kept);
    }
    return ReportColumn::storedText(result);
}

} // namespace qb::ui
