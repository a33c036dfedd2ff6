/*
 * Checks the backups pane and the sheet for menu backups against a real coordinator and real
 * backup folders on disk. Tests make backups through makeBackups, open the pane with pane() and
 * then click its widgets as a person would. The folder chooser and the reveal action are replaced
 * by recorders, and a restore ends in a counted relaunch plus a pending request beside the
 * library. Since the coordinator works in the background, each test settles it before reading the
 * outcome.
 */
#include "QBUI/Services/BackupsSettings.h"

#include "QBUI/Services/ManualBackupFeedback.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Storage/CloudSync.h"
#include "QBCore/Storage/PendingRestore.h"

#include "BackupFixture.h"
#include "FileSizeLimit.h"
#include "InterfaceLanguage.h"
#include "WidgetTexts.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using Kind = BackupCoordinator::Kind;
namespace Backups = core::LibraryBackup;

class BackupsSettingsTest : public testsupport::BackupFixture {
protected:
    // The actions capture the fixture, so what the pane reveals lands in revealed_ and what it is
    // told was chosen comes from chosen_. Both are read at the time of the click, which lets a
    // test set chosen_ after the pane is open.
    std::unique_ptr<BackupsSettings> pane(BackupCoordinator& coordinator)
    {
        BackupsSettings::Actions actions;
        actions.reveal = [this](const QString& path) { revealed_.append(path); };
        actions.chooseFolder = [this](QWidget*, std::function<void(const QString&)> chosen) {
            // With chosen_ empty the callback is not called at all, which stands for a person who
            // cancels the chooser.
            if (chosen_)
                chosen(*chosen_);
        };
        auto made = std::make_unique<BackupsSettings>(coordinator, nullptr, *defaults_, actions);
        made->show();
        QCoreApplication::processEvents();
        return made;
    }

    // Gives null while no question is open, so tests use it both to find the question and to check
    // that none was asked.
    static QMessageBox* question(QWidget& pane)
    {
        return pane.findChild<QMessageBox*>(QStringLiteral("restoreQuestion"));
    }

    // The texts come in the order of the row's labels, which the tests index by position: 0 is the
    // date, 1 the kind and 2 the number of receipts.
    static QStringList rowTexts(BackupsSettings& pane, int row)
    {
        QStringList texts;
        for (QLabel* label : pane.list()->itemWidget(pane.list()->item(row))->findChildren<QLabel*>())
            texts.append(label->text());
        return texts;
    }

    // Makes the backups one after another and moves the clock an hour after each, so that they
    // carry different times. With {automatic, manual} the first is dated 09:00 and the second
    // 10:00; the list puts the newest first, so the manual one is row 0.
    void makeBackups(BackupCoordinator& coordinator, std::initializer_list<Kind> kinds)
    {
        for (Kind kind : kinds) {
            coordinator.makeBackup(kind);
            settle(coordinator);
            clock_.advance(std::chrono::hours(1));
        }
    }

    QStringList revealed_;
    std::optional<QString> chosen_;
};

TEST_F(BackupsSettingsTest, thePaneSpeaksOfThisComputerAndItsQuestionHasAShortTitle)
{
    auto coordinator = make();
    makeBackups(*coordinator, {Kind::automatic});
    auto shown = pane(*coordinator);
    const QStringList texts = testsupport::allTexts(*shown);
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Backups stay on this computer: one for each of the last 7 days and "
                                      "each of the 4 weeks before. Backups you make yourself are kept "
                                      "until you delete them.")));
    // Looks for words that belong to another system in the same texts, so that wording carried
    // over from elsewhere is caught and not just the one sentence above.
    EXPECT_EQ(testsupport::textsOfAnotherSystem(texts), QStringList());

    shown->setSelection(coordinator->backups().front().path);
    shown->restoreButton()->click();
    QMessageBox* asked = question(*shown);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->windowTitle(), QStringLiteral("Restore Backup"));
    EXPECT_EQ(asked->text(), QStringLiteral("Restore this backup?"));
    EXPECT_EQ(testsupport::labelsNotPlain(*asked), QStringList());
    // The question is turned down so that the test ends without a restore under way.
    asked->reject();
    settle(*coordinator);
}

TEST_F(BackupsSettingsTest, aLibraryWithoutBackupsSaysSoAndRevealsItsFolder)
{
    auto coordinator = make();
    auto shown = pane(*coordinator);
    // The text alone is not enough: a label that holds it but is hidden does not count, since the
    // pane may keep the label and merely hide it.
    bool saysNone = false;
    for (QLabel* label : shown->findChildren<QLabel*>())
        saysNone |= label->text() == QStringLiteral("No backups yet.") && label->isVisible();
    EXPECT_TRUE(saysNone);
    EXPECT_EQ(shown->list()->count(), 0);
    EXPECT_GE(shown->list()->minimumHeight(), 160);
    EXPECT_FALSE(shown->restoreButton()->isEnabled());
    EXPECT_TRUE(shown->backUpNowButton()->isEnabled());
    // With nothing selected the button reveals the backups folder itself; with a row selected it
    // reveals that backup, as the next test shows.
    shown->revealButton()->click();
    EXPECT_EQ(revealed_, QStringList{backups()});

    // Shown again, the pane lists what is on disk now.
    ASSERT_TRUE(Backups::createBackup(libraryFolder(), backups(), Kind::manual, clock_.now()).ok());
    // The backup above was written straight to disk and not through the coordinator, so nothing
    // has told the pane of it. Hiding and showing is what makes it read the folder again.
    shown->hide();
    shown->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown->list()->count(), 1);
    for (QLabel* label : shown->findChildren<QLabel*>())
        EXPECT_FALSE(label->text() == QStringLiteral("No backups yet.") && label->isVisible());
}

TEST_F(BackupsSettingsTest, rowsShowDateKindAndCountAndTheSelectionOutlivesANewListing)
{
    auto coordinator = make();
    makeBackups(*coordinator, {Kind::automatic, Kind::manual});
    auto shown = pane(*coordinator);
    ASSERT_EQ(shown->list()->count(), 2);
    const QStringList newest = rowTexts(*shown, 0);
    EXPECT_EQ(newest.at(1), QStringLiteral("Made by you"));
    EXPECT_EQ(newest.at(2), QStringLiteral("3 receipts"));
    EXPECT_EQ(newest.at(0), BackupsSettings::dateText(coordinator->backups().front()));
    EXPECT_FALSE(newest.at(0).isEmpty());
    EXPECT_EQ(rowTexts(*shown, 1).at(1), QStringLiteral("Automatic"));
    EXPECT_EQ(BackupsSettings::kindLabel(Kind::beforeRestore), QStringLiteral("Saved before a restore"));

    // Index 1 is the older, automatic backup. Choosing the row that is not first lets the test
    // tell a kept selection from one that falls back to the top.
    const QString older = coordinator->backups().at(1).path;
    shown->list()->item(1)->setSelected(true);
    EXPECT_EQ(shown->selection(), older);
    EXPECT_TRUE(shown->restoreButton()->isEnabled());
    shown->revealButton()->click();
    EXPECT_EQ(revealed_, QStringList{older});

    // The pane's Back Up Now: disabled while it works; the new backup is
    // listed first and the selection stays on its backup.
    shown->backUpNowButton()->click();
    // Read straight after the click, before settle() lets events run, so this sees the button
    // while the backup is still under way.
    EXPECT_FALSE(shown->backUpNowButton()->isEnabled());
    settle(*coordinator);
    EXPECT_TRUE(shown->backUpNowButton()->isEnabled());
    ASSERT_EQ(shown->list()->count(), 3);
    EXPECT_EQ(shown->selection(), older);
    // The new backup takes row 0 and pushes the selected one from row 1 to row 2, so the selection
    // must follow the backup's path and not its row number.
    EXPECT_TRUE(shown->list()->item(2)->isSelected());
}

// In Spanish the pane has no English left: every text of it that has words
// differs from the English pane's, and counts take their singular and plural.
TEST_F(BackupsSettingsTest, inSpanishThePaneReadsInSpanishWithItsCountsInTheSingularAndPlural)
{
    auto coordinator = make();
    makeBackups(*coordinator, {Kind::manual});
    // The English texts are gathered in a scope of their own, so that pane is gone before the
    // language changes and a new one is built in Spanish.
    QStringList english;
    {
        auto shown = pane(*coordinator);
        english = testsupport::visibleLabelTexts(*shown) + testsupport::visibleButtonTexts(*shown);
    }
    const testsupport::InterfaceLanguage spanish(QStringLiteral("es"));
    ASSERT_TRUE(spanish.installed());
    auto shown = pane(*coordinator);
    const QStringList texts =
        testsupport::visibleLabelTexts(*shown) + testsupport::visibleButtonTexts(*shown);
    EXPECT_TRUE(texts.contains(QStringLiteral("Hacer copia ahora"))) << texts.join(u'|').toStdString();
    // The date is left out of the comparison, as it may read the same in both languages.
    const QString date = BackupsSettings::dateText(coordinator->backups().front());
    for (const QString& text : texts) {
        // Three ASCII letters in a row mark a text that has words; numbers and bare signs may be
        // equal in both languages and are skipped.
        if (text != date && text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3}"))))
            EXPECT_FALSE(english.contains(text)) << text.toStdString();
    }
    EXPECT_EQ(rowTexts(*shown, 0).at(1), QStringLiteral("Hecha por usted"));
    EXPECT_EQ(rowTexts(*shown, 0).at(2), QStringLiteral("3 recibos"));

    // Only the count matters to this sentence, so a backup with nothing else filled in will do.
    // One gives "1 recibo" and three gives "3 recibos", which checks both plural forms without
    // making more backups.
    Backups::Backup one;
    one.info.receiptCount = 1;
    EXPECT_TRUE(BackupsSettings::confirmationText(one, false, false).contains(u"(1 recibo)"))
        << BackupsSettings::confirmationText(one, false, false).toStdString();
    Backups::Backup three;
    three.info.receiptCount = 3;
    EXPECT_TRUE(BackupsSettings::confirmationText(three, false, false).contains(u"(3 recibos)"));
}

TEST_F(BackupsSettingsTest, theToggleAndTheErrorLineFollowTheCoordinator)
{
    auto coordinator = make();
    auto shown = pane(*coordinator);
    auto* toggle = shown->findChild<QCheckBox*>();
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(), QStringLiteral("Back up automatically every day"));
    EXPECT_TRUE(toggle->isChecked());
    // Checks both directions: a click on the box must reach the coordinator and the stored
    // defaults, and a change made on the coordinator must come back to the box.
    toggle->click();
    EXPECT_FALSE(coordinator->automatic());
    EXPECT_EQ(defaults_->boolean(BackupCoordinator::automaticKey), false);
    coordinator->setAutomatic(true);
    EXPECT_TRUE(toggle->isChecked());

    auto* error = shown->findChild<QLabel*>(QStringLiteral("backupError"));
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isVisible());
    // The fixture's own folder exists but is not a backup, so the restore fails with a message and
    // the library stays as it is.
    coordinator->restore(dir_.path());
    settle(*coordinator);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("The folder does not hold a backup."));
    // Until the next good backup.
    coordinator->makeBackup(Kind::automatic);
    settle(*coordinator);
    EXPECT_FALSE(error->isVisible());
}

// An automatic backup that runs out of room (here past the process's file
// size limit, as on a full disk) says so, plainly, in the pane.
TEST_F(BackupsSettingsTest, anAutomaticBackupWithoutRoomSaysSoInThePane)
{
    auto coordinator = make();
    auto shown = pane(*coordinator);
    auto* error = shown->findChild<QLabel*>(QStringLiteral("backupError"));
    ASSERT_TRUE(error);
    {
        // Each receipt's file is 40 KiB, so a limit of 16 KiB stops the copy partway. The inner
        // scope ends the limit before the second attempt, which needs to write the same files in
        // full.
        testsupport::FileSizeLimit limit(16 * 1024);
        ASSERT_TRUE(limit.ok());
        coordinator->backUpIfDue();
        settle(*coordinator);
    }
    // A backup that failed halfway must not be listed as one that could be restored.
    EXPECT_TRUE(coordinator->backups().isEmpty());
    EXPECT_TRUE(error->isVisible());
    // Only the beginning is compared; the words after the opening bracket are left open, and are
    // printed if the check fails.
    EXPECT_TRUE(error->text().startsWith(QStringLiteral(
        "The backup needs more room than the disk has left. Free some space on it, then back up again. (")))
        << error->text().toStdString();
    // Room again: the next check makes it, and the words go.
    coordinator->backUpIfDue();
    settle(*coordinator);
    EXPECT_EQ(coordinator->backups().size(), 1);
    EXPECT_FALSE(error->isVisible());
}

// One way through the restore question: which kind of library is open, whether syncing is switched
// on, and whether the person goes ahead or cancels.
struct ConfirmCase {
    const char* name;
    bool isLibraryFile;
    bool syncs;
    bool restores;
};

class BackupsSettingsRestore : public BackupsSettingsTest, public testing::WithParamInterface<ConfirmCase> {};

TEST_P(BackupsSettingsRestore, aRestoreFromTheListIsConfirmedFirst)
{
    const ConfirmCase& c = GetParam();
    // Stored before the coordinator and the pane exist, so both start with the case's sync
    // setting.
    defaults_->setValue(core::CloudSync::syncsWithICloudKey.toString(), c.syncs);
    auto coordinator = make(c.isLibraryFile);
    makeBackups(*coordinator, {Kind::automatic});
    auto shown = pane(*coordinator);
    shown->setSelection(coordinator->backups().front().path);
    shown->restoreButton()->click();
    QMessageBox* asked = question(*shown);
    ASSERT_TRUE(asked);
    ASSERT_TRUE(shown->confirming());
    EXPECT_EQ(asked->text(), QStringLiteral("Restore this backup?"));
    QString expected = QStringLiteral("Tallyworth will restart and replace the library with this backup (3 "
                                      "receipts). The current library is backed up first.");
    // The note speaks of a cloud that holds the library: none does here.
    if (c.syncs && !c.isLibraryFile && core::CloudSync::hasContainerEntitlement())
        expected +=
            QStringLiteral("\niCloud sync is turned off on this computer, so the restored library does not "
                           "mix with what is in iCloud.");
    EXPECT_EQ(asked->informativeText(), expected);
    for (QAbstractButton* button : asked->buttons()) {
        // The button is picked by its title, which also checks the titles: if neither matched,
        // nothing would be clicked and the question would still be open at the check of
        // confirming() below.
        if (button->text() == (c.restores ? QStringLiteral("Restore and Restart") : QStringLiteral("Cancel")))
            button->click();
    }
    settle(*coordinator);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown->confirming());
    EXPECT_EQ(relaunched_, c.restores ? 1 : 0);
    // A library opened as a file has its request looked up by a different function than the main
    // library, so the case decides which one to ask. A cancelled question must leave no request
    // behind.
    const auto request = c.isLibraryFile ? Backups::pendingRestoreOfLibraryFile(libraryFolder())
                                         : Backups::pendingRestore(libraryFolder());
    EXPECT_EQ(request.has_value(), c.restores);
}

// Only the first case can show the iCloud sentence, since it syncs and is not a library file. The
// second syncs too but must leave the sentence out, and the third covers cancelling.
INSTANTIATE_TEST_SUITE_P(Cases, BackupsSettingsRestore,
                         testing::Values(ConfirmCase{"mainSyncing", false, true, true},
                                         ConfirmCase{"libraryFileSyncing", true, true, true},
                                         ConfirmCase{"mainCancelled", false, false, false}),
                         [](const testing::TestParamInfo<ConfirmCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BackupsSettingsTest, aBackupFromAFileIsNamedInTheQuestionWithoutTheSyncSentence)
{
    // Syncing is on so that the missing iCloud sentence is due to the backup coming from a file
    // and not to the setting.
    defaults_->setValue(core::CloudSync::syncsWithICloudKey.toString(), true);
    auto coordinator = make();
    makeBackups(*coordinator, {Kind::manual});
    // The copy lies outside the backups folder and has no extension, so the pane knows it by
    // nothing but its folder name, "Kept copy".
    const QString chosen = dir_.filePath(QStringLiteral("Elsewhere/Kept copy"));
    ASSERT_TRUE(Backups::copyFolder(coordinator->backups().front().path, chosen).ok());
    auto shown = pane(*coordinator);

    // Cancelled in the chooser: nothing is asked.
    shown->restoreFromFileButton()->click();
    EXPECT_FALSE(question(*shown));

    chosen_ = chosen;
    shown->restoreFromFileButton()->click();
    QMessageBox* asked = question(*shown);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->informativeText(),
              QStringLiteral("Tallyworth will restart and replace the library with the "
                             "backup “Kept copy”. The current library is backed up first."));
    for (QAbstractButton* button : asked->buttons()) {
        if (button->text() == QStringLiteral("Restore and Restart"))
            button->click();
    }
    settle(*coordinator);
    EXPECT_EQ(relaunched_, 1);
    ASSERT_TRUE(Backups::pendingRestore(libraryFolder()));
    // The request points to a copy inside the backups folder, now with the extension, and not to
    // the folder that was chosen. That copy is the second entry in the list checked below, next to
    // the manual backup made at the start.
    EXPECT_EQ(Backups::pendingRestore(libraryFolder())->backupPath,
              backups() + QStringLiteral("/Kept copy.qbbackup"));
    EXPECT_EQ(shown->list()->count(), 2);
}

TEST_F(BackupsSettingsTest, aBackupFromTheMenuShowsASheetThatStaysThenItsOutcome)
{
    auto model = makeModel();
    // Declared after the model, so the window is destroyed first and the feedback can still reach
    // the model while it goes.
    QWidget window;
    auto* feedback = new ManualBackupFeedback(*model, window);
    window.show();

    model->setManualBackup(ManualBackup::working());
    QCoreApplication::processEvents();
    ASSERT_TRUE(feedback->sheet());
    EXPECT_TRUE(feedback->sheet()->isVisible());
    EXPECT_EQ(feedback->sheet()->width(), 320);
    // Both ways of dismissing a dialog are tried. The sheet must survive them, since the backup it
    // stands for is still under way, and only a change in the model may take it down.
    feedback->sheet()->reject();
    feedback->sheet()->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(feedback->sheet());
    EXPECT_TRUE(feedback->sheet()->isVisible()) << "it cannot be dismissed";
    EXPECT_EQ(model->manualBackup(), ManualBackup::working());

    // Taking the state back to nothing closes the sheet without an alert; an alert comes only with
    // done or failed.
    model->setManualBackup(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_FALSE(feedback->sheet());

    struct Outcome {
        ManualBackup backup;
        QString title;
        QString message;
    };
    // The failure's message carries markup on purpose. Were it read as rich text, "<b>disk</b>
    // full" would appear as a bold word and the tags would be lost.
    for (const Outcome& outcome :
         {Outcome{
              ManualBackup::done(), QStringLiteral("Backup made"),
              QStringLiteral("Backups you make yourself are kept until you delete them. They are listed in "
                             "Settings > Backups, where you can restore one.")},
          Outcome{ManualBackup::failed(QStringLiteral("<b>disk</b> full")),
                  QStringLiteral("The backup could not be made"), QStringLiteral("<b>disk</b> full")}}) {
        SCOPED_TRACE(outcome.title.toStdString());
        model->setManualBackup(outcome.backup);
        QCoreApplication::processEvents();
        ASSERT_TRUE(feedback->alert());
        EXPECT_EQ(feedback->alert()->text(), outcome.title);
        EXPECT_EQ(feedback->alert()->informativeText(), outcome.message);
        // The failure's words are shown as they stand.
        auto* message = feedback->alert()->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        // The label is found by the name Qt gives it inside a message box, because its text format
        // is what decides whether the tags are drawn or interpreted.
        ASSERT_TRUE(message);
        EXPECT_EQ(message->textFormat(), Qt::PlainText);
        // Closing the alert must also clear the model's state. The second outcome depends on that,
        // since it starts from the state the first one leaves.
        feedback->alert()->button(QMessageBox::Ok)->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(model->manualBackup()) << "a new Back Up Now starts from a clean state";
        EXPECT_FALSE(feedback->alert());
    }
}

} // namespace
} // namespace qb::ui
