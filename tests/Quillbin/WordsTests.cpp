// Counted texts of the application's own windows in the plural form of
// their count.

#include "Quillbin/Libraries/LibrariesWindow.h"
#include "Quillbin/Shell/PaperlessImport.h"
#include "Quillbin/Startup/ImportReportView.h"
#include "Quillbin/Startup/LibraryBootstrap.h"

#include "QBCore/Storage/StorageError.h"

#include "WidgetApplication.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace qb::app {
namespace {

// The first line of the report of an import of `count` receipts with
// `count` attachments.
QString importedLine(int count)
{
    legacyimport::ImportReport report;
    report.currencyCode = QStringLiteral("USD");
    report.receiptsImported = count;
    report.attachmentsImported = count;
    // The view needs a callback, but nothing here triggers it, so an empty one will do.
    ImportReportView view(report, [](bool) {});
    // value(0) yields null when the view has no lines; the empty text then fails the comparison
    // instead of crashing the run.
    return view.summaryLines().value(0) ? view.summaryLines().value(0)->text() : QString();
}

// Each row of the table pairs a function that makes a text from a count with the texts expected
// for 0, 1 and 2. The singular and plural forms come from the string tables installed before the
// first test, so the executable must include that setup.
TEST(AppPluralFormsTest, countedTextsTakeTheFormOfTheirCount)
{
    testsupport::widgetApplication();
    const struct {
        const char* name;
        std::function<QString(int)> text;
        // The index is the count itself, so the order of the three texts matters. Zero takes the
        // plural form, as in "0 files"; only 1 takes the singular.
        std::array<QString, 3> forZeroOneTwo;
    } cases[] = {
        {"moving a library to the Trash",
         [](int n) { return LibrariesWindow::trashMessage(n); },
         {QStringLiteral(
              "Its 0 receipts and their files go to the Trash with it. You can put it back from the "
              "Trash until you empty it."),
          QStringLiteral("Its 1 receipt and its files go to the Trash with it. You can put it back from the "
                         "Trash until you empty it."),
          QStringLiteral(
              "Its 2 receipts and their files go to the Trash with it. You can put it back from the "
              "Trash until you empty it.")}},
        {"files missing from a backup",
         [](int n) {
             return storageErrorText(
                 core::StorageError(core::LibraryBackup::BackupError::missingAttachmentFiles(n)));
         },
         {QStringLiteral("0 files of the backup are missing."),
          QStringLiteral("1 file of the backup is missing."),
          QStringLiteral("2 files of the backup are missing.")}},
        {"an import's report",
         importedLine,
         {QStringLiteral("0 receipts and 0 attachments imported."),
          QStringLiteral("1 receipt and 1 attachment imported."),
          QStringLiteral("2 receipts and 2 attachments imported.")}},
        {"a Paperless import's report",
         [](int n) {
             legacyimport::PaperlessImportReport report;
             report.bookName = QStringLiteral("Home");
             report.imported = n;
             // Set to the same n as the imports, so that one run checks the count in the heading
             // and both counts in the further text.
             report.alreadyPresent = n;
             // The number of items without a document is carried by the length of this list, so n
             // equal names are enough: two entries give "2 items had no document".
             for (int i = 0; i < n; ++i)
                 report.missingFiles.append(QStringLiteral("scan.pdf"));
             const LibraryCommands::Message message = paperlessReportMessage(report);
             // The bar keeps the two parts apart in one string. With n = 0 nothing follows it,
             // which shows that sentences about zero items are left out instead of reading "0 were
             // already imported".
             return message.text + u'|' + message.informative;
         },
         {QStringLiteral("0 items imported into “Home”|"),
          QStringLiteral(
              "1 item imported into “Home”|1 was already imported.\n\n1 item had no document in the "
              "library and was imported without one."),
          QStringLiteral(
              "2 items imported into “Home”|2 were already imported.\n\n2 items had no document in "
              "the library and were imported without one.")}},
    };
    for (const auto& next : cases) {
        // A mismatch doesn't stop the loop, so one run reports every wrong form, each with its
        // row's name and count.
        for (int count = 0; count <= 2; ++count)
            EXPECT_EQ(next.text(count), next.forZeroOneTwo[count]) << next.name << ", " << count;
    }
}

} // namespace
} // namespace qb::app
