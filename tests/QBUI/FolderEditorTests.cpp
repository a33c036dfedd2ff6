/*
 * Drives the folder sheet and its rule editor through their widgets, then checks the outcome in
 * the sheet's values, the window model and the rows SQL finds in ZFOLDER. Where a test needs
 * folders or receipts, it puts them in the fixture's context and calls saveSetUp() before a sheet
 * opens. A click on the confirm button or a call to reject() then ends the sheet. The later tests
 * use a rule editor with no sheet around it and address rules by id, since positions shift as rows
 * come and go.
 */
#include "QBUI/FolderEditor/FolderEditor.h"
#include "QBUI/Shared/ColorSwatchRow.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/Shared/SymbolGrid.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/SmartFolderRules/SmartFolderRulesEditor.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Folder.h"
#include "QBCore/Settings/LibraryDefaults.h"

#include "SheetFixture.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace qb::ui {
namespace {

using core::Folder;
using core::ReceiptFilter;
using core::SmartCondition;
using Field = SmartCondition::Field;
using Op = SmartCondition::Operator;
using Scope = ReceiptFilter::Scope;
using Token = ReceiptFilter::Token;
using Mode = FolderEditor::Mode;

// Adds folder making to the sheet fixture, along with the text and byte forms in which ids, open
// folders and filters are compared.
class FolderEditorTest : public testsupport::SheetFixture {
protected:
    // Puts the folder into the context without saving it, so a test calls saveSetUp() afterwards.
    // With no filterData the folder is a plain one. The bytes are passed on unchecked, which lets
    // a test store a filter that cannot be decoded.
    std::shared_ptr<Folder> folder(const QString& name, const std::shared_ptr<Folder>& parent = nullptr,
                                   std::optional<QByteArray> filterData = std::nullopt)
    {
        auto made = Folder::make(name);
        context().insert(made);
        made->setParent(parent);
        made->setFilterData(std::move(filterData));
        return made;
    }
    // Builds the default anew on each call, so a test reads what the sheet has stored by then. The
    // value is a comma-separated list of ids, and an empty string when nothing was stored.
    QString openFolders()
    {
        return core::LibraryDefault(core::LibraryDefaults::sidebarOpenFoldersKey.toString(), QString(),
                                    model().defaults())
            .value();
    }
    // QUuid prints its digits in lower case while the stored lists and mode ids use capitals, and
    // they are compared as plain strings.
    static QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }
    // The encoded result is dereferenced without a check, so the filter passed in has to be one
    // that encodes.
    static QByteArray stored(const ReceiptFilter& filter) { return *filter.stampedWithVersion().encoded(); }
};

// Every symbol a folder can be given shows in the sidebar: each has an icon,
// whatever theme the desktop has chosen.
TEST(FolderEditorSymbols, EveryChoiceHasAThemeIcon)
{
    // This test has no fixture to create the application, and pixmaps cannot be made without one.
    testsupport::widgetApplication();
    Symbols::installTheme();
    const QString installed = QIcon::themeName();
    // The desktop's own theme, which has few of them, and one not installed.
    for (const QString& theme : {installed, QStringLiteral("Adwaita"), QStringLiteral("no-such-theme")}) {
        QIcon::setThemeName(theme);
        for (const QString& symbol : FolderEditor::symbolChoices()) {
            const QString name = Symbols::themeName(symbol);
            EXPECT_FALSE(name.isEmpty()) << symbol.toStdString();
            // An icon object can exist with nothing to draw, so the check asks for its pixmap at
            // 16 pixels.
            EXPECT_FALSE(QIcon::fromTheme(name).pixmap(16).isNull())
                << theme.toStdString() << ": " << symbol.toStdString() << " as " << name.toStdString();
        }
    }
    // The theme name is shared by the whole process. The loops above use EXPECT and not ASSERT, so
    // a failure still reaches this line and later tests get the installed theme back.
    QIcon::setThemeName(installed);
}

TEST_F(FolderEditorTest, TheColorRowShowsWholeInTheFolderSheetInBothDirections)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        FolderEditor sheet(model(), Mode::newFolder());
        sheet.setLayoutDirection(direction);
        sheet.show();
        // Positions and sizes are read only after the window is exposed, when the layout has been
        // applied.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        const QList<QToolButton*> swatches = sheet.colorRow()->findChildren<QToolButton*>();
        // Stops here on a wrong count, because the loop below would pass without checking anything
        // if no swatch were found.
        ASSERT_EQ(swatches.size(), 12);
        for (const QToolButton* swatch : swatches) {
            // A swatch's own position is relative to its parent, so its corner is mapped to the
            // sheet first. contains() then asks for the whole rectangle, and a swatch cut off at
            // one edge fails.
            const QRect shown(swatch->mapTo(&sheet, QPoint(0, 0)), swatch->size());
            EXPECT_TRUE(sheet.rect().contains(shown)) << swatch->accessibleName().toStdString();
            // Nothing of the sheet's frame or its neighbours covers it.
            EXPECT_TRUE(sheet.colorRow()->rect().contains(QRect(swatch->pos(), swatch->size())));
        }
        const QWidget* group = sheet.colorRow()->parentWidget();
        // contentsRect() leaves out the group's margins, so a row that spills into them fails even
        // though it still lies inside the sheet.
        const QRect row(sheet.colorRow()->mapTo(group, QPoint(0, 0)), sheet.colorRow()->size());
        EXPECT_TRUE(group->contentsRect().contains(row));
    }
}

// The window's scope becomes the first rule and its search text the second. The text also serves
// as the suggested name. Since the review scope now lives on as a condition, the rules themselves
// search all receipts and the scope row has nothing to show.
TEST_F(FolderEditorTest, NewSmartFolderStartsFromTheWindowAndShowsItself)
{
    saveSetUp();
    model().setScope(Scope::needsReview());
    model().setSearchText(QStringLiteral("taxi"));
    FolderEditor sheet(model(), Mode::newSmart(model().currentFilter()));
    // The sheet is 680 wide with a rule editor and 440 without one, as the plain and unreadable
    // folders below show.
    EXPECT_EQ(sheet.width(), 680);
    const FolderEditor::Values values = sheet.values();
    EXPECT_EQ(values.name, QStringLiteral("taxi"));
    EXPECT_EQ(values.symbol, QStringLiteral("folder.badge.gearshape"));
    ASSERT_EQ(values.rules.rules.size(), 2);
    EXPECT_EQ(values.rules.rules.at(0).condition, SmartCondition(Field::needsReview, Op::isTrue));
    EXPECT_EQ(values.rules.rules.at(1).condition.field, Field::text);
    EXPECT_EQ(values.rules.rules.at(1).condition.text, QStringLiteral("taxi"));
    EXPECT_FALSE(values.rules.matchAny);
    EXPECT_EQ(values.rules.scope, Scope::all());
    EXPECT_FALSE(sheet.rulesEditor()->scopeRow()->isVisibleTo(&sheet));

    sheet.confirmButton()->click();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    // Confirming moves the window to the new folder and clears the search, whose text the folder's
    // own filter now carries. Left in place, it would narrow the folder's contents a second time.
    EXPECT_TRUE(model().searchText().isEmpty());
    EXPECT_TRUE(model().tokens().isEmpty());
    EXPECT_EQ(model().scope().kind(), Scope::Kind::folder);
    // Columns come back joined by a bar, and the IS NOT NULL test reads as 1 when a filter was
    // stored.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT ZNAME, ZSYMBOLNAME, ZFILTERDATA IS NOT NULL FROM ZFOLDER")).trimmed(),
        QStringLiteral("taxi|folder.badge.gearshape|1"));
    // The id in the window's scope must lead to the stored folder, and its filter must hold one
    // token for each of the two rules.
    const auto made = SheetSupport::fetchByID<Folder>(context(), model().scope().id());
    ASSERT_TRUE(made && made->filter());
    EXPECT_EQ(made->filter()->tokens.size(), 2);
}

// Making a folder is a step of its own: undone after another change, it
// takes back the folder only, and redone it brings the folder back.
TEST_F(FolderEditorTest, AFolderMadeAfterAnotherChangeIsUndoneAndRedoneAlone)
{
    const auto cafe = receipt(QStringLiteral("Cafe"));
    saveSetUp();
    // This note has to survive both the undo and the redo below. It would vanish with the folder
    // if the two changes shared one undo step.
    cafe->setNotes(QStringLiteral("before the folder"));
    ASSERT_TRUE(model().saveNow().ok());
    settle();

    FolderEditor sheet(model(), Mode::newFolder());
    sheet.nameField()->setText(QStringLiteral("Trips"));
    sheet.confirmButton()->click();
    settle();
    ASSERT_EQ(sql(QStringLiteral("SELECT ZNAME FROM ZFOLDER")).trimmed(), QStringLiteral("Trips"));

    undoLast();
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM ZFOLDER")).trimmed(), QStringLiteral("0"));
    EXPECT_EQ(cafe->notes(), QStringLiteral("before the folder"));

    ASSERT_TRUE(undo().canRedo());
    undo().redo();
    settle();
    // SQL sees stored rows, so the folder brought back by redo is saved before it is looked for.
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(sql(QStringLiteral("SELECT ZNAME FROM ZFOLDER")).trimmed(), QStringLiteral("Trips"));
    EXPECT_EQ(cafe->notes(), QStringLiteral("before the folder"));
}

// An empty filter gives no rules and no text to name the folder after. The sheet then falls back
// to a fixed name and a single merchant rule with nothing typed in it.
TEST_F(FolderEditorTest, NewSmartFolderInsideStartsWithOneEmptyRule)
{
    const auto parent = folder(QStringLiteral("Parent"));
    saveSetUp();
    FolderEditor sheet(model(), Mode::newSmart(ReceiptFilter(), parent->id()));
    const FolderEditor::Values values = sheet.values();
    EXPECT_EQ(values.name, QStringLiteral("Smart Folder"));
    ASSERT_EQ(values.rules.rules.size(), 1);
    EXPECT_EQ(values.rules.rules.first().condition, SmartCondition(Field::merchant, Op::contains));
    // A mode's id tells sheets apart by kind and place: the parent's id follows the prefix, and a
    // folder without a parent gets "top" instead.
    EXPECT_EQ(Mode::newSmart(ReceiptFilter(), parent->id()).id(),
              QStringLiteral("smart-") + idText(parent->id()));
    EXPECT_EQ(Mode::newFolder().id(), QStringLiteral("new-top"));
}

TEST_F(FolderEditorTest, NewFolderDeepInsideOpensEveryAncestorOnce)
{
    const auto top = folder(QStringLiteral("Top"));
    const auto middle = folder(QStringLiteral("Middle"), top);
    const auto low = folder(QStringLiteral("Low"), middle);
    saveSetUp();
    // Middle is already open. The walk up from Low must not add it twice, and must not stop there
    // either, or Top would stay closed around the new folder.
    core::LibraryDefault(core::LibraryDefaults::sidebarOpenFoldersKey.toString(), QString(),
                         model().defaults())
        .setValue(idText(middle->id()));
    FolderEditor sheet(model(), Mode::newFolder(low->id()));
    EXPECT_EQ(sheet.width(), 440);
    EXPECT_EQ(sheet.rulesEditor(), nullptr);
    EXPECT_EQ(sheet.nameField()->text(), QStringLiteral("New Folder"));
    sheet.nameField()->setText(QStringLiteral("  Receipts 2026  "));
    sheet.confirmButton()->click();
    const QStringList open = openFolders().split(QLatin1Char(','));
    // The stored entry keeps its place and the missing ones follow from the parent upwards: Middle
    // was there, then Low is added, then Top.
    EXPECT_EQ(open, (QStringList{idText(middle->id()), idText(low->id()), idText(top->id())}));
    // Looking the row up through Low's key proves where the folder was put. The name has lost its
    // outer spaces but keeps the inner one, and a plain folder has no filter.
    EXPECT_EQ(sql(QStringLiteral("SELECT ZNAME, ZFILTERDATA IS NULL FROM ZFOLDER WHERE ZPARENT = "
                                 "(SELECT Z_PK FROM ZFOLDER WHERE ZNAME = 'Low')"))
                  .trimmed(),
              QStringLiteral("Receipts 2026|1"));
}

TEST_F(FolderEditorTest, NamesOfSpacesCannotBeConfirmedAndDescriptionsAreTrimmed)
{
    const auto plain = folder(QStringLiteral("Plain"));
    saveSetUp();
    FolderEditor sheet(model(), Mode::edit(plain->id()));
    EXPECT_EQ(sheet.confirmButton()->text(), QStringLiteral("Save"));
    sheet.nameField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    sheet.nameField()->setText(QStringLiteral(" Trips "));
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    // A description of nothing but white space is stored as NULL, not as an empty text, which the
    // fourth column below checks.
    sheet.descriptionField()->setPlainText(QStringLiteral("  \n "));
    // Buttons are chosen by position, so the expected values depend on the order of the choices:
    // swatch 2 stores #FF9F0A and symbol 13 stores airplane.
    sheet.colorRow()->buttons().at(2)->click();
    sheet.symbolGrid()->buttons().at(13)->click();
    sheet.confirmButton()->click();
    EXPECT_EQ(sql(QStringLiteral(
                      "SELECT ZNAME, ZSYMBOLNAME, ZCOLORHEX, ZDESCRIPTIONTEXT IS NULL, ZFILTERDATA IS NULL "
                      "FROM ZFOLDER"))
                  .trimmed(),
              QStringLiteral("Trips|airplane|#FF9F0A|1|1"));
    // Editing never moves the window.
    EXPECT_EQ(model().scope(), Scope::all());
}

TEST_F(FolderEditorTest, CancelLeavesTheFolderAsItWas)
{
    const auto smart =
        folder(QStringLiteral("Fuel"), nullptr,
               stored(ReceiptFilter(Scope::all(), {}, {Token::merchant(QStringLiteral("Shell"))})));
    saveSetUp();
    // hex() turns the stored bytes into text, so a change to a single byte of the filter shows in
    // the comparison.
    const QString before = sql(QStringLiteral("SELECT ZNAME, hex(ZFILTERDATA) FROM ZFOLDER"));
    {
        // The sheet is destroyed before the row is read again, so a write made while closing would
        // be noticed too.
        FolderEditor sheet(model(), Mode::edit(smart->id()));
        sheet.nameField()->setText(QStringLiteral("Other"));
        sheet.rulesEditor()->appendRule();
        sheet.reject();
    }
    EXPECT_EQ(sql(QStringLiteral("SELECT ZNAME, hex(ZFILTERDATA) FROM ZFOLDER")), before);
}

TEST_F(FolderEditorTest, EditingASmartFolderWritesItsFilterAgain)
{
    const auto smart =
        folder(QStringLiteral("Fuel"), nullptr,
               stored(ReceiptFilter(Scope::all(), {},
                                    {Token::merchant(QStringLiteral("Shell")), Token::month(2026, 2)})));
    // The filter begins as two separate tokens, a merchant and a month. The editor lists them in
    // that order, which is why the month is found in row 1 below.
    saveSetUp();
    FolderEditor sheet(model(), Mode::edit(smart->id()));
    ASSERT_NE(sheet.rulesEditor(), nullptr);
    // The month no rule shows is kept, shown by its token's label.
    const auto kept = sheet.rulesEditor()->ruleRows().at(1)->findChild<QLabel*>(QStringLiteral("keptToken"));
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->text().isEmpty());
    sheet.rulesEditor()->setMatchAny(true);
    sheet.confirmButton()->click();
    const auto filter = smart->filter();
    ASSERT_TRUE(filter);
    // The merchant token comes back as a condition, merchant contains "Shell". With any-matching
    // on, both parts end up inside a single anyOf token instead of standing side by side.
    SmartCondition merchant(Field::merchant, Op::contains);
    merchant.text = QStringLiteral("Shell");
    EXPECT_EQ(filter->tokens,
              (QList<Token>{Token::anyOf({Token::condition(merchant), Token::month(2026, 2)})}));
    EXPECT_EQ(filter->version, 2);
}

TEST_F(FolderEditorTest, AnUnreadableFilterIsKeptOnSave)
{
    // The JSON breaks off inside its token list, so it cannot be decoded. The sheet then opens
    // without rules, at the plain folder's width.
    const QByteArray unreadable("{\"version\": 9, \"tokens\": [");
    const auto smart = folder(QStringLiteral("Broken"), nullptr, unreadable);
    saveSetUp();
    FolderEditor sheet(model(), Mode::edit(smart->id()));
    EXPECT_EQ(sheet.rulesEditor(), nullptr);
    EXPECT_EQ(sheet.width(), 440);
    sheet.nameField()->setText(QStringLiteral("Renamed"));
    sheet.confirmButton()->click();
    // The new name is written while the filter keeps its exact bytes. Saving a sheet without a
    // rule editor must not replace what it could not show.
    EXPECT_EQ(sql(QStringLiteral("SELECT ZNAME, CAST(ZFILTERDATA AS TEXT) FROM ZFOLDER")).trimmed(),
              QStringLiteral("Renamed|") + QString::fromUtf8(unreadable));
}

// Tests the rule editor by itself, with rules set and read through its Editing value and nothing
// written to a folder.
class RulesEditorTest : public FolderEditorTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the editor is built on the fixture's model.
        FolderEditorTest::SetUp();
        editor_ = std::make_unique<SmartFolderRulesEditor>(model());
    }
    SmartFolderRulesEditor& editor() { return *editor_; }
    // As a member of the derived fixture it is destroyed before the base fixture's members.
    std::unique_ptr<SmartFolderRulesEditor> editor_;
};

TEST_F(RulesEditorTest, RowsInsertBelowAndRemoveThemselves)
{
    SmartRule::Editing editing;
    editing.rules = {SmartRule::holding(SmartCondition(Field::business, Op::isTrue)),
                     SmartRule::holding(SmartCondition(Field::toPay, Op::isTrue))};
    editing.scope = Scope::warranties();
    editor().setEditing(editing);
    EXPECT_TRUE(editor().scopeRow()->isVisibleTo(&editor()));
    // The new rule goes directly below the one named: the old second rule moves from index 1 to 2
    // and keeps its id.
    editor().insertRule(editing.rules.first().id);
    ASSERT_EQ(editor().editing().rules.size(), 3);
    EXPECT_EQ(editor().editing().rules.at(1).condition, SmartCondition(Field::merchant, Op::contains));
    EXPECT_EQ(editor().editing().rules.at(2).id, editing.rules.at(1).id);

    // Loops over a copy, because each removal changes the editor's own list.
    const QList<SmartRule> all = editor().editing().rules;
    for (const SmartRule& rule : all)
        editor().removeRule(rule.id);
    EXPECT_TRUE(editor().editing().rules.isEmpty());
    EXPECT_TRUE(editor().ruleRows().isEmpty());
    editor().addButton()->click();
    EXPECT_EQ(editor().editing().rules.size(), 1);

    // Widening the scope to all receipts also hides the scope row, which was visible for
    // warranties above.
    editor().searchAllReceipts();
    EXPECT_EQ(editor().editing().scope, Scope::all());
    EXPECT_FALSE(editor().scopeRow()->isVisibleTo(&editor()));
}

TEST_F(RulesEditorTest, ChangingTheFieldDropsWhatWasTyped)
{
    SmartCondition total(Field::total, Op::inRange);
    total.number = foundation::Decimal(10);
    total.number2 = foundation::Decimal(20);
    const SmartRule rule = SmartRule::holding(total);
    editor().setEditing({{rule}, false, Scope::all()});
    // Another operator keeps the second amount for later.
    editor().setRuleOperator(rule.id, Op::is);
    EXPECT_EQ(editor().editing().rules.first().condition.number2, foundation::Decimal(20));
    // A new field starts from its own default condition, so both amounts are gone. The rule keeps
    // its id, and later calls can still address it.
    editor().setRuleField(rule.id, RuleField::builtIn(Field::merchant));
    EXPECT_EQ(editor().editing().rules.first().condition, SmartCondition(Field::merchant, Op::contains));
    EXPECT_EQ(editor().editing().rules.first().id, rule.id);
}

TEST_F(RulesEditorTest, ValueEditorsFollowTheKind)
{
    // Replaces the rules with one holding the condition and looks for its value widget by object
    // name; null means the operator takes no value. The widget belongs to that row, so it is used
    // before the next call sets other rules.
    const auto valueEditor = [this](const SmartCondition& condition) {
        editor().setEditing({{SmartRule::holding(condition)}, false, Scope::all()});
        return editor().ruleRows().first()->findChild<QWidget*>(QStringLiteral("valueEditor"));
    };
    EXPECT_EQ(valueEditor(SmartCondition(Field::business, Op::isTrue)), nullptr);
    EXPECT_EQ(valueEditor(SmartCondition(Field::merchant, Op::isEmpty)), nullptr);
    EXPECT_NE(valueEditor(SmartCondition(Field::merchant, Op::contains)), nullptr);
    // The paid-with picker offers four methods after "Choose…".
    QWidget* paid = valueEditor(SmartCondition(Field::paidWith, Op::is));
    ASSERT_NE(paid, nullptr);
    EXPECT_EQ(paid->findChild<QComboBox*>()->count(), 5);
    // A date rule shown the first time stores today.
    valueEditor(SmartCondition(Field::date, Op::is));
    EXPECT_TRUE(editor().editing().rules.first().condition.date.has_value());
    // Checkbox custom fields offer yes and no.
    const QUuid custom = QUuid::createUuid();
    // The kind is stored in the condition itself, so the operators can be offered even though the
    // random id names no field of the library.
    SmartCondition checkbox(Field::custom, Op::isTrue);
    checkbox.customID = custom;
    checkbox.customKind = core::CustomFieldKind::checkbox;
    EXPECT_EQ(valueEditor(checkbox), nullptr);
    const auto op = editor().ruleRows().first()->findChild<QComboBox*>(QStringLiteral("operatorPicker"));
    EXPECT_EQ(op->count(), 2);
    // A custom field the library no longer has selects no field entry.
    const auto field = editor().ruleRows().first()->findChild<QComboBox*>(QStringLiteral("fieldPicker"));
    EXPECT_EQ(field->currentIndex(), -1);
}

} // namespace
} // namespace qb::ui
