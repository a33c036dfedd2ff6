/*
 * Checks the diagnostics report line by line, then its copy to the clipboard through a worker
 * thread. The fixture fills an environment with fixed values, so the expected lines can be written
 * out in full; the tests change single fields of it and pass it on together with their own inputs.
 * The copy tests compare the clipboard with what the direct report call returns for the same
 * inputs. The clipboard and the thread pools belong to the whole process, so those tests put them
 * in a known state before they judge the outcome.
 */
#include "QBUI/Services/Diagnostics.h"
#include "QBUI/Services/DiagnosticsCopy.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"

#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"
#include "QBUI/Shared/BackgroundWork.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QWidget>

#include <atomic>

namespace qb::ui {
namespace {

class DiagnosticsTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because defaults_, used further down, is inherited from it.
        LibraryFixture::SetUp();
        environment_.version = QStringLiteral("3.3");
        environment_.system = QStringLiteral("Debian GNU/Linux 12");
        environment_.computer = QStringLiteral("Example Laptop");
        environment_.localeIdentifier = QStringLiteral("de_CH");
        // Four languages go in, but the expected locale line ends after the third: "de-CH, fr,
        // it".
        environment_.languages = {QStringLiteral("de-CH"), QStringLiteral("fr"), QStringLiteral("it"),
                                  QStringLiteral("en")};
        environment_.defaults = defaults_.get();
        environment_.hasContainerEntitlement = true;
        // The log is read when the report asks for it, so a test can fill log_ after SetUp. With
        // 400 lines and a count of 150 the slice starts at 250; with one line the difference is
        // -149 and max makes it 0, which gives the whole log.
        environment_.syncLog = [this](qsizetype count) {
            return log_.mid(std::max<qsizetype>(0, log_.size() - count));
        };
        environment_.homeFolder = QStringLiteral("/home/alex");
    }

    // Splitting keeps empty parts, so a blank line in the report is an empty entry that tests can
    // look for by index.
    QStringList lines(const Diagnostics::Inputs& inputs) const
    {
        return Diagnostics::report(inputs, environment_).split(u'\n');
    }

    Diagnostics::Environment environment_;
    QStringList log_;
};

TEST_F(DiagnosticsTest, withoutALibraryTheReportGoesFromReadingToBackupsAndSync)
{
    defaults_->setValue(QStringLiteral("readsAutomatically"), false);
    Diagnostics::Inputs inputs;
    // The four values are the number of backups, the latest one's date, whether they are
    // automatic, and the last error. No date prints as "none", and no error adds no line.
    inputs.backups = Diagnostics::BackupsSummary{0, std::nullopt, false, std::nullopt};
    // With the entitlement set, giving sync lines turns the status to "on" and puts them below it;
    // leaving them unset gives "off", as the sync log test expects.
    inputs.syncLines = QStringList{QStringLiteral("iCloud account: not signed in")};
    // The whole list is compared, so an extra line, a missing one or a changed order fails too.
    EXPECT_EQ(lines(inputs), (QStringList{
                                 QStringLiteral("Tallyworth 3.3 (?)"),
                                 QStringLiteral("System: Debian GNU/Linux 12"),
                                 QStringLiteral("Computer: Example Laptop"),
                                 QStringLiteral("Locale: de_CH, languages: de-CH, fr, it"),
                                 QStringLiteral("Language model available: no"),
                                 QStringLiteral("Reads automatically: no"),
                                 QStringLiteral("Backups: 0, latest: none, automatic: off"),
                                 QStringLiteral("iCloud sync: on"),
                                 QStringLiteral("iCloud account: not signed in"),
                             }));
}

TEST_F(DiagnosticsTest, theLibrarysCountsIncludeRecentlyDeletedAndNameNoReceipt)
{
    auto& context = container_->mainContext();
    // The three receipts differ on purpose: the first is deleted, the second carries a legacy ID,
    // the third has neither. The expected counts are therefore 3 receipts, the deleted one
    // included, and 1 migrated.
    for (int i = 0; i < 3; ++i) {
        auto receipt = core::Receipt::make(foundation::Decimal(5), QStringLiteral("EUR"));
        receipt->setMerchantName(QStringLiteral("Secret Clinic"));
        receipt->setNotes(QStringLiteral("private note"));
        if (i == 0)
            receipt->setDeletedAt(foundation::Date::now());
        if (i == 1)
            receipt->setLegacyID(QStringLiteral("old-1"));
        context.insert(receipt);
    }
    context.insert(core::Book::make(QStringLiteral("Health"), std::nullopt));
    ASSERT_TRUE(context.save().ok());
    auto model = makeModel();
    // The leading dot makes this a hidden file, which a plain directory listing skips; the
    // folder's size has to include its 10000 bytes.
    QFile file(libraryFolder() + QStringLiteral("/.hidden"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(10000, 'x'));
    // Closing writes out what is still buffered, so the size on disk is complete before the report
    // measures it.
    file.close();
    environment_.hasContainerEntitlement = false;
    environment_.languages = {QStringLiteral("el")};
    // Without defaults to read, the report is expected to say that reading is automatic.
    environment_.defaults = nullptr;

    Diagnostics::Inputs inputs;
    inputs.model = model.get();
    inputs.libraryFolder = libraryFolder();
    // The error text tries the shortening of the home folder three ways: followed by a slash and
    // by a full stop it becomes "~", while /home/alexandra, which merely begins with the same
    // letters, stays whole.
    inputs.backups = Diagnostics::BackupsSummary{
        2, foundation::Date::fromDateTime(QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC)), true,
        QStringLiteral(
            "Could not write /home/alex/.local/share/Quillbin3/Backups of /home/alexandra and /home/alex.")};
    inputs.syncLines = QStringList{QStringLiteral("iCloud account: available")};
    const QStringList report = lines(inputs);
    // An assertion, not an expectation, because the checks below index up to entry 11 and must not
    // run on a shorter list.
    ASSERT_EQ(report.size(), 12) << Diagnostics::report(inputs, environment_).toStdString();
    EXPECT_EQ(report[3], QStringLiteral("Locale: de_CH, languages: el"));
    EXPECT_EQ(report[5], QStringLiteral("Reads automatically: yes"));
    // The region and the library size depend on the machine and the store's files, so only the
    // start of those two lines is compared.
    EXPECT_TRUE(report[6].startsWith(QStringLiteral("Region: "))) << report[6].toStdString();
    EXPECT_EQ(report[7],
              QStringLiteral("Receipts: 3, attachments: 0, books: 1, categories: 0, merchants: 0"));
    EXPECT_EQ(report[8], QStringLiteral("Migrated from Quillbin 2: 1 receipts"));
    EXPECT_TRUE(report[9].startsWith(QStringLiteral("Library size: "))) << report[9].toStdString();
    EXPECT_EQ(report[10], QStringLiteral("Backups: 2, latest: 2025-03-01T12:00:00Z, automatic: on"));
    EXPECT_EQ(
        report[11],
        QStringLiteral(
            "Last backup error: Could not write ~/.local/share/Quillbin3/Backups of /home/alexandra and ~."));
    const QString text = report.join(u'\n');
    EXPECT_FALSE(text.contains(QStringLiteral("Secret"))) << "no receipt content";
    EXPECT_FALSE(text.contains(QStringLiteral("private")));
    EXPECT_FALSE(text.contains(QStringLiteral("iCloud"))) << "no sync lines without the entitlement";
    // A lower bound, since other files in the library folder add to the 10000 bytes.
    EXPECT_GE(Diagnostics::folderSize(libraryFolder()), 10000);
}

TEST_F(DiagnosticsTest, theSyncLogAddsItsLast150LinesUnderAHeader)
{
    Diagnostics::Inputs inputs;
    QStringList report = lines(inputs);
    EXPECT_EQ(report.last(), QStringLiteral("iCloud sync: off")) << "an empty log adds nothing";

    // Lines are numbered 0 to 399, so the last 150 run from 250 to 399.
    for (int i = 0; i < 400; ++i)
        log_.append(QStringLiteral("2025-03-01 12:00:00  line %1").arg(i));
    report = lines(inputs);
    const qsizetype header = report.indexOf(QStringLiteral("Sync log (last 150 lines):"));
    // indexOf gives -1 when the header is missing; stopping here keeps header - 1 a valid index
    // for the blank line above it.
    ASSERT_GT(header, 0);
    EXPECT_EQ(report[header - 1], QString());
    EXPECT_EQ(report.size() - header - 1, 150);
    EXPECT_EQ(report[header + 1], QStringLiteral("2025-03-01 12:00:00  line 250"));
    EXPECT_EQ(report.last(), QStringLiteral("2025-03-01 12:00:00  line 399"));
}

TEST_F(DiagnosticsTest, theReportIsMadeOffTheGuiThreadAsReportMakesItThenCopied)
{
    auto& context = container_->mainContext();
    for (int i = 0; i < 4; ++i)
        context.insert(core::Receipt::make(foundation::Decimal(5), QStringLiteral("EUR")));
    context.insert(core::Book::make(QStringLiteral("Health"), std::nullopt));
    ASSERT_TRUE(context.save().ok());
    auto model = makeModel();
    defaults_->setValue(QStringLiteral("readsAutomatically"), false);
    log_ = QStringList{QStringLiteral("2025-03-01 12:00:00  line")};
    // Atomic, because the worker thread writes it while the test's thread reads it.
    std::atomic<QThread*> readOn{nullptr};
    // The wrapper calls this copy of the earlier function; calling environment_.syncLog from
    // inside would make it call itself without end.
    const auto syncLog = environment_.syncLog;
    environment_.syncLog = [&readOn, syncLog](qsizetype count) {
        readOn = QThread::currentThread();
        return syncLog(count);
    };
    Diagnostics::Inputs inputs;
    inputs.model = model.get();
    inputs.libraryFolder = libraryFolder();
    inputs.backups = Diagnostics::BackupsSummary{1, std::nullopt, true, std::nullopt};
    inputs.syncLines = QStringList{QStringLiteral("iCloud account: available")};
    // This direct call also runs the wrapper, so readOn holds the GUI thread from here on. The
    // check further down passes only if the copy's own call has replaced it with another thread.
    const QString expected = Diagnostics::report(inputs, environment_);
    ASSERT_TRUE(expected.contains(QStringLiteral("\nReceipts: 4, attachments: 0, books: 1,")))
        << expected.toStdString();
    ASSERT_TRUE(expected.contains(QStringLiteral("\nReads automatically: no\n")));

    // Text is put there first so that the clearing can be seen.
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
    // The copy object deletes itself when done, and a QPointer turns null then instead of
    // dangling.
    QPointer<DiagnosticsCopy> copy = Diagnostics::copyToClipboard(inputs, nullptr, environment_);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString()) << "cleared at once";
    QSignalSpy copied(copy.data(), &DiagnosticsCopy::copied);
    ASSERT_TRUE(copied.wait(30000));
    // The store's files may grow in between (the library settings' row is
    // saved): the size is there, and every other line is the same.
    const auto withoutSize = [](const QString& text) {
        QStringList lines = text.split(u'\n');
        // removeIf returns how many lines it took out, so this also proves that the report has
        // exactly one size line.
        EXPECT_EQ(lines.removeIf([](const QString& line) { return line.startsWith(u"Library size: "); }), 1)
            << text.toStdString();
        return lines;
    };
    const QString made = copied.first().first().toString();
    EXPECT_EQ(withoutSize(made), withoutSize(expected));
    // Compared with the text the signal carried, not with expected, whose size line may differ.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), made);
    EXPECT_NE(readOn.load(), nullptr);
    EXPECT_NE(readOn.load(), QCoreApplication::instance()->thread()) << "read on a worker";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !copy; }, 5000)) << "gone once copied";

    // Without a library, the report of the application alone.
    copy = Diagnostics::copyToClipboard({}, nullptr, environment_);
    QSignalSpy alone(copy.data(), &DiagnosticsCopy::copied);
    ASSERT_TRUE(alone.wait(30000));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Diagnostics::report({}, environment_));
    EXPECT_EQ(Diagnostics::folderSize(dir_.filePath(QStringLiteral("missing"))), 0);
}

TEST_F(DiagnosticsTest, aReportThatTakesLongShowsItsProgressAndCancellingDropsIt)
{
    // The worker waits at the sync log until the test lets it go on.
    QSemaphore held;
    // Lets the worker go on whichever way the test ends, also when a failed assertion returns
    // early. Declared after the semaphore, it is destroyed before it.
    struct Release {
        QSemaphore& held;
        ~Release() { held.release(10); }
    } release{held};
    // The semaphore starts at zero, so the worker blocks here and the report stays unfinished for
    // as long as the test needs.
    environment_.syncLog = [&held](qsizetype) {
        held.acquire();
        return QStringList{QStringLiteral("line")};
    };
    QWidget window;
    window.show();
    QPointer<DiagnosticsCopy> copy = Diagnostics::copyToClipboard({}, &window, environment_);
    QSignalSpy copied(copy.data(), &DiagnosticsCopy::copied);
    // The pointer is tested before use in each round, as the copy may be gone or have no dialog
    // yet.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return copy && copy->progress() && copy->progress()->isVisible(); }, 10000));
    QProgressDialog* progress = copy->progress();
    EXPECT_EQ(progress->parentWidget(), &window);
    EXPECT_EQ(progress->labelText(), QStringLiteral("Gathering the diagnostics of the library…"));
    EXPECT_TRUE(copied.isEmpty());

    auto* cancel = progress->findChild<QPushButton*>();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    cancel->click();
    // The worker is still blocked at this point, so the copy object goes away without waiting for
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !copy; }, 5000)) << "dropped at the Cancel";
    held.release();
    // The worker's answer arrives for nobody: the clipboard stays as it was.
    qb::ui::BackgroundWork::pool().waitForDone();
    // Both pools are drained and then the pending events handled, so that a late answer would have
    // been delivered; only after that does the absence of a signal mean anything.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(copied.isEmpty());
    // Empty because starting the copy cleared it, and a cancelled copy puts nothing in its place.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());

    // Let go at once, the report is copied and its progress goes with it.
    environment_.syncLog = [](qsizetype) { return QStringList{QStringLiteral("quick line")}; };
    copy = Diagnostics::copyToClipboard({}, &window, environment_);
    QSignalSpy quick(copy.data(), &DiagnosticsCopy::copied);
    ASSERT_TRUE(quick.wait(30000));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("\nquick line")))
        << QGuiApplication::clipboard()->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !copy; }, 5000));
    EXPECT_TRUE(window.findChildren<QProgressDialog*>().isEmpty());
}

TEST(DiagnosticsHardwareModel, isTheFirmwaresVendorAndProductOrAQuestionMark)
{
    // The expected text is built from the machine's own files, vendor before product. A file that
    // is missing, unreadable or blank is left out, so a single name stands without a stray space.
    QStringList parts;
    for (const QString& name : {QStringLiteral("sys_vendor"), QStringLiteral("product_name")}) {
        QFile file(QStringLiteral("/sys/devices/virtual/dmi/id/") + name);
        if (file.open(QIODevice::ReadOnly)) {
            const QString part = QString::fromUtf8(file.readAll()).trimmed();
            if (!part.isEmpty())
                parts.append(part);
        }
    }
    // Without firmware tables (a container, most ARM boards) only the mark.
    EXPECT_EQ(Diagnostics::hardwareModel(), parts.isEmpty() ? QStringLiteral("?") : parts.join(u' '));
}

} // namespace
} // namespace qb::ui
