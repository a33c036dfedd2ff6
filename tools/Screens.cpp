// tools/screens OUTDIR: draws every screen of the application into PNG
// files, offscreen, against a library it makes in a temporary folder. For
// looking at the screens; not part of the application.

#include "Quillbin/Shell/QuillbinApp.h"
#include "Quillbin/Shell/RootView.h"
#include "Quillbin/Startup/ImportFailedView.h"
#include "Quillbin/Startup/ImportProgressView.h"
#include "Quillbin/Startup/ImportReportView.h"
#include "Quillbin/Startup/LibraryBootstrap.h"

#include "QBUI/Sidebar/LibrarySidebar.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Storage/LibraryBackup.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace qb;

namespace {

QString outFolder;
int drawn = 0;

void save(QWidget& widget, const QString& name, QSize size = QSize(1240, 780))
{
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
    const QString path = outFolder + u'/' + name + QStringLiteral(".png");
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        std::exit(1);
    }
    std::printf("%s\n", qPrintable(path));
    ++drawn;
}

// A screen as the main window shows it: with the menu bar above it.
void saveInWindow(QWidget* content, const QString& name)
{
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tallyworth"));
    window.menuBar()->addMenu(QStringLiteral("&File"));
    window.menuBar()->addMenu(QStringLiteral("&Edit"));
    window.menuBar()->addMenu(QStringLiteral("&Help"));
    window.setCentralWidget(content);
    save(window, name);
}

// The whole application, on a library in `home`, as it first shows.
void saveApplication(const QString& home, const QString& name, foundation::Defaults& defaults,
                     const std::function<void(app::QuillbinApp&)>& before = {})
{
    app::LibraryBootstrap::Environment env = app::LibraryBootstrap::Environment::standard();
    env.defaults = &defaults;
    env.location = core::LibraryLocation{home + QStringLiteral("/Library")};
    env.legacy.reset();
    env.backupsFolder = [home] { return core::StorageResult<QString>(home + QStringLiteral("/Backups")); };
    app::QuillbinApp::Platform platform;
    platform.reveal = [](const QString&) {};
    app::QuillbinApp application(std::move(env), platform);
    if (before)
        before(application);
    save(*application.libraryWindow(), name);
}

legacyimport::ImportReport sampleReport(bool matches)
{
    using foundation::Decimal;
    legacyimport::ImportReport report;
    report.currencyCode = QStringLiteral("USD");
    report.books = {
        {QStringLiteral("Personal"), 412, 412, Decimal::fromString(QStringLiteral("18234.55")).value(),
         Decimal::fromString(QStringLiteral("18234.55")).value(), 412,
         Decimal::fromString(QStringLiteral("18234.55")).value()},
        {QStringLiteral("Business"), 96, matches ? 96 : 95,
         Decimal::fromString(QStringLiteral("7410.20")).value(),
         Decimal::fromString(matches ? QStringLiteral("7410.20") : QStringLiteral("7398.70")).value(), 96,
         Decimal::fromString(QStringLiteral("7410.20")).value()},
        {QStringLiteral("Unassigned"), 3, 3, Decimal::fromString(QStringLiteral("42.00")).value(),
         Decimal::fromString(QStringLiteral("42.00")).value(), 3,
         Decimal::fromString(QStringLiteral("42.00")).value()},
    };
    report.receiptsImported = 511;
    report.attachmentsImported = 530;
    report.templatesConverted = 4;
    report.unassignedReceipts = 3;
    report.renamedBooks = {QStringLiteral("Travel"), QStringLiteral("Home Office")};
    report.missingAttachments = {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")};
    report.orphanImages = {QStringLiteral("x.jpg"), QStringLiteral("y.jpg"), QStringLiteral("z.jpg")};
    return report;
}

void seedLibrary(const QString& folder, int receipts)
{
    auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
    if (!opened) {
        std::fprintf(stderr, "could not make the library: %s\n", qPrintable(opened.error().description()));
        std::exit(1);
    }
    auto& context = (*opened)->mainContext();
    for (int i = 0; i < receipts; ++i) {
        auto receipt = core::Receipt::make(foundation::Decimal(), QStringLiteral("USD"));
        if (i % 4 == 0)
            receipt->setReviewState(core::ReviewState::needsReview);
        context.insert(receipt);
    }
    if (!context.save().ok())
        std::exit(1);
}

// The sidebar of a library with books, folders, categories and tags, long
// and right-to-left names among them, with the sidebar counts on.
void saveSidebar(const QString& folder, Qt::LayoutDirection direction, const QString& name)
{
    auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
    if (!opened)
        std::exit(1);
    std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
    auto& context = container->mainContext();
    if (context.fetch<core::Book>(objectstore::FetchDescriptor::of<core::Book>())->isEmpty()) {
        QList<std::shared_ptr<core::Book>> books;
        for (const QString& title : {QStringLiteral("Personal"),
                                     QStringLiteral("Business expenses of the consulting practice, 2026"),
                                     QStringLiteral("ميزانية المنزل")}) {
            books.append(core::Book::make(title, std::nullopt));
            books.last()->setSortOrder(books.size());
            context.insert(books.last());
        }
        auto trips = core::Folder::make(QStringLiteral("Trips"));
        auto rome = core::Folder::make(QStringLiteral("Rome, spring 2026 — hotels, trains and dinners"));
        rome->setParent(trips);
        auto smart = core::Folder::make(QStringLiteral("Large amounts"));
        smart->setFilterData(core::ReceiptFilter().encoded().value());
        smart->setSymbolName(QStringLiteral("folder.badge.gearshape"));
        smart->setSortOrder(1);
        for (const auto& made : {trips, rome, smart})
            context.insert(made);
        auto food = core::ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("fork.knife"),
                                                QStringLiteral("#FF8800"));
        context.insert(food);
        context.insert(core::ReceiptCategory::make(QStringLiteral("Travel"), QStringLiteral("airplane"),
                                                   QStringLiteral("#0A84FF")));
        context.insert(core::ReceiptTag::make(QStringLiteral("urgent")));
        context.insert(core::ReceiptTag::make(QStringLiteral("עבודה")));
        auto receipts = context.fetch<core::Receipt>(objectstore::FetchDescriptor::of<core::Receipt>());
        for (qsizetype i = 0; receipts.ok() && i < receipts->size(); ++i) {
            (*receipts)[i]->setBook(books[i % books.size()]);
            if (i % 3 == 0)
                (*receipts)[i]->setCategory(food);
            if (i % 5 == 0)
                (*receipts)[i]->setFolders({rome});
        }
        if (!context.save().ok())
            std::exit(1);
    }
    QTemporaryDir settings;
    foundation::Defaults defaults(settings.filePath(QStringLiteral("sidebar.json")));
    defaults.setValue(QStringLiteral("showsSidebarCounts"), true);
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    // The counts are made in the background: wait for them, at most 3 s.
    QEventLoop wait;
    QTimer::singleShot(3000, &wait, &QEventLoop::quit);
    const auto counted = [&] { return !model.sidebarCounts().isEmpty() && model.needsReviewCount() > 0; };
    for (auto signal : {&ui::LibraryModel::sidebarCountsChanged, &ui::LibraryModel::countsChanged}) {
        QObject::connect(&model, signal, &wait, [&] {
            if (counted())
                wait.quit();
        });
    }
    if (!counted())
        wait.exec();
    ui::LibrarySidebar sidebar(model, nullptr);
    sidebar.setLayoutDirection(direction);
    sidebar.sidebarModel().refresh();
    sidebar.sidebarModel().setFolderOpen(
        context.fetch<core::Folder>(objectstore::FetchDescriptor::of<core::Folder>())->first()->id(), true);
    sidebar.sidebarModel().refresh();
    save(sidebar, name, QSize(280, 720));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: screens OUTDIR\n");
        return 2;
    }
    outFolder = QDir(arguments[1]).absolutePath();
    if (!QDir().mkpath(outFolder)) {
        std::fprintf(stderr, "could not make %s\n", qPrintable(outFolder));
        return 1;
    }
    QTemporaryDir work;
    foundation::Defaults fresh(work.filePath(QStringLiteral("fresh.json")));

    // A first launch: welcome, then the first-run question.
    const QString first = work.filePath(QStringLiteral("first"));
    saveApplication(first, QStringLiteral("01-welcome"), fresh);
    saveApplication(first, QStringLiteral("02-onboarding"), fresh,
                    [](app::QuillbinApp& app) { app.bootstrap().continueFromWelcome(); });

    // The import of the predecessor's library.
    saveInWindow(new app::ImportProgressView(std::nullopt), QStringLiteral("03-import-progress-copying"));
    saveInWindow(new app::ImportProgressView(legacyimport::LegacyImporter::Progress{
                     legacyimport::LegacyImporter::Phase::receipts, 1234, 5120}),
                 QStringLiteral("04-import-progress-receipts"));
    saveInWindow(new app::ImportReportView(sampleReport(true), [](bool) {}),
                 QStringLiteral("05-import-report"));
    saveInWindow(new app::ImportReportView(sampleReport(false), [](bool) {}),
                 QStringLiteral("06-import-report-differences"));
    saveInWindow(new app::ImportFailedView(
                     QStringLiteral("The imported totals did not match your Quillbin 2 library, "
                                    "so the import was not used. Your old data is unchanged."),
                     [] {}, [] {}),
                 QStringLiteral("07-import-failed"));

    // A library that cannot open, with backups to restore.
    const QString damaged = work.filePath(QStringLiteral("damaged"));
    seedLibrary(damaged + QStringLiteral("/Library"), 25);
    for (auto kind : {core::LibraryBackup::Kind::automatic, core::LibraryBackup::Kind::beforeRestore}) {
        if (!core::LibraryBackup::createBackup(damaged + QStringLiteral("/Library"),
                                               damaged + QStringLiteral("/Backups"), kind,
                                               foundation::Date::now()))
            return 1;
    }
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(damaged + QStringLiteral("/Library/Library.store") + QLatin1String(suffix));
    {
        QFile store(damaged + QStringLiteral("/Library/Library.store"));
        if (!store.open(QIODevice::WriteOnly))
            return 1;
        store.write(QByteArray(8192, 'z'));
    }
    foundation::Defaults answered(work.filePath(QStringLiteral("answered.json")));
    answered.setValue(QStringLiteral("onboardingCompleted"), true);
    answered.setValue(QStringLiteral("whatsNewSeenVersion"), QStringLiteral("3.3"));
    saveApplication(damaged, QStringLiteral("08-library-failed"), answered);

    // The library, ready.
    const QString ready = work.filePath(QStringLiteral("ready"));
    seedLibrary(ready + QStringLiteral("/Library"), 120);
    saveApplication(ready, QStringLiteral("09-ready"), answered);

    // The sidebar, with counts, long and right-to-left names.
    const QString sidebarLibrary = work.filePath(QStringLiteral("sidebar"));
    seedLibrary(sidebarLibrary, 40);
    saveSidebar(sidebarLibrary, Qt::LeftToRight, QStringLiteral("10-sidebar"));
    saveSidebar(sidebarLibrary, Qt::RightToLeft, QStringLiteral("11-sidebar-right-to-left"));

    std::printf("%d screens\n", drawn);
    return 0;
}
