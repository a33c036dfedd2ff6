/*
 * Builds the import's progress, report and failure screens as real widgets and checks the text,
 * colours, buttons and callbacks they give. A test hands a progress value, a report or a message
 * to a view's constructor, then reads the outcome back through the view's accessors and the
 * testsupport helpers. Most table-driven cases begin with values that agree and change one thing,
 * so a failure points at that change. Expected strings use English wording and US digit grouping,
 * so they depend on the locale the fixture holds. Tests that press Return first show and activate
 * the window, because the key has to reach the default button.
 */
#include "Quillbin/Startup/ImportFailedView.h"
#include "Quillbin/Startup/ImportProgressView.h"
#include "Quillbin/Startup/ImportReportView.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"

#include "DecimalText.h"
#include "ScopedLocale.h"
#include "WidgetApplication.h"
#include "WidgetTexts.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace qb;
using legacyimport::ImportReport;
using legacyimport::LegacyImporter;
using Phase = LegacyImporter::Phase;
using testsupport::dec;

// Holds a tag and two styles of placeholder. Shown as rich text it would lose its tags, and used
// as a format string it would lose %1 or %lld, so a comparison with the unchanged string catches
// both.
const QString markup = QStringLiteral("<b>x</b> %1 %lld");

// GoogleTest makes a new fixture object for each test. The locale is a member, so it is in place
// before SetUp runs and stays until the test's own widgets are gone.
class ImportViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs an application object before the first widget is constructed, so this has to
        // come ahead of any view.
        testsupport::widgetApplication();
        // The report's marks are checked by icon theme name and for not being null, which needs
        // the symbol theme installed before a view asks for its icons.
        ui::Symbols::installTheme();
    }

    testsupport::ScopedLocale locale_{QStringLiteral("en_US")};
};

// ASSERT_TRUE requires a function that returns void. When it fails it leaves this helper, not the
// calling test, which goes on to its next line.
void showActive(QWidget& view)
{
    view.resize(1240, 780);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
}

// --- Progress ----------------------------------------------------------------

struct ProgressCase {
    const char* name;
    // No value stands for an import that has not reported yet; the view is expected to show the
    // same line and bar as for the copying phase.
    std::optional<LegacyImporter::Progress> progress;
    QString line;
    // The bar's maximum and value; a maximum of 0 is a bar running without one.
    int maximum;
    // Compared only when maximum is above 0. The -1 in the other cases is a filler that is never
    // checked.
    int value;
};

TEST_F(ImportViewsTest, ProgressShowsALineAndABarForEachPhase)
{
    // Only the receipts phase with a positive total gets a measured bar: 1234 of 5678 gives value
    // 1234 and maximum 5678. Copying with 3 of 9 and verifying with 5 of 5 still expect maximum 0,
    // so counts in those phases must not reach the bar. A total of 0 or -1 drops the numbers from
    // the line as well, while 0 of 12 keeps them.
    const ProgressCase cases[] = {
        {"absent", std::nullopt, QStringLiteral("Making a safe copy"), 0, -1},
        {"copying", LegacyImporter::Progress{Phase::copying, 3, 9}, QStringLiteral("Making a safe copy"), 0,
         -1},
        {"reading", LegacyImporter::Progress{Phase::reading, 0, 0}, QStringLiteral("Reading your library"), 0,
         -1},
        {"organizing", LegacyImporter::Progress{Phase::organizing, 0, 0},
         QStringLiteral("Setting up books, categories and merchants"), 0, -1},
        {"receipts", LegacyImporter::Progress{Phase::receipts, 1234, 5678},
         QStringLiteral("1,234 of 5,678 receipts"), 5678, 1234},
        {"receipts none yet", LegacyImporter::Progress{Phase::receipts, 0, 12},
         QStringLiteral("0 of 12 receipts"), 12, 0},
        {"receipts without total", LegacyImporter::Progress{Phase::receipts, 0, 0},
         QStringLiteral("Importing receipts"), 0, -1},
        {"receipts with negative total", LegacyImporter::Progress{Phase::receipts, 4, -1},
         QStringLiteral("Importing receipts"), 0, -1},
        {"verifying", LegacyImporter::Progress{Phase::verifying, 5, 5},
         QStringLiteral("Checking that every total matches"), 0, -1},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each case keeps one phase's bar range from leaking into the next;
        // changing a live view is tested separately below.
        app::ImportProgressView view(c.progress);
        EXPECT_EQ(view.statusLine()->text(), c.line);
        EXPECT_EQ(view.bar()->maximum(), c.maximum);
        if (c.maximum > 0) {
            EXPECT_EQ(view.bar()->value(), c.value);
        }
        const QStringList labels = testsupport::visibleLabelTexts(view);
        EXPECT_TRUE(labels.contains(QStringLiteral("Welcome to Tallyworth")));
        EXPECT_TRUE(labels.contains(
            QStringLiteral("Bringing over your receipts from Quillbin 2. Your old library is not changed.")));
        EXPECT_TRUE(testsupport::labelsNotPlain(view).isEmpty());
    }
}

// No events are processed between setProgress and the checks, so the line and the bar have to be
// updated inside the call itself.
TEST_F(ImportViewsTest, ANewProgressReplacesTheOldAtOnce)
{
    app::ImportProgressView view(std::nullopt);
    view.setProgress(LegacyImporter::Progress{Phase::receipts, 10, 40});
    EXPECT_EQ(view.statusLine()->text(), QStringLiteral("10 of 40 receipts"));
    EXPECT_EQ(view.bar()->maximum(), 40);
    EXPECT_EQ(view.bar()->value(), 10);

    // Leaving the receipts phase must also undo the measured bar. If the maximum stayed at 40, the
    // bar would look a quarter full while the totals are being checked.
    view.setProgress(LegacyImporter::Progress{Phase::verifying, 0, 0});
    EXPECT_EQ(view.statusLine()->text(), QStringLiteral("Checking that every total matches"));
    EXPECT_EQ(view.bar()->maximum(), 0);
}

TEST_F(ImportViewsTest, ProgressBeyondTheBarsRangeFillsInProportion)
{
    // QProgressBar keeps its range in int, which ends at 2,147,483,647, while this total is
    // 1,099,511,627,776. The low 32 bits of the total are all zero, so plain narrowing would
    // typically leave a maximum of 0. The cast comes before the shift because shifting a 32-bit
    // int by 40 is undefined.
    const qint64 total = qint64(1) << 40;
    app::ImportProgressView view(LegacyImporter::Progress{Phase::receipts, total / 2, total});
    // Has to hold before the division below, and also rules out a bar that fell back to running
    // without a maximum.
    ASSERT_GT(view.bar()->maximum(), 0);
    // The scale itself is left open; only the proportion counts. Half the total must land within
    // 0.001 of the middle of whatever range the view chose.
    EXPECT_NEAR(double(view.bar()->value()) / view.bar()->maximum(), 0.5, 0.001);
}

// --- Report ------------------------------------------------------------------

ImportReport::BookRow matchingRow(const QString& name, qint64 count, const char* total)
{
    ImportReport::BookRow row;
    row.name = name;
    // The legacy, imported and source figures start out equal, which is what makes a row match.
    // Tests get a mismatch by changing a single one of them afterwards.
    row.legacyCount = row.importedCount = row.sourceCount = count;
    row.legacyTotal = row.importedTotal = row.sourceTotal = dec(total);
    return row;
}

// Fields not set here keep their defaults, so a test that needs receipts, attachments or orphan
// images fills them in on the returned copy.
ImportReport report(QList<ImportReport::BookRow> books = {})
{
    ImportReport result;
    result.currencyCode = QStringLiteral("USD");
    result.books = std::move(books);
    return result;
}

struct TitleCase {
    const char* name;
    QList<ImportReport::BookRow> books;
    QString title;
    QColor color;
};

TEST_F(ImportViewsTest, ReportTitleSaysWhetherEveryBookMatches)
{
    // The legacy and imported totals still agree at 9.99; only the source total is a cent lower.
    // That one difference, in one of two books, has to turn the whole title to the orange wording.
    ImportReport::BookRow differing = matchingRow(QStringLiteral("B"), 3, "9.99");
    differing.sourceTotal = dec("9.98");
    const TitleCase cases[] = {
        {"no books", {}, QStringLiteral("Import complete: everything matches"), ui::ScreenStyle::green()},
        {"all match",
         {matchingRow(QStringLiteral("A"), 2, "1.50")},
         QStringLiteral("Import complete: everything matches"),
         ui::ScreenStyle::green()},
        {"one differs",
         {matchingRow(QStringLiteral("A"), 2, "1.50"), differing},
         QStringLiteral("Import finished with differences"),
         ui::ScreenStyle::orange()},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        app::ImportReportView view(report(c.books), [](bool) {});
        EXPECT_EQ(view.title()->text(), c.title);
        EXPECT_EQ(view.title()->palette().color(QPalette::WindowText), c.color);
        EXPECT_EQ(view.books()->rowCount(), c.books.size());
    }
}

struct MarkCase {
    const char* name;
    // Applied to a fresh matching row, so each case differs from a match in at most one field.
    std::function<void(ImportReport::BookRow&)> change;
    bool matches;
};

TEST_F(ImportViewsTest, EachBookRowShowsItsCountsTotalAndMark)
{
    // The imported cases change both the visible text and the mark: 1500 less 1 reads "1,499 of
    // 1,500". The source cases leave the count and total cells as they were, so the mark is the
    // only sign that something is wrong.
    const MarkCase cases[] = {
        {"everything equal", [](ImportReport::BookRow&) {}, true},
        {"imported count", [](ImportReport::BookRow& r) { r.importedCount -= 1; }, false},
        {"imported total", [](ImportReport::BookRow& r) { r.importedTotal = dec("1233.50"); }, false},
        {"source count", [](ImportReport::BookRow& r) { r.sourceCount += 1; }, false},
        {"source total", [](ImportReport::BookRow& r) { r.sourceTotal = dec("0"); }, false},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        ImportReport::BookRow row = matchingRow(markup, 1500, "1234.5");
        c.change(row);
        app::ImportReportView view(report({row}), [](bool) {});
        QTableWidget* table = view.books();
        // These two are assertions because item() returns null for a cell that does not exist, and
        // the lines below dereference what it returns.
        ASSERT_EQ(table->rowCount(), 1);
        ASSERT_EQ(table->columnCount(), 4);
        EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("Book"));
        EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Receipts"));
        EXPECT_EQ(table->horizontalHeaderItem(2)->text(), QStringLiteral("Total"));
        EXPECT_TRUE(table->horizontalHeaderItem(3)->text().isEmpty());
        EXPECT_EQ(table->columnWidth(3), 24);
        // Item views never read markup; the name stands as written.
        EXPECT_EQ(table->item(0, 0)->text(), markup);
        // The first number follows the imported count and the second is the legacy count, fixed at
        // 1,500. With the source count raised to 1,501 the cell must still read "1,500 of 1,500".
        EXPECT_EQ(table->item(0, 1)->text(),
                  QStringLiteral("%1 of 1,500").arg(ui::ScreenStyle::locale().toString(row.importedCount)));
        // The Total column shows the imported total, so the expected text changes only in the case
        // that alters that field.
        EXPECT_EQ(table->item(0, 2)->text(), row.importedTotal == dec("1234.5")
                                                 ? QStringLiteral("$1,234.50")
                                                 : QStringLiteral("$1,233.50"));
        const QTableWidgetItem* mark = table->item(0, 3);
        // The mark is an icon without text under an empty header, so its meaning has to be
        // available to assistive technology through this role.
        EXPECT_EQ(mark->data(Qt::AccessibleTextRole).toString(),
                  c.matches ? QStringLiteral("Matches") : QStringLiteral("Does not match"));
        EXPECT_EQ(mark->icon().name(),
                  ui::Symbols::themeName(c.matches ? u"checkmark.circle.fill" : u"xmark.octagon.fill"));
        EXPECT_FALSE(mark->icon().isNull());
    }
}

TEST_F(ImportViewsTest, TotalsAreWrittenInTheReportsCurrency)
{
    // The yen has no minor unit, so 1234 is written without decimals even though the fixture's
    // locale is a US one. The currency code comes from the report and not from the locale.
    ImportReport yen = report({matchingRow(QStringLiteral("A"), 1, "1234")});
    yen.currencyCode = QStringLiteral("JPY");
    app::ImportReportView view(yen, [](bool) {});
    EXPECT_EQ(view.books()->item(0, 2)->text(), QStringLiteral("¥1,234"));
}

// Both amounts lie exactly halfway between two cents. The negative one tells rounding away from
// zero, -$0.13, from rounding up, which would give -$0.12.
TEST_F(ImportViewsTest, TotalsRoundHalfAwayFromZero)
{
    // Half to even would write $0.12 and -$0.12.
    app::ImportReportView view(
        report({matchingRow(QStringLiteral("A"), 1, "0.125"), matchingRow(QStringLiteral("B"), 1, "-0.125")}),
        [](bool) {});
    EXPECT_EQ(view.books()->item(0, 2)->text(), QStringLiteral("$0.13"));
    EXPECT_EQ(view.books()->item(1, 2)->text(), QStringLiteral("-$0.13"));
}

struct SummaryCase {
    const char* name;
    // Applied after the receipt and attachment counts are set, so the first line is the same in
    // all cases.
    std::function<void(ImportReport&)> change;
    QStringList lines;
};

TEST_F(ImportViewsTest, SummaryLinesShowOnlyUnderTheirConditions)
{
    const QString first = QStringLiteral("1,200 receipts and 1,350 attachments imported.");
    // The last case uses the other grammatical number from the single cases: templates go from 1
    // to 2, unassigned receipts from 4 to 1, missing attachments from 2 to 1 and images from 3 to
    // 1. Together they cover the singular and plural of each sentence. It also fixes the order of
    // the lines.
    const SummaryCase cases[] = {
        {"nothing else", [](ImportReport&) {}, {first}},
        {"templates",
         [](ImportReport& r) { r.templatesConverted = 1; },
         {first, QStringLiteral("1 template became a pinned merchant.")}},
        {"unassigned",
         [](ImportReport& r) { r.unassignedReceipts = 4; },
         {first, QStringLiteral("4 receipts had no book and are in “Unassigned”.")}},
        {"renamed",
         [](ImportReport& r) {
             // Three names need the joined form with ", and", while the combined case below has
             // one name standing alone. The middle name contains %1, which must survive being put
             // into the sentence.
             r.renamedBooks = {QStringLiteral("Home (2)"), markup, QStringLiteral("Car")};
         },
         {first, QStringLiteral("Renamed to keep book names unique: Home (2), <b>x</b> %1 %lld, and Car")}},
        {"missing",
         [](ImportReport& r) {
             r.missingAttachments = {QStringLiteral("a.jpg"), QStringLiteral("b.png")};
         },
         {first, QStringLiteral("2 attachments could not be found in the old library.")}},
        {"orphans",
         [](ImportReport& r) {
             r.orphanImages = {QStringLiteral("1.jpg"), QStringLiteral("2.jpg"), QStringLiteral("3.jpg")};
         },
         {first, QStringLiteral(
                     "3 images in the old library were not attached to any receipt. They are still in the "
                     "old library; you can also import them as new receipts to review.")}},
        {"all, in order",
         [](ImportReport& r) {
             r.templatesConverted = 2;
             r.unassignedReceipts = 1;
             r.renamedBooks = {QStringLiteral("A")};
             r.missingAttachments = {QStringLiteral("m")};
             r.orphanImages = {QStringLiteral("o")};
         },
         {first, QStringLiteral("2 templates became pinned merchants."),
          QStringLiteral("1 receipt had no book and is in “Unassigned”."),
          QStringLiteral("Renamed to keep book names unique: A"),
          QStringLiteral("1 attachment could not be found in the old library."),
          QStringLiteral("1 image in the old library was not attached to any receipt. It is still in the old "
                         "library; you can also import it as a new receipt to review.")}},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        ImportReport r = report();
        r.receiptsImported = 1200;
        r.attachmentsImported = 1350;
        c.change(r);
        app::ImportReportView view(r, [](bool) {});
        // Comparing the whole list checks the wording, the order and the absence of lines whose
        // condition is not met.
        QStringList shown;
        for (const QLabel* line : view.summaryLines())
            shown.append(line->text());
        EXPECT_EQ(shown, c.lines);
        for (const QLabel* line : view.summaryLines()) {
            const bool missing = line->text().contains(QStringLiteral("could not be found"));
            // The comparison works in both directions: the line about missing attachments must be
            // orange, and the other lines must not be.
            EXPECT_EQ(line->palette().color(QPalette::WindowText) == ui::ScreenStyle::orange(), missing);
        }
        EXPECT_TRUE(testsupport::labelsNotPlain(view).isEmpty());
    }
}

TEST_F(ImportViewsTest, WithoutOrphanImagesOnlyContinueIsOffered)
{
    QList<bool> calls;
    app::ImportReportView view(report(), [&calls](bool orphans) { calls.append(orphans); });
    // Without orphan images the button is not created at all, so callers of this accessor have to
    // expect null.
    EXPECT_EQ(view.importImagesButton(), nullptr);
    EXPECT_EQ(testsupport::visibleButtonTexts(view), QStringList{QStringLiteral("Continue")});
    EXPECT_TRUE(view.continueButton()->isDefault());

    QTest::mouseClick(view.continueButton(), Qt::LeftButton);
    // The callback's argument says whether the orphan images are to be imported too; Continue
    // passes false.
    EXPECT_EQ(calls, QList<bool>{false});
}

TEST_F(ImportViewsTest, OrphanImagesCanBeImportedToo)
{
    QList<bool> calls;
    ImportReport r = report();
    r.orphanImages = {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")};
    app::ImportReportView view(r, [&calls](bool orphans) { calls.append(orphans); });
    showActive(view);
    EXPECT_EQ(testsupport::visibleButtonTexts(view),
              (QStringList{QStringLiteral("Import 3 Images to Needs Review"), QStringLiteral("Continue")}));
    EXPECT_FALSE(view.importImagesButton()->isDefault());
    // Positions mean something only once the layout has run, which is why the view is shown before
    // this check.
    EXPECT_LT(view.importImagesButton()->x(), view.continueButton()->x());

    QTest::mouseClick(view.importImagesButton(), Qt::LeftButton);
    QTest::mouseClick(view.continueButton(), Qt::LeftButton);
    // Return goes to the default button, Continue, which accounts for the last false. The callback
    // runs once for each press, since the view does not shut itself off after the first.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(calls, (QList<bool>{true, false, false}));
}

TEST_F(ImportViewsTest, ReportStaysWithinItsWidthInAWideWindow)
{
    app::ImportReportView view(report({matchingRow(QStringLiteral("A"), 1, "1")}), [](bool) {});
    view.resize(2000, 900);
    view.show();
    // Lets the pending layout work finish, so that the geometry read below is final.
    QApplication::processEvents();
    const QWidget* content = view.books()->parentWidget();
    EXPECT_EQ(content->width(), 720);
    // Compares the left and right margins. Centred content 720 wide in 2000 starts at 640, and
    // right() gives 1359 because QRect counts the last pixel inside, so 2000 - 1359 - 1 is 640 as
    // well. One pixel of slack allows for an odd remainder.
    EXPECT_LE(std::abs(content->x() - (view.width() - content->geometry().right() - 1)), 1);
    EXPECT_GE(view.books()->height(), 140);
}

// --- Failed ------------------------------------------------------------------

TEST_F(ImportViewsTest, FailedViewShowsTheMessageAsWrittenAndOffersBothWaysOn)
{
    // Separate counters show that each button runs its own callback and leaves the other alone.
    int retries = 0;
    int empties = 0;
    app::ImportFailedView view(
        markup, [&retries] { ++retries; }, [&empties] { ++empties; });
    showActive(view);
    const QStringList labels = testsupport::visibleLabelTexts(view);
    EXPECT_TRUE(labels.contains(QStringLiteral("The import did not finish")));
    EXPECT_EQ(view.messageLabel()->text(), markup);
    EXPECT_TRUE(testsupport::labelsNotPlain(view).isEmpty());
    EXPECT_EQ(testsupport::visibleButtonTexts(view),
              (QStringList{QStringLiteral("Start with an Empty Library"), QStringLiteral("Try Again")}));
    EXPECT_TRUE(view.retryButton()->isDefault());
    EXPECT_TRUE(ui::ScreenStyle::isProminent(view.retryButton()));
    EXPECT_FALSE(view.startEmptyButton()->isDefault());

    QTest::mouseClick(view.startEmptyButton(), Qt::LeftButton);
    EXPECT_EQ(empties, 1);
    EXPECT_EQ(retries, 0);
    QTest::mouseClick(view.retryButton(), Qt::LeftButton);
    // Return triggers the default button, so retries reaches 2 with one click and one key press
    // while empties stays at 1. Starting empty is thus never what a stray Return does here.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(retries, 2);
    EXPECT_EQ(empties, 1);
}

} // namespace
