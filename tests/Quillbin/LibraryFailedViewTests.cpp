/*
 * Builds the view shown for a library that won't open and checks what its labels, buttons and menu
 * offer. The fixture's view() hands the widget two callbacks that append to restored_ and
 * revealed_, so a test clicks a button or triggers a menu entry and then compares those lists with
 * the expected paths. Labels hold dates and counts, so the fixture fixes the locale to en_US and
 * the backups carry known days. The sync setting comes from a settings file in a temporary folder
 * that belongs to the fixture.
 */
#include "Quillbin/Shell/LibraryFailedView.h"

#include "QBCore/Storage/CloudSync.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include "QtPrinting.h"
#include "ScopedLocale.h"
#include "WidgetApplication.h"
#include "WidgetTexts.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace qb;
using app::LibraryFailedView;
using core::LibraryBackup::Backup;
using core::LibraryBackup::Kind;

// The default message of a view. It carries a tag and two format placeholders, so a label that
// read rich text, or a later arg() over the message, would no longer match it character for
// character.
const QString markup = QStringLiteral("<b>x</b> %1 %lld");
const QString nothingChanged = QStringLiteral(
    "The library may be damaged, or saved by a newer version of Tallyworth. Nothing has been changed.");
const QString canRestore =
    QStringLiteral("The library may be damaged, or saved by a newer version of Tallyworth. You "
                   "can restore a backup: the library as it is now is kept as a backup too, so "
                   "nothing is lost.");
const QString iCloudNote =
    QStringLiteral("Restoring turns iCloud sync off on this computer. Turn it back on in Settings > "
                   "General when you are sure the library is right.");

// Noon UTC in the middle of a month falls on the same calendar day in every
// time zone, so the date part of a label is known.
Backup backup(const char* name, int day, Kind kind, qint64 receipts)
{
    const QDateTime noon(QDate(2025, 11, day), QTime(12, 0), Qt::UTC);
    // The path is made from the name, so backup("auto", 18, ...) is recognised afterwards as
    // /backups/auto.qbbackup.
    return Backup{QStringLiteral("/backups/") + QLatin1String(name) + QStringLiteral(".qbbackup"),
                  {1, foundation::Date::fromDateTime(noon), kind, receipts, 0}};
}

// "<date> <time>" of a label, with the date as en_US writes it abbreviated.
QString datePattern(int day)
{
    // The time is matched loosely because it depends on the zone of the machine. Before AM or PM
    // the pattern accepts ordinary white space, a narrow no-break space (U+202F) or nothing, as
    // locale data differ in this.
    return QStringLiteral("Nov %1, 2025, \\d{1,2}:\\d{2}[\\s\\x{202F}]?[AP]M").arg(day);
}

class LibraryFailedViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApplication();
        ui::Symbols::installTheme();
    }

    // Creates the settings once per test and hands out the same object afterwards, so views built
    // in a loop share it. The value is written on every call, so a case never inherits the sync
    // setting of the case before it.
    foundation::Defaults& defaults(bool syncsWithICloud)
    {
        if (!defaults_)
            defaults_ =
                std::make_unique<foundation::Defaults>(folder_.filePath(QStringLiteral("Settings.json")));
        defaults_->setValue(core::CloudSync::syncsWithICloudKey.toString(), syncsWithICloud);
        return *defaults_;
    }

    // Both callbacks capture the fixture, so a view must not outlive it; the tests hold theirs in
    // locals. Only the path of a restored backup is recorded, which is enough to tell the backups
    // apart.
    std::unique_ptr<LibraryFailedView> view(const QList<Backup>& backups,
                                            std::optional<QString> folder = std::nullopt,
                                            bool syncsWithICloud = false, const QString& message = markup)
    {
        return std::make_unique<LibraryFailedView>(
            message, backups, folder, [this](const Backup& b) { restored_.append(b.path); },
            [this](const QString& f) { revealed_.append(f); }, defaults(syncsWithICloud));
    }

    // Members are destroyed in reverse order, so the locale goes last and the settings object goes
    // before the folder that holds its file.
    testsupport::ScopedLocale locale_{QStringLiteral("en_US")};
    QTemporaryDir folder_;
    std::unique_ptr<foundation::Defaults> defaults_;
    QStringList restored_;
    QStringList revealed_;
};

// The backups are listed newest first in each case, and a suggestion of nullopt also means that
// there is no restore button.
struct SuggestionCase {
    const char* name;
    QList<Backup> backups;
    std::optional<QString> suggested;
};

// The first backup of another kind than beforeRestore wins, and only a list made up wholly of
// beforeRestore backups falls back to its first entry. With "br" of day 20 and "auto" of day 18
// the suggestion is "auto", although it is older.
TEST_F(LibraryFailedViewTest, SuggestsTheNewestBackupNotMadeBeforeARestore)
{
    const SuggestionCase cases[] = {
        {"none", {}, std::nullopt},
        {"only before-restore",
         {backup("br", 20, Kind::beforeRestore, 5)},
         QStringLiteral("/backups/br.qbbackup")},
        {"before-restore newest",
         {backup("br", 20, Kind::beforeRestore, 5), backup("auto", 18, Kind::automatic, 4)},
         QStringLiteral("/backups/auto.qbbackup")},
        {"two automatic",
         {backup("new", 20, Kind::automatic, 5), backup("old", 18, Kind::automatic, 4)},
         QStringLiteral("/backups/new.qbbackup")},
        {"manual newest",
         {backup("man", 20, Kind::manual, 5), backup("auto", 18, Kind::automatic, 4)},
         QStringLiteral("/backups/man.qbbackup")},
        {"all before-restore",
         {backup("br1", 20, Kind::beforeRestore, 5), backup("br2", 18, Kind::beforeRestore, 4)},
         QStringLiteral("/backups/br1.qbbackup")},
    };
    for (const SuggestionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Backup> suggested = LibraryFailedView::suggestedBackup(c.backups);
        EXPECT_EQ(suggested ? std::optional<QString>(suggested->path) : std::nullopt, c.suggested);

        const auto v = view(c.backups);
        // Fatal, because the lines below use the button without another check.
        ASSERT_EQ(v->restoreButton() != nullptr, c.suggested.has_value());
        if (!c.suggested)
            continue;
        const Backup& expected = *suggested;
        // For day 20 and 5 receipts this matches a text such as "Restore Backup of Nov 20, 2025,
        // 1:00 PM (5 receipts)". The parentheses are escaped because they are part of the label.
        const QRegularExpression label(
            QStringLiteral("^Restore Backup of %1 \\(%2 receipts\\)$")
                .arg(datePattern(expected.info.createdAt.toDateTime().date().day()))
                .arg(expected.info.receiptCount),
            QRegularExpression::UseUnicodePropertiesOption);
        EXPECT_TRUE(label.match(v->restoreButton()->text()).hasMatch())
            << v->restoreButton()->text().toStdString();
        EXPECT_TRUE(v->restoreButton()->isDefault());
        QTest::mouseClick(v->restoreButton(), Qt::LeftButton);
        EXPECT_EQ(restored_, QStringList{*c.suggested});
        // The fixture lives through the whole loop, so a path left here would show up in the next
        // case.
        restored_.clear();
    }
}

TEST_F(LibraryFailedViewTest, ReceiptCountsAreWrittenForTheLocale)
{
    // 12345 has to appear as "12,345". Only the end of the label is compared, which leaves the
    // date out of this test.
    const auto v = view({backup("a", 20, Kind::automatic, 12345)});
    EXPECT_TRUE(v->restoreButton()->text().endsWith(QStringLiteral(" (12,345 receipts)")))
        << v->restoreButton()->text().toStdString();
}

struct MenuCase {
    const char* name;
    QList<Backup> backups;
    // Per menu entry: the day of its date and the rest of its label.
    QList<std::pair<int, QString>> entries;
    // The paths expected in restored_ after each menu entry has been triggered once, from top to
    // bottom.
    QStringList paths;
};

// The suggested backup already has its own button, so the menu holds the rest in their given
// order. With "br", "auto" and "man" the suggestion is "auto" and the menu lists "br" and then
// "man".
TEST_F(LibraryFailedViewTest, OtherBackupsListsEveryBackupButTheSuggestedOne)
{
    const MenuCase cases[] = {
        {"one backup", {backup("a", 20, Kind::automatic, 5)}, {}, {}},
        {"one before-restore", {backup("br", 20, Kind::beforeRestore, 5)}, {}, {}},
        {"two automatic",
         {backup("new", 20, Kind::automatic, 5), backup("old", 18, Kind::automatic, 4)},
         {{18, QStringLiteral(", 4 receipts")}},
         {QStringLiteral("/backups/old.qbbackup")}},
        {"before-restore newest",
         {backup("br", 20, Kind::beforeRestore, 7), backup("auto", 18, Kind::automatic, 4),
          backup("man", 16, Kind::manual, 1500)},
         {{20, QStringLiteral(", 7 receipts, before a restore")}, {16, QStringLiteral(", 1,500 receipts")}},
         {QStringLiteral("/backups/br.qbbackup"), QStringLiteral("/backups/man.qbbackup")}},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto v = view(c.backups);
        // With nothing left to list the button must be absent altogether, not present with an
        // empty menu.
        if (c.entries.isEmpty()) {
            EXPECT_EQ(v->otherBackupsButton(), nullptr);
            EXPECT_FALSE(testsupport::visibleButtonTexts(*v).contains(QStringLiteral("Other Backups")));
            continue;
        }
        ASSERT_NE(v->otherBackupsButton(), nullptr);
        EXPECT_EQ(v->otherBackupsButton()->text(), QStringLiteral("Other Backups"));
        const QList<QAction*> actions = v->otherBackupsButton()->menu()->actions();
        // Fatal, because the loop uses the index of an action to read c.entries.
        ASSERT_EQ(actions.size(), c.entries.size());
        for (int i = 0; i < actions.size(); ++i) {
            // Both placeholders are filled by one arg() call, so nothing inside the inserted texts
            // can be taken for a placeholder. The rest of the label is escaped to be matched
            // literally.
            const QRegularExpression label(
                QStringLiteral("^%1%2$").arg(datePattern(c.entries[i].first),
                                             QRegularExpression::escape(c.entries[i].second)),
                QRegularExpression::UseUnicodePropertiesOption);
            EXPECT_TRUE(label.match(actions[i]->text()).hasMatch()) << actions[i]->text().toStdString();
            actions[i]->trigger();
        }
        EXPECT_EQ(restored_, c.paths);
        restored_.clear();
    }
}

struct NoteCase {
    bool syncsWithICloud;
    bool withBackups;
};

// Goes through all four combinations of sync and backups. Backups decide between the two
// descriptions; the note needs sync, a backup to restore and the container entitlement together.
TEST_F(LibraryFailedViewTest, DescriptionFollowsBackupsAndTheICloudNoteNeedsSyncOnInACloud)
{
    const NoteCase cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "sync " << c.syncsWithICloud << ", backups " << c.withBackups);
        const QList<Backup> backups =
            c.withBackups ? QList<Backup>{backup("a", 20, Kind::automatic, 5)} : QList<Backup>{};
        const auto v = view(backups, std::nullopt, c.syncsWithICloud);
        QStringList expected = {QStringLiteral("Tallyworth could not open its library"), markup,
                                c.withBackups ? canRestore : nothingChanged};
        // The note speaks of a cloud that holds the library: none does here.
        if (c.syncsWithICloud && c.withBackups && core::CloudSync::hasContainerEntitlement())
            expected.append(iCloudNote);
        // The whole list is compared in order, so an additional label fails the test as surely as
        // a missing one.
        EXPECT_EQ(testsupport::visibleLabelTexts(*v), expected);
        EXPECT_TRUE(testsupport::labelsNotPlain(*v).isEmpty());
    }
}

TEST_F(LibraryFailedViewTest, AReadOnlyFolderIsNamedAsSuchWithoutTalkOfDamageOrBackups)
{
    const QString message = QStringLiteral("The library folder “/f” is read-only.");
    // Sync is switched on here, yet the expected labels are just the title and the message: a
    // read-only folder has nothing to restore, so the iCloud note has no place.
    std::unique_ptr<LibraryFailedView> v(LibraryFailedView::readOnly(
        message, QStringLiteral("/f"), [this](const QString& f) { revealed_.append(f); }, defaults(true)));
    EXPECT_EQ(testsupport::visibleLabelTexts(*v),
              (QStringList{QStringLiteral("Tallyworth could not open its library"), message}));
    EXPECT_TRUE(testsupport::labelsNotPlain(*v).isEmpty());
    EXPECT_EQ(v->restoreButton(), nullptr);
    EXPECT_EQ(v->otherBackupsButton(), nullptr);
    EXPECT_EQ(testsupport::visibleButtonTexts(*v), QStringList{QStringLiteral("Show Library in Files")});
    QTest::mouseClick(v->revealButton(), Qt::LeftButton);
    EXPECT_EQ(revealed_, QStringList{QStringLiteral("/f")});
}

TEST_F(LibraryFailedViewTest, NoBackupsLeavesOnlyTheFolder)
{
    const auto v = view({}, QStringLiteral("/home/p/.local/share/Quillbin3/Library"), true);
    EXPECT_EQ(v->restoreButton(), nullptr);
    EXPECT_EQ(v->otherBackupsButton(), nullptr);
    EXPECT_EQ(testsupport::visibleButtonTexts(*v), QStringList{QStringLiteral("Show Library in Files")});

    QTest::mouseClick(v->revealButton(), Qt::LeftButton);
    EXPECT_EQ(revealed_, QStringList{QStringLiteral("/home/p/.local/share/Quillbin3/Library")});
    EXPECT_TRUE(restored_.isEmpty());
}

TEST_F(LibraryFailedViewTest, NoFolderNoRevealButton)
{
    const auto v = view({backup("a", 20, Kind::automatic, 5), backup("b", 19, Kind::automatic, 4)});
    EXPECT_EQ(v->revealButton(), nullptr);
    const QStringList buttons = testsupport::visibleButtonTexts(*v);
    // Fatal, because both buttons are read by index next.
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_TRUE(buttons[0].startsWith(QStringLiteral("Restore Backup of ")));
    EXPECT_EQ(buttons[1], QStringLiteral("Other Backups"));

    // A maker without a reveal action gets no button either.
    LibraryFailedView withoutReveal(
        QStringLiteral("m"), {}, QStringLiteral("/f"), [](const Backup&) {}, {}, defaults(false));
    EXPECT_EQ(withoutReveal.revealButton(), nullptr);
}

TEST_F(LibraryFailedViewTest, ReturnRestoresTheSuggestedBackup)
{
    const auto v = view({backup("br", 20, Kind::beforeRestore, 5), backup("auto", 18, Kind::automatic, 4)},
                        QStringLiteral("/f"));
    // The key press goes to the window and not to the button, so it reaches the restore action
    // only through the default button. The window has to be shown and active first, as an inactive
    // one need not handle Return that way.
    v->resize(1240, 780);
    v->show();
    QApplication::setActiveWindow(v.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(v.get()));

    QTest::keyClick(v.get(), Qt::Key_Return);

    // The older "auto" is restored and not "br", so Return follows the same suggestion as a click.
    EXPECT_EQ(restored_, QStringList{QStringLiteral("/backups/auto.qbbackup")});
    EXPECT_TRUE(revealed_.isEmpty());
}

} // namespace
