// Texts as people read them: counted texts in the plural form of their
// count, outside text shown as it stands where Qt would read markup, one
// way of writing a receipt's day, and words that are true on this system.

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Inspector/Fields/DayPicker.h"
#include "QBUI/Inspector/Fields/PurchaseDateField.h"
#include "QBUI/Inspector/Fields/TagsField.h"
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/ReceiptEditing/ListCellCommits.h"
#include "QBUI/ReceiptList/LibraryPrinting.h"
#include "QBUI/ReceiptList/ReceiptListMenu.h"
#include "QBUI/ReceiptList/ReceiptTableModel.h"
#include "QBUI/Services/BackupCoordinator.h"
#include "QBUI/Services/BackupsSettings.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Sheets/DeleteForeverDialog.h"
#include "QBUI/Sheets/ProgressSheet.h"
#include "QBUI/Toolbar/TokenSearchField.h"
#include "QBUI/Toolbar/TokenTitles.h"

#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Storage/StorageError.h"

#include "Platform/Foundation/Calendar.h"

#include "ScopedLocale.h"
#include "SheetFixture.h"
#include "WidgetTexts.h"

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace qb::ui {
namespace {

using Token = core::ReceiptFilter::Token;

// What a tooltip shows of `tip`: Qt reads it as markup when it looks like
// markup, and as it stands otherwise.
QString shownToolTip(const QString& tip)
{
    // A title `<b>x</b>` put in unescaped comes back from here as `x`, so comparing the result
    // with the title shows whether the tip was escaped where Qt needs it.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// For tests that need a library, a model or actions. Those that need only the application are
// plain TESTs.
class WordsTest : public testsupport::SheetFixture {
protected:
    // The tool button under `root` read out as `name`.
    static QToolButton* button(const QWidget& root, const QString& name)
    {
        // Searches children at any depth and compares the whole accessible name. The result is
        // null when nothing matches, so callers assert on it before they use it.
        for (QToolButton* found : root.findChildren<QToolButton*>()) {
            if (found->accessibleName() == name)
                return found;
        }
        return nullptr;
    }
};

// --- Plural forms ------------------------------------------------------------

TEST(PluralFormsTest, countedTextsTakeTheFormOfTheirCount)
{
    // Translated texts come from the translators of the application, so it has to exist before a
    // text is asked for.
    testsupport::widgetApplication();
    // Only the count varies; the path and both flags are the same for each text, so a difference
    // between them comes from the plural form.
    const auto restoreQuestion = [](int count) {
        BackupsSettings::Backup backup;
        backup.path = QStringLiteral("/backups/one");
        backup.info.receiptCount = count;
        return BackupsSettings::confirmationText(backup, false, false);
    };
    // `text` makes the text for a count, and `forZeroOneTwo` is indexed by that same count. In
    // English zero takes the plural form, so only the middle entry is singular.
    const struct {
        const char* name;
        std::function<QString(int)> text;
        std::array<QString, 3> forZeroOneTwo;
    } cases[] = {
        {"deleting for good",
         [](int n) { return DeleteForeverDialog::questionTitle(n); },
         {QStringLiteral("Delete 0 receipts immediately?"), QStringLiteral("Delete 1 receipt immediately?"),
          QStringLiteral("Delete 2 receipts immediately?")}},
        {"receipts kept after deleting for good",
         [](int n) { return DeleteForeverDialog::failureText(n, QStringLiteral("disk full")); },
         {QStringLiteral("0 receipts could not be deleted and are still in Recently Deleted. (disk full)"),
          QStringLiteral("1 receipt could not be deleted and is still in Recently Deleted. (disk full)"),
          QStringLiteral("2 receipts could not be deleted and are still in Recently Deleted. (disk full)")}},
        {"progress of deleting for good",
         [](int n) {
             // The first number is what is done, the second the total. The noun follows the total:
             // "0 of 1 receipt", although zero are done.
             return ProgressSheet::text(LibraryModel::WorkProgress{0, n});
         },
         {QStringLiteral("Deleting 0 of 0 receipts…"), QStringLiteral("Deleting 0 of 1 receipt…"),
          QStringLiteral("Deleting 0 of 2 receipts…")}},
        {"restoring a backup",
         restoreQuestion,
         {QStringLiteral("Tallyworth will restart and replace the library with this backup (0 receipts). The "
                         "current library is backed up first."),
          QStringLiteral("Tallyworth will restart and replace the library with this backup (1 receipt). The "
                         "current library is backed up first."),
          QStringLiteral("Tallyworth will restart and replace the library with this backup (2 receipts). The "
                         "current library is backed up first.")}},
        {"files missing from a backup",
         [](int n) {
             // The backup error is wrapped in a storage error, so this also checks that the count
             // gets through the wrapping into the words.
             return BackupCoordinator::describe(
                 core::StorageError(core::LibraryBackup::BackupError::missingAttachmentFiles(n)));
         },
         {QStringLiteral("0 attachment files are missing."), QStringLiteral("1 attachment file is missing."),
          QStringLiteral("2 attachment files are missing.")}},
        {"a token of rules",
         [](int n) { return TokenTitles::title(Token::anyOf(QList<Token>(n, Token::yesterday()))); },
         {QStringLiteral("Any of 0 rules"), QStringLiteral("Any of 1 rule"),
          QStringLiteral("Any of 2 rules")}},
        {"a token of days",
         [](int n) { return TokenTitles::title(Token::lastDays(n + 2)); },
         {QStringLiteral("Last 2 Days"), QStringLiteral("Last 3 Days"), QStringLiteral("Last 4 Days")}},
    };
    // The row of days adds 2 to the count, so its three texts are for 2, 3 and 4 days and all are
    // plural.
    for (const auto& next : cases) {
        for (int count = 0; count <= 2; ++count)
            EXPECT_EQ(next.text(count), next.forZeroOneTwo[count]) << next.name << ", " << count;
    }
}

// Counted texts of the settings panes and the Insights screen, as the
// translations give them for one and for two.
TEST(PluralFormsTest, panesAndInsightsCountInTheSingularForOne)
{
    // Building the panes is not needed: the texts are asked for by context and source. Both must
    // match the translation entry to the letter, otherwise Qt hands back the source with only the
    // number filled in, such as "Delete 1 cards?".
    testsupport::widgetApplication();
    const struct {
        const char* context;
        const char* source;
        const char* one;
        const char* two;
    } cases[] = {
        {"qb::ui::CardManager", "Delete %n cards?", "Delete 1 card?", "Delete 2 cards?"},
        {"qb::ui::FieldsSettings", "%n document types selected", "1 document type selected",
         "2 document types selected"},
        {"qb::ui::TypeFieldsForm", "%n fields have the same name as another field.",
         "1 field has the same name as another field.", "2 fields have the same name as another field."},
        {"qb::ui::CustomFieldEditor", "Replace Merchant on %n Receipts", "Replace Merchant on 1 Receipt",
         "Replace Merchant on 2 Receipts"},
        {"qb::ui::InsightsView", "%n receipts have no purchase date and use the day they were added.",
         "1 receipt has no purchase date and uses the day it was added.",
         "2 receipts have no purchase date and use the day they were added."},
        {"qb::ui::TaxSummaryTable",
         "%n business receipts (%1) are in a personal category such as medical and are not included. Check "
         "their category or turn off Business expense.",
         "1 business receipt (%1) is in a personal category such as medical and is not included. Check its "
         "category or turn off Business expense.",
         "2 business receipts (%1) are in a personal category such as medical and are not included. Check "
         "their category or turn off Business expense."},
    };
    for (const auto& next : cases) {
        // The count of one is what proves the translation is there, because its words differ from
        // the source in each row. `translate` fills in only %n, so %1 stays in the tax text as it
        // is.
        EXPECT_EQ(QCoreApplication::translate(next.context, next.source, nullptr, 1),
                  QString::fromUtf8(next.one))
            << next.source;
        // For two, the expected text equals the source with the number put in, so this guards the
        // plural entry against a wrong wording.
        EXPECT_EQ(QCoreApplication::translate(next.context, next.source, nullptr, 2),
                  QString::fromUtf8(next.two))
            << next.source;
    }
}

TEST_F(WordsTest, theUndoStepsOfOneReceiptAreNamedInTheSingular)
{
    const auto one = receipt(QStringLiteral("one"));
    const auto two = receipt(QStringLiteral("two"));
    // The receipts are saved and the model reloaded before the actions run, so that the ids handed
    // to them are known to both.
    saveSetUp();
    model().reload();
    settle();
    // The same call deletes and restores. The receipt is in the library now, so the first call
    // deletes it and the second, with the same id, brings it back. The third then finds both
    // receipts undeleted and deletes two.
    actions().deleteOrRestore({one->id()});
    settle();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Delete 1 Receipt"));
    actions().deleteOrRestore({one->id()});
    settle();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Restore 1 Receipt"));
    actions().deleteOrRestore({one->id(), two->id()});
    settle();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Delete 2 Receipts"));
}

// --- Outside text where Qt reads markup -------------------------------------

TEST_F(WordsTest, aSearchTokensTooltipShowsItsTitleAsItStands)
{
    // Two of these hold tags. "a &lt; b" has no tag, but Qt takes the entity for markup and would
    // show "a < b". "Fish & Chips" does not count as markup, so escaping it needlessly would show
    // up as "&amp;".
    for (const QString& typed : {QStringLiteral("<b>x</b>"), QStringLiteral("Fish & Chips"),
                                 QStringLiteral("a &lt; b"), QStringLiteral("<img src=x>")}) {
        SCOPED_TRACE(typed.toStdString());
        model().setTokens({Token::merchant(typed)});
        TokenSearchField field(model());
        const QString title = QStringLiteral("Merchant contains “%1”").arg(typed);
        // The chip is looked up by its accessible name, which must be the plain title, while the
        // tooltip may hold an escaped form that reads the same.
        QToolButton* chip = button(field, title);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(shownToolTip(chip->toolTip()), title);
    }
}

TEST_F(WordsTest, aTagsRemoveButtonShowsItsNameAsItStands)
{
    const auto shown = receipt(QStringLiteral("n"));
    shown->setTags({tag(QStringLiteral("<b>x</b>")), tag(QStringLiteral("Fish & Chips"))});
    saveSetUp();
    TagsField field(model());
    field.setReceipt(shown);
    for (const QString& name : {QStringLiteral("<b>x</b>"), QStringLiteral("Fish & Chips")}) {
        // The accessible name and the shown tooltip are the same words. Looking the button up by
        // name therefore checks the first, and the comparison below checks the second.
        QToolButton* remove = button(field, QStringLiteral("Remove tag %1").arg(name));
        ASSERT_NE(remove, nullptr) << name.toStdString();
        EXPECT_EQ(shownToolTip(remove->toolTip()), QStringLiteral("Remove tag %1").arg(name));
    }
}

TEST(PlainTextsTest, aMessageBoxShowsItsInformativeTextAsItStands)
{
    testsupport::widgetApplication();
    QMessageBox box;
    box.setText(QStringLiteral("<i>Shop</i>"));
    box.setInformativeText(QStringLiteral("“<b>x</b>.pdf” could not be read."));
    // Comes after both texts are set, because QMessageBox creates the label for the informative
    // text only once there is such a text.
    ScreenStyle::showPlainTexts(box);
    EXPECT_EQ(testsupport::labelsNotPlain(box), QStringList());
}

// --- One way of writing a day -----------------------------------------------

TEST_F(WordsTest, aReceiptsDayReadsTheSameInTheListTheInspectorTheCellEditorAndThePrintout)
{
    // The locales differ in the order of day and month and in how the month is written, so a
    // pattern fixed in one of the four places fails in at least one row.
    const struct {
        const char* locale;
        QString expected;
    } cases[] = {
        {"en_US", QStringLiteral("Mar 14, 2025")},
        {"en_GB", QStringLiteral("14 Mar 2025")},
        {"de_DE", QStringLiteral("14. März 2025")},
    };
    for (const auto& next : cases) {
        SCOPED_TRACE(next.locale);
        // Declared before the receipt and the widgets, so that everything built in this pass reads
        // the pinned locale.
        const testsupport::ScopedLocale pinned(QString::fromLatin1(next.locale));
        const auto shown = receipt(QStringLiteral("dated"));
        shown->setMerchantName(QStringLiteral("Shop"));
        // Noon, not midnight, keeps the receipt on the 14th even if a reader shifts the time by a
        // few hours.
        shown->setPurchaseDate(foundation::Calendar::current().date(2025, 3, 14)->addingSeconds(12 * 3600.0));
        saveSetUp();
        model().reload();

        ReceiptTableModel table(model());
        settle();
        // One row also shows that the receipt of the previous pass is gone, so row 0 is the one
        // just made.
        ASSERT_EQ(table.rowCount(), 1);
        const QString list = table.data(table.index(0, table.columnIndex(u"date"))).toString();

        PurchaseDateField field(model());
        field.setReceipt(shown);
        const QString inspector = field.picker()->text();

        ListCellCommits commits(model());
        const auto editor =
            commits.textEditor(ListColumn(ListColumn::Kind::date), *shown, foundation::Locale::current());
        ASSERT_TRUE(editor.has_value());

        // The printout goes its own way: a request and options are taken from the model, and the
        // receipts are then read from the container.
        const auto report = LibraryPrinting::read(*container_, LibraryPrinting::request(model()),
                                                  LibraryPrinting::options(model()));
        ASSERT_TRUE(report.ok());
        ASSERT_EQ(report->set.receipts.size(), 1);
        // Formats with the locale carried in the report's options, so that locale has to be the
        // pinned one too.
        const QString printed = ReportColumn(ReportColumn::Kind::date)
                                    .text(report->set.receipts.first(), report->options,
                                          exporting::MoneyFormat{report->options.locale});

        // The four texts are compared as one list, so a failure prints all of them and shows which
        // place differs.
        EXPECT_EQ((QStringList{list, inspector, editor->text, printed}), QStringList(4, next.expected));
        // Deleted and saved so that the next locale starts without it; otherwise the next pass
        // would find two rows.
        context().deleteObject(shown);
        saveSetUp();
    }
}

// --- Words true on this system ----------------------------------------------

TEST_F(WordsTest, noTextOfTheLibraryWindowSpeaksOfAnotherSystem)
{
    // Declared before the window, which is given its address, so that it is destroyed after the
    // window.
    CaptureCoordinator capture(model());
    LibraryWindow window(model(), actions(), &capture);
    window.resize(1240, 800);
    window.show();
    settle();
    const QStringList empty = testsupport::allTexts(window);
    // Shows that texts were read at all. With an empty list the check that follows would pass
    // without having looked at anything.
    EXPECT_TRUE(empty.contains(QStringLiteral("No Receipts Yet"))) << "the empty list's words are read";
    EXPECT_EQ(testsupport::textsOfAnotherSystem(empty), QStringList());

    const auto shown = receipt(QStringLiteral("n"));
    // An attachment and, further down, a selection bring up texts that the empty window does not
    // have.
    ASSERT_TRUE(capture::AttachmentActions::attachData(pngBytes(), QStringLiteral("scan.png"), *shown).ok());
    saveSetUp();
    model().reload();
    model().setSelection({shown->id()});
    settle();
    EXPECT_EQ(testsupport::textsOfAnotherSystem(testsupport::allTexts(window)), QStringList());
    QMenu menu;
    // The menu is filled without being opened, so its items can be read without an event loop of
    // its own.
    ReceiptListMenu::build(menu, actions(), {shown->id()});
    const QStringList items = testsupport::allTexts(menu);
    // The same guard as for the window: a known item must be there before the absence of other
    // words means something.
    EXPECT_TRUE(items.contains(QStringLiteral("Open in Another Program")));
    EXPECT_EQ(testsupport::textsOfAnotherSystem(items), QStringList());
}

} // namespace
} // namespace qb::ui
