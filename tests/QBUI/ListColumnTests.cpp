/*
 * Checks how a list column's title is turned into the kind of value it edits, and how typed dates
 * are read. ListColumn::forTitle goes from a title and the custom fields to a kind, and answers
 * Kind::other when the title is unknown or shared. The titles of ReceiptColumn::catalogue are fed
 * into it, so that the table and in-cell editing are held to the same words. parseDate is tried on
 * texts written by hand and on the output of DayText::text, which has to read back as the same
 * day.
 */
#include "QBUI/ReceiptEditing/ListColumn.h"
#include "QBUI/ReceiptList/ReceiptColumn.h"
#include "QBUI/Shared/DayText.h"

#include "QBCore/Model/CustomField.h"

#include "Platform/Foundation/Calendar.h"

#include "InterfaceLanguage.h"
#include "QtPrinting.h"
#include "WidgetApplication.h"

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using core::CustomField;
using core::CustomFieldKind;
using foundation::Calendar;
using foundation::Date;
using foundation::Locale;
using Kind = ListColumn::Kind;

class ListColumnTest : public testing::Test {
protected:
    void SetUp() override { testsupport::widgetApplication(); }

    // A parsed date as "yyyy-MM-dd hh:mm" in the person's calendar.
    static QString day(const std::optional<Date>& date)
    {
        if (!date)
            return QStringLiteral("none");
        // The parsed date is a moment in time, so it is moved to the calendar's zone before it is
        // written; midnight there could otherwise show as another hour or day. The hours are kept
        // to prove that a typed day becomes its start.
        return date->toDateTime()
            .toTimeZone(Calendar::current().timeZone())
            .toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    }

    // A year that none of the typed texts contains: a date typed without a year takes it from
    // here, so "3/14" reads as 2031-03-14.
    static Date reference() { return *Calendar::current().date(2031, 6, 20); }
};

TEST_F(ListColumnTest, titlesNameTheirKindUnlessACustomFieldSharesThem)
{
    const auto vendor = CustomField::make(QStringLiteral("Vendor"), CustomFieldKind::text);
    const auto dupA = CustomField::make(QStringLiteral("Twice"), CustomFieldKind::text);
    const auto dupB = CustomField::make(QStringLiteral("Twice"), CustomFieldKind::number);
    const auto shadow = CustomField::make(QStringLiteral("Notes"), CustomFieldKind::text);
    const auto added = CustomField::make(QStringLiteral("Date Added"), CustomFieldKind::date);
    // Vendor stands alone, Twice is used by two fields, and Notes is also a built-in title. Date
    // Added names no built-in editable kind, so that field keeps its title to itself.
    const QList<std::shared_ptr<CustomField>> fields{vendor, dupA, dupB, shadow, added};

    const struct {
        QString title;
        ListColumn expected;
    } cases[] = {
        {QStringLiteral("Merchant"), Kind::merchant},
        {QStringLiteral("Category"), Kind::category},
        {QStringLiteral("Book"), Kind::book},
        {QStringLiteral("Paid With"), Kind::paidWith},
        {QStringLiteral("Tax"), Kind::tax},
        {QStringLiteral("Tags"), Kind::tags},
        {QStringLiteral("Type"), Kind::documentType},
        {QStringLiteral("Total"), Kind::total},
        {QStringLiteral("Date"), Kind::date},
        {QStringLiteral("Pay By"), Kind::payBy},
        {QStringLiteral("Warranty Until"), Kind::warrantyUntil},
        {QStringLiteral("Return By"), Kind::returnBy},
        {QStringLiteral("Vendor"), ListColumn::custom(vendor->id())},
        // A custom field named like a built-in column makes that title ambiguous.
        {QStringLiteral("Notes"), Kind::other},
        {QStringLiteral("Twice"), Kind::other},
        {QStringLiteral("File Name"), Kind::other},
        {QStringLiteral("Date Added"), ListColumn::custom(added->id())},
        {QStringLiteral("merchant"), Kind::other},
        {QString(), Kind::other},
    };
    for (const auto& next : cases) {
        const ListColumn column = ListColumn::forTitle(next.title, fields);
        EXPECT_EQ(column.kind(), next.expected.kind()) << next.title.toStdString();
        EXPECT_EQ(column.customField(), next.expected.customField()) << next.title.toStdString();
    }
    // With no custom field of that name the same title is clear again.
    EXPECT_EQ(ListColumn::forTitle(QStringLiteral("Notes"), {}).kind(), Kind::notes);
}

TEST_F(ListColumnTest, everyEditableColumnOfTheTableIsRecognisedByItsTitle)
{
    using Table = ReceiptColumn::Kind;
    using Edit = ListColumn::Kind;
    const QHash<Table, Edit> editable{{Table::merchant, Edit::merchant},
                                      {Table::date, Edit::date},
                                      {Table::category, Edit::category},
                                      {Table::book, Edit::book},
                                      {Table::warrantyUntil, Edit::warrantyUntil},
                                      {Table::paidWith, Edit::paidWith},
                                      {Table::tax, Edit::tax},
                                      {Table::notes, Edit::notes},
                                      {Table::tags, Edit::tags},
                                      {Table::documentType, Edit::documentType},
                                      {Table::returnBy, Edit::returnBy},
                                      {Table::payBy, Edit::payBy},
                                      {Table::total, Edit::total}};
    int checked = 0;
    // Columns missing from the map are skipped, so an editable one dropped from the catalogue
    // would go unnoticed here; the count at the end has to match the map's 13 entries.
    for (const ReceiptColumn& column : ReceiptColumn::catalogue({}, true)) {
        if (!editable.contains(column.kind))
            continue;
        ++checked;
        EXPECT_EQ(ListColumn::forTitle(column.title({}), {}).kind(), editable.value(column.kind))
            << column.title({}).toStdString();
    }
    EXPECT_EQ(checked, editable.size());
}

// The list's column titles are one translated text each, shared by the table
// and in-cell editing: in Spanish they read in Spanish and still name their kind.
TEST_F(ListColumnTest, inSpanishTheColumnTitlesReadInSpanishAndStillNameTheirKind)
{
    const testsupport::InterfaceLanguage spanish(QStringLiteral("es"));
    ASSERT_TRUE(spanish.installed());
    const struct {
        Kind kind;
        const char* title;
    } cases[] = {{Kind::merchant, "Comercio"},
                 {Kind::category, "Categoría"},
                 {Kind::book, "Libro"},
                 {Kind::paidWith, "Pagado con"},
                 {Kind::tax, "Impuesto"},
                 {Kind::notes, "Notas"},
                 {Kind::tags, "Etiquetas"},
                 {Kind::documentType, "Tipo"},
                 {Kind::total, "Total"},
                 {Kind::date, "Fecha"},
                 {Kind::warrantyUntil, "Garantía hasta"}};
    // Checks both ways: the kind gives the Spanish title, and that title gives the kind back. With
    // no custom fields passed, no title can be ambiguous.
    for (const auto& next : cases) {
        const QString title = QString::fromUtf8(next.title);
        EXPECT_EQ(ListColumn::builtInTitle(next.kind), title);
        EXPECT_EQ(ListColumn::forTitle(title, {}).kind(), next.kind) << next.title;
    }
    // The table takes its title by another route, through ReceiptColumn, and must arrive at the
    // same word.
    for (const ReceiptColumn& column : ReceiptColumn::catalogue({}, true)) {
        if (column.kind == ReceiptColumn::Kind::merchant)
            EXPECT_EQ(column.title({}), u"Comercio"_qs);
    }
}

TEST_F(ListColumnTest, typedDatesReadInTheLocaleAndInIsoForm)
{
    const Locale us(QStringLiteral("en_US"));
    const Locale german(QStringLiteral("de_DE"));
    // The year-first form is read in either locale, and surrounding spaces and line breaks are
    // dropped. Text left over after a date makes the whole unreadable, and "14/3/2025" is refused
    // in en_US, where 14 stands for the month, rather than read the other way round.
    const struct {
        QString text;
        // Held by reference, so us and german have to outlive the table of cases.
        const Locale& locale;
        QString expected;
    } cases[] = {
        {QStringLiteral("3/14/25"), us, QStringLiteral("2025-03-14 00:00")},
        {QStringLiteral("3/14/2025"), us, QStringLiteral("2025-03-14 00:00")},
        {QStringLiteral("Mar 14, 2025"), us, QStringLiteral("2025-03-14 00:00")},
        {QStringLiteral("March 14, 2025"), us, QStringLiteral("2025-03-14 00:00")},
        {QStringLiteral(" 2025-03-14\n"), us, QStringLiteral("2025-03-14 00:00")},
        {QStringLiteral("2025/03/14"), german, QStringLiteral("2025-03-14 00:00")},
        {QStringLiteral("2025-03-14"), german, QStringLiteral("2025-03-14 00:00")},
        {QStringLiteral("14.3.2025"), german, QStringLiteral("2025-03-14 00:00")},
        {QStringLiteral("3/14"), us, QStringLiteral("2031-03-14 00:00")},
        {QStringLiteral("14.3."), german, QStringLiteral("2031-03-14 00:00")},
        {QStringLiteral(" \n\t"), us, QStringLiteral("none")},
        {QStringLiteral("soon"), us, QStringLiteral("none")},
        {QStringLiteral("3/14/2025 and more"), us, QStringLiteral("none")},
        {QStringLiteral("14/3/2025"), us, QStringLiteral("none")},
    };
    for (const auto& next : cases)
        EXPECT_EQ(day(ListColumn::parseDate(next.text, next.locale, reference())), next.expected)
            << next.text.toStdString() << " in " << next.locale.identifier().toStdString();
}

TEST_F(ListColumnTest, theEditingTextOfADateReadsBackAsTheSameDay)
{
    // 15 hours and 7 seconds past midnight on a leap day. Reading the text back has to drop the
    // time and keep the year, for 2031, the reference year, has no 29 February.
    const Date afternoon = Calendar::current().date(2024, 2, 29)->addingSeconds(15 * 3600.0 + 7);
    // Editing starts from the day as the list writes it, written or numeric.
    const QTimeZone zone = Calendar::current().timeZone();
    for (const bool numeric : {false, true}) {
        for (const QString& identifier :
             {QStringLiteral("en_US"), QStringLiteral("en_GB"), QStringLiteral("de_DE"),
              QStringLiteral("ja_JP"), QStringLiteral("fr_CA")}) {
            const Locale locale(identifier);
            // Written in the same zone as the calendar that reads it; a different zone could shift
            // the day.
            const QString text = DayText::text(afternoon, numeric, locale, zone);
            EXPECT_FALSE(text.isEmpty()) << identifier.toStdString();
            EXPECT_EQ(day(ListColumn::parseDate(text, locale, reference())),
                      QStringLiteral("2024-02-29 00:00"))
                << identifier.toStdString() << ": " << text.toStdString();
        }
    }
    // The round trip would pass with any wording that reads back, so the exact text is fixed for
    // en_US: a short month name, or two-digit month and day, each with a four-digit year.
    EXPECT_EQ(DayText::text(afternoon, false, Locale(QStringLiteral("en_US")), zone),
              QStringLiteral("Feb 29, 2024"));
    EXPECT_EQ(DayText::text(afternoon, true, Locale(QStringLiteral("en_US")), zone),
              QStringLiteral("02/29/2024"));
}

} // namespace
} // namespace qb::ui
