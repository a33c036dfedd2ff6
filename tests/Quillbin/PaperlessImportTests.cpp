/*
 * Tests the import of a package into a library, from choosing the file through confirming it to
 * the closing message, and then the message text and the confirmation sheet by themselves. The
 * flow tests share a fixture that opens a real library in a temporary folder and replaces the
 * dialogs with callbacks, which return prepared answers and record what they were shown. A test
 * sets the chosen path first, then calls run, which starts the flow and waits for its end signal;
 * after that it checks the recorded dialogs, the progress steps and the number of stored receipts.
 */
#include "Quillbin/Shell/PaperlessConfirmSheet.h"
#include "Quillbin/Shell/PaperlessImport.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "PaperlessPackageFixture.h"
#include "PngBytes.h"
#include "QtPrinting.h"
#include "SqliteShell.h"
#include "WidgetApplication.h"

namespace qb::app {
namespace {

using legacyimport::PaperlessImportReport;
using legacyimport::PaperlessSummary;

class PaperlessImportFlowTest : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::widgetApplication(); }

    void SetUp() override
    {
        auto opened =
            core::LibraryStore::openContainer(dir_.filePath(QStringLiteral("Library")), std::nullopt);
        // The result is checked before it is dereferenced below. A fatal failure in SetUp also
        // keeps the test body from running without a model.
        ASSERT_TRUE(opened.ok());
        container_ = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
        model_ = std::make_unique<ui::LibraryModel>(container_, true);
        connect();
    }

    void connect()
    {
        // The call is qualified because the fixture's own connect, which takes no arguments, would
        // otherwise hide it. Each signal stores a snapshot of the progress, so the whole sequence
        // can be compared later, including the empty value left when the progress is cleared.
        QObject::connect(model_.get(), &ui::LibraryModel::importProgressChanged, model_.get(),
                         [this] { progress_.append(model_->importProgress()); });
    }

    QString package() const { return dir_.filePath(QStringLiteral("Household.paperless")); }

    void makePackage()
    {
        const QByteArray png = testsupport::pngBytes(Qt::blue, QSize(10, 16));
        // Only two documents are written although the sample holds three items, which gives the
        // tests one item without a document.
        testsupport::writePaperlessPackage(
            package(), testsupport::paperlessSample,
            {{QStringLiteral("Documents/1.png"), png}, {QStringLiteral("Documents/2.png"), png}});
    }

    // Builds the dialogs for one run. The chosen path is read from chosen_ when the chooser is
    // called, while the confirmation's answer is fixed here by value; no value stands for a
    // cancelled confirmation.
    PaperlessImport::Dialogs dialogs(std::optional<PaperlessChoice> choice)
    {
        PaperlessImport::Dialogs dialogs;
        dialogs.common.choose = [this](QWidget*, const LibraryCommands::Chooser& chooser) {
            chooser_ = chooser;
            return chosen_;
        };
        dialogs.common.tell = [this](QWidget*, const LibraryCommands::Message& message) {
            told_.append(message);
        };
        dialogs.confirm = [this, choice](QWidget*, const PaperlessConfirmation& confirmation) {
            confirmations_.append(confirmation);
            return choice;
        };
        return dialogs;
    }

    // Runs the flow to its end.
    void run(std::optional<PaperlessChoice> choice, PaperlessImport::NewLibrary newLibrary = {})
    {
        bool ended = false;
        // Serves as the context of the connection below. It is destroyed before the flag that the
        // lambda refers to, so a late signal cannot write to a flag that is gone.
        QObject watcher;
        PaperlessImport::start(nullptr, *model_, QStringLiteral("Home"), dialogs(choice),
                               std::move(newLibrary));
        // The flow is found as a child of the model, and the signal is connected only after start
        // has returned. A flow that ended inside start would go unnoticed here, and the wait below
        // would run out.
        for (PaperlessImport* flow : model_->findChildren<PaperlessImport*>())
            QObject::connect(flow, &PaperlessImport::ended, &watcher, [&] { ended = true; });
        // With an empty path list the chooser counts as cancelled, and there is no end to wait
        // for.
        if (chosen_.isEmpty())
            return;
        // The wait keeps the event loop running for up to 60 seconds. A failure here returns from
        // run only, and the calling test goes on to its own checks.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 60'000)) << "the import did not end";
    }

    qint64 receiptCount(objectstore::ModelContainer& container)
    {
        objectstore::ModelContext context(container);
        auto count = context.fetchCount(objectstore::FetchDescriptor::of<core::Receipt>());
        // A failed count gives -1, so it cannot pass for an empty library.
        return count.ok() ? *count : -1;
    }

    // Declared first so that it is destroyed last, after the model and the container whose store
    // lies in this folder.
    QTemporaryDir dir_;
    std::shared_ptr<objectstore::ModelContainer> container_;
    std::unique_ptr<ui::LibraryModel> model_;
    QStringList chosen_;
    std::optional<LibraryCommands::Chooser> chooser_;
    QList<LibraryCommands::Message> told_;
    QList<PaperlessConfirmation> confirmations_;
    QList<std::optional<ui::LibraryModel::ImportProgress>> progress_;
};

TEST_F(PaperlessImportFlowTest, aConfirmedImportRunsWithProgressAndTellsWhatItBrought)
{
    makePackage();
    chosen_ = {package()};
    run(PaperlessChoice{false, QStringLiteral("Vendor")});

    ASSERT_TRUE(chooser_);
    EXPECT_EQ(chooser_->mode, LibraryCommands::Chooser::Mode::fileOrFolder);
    EXPECT_EQ(
        chooser_->message,
        QStringLiteral("Choose a Paperless library (a file ending in .paperless, usually in Documents)."));
    ASSERT_EQ(confirmations_.size(), 1);
    EXPECT_EQ(confirmations_[0].message, QStringLiteral("Import 3 items from “Household”?"));
    EXPECT_EQ(confirmations_[0].thisLibrary, QStringLiteral("Home"));
    EXPECT_EQ(confirmations_[0].newLibrary, QStringLiteral("Household"));
    EXPECT_EQ(confirmations_[0].textFields, QStringList{QStringLiteral("Vendor")});

    ASSERT_EQ(told_.size(), 1);
    EXPECT_EQ(told_[0].text, QStringLiteral("3 items imported into “Household”"));
    EXPECT_EQ(
        told_[0].informative,
        QStringLiteral("Folders made from collections: Trips 2024.\n\nCustom fields: Vendor.\n\n"
                       "Smart collections are not imported: make them again as smart folders (Large "
                       "amounts).\n\n1 item had no document in the library and was imported without one."));
    EXPECT_FALSE(told_[0].warning);
    using Progress = std::optional<ui::LibraryModel::ImportProgress>;
    // The total starts at 0 and becomes 3 before any item is counted as done; the last, empty
    // value shows that the progress was cleared. The extra parentheses keep the commas of the list
    // from splitting the macro's arguments.
    EXPECT_EQ(progress_,
              (QList<Progress>{Progress{{0, 0}}, Progress{{0, 3}}, Progress{{3, 3}}, std::nullopt}));
    EXPECT_EQ(receiptCount(*container_), 3);
    // Reads the store file with SQL, so the check covers what reached the disk without going
    // through the object store.
    EXPECT_EQ(testsupport::sqliteShell(
                  dir_.filePath(QStringLiteral("Library/Library.store")),
                  QStringLiteral("SELECT ZMERCHANTNAME FROM ZRECEIPT ORDER BY ZMERCHANTNAME;")),
              QStringLiteral("City Taxi Ltd\nFresh Market\nHotel Lumen"));

    // Again: nothing new.
    told_.clear();
    // chosen_ still names the same package. All 3 items are recognised, so the receipt count stays
    // at 3, and the message drops the folders, the custom fields and the missing document but
    // keeps the note on smart collections.
    run(PaperlessChoice{});
    ASSERT_EQ(told_.size(), 1);
    EXPECT_EQ(told_[0].text, QStringLiteral("0 items imported into “Household”"));
    EXPECT_EQ(told_[0].informative,
              QStringLiteral("3 were already imported.\n\nSmart collections are not "
                             "imported: make them again as smart folders (Large amounts)."));
    EXPECT_EQ(receiptCount(*container_), 3);
}

TEST_F(PaperlessImportFlowTest, aCancelledChooserOrConfirmationImportsNothingAndClearsTheProgress)
{
    makePackage();
    run(PaperlessChoice{});
    EXPECT_TRUE(confirmations_.isEmpty());
    EXPECT_TRUE(progress_.isEmpty()) << "a cancelled chooser leaves the progress alone";

    chosen_ = {package()};
    // This run gets past the chooser and is cancelled at the confirmation, so one confirmation is
    // recorded but no message.
    run(std::nullopt);
    EXPECT_EQ(confirmations_.size(), 1);
    EXPECT_TRUE(told_.isEmpty());
    EXPECT_EQ(model_->importProgress(), std::nullopt);
    EXPECT_EQ(receiptCount(*container_), 0);
}

TEST_F(PaperlessImportFlowTest, aNewLibraryReceivesTheItemsAndBothProgressesEnd)
{
    makePackage();
    chosen_ = {package()};
    auto opened = core::LibraryStore::openContainer(dir_.filePath(QStringLiteral("Other")), std::nullopt);
    ASSERT_TRUE(opened.ok());
    std::shared_ptr<objectstore::ModelContainer> other(std::move(*opened));
    ui::LibraryModel otherModel(other, false);
    QString asked;
    // The flow passes the name for the new library and gets back a plain pointer to a local model.
    // That model has to outlive the import, which is why run waits for the end before returning.
    run(PaperlessChoice{true, std::nullopt}, [&](const QString& name) {
        asked = name;
        return &otherModel;
    });
    EXPECT_EQ(asked, QStringLiteral("Household"));
    EXPECT_EQ(receiptCount(*other), 3);
    EXPECT_EQ(receiptCount(*container_), 0);
    EXPECT_EQ(model_->importProgress(), std::nullopt);
    EXPECT_EQ(otherModel.importProgress(), std::nullopt);
}

TEST_F(PaperlessImportFlowTest, failuresAreToldInTheirOwnWords)
{
    // Each case builds its own faulty package. Both paths have the right ending, so the failure
    // has to come from the contents: an empty folder, or one holding the encrypted bundle.
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        QString informative;
    };
    const QList<Case> cases = {
        {"not a library", [](const QString& path) { QDir().mkpath(path); },
         QStringLiteral(
             "That is not a Paperless library. Choose the file ending in .paperless that Paperless "
             "opened.")},
        {"encrypted",
         [](const QString& path) {
             QDir().mkpath(path + QStringLiteral("/ReceiptWalletEncryptedData.sparsebundle"));
         },
         QStringLiteral("This library is encrypted. Open it in Paperless, choose Remove Encryption from "
                        "Library…, then import it again.")},
    };
    for (const Case& each : cases) {
        const QString path = dir_.filePath(QString::fromUtf8(each.name) + QStringLiteral(".paperless"));
        each.make(path);
        chosen_ = {path};
        told_.clear();
        run(PaperlessChoice{});
        ASSERT_EQ(told_.size(), 1) << each.name;
        EXPECT_EQ(told_[0].text, QStringLiteral("The Paperless library could not be imported"));
        EXPECT_EQ(told_[0].informative, each.informative);
        EXPECT_TRUE(told_[0].warning);
        EXPECT_EQ(model_->importProgress(), std::nullopt);
    }
    // Both failures come before the confirmation would be shown.
    EXPECT_TRUE(confirmations_.isEmpty());
}

TEST(PaperlessReportMessageTest, anEmptyReportHasAnEmptyInformativeText)
{
    PaperlessImportReport report;
    report.bookName = QStringLiteral("2023");
    report.imported = 12;
    report.createdCategories = {QStringLiteral("Food")};
    report.createdTypes = {QStringLiteral("Invoice")};
    const LibraryCommands::Message message = paperlessReportMessage(report);
    EXPECT_EQ(message.text, QStringLiteral("12 items imported into “2023”"));
    // A null QString compares equal to an empty one, so either result passes.
    EXPECT_EQ(message.informative, QString()) << "created categories and types are not listed";
}

TEST(PaperlessConfirmSheetTest, theChoicesAreReadFromThePopUps)
{
    // This test does not use the fixture, so it has to set up the application itself before it
    // creates a widget.
    testsupport::widgetApplication();
    PaperlessConfirmation confirmation = PaperlessConfirmation::of(
        PaperlessSummary{5, 5, 0, 0, {}}, QStringLiteral("Old"), QStringLiteral("Home"));
    EXPECT_EQ(confirmation.message, QStringLiteral("Import 0 items from “Old”?"));
    PaperlessConfirmSheet plain(confirmation);
    EXPECT_EQ(plain.merchant(), nullptr) << "no text fields, no merchant row";
    EXPECT_EQ(plain.target()->itemText(0), QStringLiteral("This library (“Home”)"));
    EXPECT_EQ(plain.target()->itemText(1), QStringLiteral("A new library named “Old”"));
    plain.target()->setCurrentIndex(1);
    EXPECT_TRUE(plain.choice().intoNewLibrary);
    EXPECT_EQ(plain.choice().merchantField, std::nullopt);

    confirmation.textFields = {QStringLiteral("Payee"), QStringLiteral("Vendor")};
    PaperlessConfirmSheet withFields(confirmation);
    ASSERT_TRUE(withFields.merchant());
    EXPECT_EQ(withFields.merchant()->itemText(0), QStringLiteral("Paperless’s Merchant"));
    // The first row stands for no field, so the choice is empty rather than the row's text.
    EXPECT_EQ(withFields.choice().merchantField, std::nullopt);
    // Vendor is the second of two fields yet sits at index 3, so one further row comes before it
    // besides the default and Payee. Adding or removing rows shifts this index.
    withFields.merchant()->setCurrentIndex(3);
    EXPECT_EQ(withFields.choice().merchantField, QStringLiteral("Vendor"));
    EXPECT_FALSE(withFields.choice().intoNewLibrary);
}

} // namespace
} // namespace qb::app
