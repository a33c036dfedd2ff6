// The real executable on a real (virtual) display: a fresh person starts
// it, answers the first screens, hands it a file from a second launch, and
// quits; and a restore asked for on the failure screen is carried out by the
// new process the old one starts.

#include "QBCore/Model/Receipt.h"
#include "QBCore/Storage/LibraryBackup.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "QtPrinting.h"
#include "SqliteShell.h"
#include "TextLayerPdf.h"
#include "VirtualDisplay.h"
#include "WidgetApplication.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace qb::app {
namespace {

constexpr int kPatienceMs = 60'000;

using testsupport::waitUntil;

int modeOf(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// A virtual display of its own and a fresh home with its XDG folders.
class ApplicationProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApplication();
        ASSERT_TRUE(home_.isValid());
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            << "xdotool is missing: ./dev installs it (package xdotool)";
        QString why;
        display_ = xvfb_.start(&why);
        ASSERT_FALSE(display_.isEmpty()) << why.toStdString();
        env_ = testsupport::freshHome(home_, display_);
        env_.insert(QStringLiteral("QT_LOGGING_RULES"),
                    QStringLiteral("com.marrowfen.Quillbin.Startup.info=true"));
        // As root the e-mail renderer turns Chromium's sandbox off itself.
        env_.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
#if defined(__SANITIZE_ADDRESS__)
        // The web engine that renders e-mail messages mismatches its own
        // new and delete and leaks on purpose; our code in the application is
        // checked by the unit tests, which run the sanitizers in full.
        env_.insert(QStringLiteral("ASAN_OPTIONS"),
                    env_.value(QStringLiteral("ASAN_OPTIONS")) +
                        QStringLiteral(":new_delete_type_mismatch=0:detect_leaks=0"));
        // The leak checker reads its own options last; libraries the real
        // display loads and unloads leave blocks it cannot even name.
        env_.insert(QStringLiteral("LSAN_OPTIONS"),
                    env_.value(QStringLiteral("LSAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
#endif
    }

    // A first launch taken through its welcome and onboarding screens; keys
    // go to the window once it is on screen with its first screen.
    void startReady()
    {
        startApplication();
        waitForLog(QStringLiteral("window shown: welcome"));
        press(QStringLiteral("Return"));
        waitForLog(QStringLiteral("start-up state: onboarding"));
        press(QStringLiteral("Return"));
        waitForLog(QStringLiteral("start-up state: ready"));
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = home_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    void TearDown() override
    {
        if (app_.state() != QProcess::NotRunning) {
            app_.kill();
            app_.waitForFinished();
        }
        // A relaunched instance is no child of ours: it goes with the display.
        xvfb_.stop();
    }

    QString dataFolder() const
    {
        return home_.filePath(QStringLiteral(".local/share/Quillbin3"));
    }
    QString libraryFolder() const
    {
        return dataFolder() + QStringLiteral("/Library");
    }
    QString logPath() const
    {
        return home_.filePath(QStringLiteral("app.log"));
    }
    QString log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void startApplication(const QStringList& arguments = {})
    {
        app_.setProcessEnvironment(env_);
        app_.setStandardOutputFile(logPath(), QIODevice::Append);
        app_.setStandardErrorFile(logPath(), QIODevice::Append);
        app_.start(QStringLiteral(QB_APP), arguments);
        ASSERT_TRUE(app_.waitForStarted());
    }

    QString xdotool(const QStringList& arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(env_);
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(20'000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    bool isShown(const QString& title)
    {
        return !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                         QStringLiteral("^") + title + QStringLiteral("$")})
                    .isEmpty();
    }

    // Presses keys in the visible window named `title` if there is one now.
    bool pressIfShown(const QString& keys, const QString& title)
    {
        const QString window =
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                     QStringLiteral("^") + title + QStringLiteral("$")})
                .section(u'\n', 0, 0);
        if (window.isEmpty())
            return false;
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("key"), keys});
        return true;
    }

    // The visible window named `title`, once it exists, focused.
    QString focusWhenShown(const QString& title)
    {
        QString window;
        EXPECT_TRUE(waitUntil([&] {
            window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--name"), QStringLiteral("^") + title + QStringLiteral("$")})
                         .section(u'\n', 0, 0);
            return !window.isEmpty();
        })) << "no window "
            << title.toStdString() << "\n"
            << log().toStdString();
        if (!window.isEmpty())
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        return window;
    }

    // Presses keys in the visible window named `title` once it exists.
    void press(const QString& keys, const QString& title = QStringLiteral("Tallyworth"))
    {
        ASSERT_FALSE(focusWhenShown(title).isEmpty());
        xdotool({QStringLiteral("key"), keys});
    }

    // Types `text` into the visible window named `title` once it exists.
    void type(const QString& text, const QString& title)
    {
        ASSERT_FALSE(focusWhenShown(title).isEmpty());
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), text});
    }

    void waitForLog(const QString& line, int occurrences = 1)
    {
        ASSERT_TRUE(waitUntil([&] { return log().count(line) >= occurrences; }))
            << "waiting for \"" << line.toStdString() << "\"\n"
            << log().toStdString();
    }

    QString store(const QString& sql) const
    {
        return testsupport::sqliteShell(libraryFolder() + QStringLiteral("/Library.store"), sql).trimmed();
    }

    QTemporaryDir home_;
    testsupport::VirtualDisplay xvfb_;
    QProcess app_;
    QString display_;
    QProcessEnvironment env_;
};

TEST_F(ApplicationProcessTest, aFirstLaunchReachesTheLibraryAndASecondLaunchHandsItsFileOver)
{
    startReady();

    // A second launch with a file gives it to the running instance and ends.
    const QString pdf = home_.filePath(QStringLiteral("Corner Cafe.pdf"));
    {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testsupport::textLayerPdf({3}, "CORNER CAFE TOTAL 12.50"));
    }
    QProcess second;
    second.setProcessEnvironment(env_);
    second.start(QStringLiteral(QB_APP), {pdf});
    ASSERT_TRUE(second.waitForFinished(30'000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(app_.state(), QProcess::Running);
    ASSERT_TRUE(waitUntil([&] {
        return store(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT;")) == QLatin1String("1");
    })) << log().toStdString();
    ASSERT_TRUE(waitUntil([&] {
        return store(QStringLiteral("SELECT ZORIGINALFILENAME FROM ZRECEIPTATTACHMENT;")) ==
               QLatin1String("Corner Cafe.pdf");
    })) << log().toStdString();
    // It is read in the background and waits in Needs Review with what was read.
    ASSERT_TRUE(waitUntil([&] {
        return store(QStringLiteral("SELECT ZEXTRACTIONSTATERAW FROM ZRECEIPT;")) == QLatin1String("done");
    })) << store(QStringLiteral("SELECT ZEXTRACTIONSTATERAW FROM ZRECEIPT;")).toStdString()
        << "\n"
        << log().toStdString();
    EXPECT_EQ(store(QStringLiteral("SELECT ZREVIEWSTATERAW, ZTOTAL FROM ZRECEIPT;")),
              QStringLiteral("1|12.5"));

    // Quitting from the keyboard ends the process cleanly.
    press(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(app_.waitForFinished(30'000));
    EXPECT_EQ(app_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app_.exitCode(), 0);

    // What it left is the person's alone.
    EXPECT_EQ(modeOf(libraryFolder()), 0700);
    EXPECT_EQ(modeOf(home_.filePath(QStringLiteral(".config/Quillbin3/Settings.json"))), 0600);
    foundation::Defaults settings(home_.filePath(QStringLiteral(".config/Quillbin3/Settings.json")));
    EXPECT_EQ(settings.boolean(QStringLiteral("onboardingCompleted")), true);
}

TEST_F(ApplicationProcessTest, aRestoreChosenOnTheFailureScreenIsCarriedOutByTheNextInstance)
{
    // A library of two receipts with a backup, then damaged.
    {
        auto opened = core::LibraryStore::openContainer(libraryFolder(), std::nullopt);
        ASSERT_TRUE(opened.ok());
        for (int i = 0; i < 2; ++i)
            (*opened)->mainContext().insert(
                core::Receipt::make(foundation::Decimal(), QStringLiteral("USD")));
        ASSERT_TRUE((*opened)->mainContext().save().ok());
    }
    auto backup =
        core::LibraryBackup::createBackup(libraryFolder(), dataFolder() + QStringLiteral("/Backups"),
                                          core::LibraryBackup::Kind::automatic, foundation::Date::now());
    ASSERT_TRUE(backup.ok()) << backup.error().description().toStdString();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(libraryFolder() + QStringLiteral("/Library.store") + QLatin1String(suffix));
    {
        QFile damaged(libraryFolder() + QStringLiteral("/Library.store"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(8192, '\x5a'));
    }
    {
        foundation::Defaults settings(home_.filePath(QStringLiteral(".config/Quillbin3/Settings.json")));
        settings.setValue(QStringLiteral("onboardingCompleted"), true);
        settings.setValue(QStringLiteral("whatsNewSeenVersion"), QStringLiteral("3.3"));
    }

    startApplication();
    waitForLog(QStringLiteral("window shown: failed"));
    // The suggested backup's button is the default one.
    press(QStringLiteral("Return"));
    ASSERT_TRUE(app_.waitForFinished(30'000)) << log().toStdString();
    EXPECT_EQ(app_.exitCode(), 0);

    // The new instance restores before it opens the library, and says so.
    waitForLog(QStringLiteral("pending restore finished: The backup was restored."));
    waitForLog(QStringLiteral("start-up state: ready"));
    EXPECT_EQ(store(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT;")), QStringLiteral("2"));
    // The note is modal: the quit key waits until it has gone. A key sent while the note is
    // still being mapped can be lost, so it is sent again until the note closes; the note may
    // close between looking and pressing, which is what is waited for.
    press(QStringLiteral("Return"), QStringLiteral("Restore"));
    ASSERT_TRUE(waitUntil([&] {
        if (!pressIfShown(QStringLiteral("Return"), QStringLiteral("Restore")))
            return true;
        QTest::qWait(500);
        return false;
    })) << log().toStdString();
    press(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(waitUntil([&] { return !isShown(QStringLiteral("Tallyworth")); })) << log().toStdString();
}

// A photo of a printed receipt: dark text on white paper, as a camera gives it.
QByteArray receiptPhoto()
{
    QImage image(900, 1300, QImage::Format_RGB32);
    image.fill(QColor(246, 244, 238));
    QPainter painter(&image);
    painter.setPen(QColor(30, 30, 30));
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(44);
    painter.setFont(font);
    int y = 160;
    for (const char* line : {"HARBOUR BAKERY", "12 QUAY STREET", "", "2 ROLLS      3.00", "1 LOAF       5.40",
                             "", "TOTAL        8.40", "CASH         10.00", "CHANGE       1.60"}) {
        painter.drawText(90, y, QString::fromLatin1(line));
        y += 80;
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 88);
    return bytes;
}

QByteArray messageWithInvoice()
{
    return "From: Orders <orders@example.com>\r\nTo: me@example.com\r\nSubject: Your invoice\r\n"
           "Date: Tue, 03 Mar 2026 09:15:00 +0100\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=XX\r\n\r\n"
           "--XX\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
           "<html><body><p>Thank you for your order at <b>Lighthouse Books</b>.</p></body></html>\r\n"
           "--XX\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; "
           "filename=\"invoice.pdf\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           testsupport::textLayerPdf({2}, "LIGHTHOUSE BOOKS TOTAL 30.00").toBase64() + "\r\n--XX--\r\n";
}

TEST_F(ApplicationProcessTest, aPdfAPhotoAndAMessageHandedToTheRunningInstanceAreEachTakenInAndRead)
{
    startReady();
    const QStringList files = {
        write(QStringLiteral("Corner Cafe.pdf"), testsupport::textLayerPdf({3}, "CORNER CAFE TOTAL 12.50")),
        write(QStringLiteral("bakery.jpg"), receiptPhoto()),
        write(QStringLiteral("invoice.eml"), messageWithInvoice())};
    QProcess second;
    second.setProcessEnvironment(env_);
    second.start(QStringLiteral(QB_APP), files);
    ASSERT_TRUE(second.waitForFinished(30'000));
    EXPECT_EQ(second.exitCode(), 0);

    // Each becomes a receipt with its files, and each is read.
    const QString states =
        QStringLiteral("SELECT COUNT(*), SUM(ZEXTRACTIONSTATERAW IN ('done', 'failed')) FROM ZRECEIPT;");
    ASSERT_TRUE(waitUntil([&] { return store(states) == QLatin1String("3|3"); }))
        << store(states).toStdString() << "\n"
        << log().toStdString();
    EXPECT_EQ(
        store(QStringLiteral(
            "SELECT r.ZTOTAL, r.ZEXTRACTIONSTATERAW, GROUP_CONCAT(IFNULL(a.ZORIGINALFILENAME, '-'), '+') "
            "FROM ZRECEIPT r JOIN ZRECEIPTATTACHMENT a ON a.ZRECEIPT = r.Z_PK "
            "GROUP BY r.Z_PK ORDER BY r.ZTOTAL;")),
        QStringLiteral("12.5|done|Corner Cafe.pdf\n30|done|invoice.pdf+-\n8.4|done|bakery.jpg"));
    // Dated by the day the message was sent; every value keeps its source.
    EXPECT_EQ(
        store(QStringLiteral("SELECT date(ZPURCHASEDATE + 978307200, 'unixepoch', 'localtime') FROM ZRECEIPT "
                             "WHERE ZTOTAL = '30';")),
        QStringLiteral("2026-03-03"));
    EXPECT_EQ(store(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE instr(CAST(ZEXTRACTIONDATA AS TEXT), "
                                   "'\"source\"') > 0;")),
              QStringLiteral("3"))
        << store(QStringLiteral("SELECT quote(substr(ZEXTRACTIONDATA, 1, 120)) FROM ZRECEIPT;"))
               .toStdString();
    press(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(app_.waitForFinished(30'000));
    EXPECT_EQ(app_.exitCode(), 0);
}

TEST_F(ApplicationProcessTest, filesThatCannotBeReadGetTheirOutcomeAndTheOthersAreStillRead)
{
    startReady();
    QByteArray damaged = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 9 0 R >>\nendobj\n";
    damaged += QByteArray(4096, '\x9c');
    const QString folder = home_.filePath(QStringLiteral("folder.pdf"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString huge = write(QStringLiteral("huge.pdf"), "%PDF-1.7\n");
    ASSERT_TRUE(QFile::resize(huge, 150LL * 1024 * 1024)); // sparse: never read
    const QStringList files = {
        write(QStringLiteral("Corner Cafe.pdf"), testsupport::textLayerPdf({3}, "CORNER CAFE TOTAL 12.50")),
        write(QStringLiteral("damaged.pdf"), damaged),
        write(QStringLiteral("empty.pdf"), {}),
        folder,
        huge,
        write(QStringLiteral("bakery.jpg"), receiptPhoto()),
        write(QStringLiteral("Second Cafe.pdf"), testsupport::textLayerPdf({2}, "SECOND CAFE TOTAL 4.20"))};
    QProcess second;
    second.setProcessEnvironment(env_);
    second.start(QStringLiteral(QB_APP), files);
    ASSERT_TRUE(second.waitForFinished(30'000));

    // A reader process killed while it reads the photo.
    const QString photoState = QStringLiteral(
        "SELECT r.ZEXTRACTIONSTATERAW FROM ZRECEIPT r JOIN ZRECEIPTATTACHMENT a ON a.ZRECEIPT = r.Z_PK "
        "WHERE a.ZORIGINALFILENAME = 'bakery.jpg';");
    ASSERT_TRUE(waitUntil([&] {
        const QString state = store(photoState);
        return state == QLatin1String("reading") || state == QLatin1String("done") ||
               state == QLatin1String("failed");
    })) << log().toStdString();
    // Only this application's own readers: other tests may be reading too.
    QProcess::execute(QStringLiteral("pkill"),
                      {QStringLiteral("-KILL"), QStringLiteral("-P"), QString::number(app_.processId()),
                       QStringLiteral("-f"), QStringLiteral("tallyworth-reader")});

    // The files that are no receipt are named to the person.
    ASSERT_TRUE(waitUntil([&] { return isShown(QStringLiteral("Some files were not imported")); }))
        << log().toStdString();
    press(QStringLiteral("Return"), QStringLiteral("Some files were not imported"));

    const QString states =
        QStringLiteral("SELECT COUNT(*), SUM(ZEXTRACTIONSTATERAW IN ('done', 'failed')) FROM ZRECEIPT;");
    ASSERT_TRUE(waitUntil([&] { return store(states) == QLatin1String("4|4"); }))
        << store(states).toStdString() << "\n"
        << log().toStdString();
    const QString outcome = QStringLiteral("SELECT r.ZEXTRACTIONSTATERAW, r.ZTOTAL FROM ZRECEIPT r JOIN "
                                           "ZRECEIPTATTACHMENT a ON a.ZRECEIPT = r.Z_PK "
                                           "WHERE a.ZORIGINALFILENAME = '%1';");
    EXPECT_EQ(store(outcome.arg(QStringLiteral("Corner Cafe.pdf"))), QStringLiteral("done|12.5"));
    EXPECT_EQ(store(outcome.arg(QStringLiteral("damaged.pdf"))), QStringLiteral("failed|0"));
    EXPECT_EQ(store(outcome.arg(QStringLiteral("Second Cafe.pdf"))), QStringLiteral("done|4.2"))
        << "the readers recover after one was killed";
    // The photo was read, or its reading failed with the killed reader: it
    // never waits as being read.
    EXPECT_TRUE(QStringList({QStringLiteral("done|8.4"), QStringLiteral("failed|0")})
                    .contains(store(outcome.arg(QStringLiteral("bakery.jpg")))))
        << store(outcome.arg(QStringLiteral("bakery.jpg"))).toStdString();
    press(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(app_.waitForFinished(30'000));
    EXPECT_EQ(app_.exitCode(), 0);
}

// Killed at any moment after a second launch handed over its files, the
// application takes every one of them in at its next launch: each becomes
// one receipt with its file, none is lost, empty or taken twice.
TEST_F(ApplicationProcessTest, filesHandedOverSurviveAKillAtAnyMomentAndBecomeReceiptsAtTheNextLaunch)
{
    startReady();
    constexpr int kFiles = 60;
    const int killAfterMs[] = {0, 150, 400, 900, 2000};
    int launches = 1;
    int handedOver = 0;
    for (const int delay : killAfterMs) {
        SCOPED_TRACE(delay);
        QStringList files;
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray text = "SHOP " + QByteArray::number(delay) + "-" + QByteArray::number(i) +
                                    " TOTAL " + QByteArray::number(i + 1) + ".25";
            files << write(QStringLiteral("kill-%1-%2.pdf").arg(delay).arg(i),
                           testsupport::textLayerPdf({1}, text.constData()));
        }
        QProcess second;
        second.setProcessEnvironment(env_);
        second.start(QStringLiteral(QB_APP), files);
        ASSERT_TRUE(second.waitForFinished(30'000));
        ASSERT_EQ(second.exitCode(), 0) << "the hand-over was not acknowledged\n" << log().toStdString();
        handedOver += kFiles;

        QTest::qWait(delay);
        app_.kill();
        ASSERT_TRUE(app_.waitForFinished(30'000));

        startApplication();
        ++launches;
        waitForLog(QStringLiteral("start-up state: ready"), launches);
        const QString counts =
            QStringLiteral("SELECT (SELECT COUNT(*) FROM ZRECEIPT), "
                           "(SELECT COUNT(DISTINCT ZORIGINALFILENAME) FROM ZRECEIPTATTACHMENT);");
        const QString expected = QStringLiteral("%1|%1").arg(handedOver);
        ASSERT_TRUE(waitUntil([&] { return store(counts) == expected; }))
            << store(counts).toStdString() << " instead of " << expected.toStdString() << "\n"
            << log().toStdString();
        EXPECT_EQ(store(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT r WHERE NOT EXISTS (SELECT 1 FROM "
                                       "ZRECEIPTATTACHMENT a WHERE a.ZRECEIPT = r.Z_PK);")),
                  QStringLiteral("0"))
            << "a receipt without its file";
        EXPECT_EQ(store(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPTATTACHMENT;")),
                  QString::number(handedOver))
            << "a file taken in twice";
    }
    press(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(app_.waitForFinished(30'000));
    EXPECT_EQ(app_.exitCode(), 0);
}

// The processor time a process has used, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command name, which is in parentheses.
    const QByteArray line = file.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// A spreadsheet export of `rows` receipts; `cents` gets their sum.
QByteArray spreadsheetRows(int rows, qint64& cents)
{
    QByteArray csv = "Date,Merchant,Total,Currency,Notes\r\n";
    cents = 0;
    for (int i = 0; i < rows; ++i) {
        const int amount = 100 + (i * 7919) % 50'000;
        cents += amount;
        csv += "2025-" + QByteArray::number(1 + i % 12).rightJustified(2, '0') + "-" +
               QByteArray::number(1 + i % 28).rightJustified(2, '0') + ",Shop " + QByteArray::number(i % 40) +
               "," + QByteArray::number(amount / 100) + "." +
               QByteArray::number(amount % 100).rightJustified(2, '0') + ",EUR," +
               (i % 50 == 0 ? QByteArray("\"row ") + QByteArray::number(i) + ", quoted\nover two lines\""
                            : QByteArray()) +
               "\r\n";
    }
    return csv;
}

TEST_F(ApplicationProcessTest, aCSVFileImportsThroughTheSheetAndAKilledImportLeavesTheLibraryAsItWas)
{
    env_.insert(QStringLiteral("QT_LOGGING_RULES"),
                QStringLiteral("com.marrowfen.Quillbin.Startup.info=true;"
                               "com.marrowfen.Quillbin.CSVImport.info=true"));
    startReady();
    const QString sheet = QStringLiteral("Import CSV");
    // File > Import CSV…, the file typed into the chooser, then Import on the
    // sheet once its rows are read (the button stays disabled until then).
    const auto importThroughTheSheet = [&](const QString& path, int started) {
        press(QStringLiteral("ctrl+shift+i"));
        type(path, sheet);
        press(QStringLiteral("Return"), sheet);
        ASSERT_TRUE(waitUntil([&] {
            if (log().count(QStringLiteral("rows started")) >= started)
                return true;
            pressIfShown(QStringLiteral("Return"), sheet);
            return false;
        })) << log().toStdString();
    };

    qint64 cents = 0;
    const QString small = write(QStringLiteral("receipts-5000.csv"), spreadsheetRows(5000, cents));
    importThroughTheSheet(small, 1);
    waitForLog(QStringLiteral("import finished: 5000 imported, 0 already present"));
    EXPECT_EQ(store(QStringLiteral("SELECT COUNT(*), CAST(ROUND(SUM(ZTOTAL) * 100) AS INTEGER), "
                                   "COUNT(DISTINCT ZID) FROM ZRECEIPT;")),
              QStringLiteral("5000|%1|5000").arg(cents));
    EXPECT_EQ(store(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZNOTES LIKE '%over two lines';")),
              QStringLiteral("100"));
    press(QStringLiteral("Return"), QStringLiteral("Import finished"));
    ASSERT_TRUE(waitUntil([&] { return !isShown(sheet); })) << "the sheet stayed open after OK";
    const QString before =
        store(QStringLiteral("SELECT COUNT(*), CAST(ROUND(SUM(ZTOTAL) * 100) AS INTEGER) FROM ZRECEIPT;"));

    // Killed while its receipts are being written: the library keeps none.
    qint64 largeCents = 0;
    const QString large = write(QStringLiteral("receipts-40000.csv"), spreadsheetRows(40'000, largeCents));
    importThroughTheSheet(large, 2);
    // The import writes into one transaction that reaches the disk at its
    // commit; the kill comes after a third of a second of the process's own
    // work on it (a few seconds in all), however loaded the machine is.
    const qint64 busy = cpuTicks(app_.processId());
    ASSERT_TRUE(waitUntil([&] { return cpuTicks(app_.processId()) >= busy + 30; }, 60'000));
    app_.kill();
    ASSERT_TRUE(app_.waitForFinished(30'000));
    ASSERT_FALSE(log().contains(QStringLiteral("import finished: 40000")))
        << "the import ended before the kill";

    EXPECT_EQ(
        store(QStringLiteral("SELECT COUNT(*), CAST(ROUND(SUM(ZTOTAL) * 100) AS INTEGER) FROM ZRECEIPT;")),
        before);
    EXPECT_EQ(store(QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
    startApplication();
    waitForLog(QStringLiteral("start-up state: ready"), 2);
    EXPECT_EQ(
        store(QStringLiteral("SELECT COUNT(*), CAST(ROUND(SUM(ZTOTAL) * 100) AS INTEGER) FROM ZRECEIPT;")),
        before);
    press(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(app_.waitForFinished(30'000));
    EXPECT_EQ(app_.exitCode(), 0);
}

} // namespace
} // namespace qb::app
