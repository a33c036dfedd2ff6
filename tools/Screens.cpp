// tools/screens OUTDIR: draws every screen of the application into PNG
// files, offscreen, against a library it makes in a temporary folder. For
// looking at the screens; not part of the application.

#include "Quillbin/Shell/QuillbinApp.h"
#include "Quillbin/Shell/RootView.h"
#include "Quillbin/Startup/ImportFailedView.h"
#include "Quillbin/Startup/ImportProgressView.h"
#include "Quillbin/Startup/ImportReportView.h"
#include "Quillbin/Startup/LibraryBootstrap.h"

#include "QBUI/Shared/Symbols.h"
#include "QBUI/Toolbar/LibraryToolbar.h"
#include "QBUI/Toolbar/PeriodMenu.h"
#include "QBUI/Toolbar/SortMenu.h"
#include "QBUI/Toolbar/TokenSearchField.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Storage/LibraryBackup.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>
#include <functional>

using namespace qb;

namespace {

QString outFolder;
int drawn = 0;

void save(QWidget& widget, const QString& name)
{
    widget.resize(1240, 780);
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

// A window with its open pop-ups drawn over it where they stand: each is a
// window of its own, which grabbing the window alone leaves out.
void saveWithPopups(QWidget& window, const QList<QWidget*>& popups, const QString& name)
{
    QImage image = window.grab().toImage();
    QPainter painter(&image);
    for (QWidget* popup : popups)
        painter.drawPixmap(window.mapFromGlobal(popup->pos()), popup->grab());
    painter.end();
    const QString path = outFolder + u'/' + name + QStringLiteral(".png");
    if (!image.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        std::exit(1);
    }
    std::printf("%s\n", qPrintable(path));
    ++drawn;
}

// The library window's tool bar with a search of two tokens and some text:
// once with the suggestions open, once with the period menu open.
void saveToolbar(const QString& library, foundation::Defaults& defaults)
{
    auto opened = core::LibraryStore::openContainer(library, std::nullopt);
    if (!opened)
        std::exit(1);
    std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
    auto card = core::PaymentCard::make(QStringLiteral("Travel Visa"), {QStringLiteral("4242")});
    container->mainContext().insert(card);
    if (!container->mainContext().save().ok())
        std::exit(1);
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tallyworth"));
    QToolBar* bar = window.addToolBar(QStringLiteral("Library"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto* toolbar = new ui::LibraryToolbar(*bar, model);
    window.setCentralWidget(new QWidget);
    using Token = core::ReceiptFilter::Token;
    model.setTokens({Token::business(true), Token::lastDays(30)});
    model.setSearchText(QStringLiteral("coffee"));
    window.resize(1240, 780);
    window.show();
    QApplication::processEvents();

    ui::TokenSearchField* field = toolbar->searchField();
    field->showSuggestions();
    field->suggestionList()->setCurrentRow(1);
    QApplication::processEvents();
    saveWithPopups(window, {field->suggestionList()}, QStringLiteral("10-toolbar-search-suggestions"));
    field->hideSuggestions();

    QMenu* period = toolbar->periodMenu();
    period->popup(toolbar->periodButton()->mapToGlobal(QPoint(0, toolbar->periodButton()->height())));
    QApplication::processEvents();
    saveWithPopups(window, {period}, QStringLiteral("11-toolbar-period-menu"));
    period->hide();

    QMenu* sort = toolbar->sortMenu();
    sort->popup(toolbar->sortButton()->mapToGlobal(QPoint(0, toolbar->sortButton()->height())));
    QApplication::processEvents();
    saveWithPopups(window, {sort}, QStringLiteral("12-toolbar-sort-menu"));
    sort->hide();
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
    ui::Symbols::installTheme();
    saveToolbar(ready + QStringLiteral("/Library"), answered);

    std::printf("%d screens\n", drawn);
    return 0;
}
