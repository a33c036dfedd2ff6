// The Reading pane: its switches and their keys, the merchant-name sources
// in the person's order with their switches, moves and drops, and the
// reports to the capture coordinators.

#include "QBUI/ReadingSettings/ReadingSettings.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include "WidgetApplication.h"
#include "WidgetTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTemporaryDir>
#include <QVariantList>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using S = MerchantSource;

// Builds the pane on a settings file of its own and records what it reports through its two
// callbacks. GoogleTest makes a new fixture for each test, so every test starts with nothing
// stored and empty lists.
class ReadingSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs an application object before the first widget is made, so this comes before any
        // call of pane().
        testsupport::widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
    }

    // The callbacks append to the fixture's lists, so the pane must not outlive the test. A pane
    // made later in the same test would read what an earlier one stored.
    std::unique_ptr<ReadingSettings> pane()
    {
        return std::make_unique<ReadingSettings>(
            *defaults_, [this](bool on) { reads_.append(on); }, [this](bool on) { model_.append(on); });
    }

    // Taken from the rows on display, not from the stored key, so the tests can compare the two
    // separately.
    QList<S> shownOrder(const ReadingSettings& settings)
    {
        QList<S> order;
        for (const MerchantSourceRow* row : settings.sourceRows())
            order.append(row->source());
        return order;
    }

    // Declared first and so destroyed last: the settings go before the folder that holds their
    // file.
    QTemporaryDir dir_;
    std::unique_ptr<foundation::Defaults> defaults_;
    // The values reported for reading automatically, in order; model_ below does the same for the
    // language model switch.
    QList<bool> reads_;
    QList<bool> model_;
};

TEST_F(ReadingSettingsTest, withNothingStoredEverySwitchIsOnButTwo)
{
    auto shown = pane();
    EXPECT_TRUE(shown->readsAutomaticallySwitch()->isChecked());
    EXPECT_TRUE(shown->languageModelSwitch()->isChecked());
    EXPECT_TRUE(shown->merchantAutofillSwitch()->isChecked());
    EXPECT_TRUE(shown->readsPaymentSwitch()->isChecked());
    EXPECT_FALSE(shown->fileNameToNotesSwitch()->isChecked());
    EXPECT_TRUE(shown->readsDocumentDetailsSwitch()->isChecked());
    EXPECT_EQ(shown->fileNamePolicyPicker()->currentText(),
              QStringLiteral("Use when they give a date and merchant"));
    EXPECT_EQ(shownOrder(*shown),
              (QList<S>{S::rules, S::knownInFileName, S::fileNameAsWritten, S::knownInText}));
    // The second of the two that are off: the file name as written. The other is the copy of the
    // file name to the notes, checked above.
    for (const MerchantSourceRow* row : shown->sourceRows())
        EXPECT_EQ(row->sourceSwitch()->isChecked(), row->source() != S::fileNameAsWritten);
    // Nothing is written, nothing reported, by showing the pane.
    EXPECT_TRUE(defaults_->keys().isEmpty());
    EXPECT_TRUE(reads_.isEmpty() && model_.isEmpty());
    const QStringList texts = testsupport::visibleLabelTexts(*shown);
    // The texts are compared by their place in the list of labels. indexOf() gives -1 for a text
    // that is not there, so the check also fails if the first one is missing.
    EXPECT_EQ(texts.indexOf(QStringLiteral("What’s read from the page")) >
                  texts.indexOf(
                      QStringLiteral("“Costco (8893).png” is Costco, when Costco is one of your merchants.")),
              true);
    EXPECT_TRUE(texts.contains(QStringLiteral("Always")));
    EXPECT_EQ(testsupport::textsOfAnotherSystem(testsupport::allTexts(*shown)), QStringList());
}

TEST_F(ReadingSettingsTest, eachSwitchWritesItsKeyAndTheCoordinatorsHearOfTwo)
{
    auto shown = pane();
    const struct {
        QCheckBox* box;
        const char* key;
    } cases[] = {
        {shown->readsAutomaticallySwitch(), "readsAutomatically"},
        {shown->languageModelSwitch(), "usesAppleIntelligence"},
        {shown->merchantAutofillSwitch(), "merchantAutofill"},
        {shown->readsPaymentSwitch(), "readsPaymentMethod"},
        {shown->fileNameToNotesSwitch(), "copiesFileNameToNotes"},
        {shown->readsDocumentDetailsSwitch(), "readsPaperlessDetails"},
    };
    for (const auto& next : cases) {
        // Noted before the click, so one check serves both kinds of switch: copiesFileNameToNotes
        // goes from off to on, the other five from on to off.
        const bool before = next.box->isChecked();
        next.box->click();
        EXPECT_EQ(defaults_->boolean(QString::fromLatin1(next.key)), !before) << next.key;
    }
    // One entry in each list after six clicks, so the other four switches reported nothing.
    EXPECT_EQ(reads_, QList<bool>{false});
    EXPECT_EQ(model_, QList<bool>{false});
    shown->fileNamePolicyPicker()->setCurrentIndex(2);
    // QComboBox sends activated() for a person's choice and not for setCurrentIndex(), so the test
    // sends it itself.
    Q_EMIT shown->fileNamePolicyPicker()->activated(2);
    EXPECT_EQ(defaults_->text(QStringLiteral("fileNamePolicy")), QStringLiteral("never"));
}

TEST_F(ReadingSettingsTest, aStoredPolicyOfAnotherValueMatchesNoChoice)
{
    defaults_->setValue(QStringLiteral("fileNamePolicy"), QStringLiteral("sometimes"));
    // An index of -1 is how a combo box shows that no item is selected; the pane does not fall
    // back to a default for a value it does not know.
    EXPECT_EQ(pane()->fileNamePolicyPicker()->currentIndex(), -1);
}

TEST_F(ReadingSettingsTest, aSourceTurnedOffKeepsItsPlace)
{
    auto shown = pane();
    shown->row(S::rules)->sourceSwitch()->click();
    EXPECT_EQ(shownOrder(*shown),
              (QList<S>{S::rules, S::knownInFileName, S::fileNameAsWritten, S::knownInText}));
    // The list names every source that is off, not just the one clicked: fileNameAsWritten was off
    // by default and is written along with rules.
    EXPECT_EQ(defaults_->list(QStringLiteral("merchantSourcesOff")),
              QVariantList({QStringLiteral("fileNameAsWritten"), QStringLiteral("rules")}));
    EXPECT_FALSE(shown->on().contains(S::rules));
    // A switch touches the list of sources that are off; the order is written by moves and drops.
    EXPECT_FALSE(defaults_->contains(QStringLiteral("merchantSourceOrder")));
}

TEST_F(ReadingSettingsTest, movesAndDropsWriteTheWholeOrder)
{
    auto shown = pane();
    // The first cannot move up, the last not down.
    shown->move(S::rules, MoveDirection::up);
    // A move past either end changes nothing and writes nothing, so the order key is still absent.
    shown->move(S::knownInText, MoveDirection::down);
    EXPECT_FALSE(defaults_->contains(QStringLiteral("merchantSourceOrder")));
    shown->move(S::rules, MoveDirection::down);
    EXPECT_EQ(shownOrder(*shown),
              (QList<S>{S::knownInFileName, S::rules, S::fileNameAsWritten, S::knownInText}));

    // The cases run one after another on the same pane, each from the order the last one left. A
    // source dragged down lands after its target: knownInFileName dropped on knownInText becomes
    // last. Dragged up it lands before: dropped on rules it is first again. A source dropped on
    // itself, a name in other case and a text without the prefix are refused and leave the order
    // alone.
    const struct {
        const char* text;
        S target;
        bool taken;
        QList<S> order;
    } cases[] = {
        {"tallyworth-merchant-source:knownInFileName",
         S::knownInText,
         true,
         {S::rules, S::fileNameAsWritten, S::knownInText, S::knownInFileName}},
        {"tallyworth-merchant-source:knownInFileName",
         S::rules,
         true,
         {S::knownInFileName, S::rules, S::fileNameAsWritten, S::knownInText}},
        {"tallyworth-merchant-source:rules",
         S::rules,
         false,
         {S::knownInFileName, S::rules, S::fileNameAsWritten, S::knownInText}},
        {"tallyworth-merchant-source:Rules",
         S::knownInText,
         false,
         {S::knownInFileName, S::rules, S::fileNameAsWritten, S::knownInText}},
        {"rules",
         S::knownInText,
         false,
         {S::knownInFileName, S::rules, S::fileNameAsWritten, S::knownInText}},
    };
    for (const auto& next : cases) {
        // Sets the bar as a drag over the row would, so the check after the drop means something
        // for refused drops too.
        shown->setDropTarget(next.target);
        EXPECT_EQ(shown->drop(QString::fromLatin1(next.text), next.target), next.taken) << next.text;
        EXPECT_FALSE(shown->dropTarget()) << "a drop clears the bar first";
        EXPECT_EQ(shownOrder(*shown), next.order) << next.text;
    }
    // The order after the second case; the three refused drops that followed did not alter it.
    QVariantList stored;
    for (const char* raw : {"knownInFileName", "rules", "fileNameAsWritten", "knownInText"})
        stored.append(QString::fromLatin1(raw));
    EXPECT_EQ(defaults_->list(QStringLiteral("merchantSourceOrder")), stored);
}

TEST_F(ReadingSettingsTest, theDropBarMarksOnlyTheRowUnderTheDrag)
{
    auto shown = pane();
    shown->setDropTarget(S::knownInText);
    // Just one target is kept, so marking a row cannot leave a second bar on another.
    EXPECT_TRUE(shown->row(S::knownInText)->showsDropBar());
    EXPECT_FALSE(shown->row(S::rules)->showsDropBar());
    // Leaving another row leaves the bar alone; leaving its row clears it.
    shown->dragLeft(S::rules);
    EXPECT_TRUE(shown->row(S::knownInText)->showsDropBar());
    shown->dragLeft(S::knownInText);
    EXPECT_FALSE(shown->dropTarget());
}

} // namespace
} // namespace qb::ui
