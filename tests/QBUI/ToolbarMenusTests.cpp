/*
 * Checks the tool bar and its period, sort and export menus against a live library model. Most
 * tests work in both directions: they change the model and read the ticks, titles and enabled
 * states, or trigger an action and read the model. Menus are not opened on screen, so where a menu
 * refreshes on opening the test emits aboutToShow itself. Tests that need receipts, fields or
 * merchants save them through the fixture's context and reload the model before building the menu
 * or bar. Receipts made by commands are counted with SQL in the store's file.
 */
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/Menus/ExportMenu.h"
#include "QBUI/Toolbar/LibraryToolbar.h"
#include "QBUI/Toolbar/PeriodMenu.h"
#include "QBUI/Toolbar/SortMenu.h"
#include "QBUI/Toolbar/TokenSearchField.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"

#include "SqliteShell.h"
#include "ToolbarFixture.h"

#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>

namespace qb::ui {
namespace {

using namespace Qt::StringLiterals;

using core::ReceiptFilter;
using core::ReceiptSort;
using core::ReceiptThenBy;
using Token = ReceiptFilter::Token;

class ToolbarMenusTest : public testsupport::ToolbarTest {
protected:
    // The entries a person sees, and which of them are ticked.
    static QStringList shown(const QMenu& menu, bool tickedOnly = false)
    {
        QStringList texts;
        // Goes through the menu's own entries in order and not into submenus, so comparing the
        // result also checks the order. Hidden entries count as absent.
        for (const QAction* action : menu.actions()) {
            if (action->isVisible() && !action->isSeparator() && (!tickedOnly || action->isChecked()))
                texts.append(action->text());
        }
        return texts;
    }

    void addReceipt(const QString& merchant, qint64 total)
    {
        auto receipt =
            core::Receipt::make(foundation::Decimal(static_cast<long long>(total)), QStringLiteral("EUR"));
        receipt->setMerchantName(merchant);
        context().insert(receipt);
        // ASSERT_TRUE returns from the function it stands in, which is why this helper returns
        // nothing.
        ASSERT_TRUE(context().save().ok());
    }

    // Reads the store's file from outside the model, so it sees just what has been saved.
    QString shell(const QString& sql) { return testsupport::sqliteShell(container->path(), sql); }
};

TEST_F(ToolbarMenusTest, PeriodMenuPutsOneDateTokenAfterTheOthers)
{
    PeriodMenu menu(*model);
    EXPECT_EQ(shown(menu), QStringList({u"All Dates"_s, u"Today"_s, u"Yesterday"_s, u"Last 30 Days"_s,
                                        u"Last 90 Days"_s, u"Last 12 Months"_s}));
    // No date token means All Dates, which therefore starts out ticked.
    EXPECT_EQ(shown(menu, true), QStringList{u"All Dates"_s});

    const Token merchant = Token::merchant(QStringLiteral("Bakery"));
    model->setTokens({Token::lastDays(30), merchant});
    EXPECT_EQ(shown(menu, true), QStringList{u"Last 30 Days"_s});
    menu.actionFor(Token::yesterday())->trigger();
    // The old period stood before the merchant. Choosing another removes it and appends the new
    // one, so {30 days, merchant} becomes {merchant, yesterday}.
    EXPECT_EQ(model->tokens(), (QList<Token>{merchant, Token::yesterday()}));
    EXPECT_EQ(shown(menu, true), QStringList{u"Yesterday"_s});
    EXPECT_EQ(menu.labelTitle(), QStringLiteral("Yesterday"));

    // Choosing the active period again moves it to the end.
    model->setTokens({Token::yesterday(), merchant});
    menu.actionFor(Token::yesterday())->trigger();
    EXPECT_EQ(model->tokens(), (QList<Token>{merchant, Token::yesterday()}));
    // A checkable action outside an exclusive group loses its tick when triggered again, so the
    // menu has to end up ticked in spite of the click.
    EXPECT_TRUE(menu.actionFor(Token::yesterday())->isChecked());

    menu.allDatesAction()->trigger();
    // Just the date token goes; the merchant stays.
    EXPECT_EQ(model->tokens(), QList<Token>{merchant});
    EXPECT_EQ(shown(menu, true), QStringList{u"All Dates"_s});
    EXPECT_EQ(menu.labelTitle(), QStringLiteral("All Dates"));

    // Without a date token All Dates changes nothing, ticked or not.
    QSignalSpy changes(model.get(), &LibraryModel::tokensChanged);
    menu.allDatesAction()->trigger();
    // No signal at all, so listeners do no work for a choice that changes nothing.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(menu.allDatesAction()->isChecked());
}

TEST_F(ToolbarMenusTest, TheLastDateTokenIsTheActivePeriodEvenWithoutAnEntry)
{
    PeriodMenu menu(*model);
    model->setTokens({Token::year(2024), Token::lastDays(90)});
    // The model keeps only the last date token; the menu reads what remains.
    EXPECT_EQ(PeriodMenu::activePeriod({Token::year(2024), Token::uncategorized(), Token::lastDays(90)}),
              Token::lastDays(90));
    EXPECT_EQ(menu.labelTitle(), QStringLiteral("Last 90 Days"));
    EXPECT_EQ(shown(menu, true), QStringList{u"Last 90 Days"_s});

    model->setTokens({Token::month(2025, 3)});
    // A month has no entry in the menu, so the title comes from the token itself. Nothing is
    // ticked then, not even All Dates, because a period is active.
    EXPECT_EQ(menu.labelTitle(), QStringLiteral("March 2025"));
    EXPECT_TRUE(shown(menu, true).isEmpty());
}

TEST_F(ToolbarMenusTest, SortMenuListsTheSortsOfTheMomentAndTicksTheCurrent)
{
    SortMenu menu(*model);
    // Eight sorts; the positions used further down count into this list.
    const QStringList everyday{
        u"Date, Newest First"_s,    u"Date, Oldest First"_s,   u"Merchant, A to Z"_s, u"Merchant, Z to A"_s,
        u"Amount, Highest First"_s, u"Amount, Lowest First"_s, u"Recently Added"_s,   u"Card"_s};
    const QStringList thenBys{u"Date, Newest First"_s,    u"Date, Oldest First"_s,   u"Merchant, A to Z"_s,
                              u"Amount, Highest First"_s, u"Amount, Lowest First"_s, u"Category"_s};
    EXPECT_EQ(shown(menu), everyday + thenBys);
    // The same title twice: once as the sort and once as the then-by, which share one menu. Sorts
    // come first, so first() on the ticked entries below means the sort.
    EXPECT_EQ(shown(menu, true), QStringList({u"Date, Newest First"_s, u"Date, Newest First"_s}));

    // Sorts listed only while current, each at its own place.
    const struct {
        ReceiptSort sort;
        // Position in the everyday list: 7 puts the entry between Recently Added and Card, 8 puts
        // it after Card at the end.
        qsizetype at;
        QString title;
    } onlyWhenCurrent[] = {{ReceiptSort::addedOldest, 7, u"Added, Oldest First"_s},
                           {ReceiptSort::payBy, 7, u"Pay By"_s},
                           {ReceiptSort::notes, 8, u"Notes"_s},
                           {ReceiptSort::customField, 8, u"Custom Field"_s},
                           {ReceiptSort::fileName, 8, u"File Name"_s}};
    for (const auto& c : onlyWhenCurrent) {
        SCOPED_TRACE(c.title.toStdString());
        model->setSort(c.sort);
        // Starts from the plain list each time, so an entry left over from the previous sort would
        // fail the comparison.
        QStringList expected = everyday;
        expected.insert(c.at, c.title);
        // Only the sorts are compared; the then-by entries follow them.
        EXPECT_EQ(shown(menu).mid(0, expected.size()), expected);
        EXPECT_EQ(shown(menu, true).first(), c.title);
    }

    // Return By outside the Returns list: not listed, nothing ticked.
    model->setSort(ReceiptSort::returnBy);
    EXPECT_FALSE(shown(menu).contains(u"Return By"_s));
    EXPECT_EQ(shown(menu, true), QStringList{u"Date, Newest First"_s}); // the then-by alone
    model->setScope(ReceiptFilter::Scope::returns());
    // The current sort passed here is the default one, so it is the second argument alone that
    // lists Return By.
    EXPECT_EQ(SortMenu::sortChoices(ReceiptSort::dateNewest, true).at(7), ReceiptSort::returnBy);
    // The sort was set before the scope changed and is still Return By; now it has an entry that
    // can carry the tick.
    EXPECT_EQ(shown(menu, true).first(), QStringLiteral("Return By"));
}

TEST_F(ToolbarMenusTest, ThenByShowsTheEffectiveOrderAndDisablesWhatAddsNothing)
{
    SortMenu menu(*model);
    const struct {
        ReceiptSort sort;
        // What the model keeps, as opposed to `ticked`, which is the order in effect. They differ
        // when the stored choice adds nothing to the sort: Category then by Category falls back to
        // the newest date, while Merchant then by lowest amount stays as it is.
        ReceiptThenBy stored;
        ReceiptThenBy ticked;
        QList<ReceiptThenBy> enabled;
    } cases[] = {
        {ReceiptSort::added, ReceiptThenBy::merchant, ReceiptThenBy::dateNewest, {ReceiptThenBy::dateNewest}},
        {ReceiptSort::category,
         ReceiptThenBy::category,
         ReceiptThenBy::dateNewest,
         {ReceiptThenBy::dateNewest, ReceiptThenBy::dateOldest, ReceiptThenBy::merchant,
          ReceiptThenBy::amountHighest, ReceiptThenBy::amountLowest}},
        {ReceiptSort::merchant,
         ReceiptThenBy::amountLowest,
         ReceiptThenBy::amountLowest,
         {ReceiptThenBy::dateNewest, ReceiptThenBy::dateOldest, ReceiptThenBy::amountHighest,
          ReceiptThenBy::amountLowest, ReceiptThenBy::category}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sort));
        model->setThenBy(c.stored);
        model->setSort(c.sort);
        // The menu is never opened here, so the signal that would come with opening it is sent by
        // hand before its entries are read.
        Q_EMIT menu.aboutToShow();
        // Walks through every then-by, so a second tick or an entry enabled by mistake fails as
        // well.
        for (ReceiptThenBy thenBy : foundation::allCases<ReceiptThenBy>()) {
            EXPECT_EQ(menu.thenByAction(thenBy)->isChecked(), thenBy == c.ticked);
            EXPECT_EQ(menu.thenByAction(thenBy)->isEnabled(), c.enabled.contains(thenBy));
        }
        // Looking does not change what is stored.
        EXPECT_EQ(model->thenBy(), c.stored);
    }
    // Merchant is still the sort from the last case, and Category is among the then-bys enabled
    // for it.
    menu.thenByAction(ReceiptThenBy::category)->trigger();
    EXPECT_EQ(model->thenBy(), ReceiptThenBy::category);
    EXPECT_TRUE(menu.thenByAction(ReceiptThenBy::category)->isChecked());
}

TEST_F(ToolbarMenusTest, ChoosingASortReordersTheStoredReceipts)
{
    // Added as 5, 500, 50, which is neither the expected order nor its reverse, so the result
    // below cannot come from the order of insertion.
    addReceipt(QStringLiteral("Small"), 5);
    addReceipt(QStringLiteral("Large"), 500);
    addReceipt(QStringLiteral("Middle"), 50);
    auto field = core::CustomField::make(QStringLiteral("Project & Code"), core::CustomFieldKind::text);
    context().insert(field);
    ASSERT_TRUE(context().save().ok());
    // The receipts went in through the context and not through a command of the model, so its rows
    // are read anew before the menu is used.
    model->reload();
    SortMenu menu(*model);

    menu.sortAction(ReceiptSort::totalHighest)->trigger();
    EXPECT_EQ(model->sort(), ReceiptSort::totalHighest);
    QStringList merchants;
    for (const auto& row : model->rows())
        merchants.append(row->merchantName().value_or(QString()));
    EXPECT_EQ(merchants, QStringList({u"Large"_s, u"Middle"_s, u"Small"_s}));
    EXPECT_EQ(shown(menu, true).first(), QStringLiteral("Amount, Highest First"));

    // A ticked entry chosen again stays ticked.
    menu.sortAction(ReceiptSort::totalHighest)->trigger();
    // As with the periods, a second click must not leave the current choice without its tick.
    EXPECT_TRUE(menu.sortAction(ReceiptSort::totalHighest)->isChecked());

    model->sortByCustomField(field->id(), true);
    Q_EMIT menu.aboutToShow();
    // The entry takes the field's name. A single & in a menu text marks a shortcut letter, so it
    // is doubled to appear as one &.
    EXPECT_EQ(menu.sortAction(ReceiptSort::customField)->text(), QStringLiteral("Project && Code"));
    EXPECT_TRUE(menu.sortAction(ReceiptSort::customField)->isChecked());
}

TEST_F(ToolbarMenusTest, ExportEntriesSelectTheirReceiptsAndAskForTheSheet)
{
    // No receipt in the store has this id; the menu works with the ids it was given.
    const QUuid id = QUuid::createUuid();
    ExportMenu menu(*model, {id});
    EXPECT_EQ(menu.title(), QStringLiteral("Export"));
    EXPECT_EQ(shown(menu),
              QStringList({u"Excel Workbook…"_s, u"CSV…"_s, u"PDF Report…"_s, u"Original Files…"_s}));
    const ExportKind kinds[] = {ExportKind::excel, ExportKind::csv, ExportKind::pdf, ExportKind::originals};
    // Runs over the raw actions while kinds[] is matched by index, so the menu must hold exactly
    // these four in this order, without separators.
    for (qsizetype i = 0; i < menu.actions().size(); ++i) {
        QAction* action = menu.actions()[i];
        EXPECT_TRUE(action->isEnabled());
        // Cleared before each trigger, so the request checked below comes from this entry and not
        // from the one before.
        model->setExportRequest(std::nullopt);
        action->trigger();
        EXPECT_EQ(model->exportRequest(), kinds[i]);
        EXPECT_EQ(model->selection(), QSet<QUuid>({id}));
    }
}

TEST_F(ToolbarMenusTest, ToolbarItemsFollowTheModel)
{
    QMainWindow window;
    QToolBar* bar = window.addToolBar(QStringLiteral("Library"));
    ReceiptActions actions(*model);
    auto* toolbar = new LibraryToolbar(*bar, *model, actions);
    window.show();

    QStringList items;
    // Collects only visible actions that have a text. The period and sort buttons are not in the
    // expected list and are checked on their own below.
    for (QAction* action : bar->actions()) {
        if (action->isVisible() && !action->text().isEmpty())
            items.append(action->text());
    }
    EXPECT_EQ(items, QStringList({u"New Receipt"_s, u"List"_s, u"Grid"_s, u"Save Search…"_s, u"Preview"_s,
                                  u"Inspector"_s}));
    // Hidden because no merchant is pinned in this store; the test at the end covers the other
    // case.
    EXPECT_FALSE(toolbar->templatesItem()->isVisible());
    EXPECT_EQ(toolbar->periodButton()->text(), QStringLiteral("All Dates"));
    EXPECT_EQ(toolbar->sortButton()->text(), QStringLiteral("Sort By"));
    EXPECT_EQ(toolbar->saveSearchAction()->toolTip(),
              QStringLiteral("Keep this search as a smart folder in the sidebar"));

    // Save Search… wants raw text (spaces count) or a token.
    ASSERT_TRUE(presentsCreateSheet(CreateRequest::smartFolder));
    EXPECT_FALSE(toolbar->saveSearchAction()->isEnabled());
    model->setSearchText(QStringLiteral("  "));
    // Two spaces are enough: the text is not trimmed before it is judged.
    EXPECT_TRUE(toolbar->saveSearchAction()->isEnabled());
    model->setSearchText(QString());
    model->setTokens({Token::lastDays(1)});
    EXPECT_TRUE(toolbar->saveSearchAction()->isEnabled());
    // A period of the last one day carries the title Today, the same as the menu's entry.
    EXPECT_EQ(toolbar->periodButton()->text(), QStringLiteral("Today"));
    toolbar->saveSearch();
    EXPECT_EQ(model->createRequest(), CreateRequest::smartFolder) << "the command itself still asks";

    // Away from the receipts only the creating items and the search stay.
    model->setDestination(Destination::insights);
    for (QAction* item :
         {toolbar->listAction(), toolbar->gridAction(), toolbar->previewAction(), toolbar->inspectorAction()})
        EXPECT_FALSE(item->isEnabled());
    // The two buttons are no actions of the list above, so they are checked separately; period and
    // sort have no meaning without a list of receipts.
    EXPECT_FALSE(toolbar->periodButton()->isEnabled());
    EXPECT_FALSE(toolbar->sortButton()->isEnabled());
    EXPECT_TRUE(toolbar->newReceiptAction()->isEnabled());
    EXPECT_TRUE(toolbar->searchField()->isEnabled());
    model->setDestination(Destination::receipts);
    EXPECT_TRUE(toolbar->sortButton()->isEnabled());

    toolbar->gridAction()->trigger();
    EXPECT_EQ(model->viewMode(), ViewMode::grid);
    // The other direction: the change starts in the model and the button has to follow.
    model->setViewMode(ViewMode::list);
    EXPECT_TRUE(toolbar->listAction()->isChecked());

    // Preview twice comes back where it was, in the settings too.
    const bool before = model->showsPreviewPane();
    toolbar->previewAction()->trigger();
    EXPECT_EQ(model->showsPreviewPane(), !before);
    toolbar->previewAction()->trigger();
    EXPECT_EQ(model->showsPreviewPane(), before);
    // The choice is written to the settings as well, and after two clicks it must hold the first
    // value again.
    EXPECT_EQ(defaults->boolean(QStringLiteral("showsPreviewPane")), before);
    EXPECT_EQ(toolbar->previewAction()->isChecked(), before);
    const bool inspector = model->showsInspector();
    toolbar->inspectorAction()->trigger();
    EXPECT_EQ(model->showsInspector(), !inspector);
}

TEST_F(ToolbarMenusTest, NewReceiptAndTemplatesMakeReceiptsInTheStore)
{
    // The name contains an & on purpose: the menu must double it, the stored receipt must not.
    auto pinned = core::Merchant::make(QStringLiteral("Rent & Co"));
    pinned->setIsPinned(true);
    context().insert(pinned);
    ASSERT_TRUE(context().save().ok());
    // Saved and reloaded before the tool bar is built, so its templates menu already finds the
    // pinned merchant.
    model->reload();

    QMainWindow window;
    QToolBar* bar = window.addToolBar(QStringLiteral("Library"));
    ReceiptActions actions(*model);
    auto* toolbar = new LibraryToolbar(*bar, *model, actions);
    EXPECT_TRUE(toolbar->templatesItem()->isVisible());
    ASSERT_EQ(toolbar->templatesMenu()->actions().size(), 1);
    QAction* entry = toolbar->templatesMenu()->actions().first();
    EXPECT_EQ(entry->text(), QStringLiteral("Rent && Co"));
    // The entry carries the merchant's id, so the altered text is not needed to find the merchant.
    EXPECT_EQ(entry->data().toUuid(), pinned->id());

    // A search that would hide a new receipt. New Receipt clears it and opens the inspector, so
    // the new entry can be seen and edited.
    model->setSearchText(QStringLiteral("nothing matches"));
    toolbar->newReceiptAction()->trigger();
    EXPECT_TRUE(model->searchText().isEmpty());
    EXPECT_TRUE(model->showsInspector());
    entry->trigger();
    // One receipt from New Receipt and one from the template, both already in the file although
    // the test itself did not save them.
    EXPECT_EQ(shell(u"SELECT COUNT(*) FROM ZRECEIPT;"_s).trimmed(), u"2"_s);
    // Only the template's receipt has the merchant, with a single & as in the original name.
    EXPECT_EQ(
        shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZMERCHANTNAME = 'Rent & Co';")).trimmed(),
        QStringLiteral("1"));
}

} // namespace
} // namespace qb::ui
