// tools/screens OUTDIR: draws every screen of the application into PNG
// files, offscreen, against a library it makes in a temporary folder. For
// looking at the screens; not part of the application.

#include "Quillbin/Libraries/FileLibraryWindow.h"
#include "Quillbin/Libraries/LibrariesTableModel.h"
#include "Quillbin/Libraries/LibrariesWindow.h"
#include "Quillbin/Libraries/LibrarySession.h"
#include "Quillbin/Settings/Appearance.h"
#include "Quillbin/Settings/LibrarySettingsForm.h"
#include "Quillbin/Settings/SettingsView.h"
#include "Quillbin/Shell/LegacyImport.h"
#include "Quillbin/Shell/PaperlessConfirmSheet.h"
#include "Quillbin/Shell/PaperlessImport.h"
#include "Quillbin/Shell/QuillbinApp.h"
#include "Quillbin/Shell/RootView.h"
#include "Quillbin/Shell/Updater.h"
#include "Quillbin/Startup/ImportFailedView.h"
#include "Quillbin/Startup/ImportProgressView.h"
#include "Quillbin/Startup/ImportReportView.h"
#include "Quillbin/Startup/LegacyImportRun.h"
#include "Quillbin/Startup/LibraryBootstrap.h"

#include "InProcessFileParser.h"

#include "Platform/Thumbnails/FilePictures.h"
#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/FileParser.h"

#include "QBCapture/Attachments/Thumbnailer.h"
#include "QBCore/Storage/CloudSync.h"
#include "QBUI/Agents/AgentService.h"
#include "QBUI/AttachmentDisplay/AttachmentViewer.h"
#include "QBUI/AttachmentDisplay/ListWithPreview.h"
#include "QBUI/AttachmentDisplay/PDFAttachmentView.h"
#include "QBUI/AttachmentDisplay/ReceiptPreviewPane.h"
#include "QBUI/BulkEditor/BulkEditor.h"
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Capture/ExportPictures.h"
#include "QBUI/Cards/CardManager.h"
#include "QBUI/CustomFieldsSettings/CustomFieldEditor.h"
#include "QBUI/CustomFieldsSettings/FieldsSettings.h"
#include "QBUI/CustomFieldsSettings/TypeFieldsForm.h"
#include "QBUI/Export/ExportSheet.h"
#include "QBUI/Export/ReportOptionsForm.h"
#include "QBUI/FolderEditor/FolderEditor.h"
#include "QBUI/Help/HelpPage.h"
#include "QBUI/Help/HelpView.h"
#include "QBUI/Help/WhatsNewView.h"
#include "QBUI/InsightsView/InsightsView.h"
#include "QBUI/Inspector/Attachments/AttachmentPreview.h"
#include "QBUI/Inspector/Attachments/AttachmentStrip.h"
#include "QBUI/Inspector/Fields/BookField.h"
#include "QBUI/Inspector/Fields/BusinessField.h"
#include "QBUI/Inspector/Fields/CategoryField.h"
#include "QBUI/Inspector/Fields/DocumentTypeField.h"
#include "QBUI/Inspector/Fields/KeyboardPopUp.h"
#include "QBUI/Inspector/Fields/MerchantField.h"
#include "QBUI/Inspector/Fields/NotesEditor.h"
#include "QBUI/Inspector/Fields/PaidWithField.h"
#include "QBUI/Inspector/Fields/PayByField.h"
#include "QBUI/Inspector/Fields/PurchaseDateField.h"
#include "QBUI/Inspector/Fields/ReceiptCardRow.h"
#include "QBUI/Inspector/Fields/RefundLinkField.h"
#include "QBUI/Inspector/Fields/ReimbursementField.h"
#include "QBUI/Inspector/Fields/ReturnField.h"
#include "QBUI/Inspector/Fields/TagsField.h"
#include "QBUI/Inspector/Fields/TaxField.h"
#include "QBUI/Inspector/Fields/TaxIDField.h"
#include "QBUI/Inspector/Fields/TipField.h"
#include "QBUI/Inspector/Fields/TotalField.h"
#include "QBUI/Inspector/Fields/WarrantyField.h"
#include "QBUI/Inspector/ReceiptEditor.h"
#include "QBUI/Inspector/ReceiptInspector.h"
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/Managers/CategoryManager.h"
#include "QBUI/Managers/ManagerList.h"
#include "QBUI/Managers/MerchantForm.h"
#include "QBUI/Managers/MerchantManager.h"
#include "QBUI/Managers/RuleForm.h"
#include "QBUI/Managers/RuleManager.h"
#include "QBUI/Managers/TagManager.h"
#include "QBUI/Menus/BillMenu.h"
#include "QBUI/Menus/CategoryMenu.h"
#include "QBUI/Menus/MoveToBookMenu.h"
#include "QBUI/Menus/SidebarAddBar.h"
#include "QBUI/ReceiptEditing/ListCellEditor.h"
#include "QBUI/ReceiptList/BookHeader.h"
#include "QBUI/ReceiptList/FolderHeader.h"
#include "QBUI/ReceiptList/LibraryPrinting.h"
#include "QBUI/ReceiptList/ListCellEditing.h"
#include "QBUI/ReceiptList/ListFooter.h"
#include "QBUI/ReceiptList/PrintJob.h"
#include "QBUI/ReceiptList/ReceiptGrid.h"
#include "QBUI/ReceiptList/ReceiptList.h"
#include "QBUI/ReceiptList/ReceiptListEmptyState.h"
#include "QBUI/ReceiptList/ReceiptListMenu.h"
#include "QBUI/ReceiptList/ReceiptTableRoles.h"
#include "QBUI/RecurringBillsView/AddBillReceiptSheet.h"
#include "QBUI/RecurringBillsView/BillRow.h"
#include "QBUI/RecurringBillsView/RecurringBillsView.h"
#include "QBUI/Scanner/ScanAreaView.h"
#include "QBUI/Scanner/ScanFromScannerView.h"
#include "QBUI/Scanner/ScannerControls.h"
#include "QBUI/Scanner/ScannerPanel.h"
#include "QBUI/Services/BackupCoordinator.h"
#include "QBUI/Services/BackupsSettings.h"
#include "QBUI/Services/ManualBackupFeedback.h"
#include "QBUI/Services/ReceiptFolderSection.h"
#include "QBUI/Services/ReceiptFolderSync.h"
#include "QBUI/Services/WatchedFolder.h"
#include "QBUI/Services/WatchedFolderSettings.h"
#include "QBUI/Shared/AmountField.h"
#include "QBUI/Shared/OpenFailureAlert.h"
#include "QBUI/Sheets/BookEditor.h"
#include "QBUI/Sheets/CSVImportSheet.h"
#include "QBUI/Sheets/DeleteBookDialog.h"
#include "QBUI/Sheets/DeleteCategoryDialog.h"
#include "QBUI/Sheets/DeleteForeverDialog.h"
#include "QBUI/Sheets/NewCategorySheet.h"
#include "QBUI/Sheets/NewTagSheet.h"
#include "QBUI/Sheets/PrintProgressSheet.h"
#include "QBUI/Sheets/ProgressSheet.h"
#include "QBUI/Sheets/RenameSheet.h"
#include "QBUI/Sheets/SidebarActions.h"
#include "QBUI/Sidebar/LibrarySidebar.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReviewState.h"
#include "QBCore/Vocabulary/CustomFields.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/Shared/Tips.h"
#include "QBUI/Shared/Translations.h"
#include "QBUI/Shared/WidePullDown.h"
#include "QBUI/Toolbar/LibraryToolbar.h"
#include "QBUI/Toolbar/PeriodMenu.h"
#include "QBUI/Toolbar/SortMenu.h"
#include "QBUI/Toolbar/TokenSearchField.h"

#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Model/ReadingRule.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Reader/MoneyInput.h"
#include "QBCore/Reader/RecurringBills.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Storage/LibraryBackup.h"
#include "QBCore/Storage/LibraryStore.h"
#include <QFormLayout>

#include "QBExport/Csv/ReceiptCSV.h"
#include "QBExport/Records/ExportReader.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"
#include "Platform/Pdf/PdfDocument.h"

#include "GermanBankExport.h"
#include "LegacyStoreFixture.h"
#include "PaperlessPackageFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <tuple>

#include <sqlite3.h>

using namespace qb;

#include <atomic>
#include <thread>

namespace {

// main sets this once, as an absolute path, before the first picture is drawn, and writePicture
// reads it. An absolute path keeps the output in one place even if the working directory changes
// during the run.
QString outFolder;
// Counts pictures written, not distinct names: a second picture under a name already used would
// replace the first file and still add one here. Each way through main that draws pictures prints
// this number as its last line.
int drawn = 0;

// The helpers below end here, so a picture reaches the disk in this one place. `name` carries
// neither folder nor extension: with the output folder /tmp/out, "09-ready" becomes
// /tmp/out/09-ready.png. A picture that cannot be written ends the whole run with status 1, so a
// run that goes to its end has written each picture it counted.
void writePicture(const QImage& picture, const QString& name)
{
    const QString path = outFolder + u'/' + name + QStringLiteral(".png");
    if (!picture.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        std::exit(1);
    }
    // The path goes to standard output and errors go to standard error, so the output of a run can
    // be read as a list of the files it made.
    std::printf("%s\n", qPrintable(path));
    ++drawn;
}

// Lets what the last step changed be drawn: some of a window follows a
// change once the change is drawn (the list's footer), a turn later.
void drawSettled()
{
    // One turn is not enough, because handling an event can post another: a change asks for a new
    // layout, and the layout asks for a repaint. processEvents returns when nothing is waiting, so
    // this does not wait for a timer still to come or for a worker thread. Steps that depend on
    // those use waitUntil or a loop of their own before they settle the drawing.
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
}

// Asks for 1240 by 780 whatever widget comes in, the usual size of the main window in these
// pictures. saveSheet and savePane are the choice for a widget that should show at another size.
// The widget is still visible afterwards, so a caller that goes on with other pictures has to
// close or hide it.
void save(QWidget& widget, const QString& name)
{
    widget.resize(1240, 780);
    widget.show();
    drawSettled();
    writePicture(widget.grab().toImage(), name);
}

// A window with the title bar the desktop draws over it, which holds the
// library's name and where it lives: grabbing the window alone leaves the
// bar out.
void saveWithTitleBar(QWidget& window, const QString& name)
{
    // Unlike save this does not set a size, so the window is drawn at the size the caller gave it.
    window.show();
    drawSettled();
    const QImage content = window.grab().toImage();
    const int bar = 34;
    QImage image(content.width(), content.height() + bar, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(content.devicePixelRatio());
    // The bar is made from the window's own background colour, darkened by a factor of 1.12, so it
    // stays distinct from the content and still follows the look in use.
    image.fill(window.palette().color(QPalette::Window).darker(112));
    QPainter painter(&image);
    QFont font = window.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(window.palette().color(QPalette::WindowText));
    // The image's width counts device pixels while the painter works in logical ones, so the width
    // is divided by the ratio before the title is centred in it. A grab 2480 pixels wide at a
    // ratio of 2 gives 1240.
    const int width = int(content.width() / content.devicePixelRatio());
    painter.drawText(QRect(0, 0, width, bar), Qt::AlignCenter, window.windowTitle());
    painter.drawImage(QPoint(0, bar), content);
    // Painting is ended explicitly, because the image is handed on before the painter goes out of
    // scope.
    painter.end();
    writePicture(image, name);
}

// Runs the event loop until `done` holds (at most 30 s), letting the
// background work finish.
template <typename Done>
void waitUntil(Done done)
{
    // Two things can hold the condition back, so each round gives time to both: up to 20 ms of
    // events on this thread, then up to 10 ms for the global thread pool to finish its tasks. What
    // a worker posts back is delivered by the events of the next round.
    QElapsedTimer timer;
    timer.start();
    // The condition is tested first, so one that already holds costs no time. Nothing is returned,
    // and a timeout looks the same as success to the caller. Where the difference matters the
    // caller tests its condition again, as savePaperlessImport does with its `ended` flag.
    while (!done() && timer.elapsed() < 30'000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThreadPool::globalInstance()->waitForDone(10);
    }
}

// A window with its open pop-ups drawn over it where they stand: each is a
// window of its own, which grabbing the window alone leaves out.
void saveWithPopups(QWidget& window, const QList<QWidget*>& popups, const QString& name)
{
    // This only grabs what is there: it neither shows nor settles anything, so the window and its
    // pop-ups must be up and drawn before the call. The pop-ups are painted in the order of the
    // list, a later one over an earlier one.
    QImage image = window.grab().toImage();
    QPainter painter(&image);
    // A pop-up is a top-level widget, so its pos() is in screen coordinates and has to be turned
    // into a point of the window. With the window's corner at 100,50 a menu at 130,90 is painted
    // at 30,40. What reaches beyond the window is cut off, because the picture has the window's
    // size.
    for (QWidget* popup : popups)
        painter.drawPixmap(window.mapFromGlobal(popup->pos()), popup->grab());
    painter.end();
    writePicture(image, name);
}

// The library window's tool bar with a search of two tokens and some text:
// once with the suggestions open, once with the period menu open.
void saveToolbar(const QString& library, foundation::Defaults& defaults)
{
    // The library must already exist with its receipts; main seeds it before this call. A library
    // that does not open ends the run, since none of the pictures below could be drawn.
    auto opened = core::LibraryStore::openContainer(library, std::nullopt);
    if (!opened)
        std::exit(1);
    // The container is moved out of the result into a shared pointer, the form in which the model
    // takes it. After the move `opened` must not be used for the container again.
    std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
    auto card = core::PaymentCard::make(QStringLiteral("Travel Visa"), {QStringLiteral("4242")});
    // Insert puts the card into the context only; the save writes it to the store. Both come
    // before the model is made, so the model starts on a library that already has the card.
    container->mainContext().insert(card);
    if (!container->mainContext().save().ok())
        std::exit(1);
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    ui::ReceiptActions actions(model);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tallyworth"));
    QToolBar* bar = window.addToolBar(QStringLiteral("Library"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto* toolbar = new ui::LibraryToolbar(*bar, model, actions);
    // This window is there for its tool bar alone, so an empty widget fills the rest of it.
    window.setCentralWidget(new QWidget);
    using Token = core::ReceiptFilter::Token;
    // The tokens and the text are set on the model, not typed into the field: the tool bar shows
    // them because it was built on this model.
    model.setTokens({Token::business(true), Token::lastDays(30)});
    model.setSearchText(QStringLiteral("coffee"));
    window.resize(1240, 780);
    window.show();
    drawSettled();

    ui::TokenSearchField* field = toolbar->searchField();
    field->showSuggestions();
    // Rows count from 0, so this makes the second suggestion the current one, and the picture
    // shows how a chosen row looks.
    field->suggestionList()->setCurrentRow(1);
    drawSettled();
    saveWithPopups(window, {field->suggestionList()}, QStringLiteral("10-toolbar-search-suggestions"));
    field->hideSuggestions();

    QMenu* period = toolbar->periodMenu();
    // The point is the button's lower left corner in screen coordinates, where a pull-down
    // belongs. popup returns at once, while exec would wait here for a choice that nobody makes.
    period->popup(toolbar->periodButton()->mapToGlobal(QPoint(0, toolbar->periodButton()->height())));
    drawSettled();
    saveWithPopups(window, {period}, QStringLiteral("11-toolbar-period-menu"));
    // Each menu is hidden before the next one opens, since an open pop-up keeps hold of the
    // keyboard and mouse.
    period->hide();

    QMenu* sort = toolbar->sortMenu();
    sort->popup(toolbar->sortButton()->mapToGlobal(QPoint(0, toolbar->sortButton()->height())));
    drawSettled();
    saveWithPopups(window, {sort}, QStringLiteral("12-toolbar-sort-menu"));
    sort->hide();

    // In the dark look, with the text's clear mark shown.
    app::Appearance::apply(app::Appearance::Mode::dark);
    // The clear mark is a tool button that the line edit holds as a child. The pointer is null
    // when the edit has none, and the wait below takes that case as done.
    auto* clear = field->findChild<QLineEdit*>()->findChild<QToolButton*>();
    // The mark fades in by way of its opacity, so grabbing at once could catch it half
    // transparent. The wait goes on until it is fully opaque, or until waitUntil gives up.
    waitUntil([&] { return !clear || clear->property("opacity").toReal() >= 1.0; });
    drawSettled();
    writePicture(window.grab().toImage(), QStringLiteral("10-toolbar-search-dark"));
    // The look applies to the whole application and not to this window, so it is set back here for
    // the screens drawn afterwards.
    app::Appearance::apply(app::Appearance::Mode::light);
}

// A screen as the main window shows it: with the menu bar above it.
void saveInWindow(QWidget* content, const QString& name)
{
    // The window takes ownership of `content` and deletes it when this function returns. Callers
    // therefore pass a widget made with new for this call and keep no pointer to it.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tallyworth"));
    // The three menus stay empty. They are here so that the menu bar takes up its height above the
    // content, as it does in the main window.
    window.menuBar()->addMenu(QStringLiteral("&File"));
    window.menuBar()->addMenu(QStringLiteral("&Edit"));
    window.menuBar()->addMenu(QStringLiteral("&Help"));
    window.setCentralWidget(content);
    save(window, name);
}

// The application's environment on the library in `home`, with its
// backups beside it.
app::LibraryBootstrap::Environment environmentIn(const QString& home, foundation::Defaults& defaults)
{
    // The standard environment is the base, and what must not reach the person's own data is
    // replaced: the settings, the place of the library, the predecessor's library and the backups
    // folder. Of `defaults` only the address is kept, so it has to outlive the application that is
    // built on this environment.
    app::LibraryBootstrap::Environment env = app::LibraryBootstrap::Environment::standard();
    env.defaults = &defaults;
    env.location = core::LibraryLocation{home + QStringLiteral("/Library")};
    // Without a predecessor's library there is no import to offer at the first launch.
    // savePredecessorImport sets this member again for the pictures that need the offer.
    env.legacy.reset();
    // `home` is captured by value, because the function is called long after this one has returned
    // and the caller's string may be gone by then.
    env.backupsFolder = [home] { return core::StorageResult<QString>(home + QStringLiteral("/Backups")); };
    return env;
}

// The whole application, on a library in `home`, as it first shows.
void saveApplication(const QString& home, const QString& name, foundation::Defaults& defaults,
                     const std::function<void(app::QuillbinApp&)>& before = {})
{
    // Each call builds an application of its own and ends it on return. What carries over from one
    // call to the next is what lies in `home` and in `defaults`, which is how main draws the
    // welcome and then the question after it from the same folder.
    app::LibraryBootstrap::Environment env = environmentIn(home, defaults);
    app::QuillbinApp::Platform platform;
    // The application's request to reveal something goes to a function that does nothing, so
    // drawing a screen starts no other program by this way.
    platform.reveal = [](const QString&) {};
    app::QuillbinApp application(std::move(env), platform);
    // `before` runs between building the application and drawing its window. main uses it to go
    // past the welcome for 02-onboarding; the default is an empty function, which tests false and
    // is skipped.
    if (before)
        before(application);
    save(*application.libraryWindow(), name);
}

// The main window once a library file is known: its title bar says where
// the main library lives.
void saveMainWindowWithLibraryFiles(const QString& home, foundation::Defaults& defaults)
{
    // The main library in `home` must be seeded before this call; the library file made below is a
    // second library beside it.
    app::LibraryBootstrap::Environment env = environmentIn(home, defaults);
    app::QuillbinApp::Platform platform;
    platform.reveal = [](const QString&) {};
    app::QuillbinApp application(std::move(env), platform);
    const QString file = home + QStringLiteral("/Files/Rental Flat.tallyworth");
    // The folder for the file is made first, because only the library itself is created by the
    // next call.
    QDir().mkpath(QFileInfo(file).path());
    auto created = core::LibraryFile::createLibrary(
        file, QStringLiteral("Rental Flat"), QStringLiteral("3.3 (500)"), core::RegionProfile::unitedStates,
        foundation::Locale(QStringLiteral("en_US")), true);
    if (!created.ok())
        std::exit(1);
    // The registry is told of the library by the identifier that creating it gave back, under the
    // same name and path. The window is drawn only after this, since knowing a library file is
    // what changes its title bar.
    application.registry().remember({created->libraryID, QStringLiteral("Rental Flat"), file, std::nullopt});
    QMainWindow* window = application.libraryWindow();
    window->resize(1240, 780);
    window->show();
    drawSettled();
    saveWithTitleBar(*window, QStringLiteral("09-ready-with-library-files"));
    // The library leaves the registry's list again once the picture is taken. Its file stays in
    // `home` and goes with the temporary folder.
    application.registry().removeFromList(created->libraryID);
}

// The dialog of `window` on screen now, drawn alone.
void saveOpenDialog(QWidget& window, const QString& name)
{
    // The alert may have been asked for a moment ago, so the events that open it are handled
    // before the search.
    drawSettled();
    // A message box that was closed can still exist as a child of the window, so being a child is
    // not enough and the visible one is taken. If several were visible the first one found would
    // be drawn.
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
        if (box->isVisible()) {
            save(*box, name);
            // The box is closed after its picture and the closing is handled at once. Otherwise
            // the next call for the same window could find this box again and draw it under the
            // wrong name.
            box->close();
            drawSettled();
            return;
        }
    }
    // A dialog that did not open ends the run. Leaving the picture out would go unnoticed among so
    // many files.
    std::fprintf(stderr, "no dialog open for %s\n", qPrintable(name));
    std::exit(1);
}

// Declared ahead because saveLibraryWindowStates uses it for the Edit menu, while the definition
// stands further down beside the other helpers for menus and sheets.
void saveMenu(QMenu& menu, const QString& opened, const QString& name);

// A menu's or button's text as the running language shows it, so that the
// screens find their way in any language (QB_SCREENS_LANGUAGE).
QString shown(const char* context, const char* text)
{
    // Context and text must be exactly those the application translates, ampersand and ellipsis
    // included. When no translation is found translate gives back the text itself, so in English
    // the result is simply `text`.
    return QCoreApplication::translate(context, text);
}

// The library window in its other states, and its alerts.
void saveLibraryWindowStates(const QString& home, foundation::Defaults& defaults)
{
    app::LibraryBootstrap::Environment env = environmentIn(home, defaults);
    app::QuillbinApp::Platform platform;
    platform.reveal = [](const QString&) {};
    app::QuillbinApp application(std::move(env), platform);
    // These references point into `application` and hold until the end of this function. The
    // library in `home` has to be one that opens, since the model and the actions exist only for
    // an open library.
    QMainWindow& window = *application.libraryWindow();
    ui::LibraryModel& model = *application.bootstrap().libraryModel();
    ui::ReceiptActions& actions = *application.bootstrap().receiptActions();

    // The compact density of the sidebar and the list.
    foundation::Defaults& settings = model.defaults();
    // Density is a setting that the window follows while it is open, so it is changed in the
    // settings and the events are handled before the picture. Both keys are set back below, which
    // keeps the later pictures of this window in the standard density.
    settings.setValue(core::AppSettings::sidebarCompactKey.toString(), true);
    settings.setValue(core::AppSettings::listCompactKey.toString(), true);
    QCoreApplication::processEvents();
    save(window, QStringLiteral("09-ready-compact"));
    settings.setValue(core::AppSettings::sidebarCompactKey.toString(), false);
    settings.setValue(core::AppSettings::listCompactKey.toString(), false);
    QCoreApplication::processEvents();

    // Every column of the list side by side, in each density.
    if (auto* list = window.findChild<ui::ReceiptList*>()) {
        QHeaderView* header = list->table()->horizontalHeader();
        // showSection brings back the columns that are hidden at first, so the picture has each
        // column the header knows and not just the default ones.
        for (int section = 0; section < header->count(); ++section)
            header->showSection(section);
        // The inspector is hidden to leave the width to the list, and it is shown again at the end
        // of this block.
        model.setShowsInspector(false);
        // The width goes far beyond a usual screen so that the columns stand side by side. The
        // pictures are written directly, because save would bring the window back to 1240 by 780.
        window.resize(3400, 700);
        QCoreApplication::processEvents();
        writePicture(window.grab().toImage(), QStringLiteral("09-ready-every-column"));
        settings.setValue(core::AppSettings::listCompactKey.toString(), true);
        QCoreApplication::processEvents();
        writePicture(window.grab().toImage(), QStringLiteral("09-ready-every-column-compact"));
        settings.setValue(core::AppSettings::listCompactKey.toString(), false);
        model.setShowsInspector(true);
        QCoreApplication::processEvents();
    }

    // Files dragged over the list: its drop highlight.
    if (auto* list = window.findChild<ui::ReceiptList*>()) {
        // The drag is played with events made by hand. It carries just the address of a file, and
        // no drop follows, so nothing is read or imported; entering is enough to bring up the
        // highlight.
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(home + QStringLiteral("/Scans/receipt.pdf"))});
        QDragEnterEvent enter(list->rect().center(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &enter);
        save(window, QStringLiteral("09-ready-drop-highlight"));
        // The drag is led out of the list again, so that the highlight does not stay on for the
        // pictures that follow.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(list, &leave);
    }

    model.setShowsPreviewPane(true);
    save(window, QStringLiteral("15-window-preview-pane"));
    model.setShowsPreviewPane(false);
    model.setShowsInspector(false);
    model.setDestination(ui::Destination::insights);
    // Insights does its work after the destination is set. The view is looked up anew in each
    // round, as it may not exist yet in the first one, and the picture waits until it is neither
    // waiting nor busy.
    waitUntil([&] {
        const auto* view = window.findChild<ui::InsightsView*>();
        return view && !view->isWaiting() && !view->isBusy();
    });
    save(window, QStringLiteral("16-window-insights"));
    model.setDestination(ui::Destination::recurringBills);
    save(window, QStringLiteral("17-window-recurring-bills"));
    // Back to the receipts with the inspector, because the alerts and the Edit menu below are
    // drawn with the list in the window.
    model.setDestination(ui::Destination::receipts);
    model.setShowsInspector(true);

    {
        using Reason = ui::CaptureCoordinator::Refusal::Reason;
        // The refusals are reported directly, without any files. The list mixes what strains the
        // alert's layout: a long name, a right-to-left name, three files with one reason, and an
        // email whose refusal carries a detail text of its own.
        application.bootstrap().capture()->reportRefused(
            {{QStringLiteral("Quarterly statement for the accountant, final version (2).docx"),
              Reason::unknownKind,
              {}},
             {QStringLiteral("קבלה מהמכולת.txt"), Reason::unknownKind, {}},
             {QStringLiteral("notes.txt"), Reason::unknownKind, {}},
             {QStringLiteral("scan-2024-all-pages.pdf"), Reason::tooLarge, {}},
             {QStringLiteral("pipe"), Reason::notRegularFile, {}},
             {QStringLiteral("Your order has shipped.eml"), Reason::emailNotRendered,
              QStringLiteral("the page did not finish loading in time")}});
    }
    saveOpenDialog(window, QStringLiteral("18-import-problem-alert"));
    // The save status is shared by the whole process. Setting its flag brings up the alert without
    // a save that failed; the flag is cleared after the picture so that windows opened later do
    // not show the alert too. saveBackups draws the same alert from a save that really fails.
    ui::SaveStatus::shared().setShowsAlert(true);
    saveOpenDialog(window, QStringLiteral("19-save-failure-alert"));
    ui::SaveStatus::shared().setShowsAlert(false);

    model.setShowsWhatsNew(true);
    QCoreApplication::processEvents();
    if (auto* sheet = window.findChild<ui::WhatsNewView*>()) {
        save(*sheet, QStringLiteral("39-whats-new"));
        // Accepting closes the sheet, so that it no longer covers the window when the menus are
        // drawn.
        sheet->accept();
    }

    // The Edit menu with the list in focus, then with the search field in
    // focus and text selected in it.
    QMenu* edit = window.menuBar()->actions().value(1)->menu();
    if (auto* list = window.findChild<ui::ReceiptList*>(); edit && list) {
        window.activateWindow();
        list->table()->setFocus();
        // front() needs at least one row, which the seeded library gives. With a receipt selected
        // the menu shows its items as they are for a selection.
        model.setSelection({model.rows().front()->id()});
        // The signal is sent while the list still has the focus, so that whatever the menu decides
        // by the focus is decided before saveMenu puts the menu itself on the screen.
        Q_EMIT edit->aboutToShow();
        saveMenu(*edit, {}, QStringLiteral("47-edit-menu-list"));
        if (auto* search = window.findChild<ui::TokenSearchField*>()) {
            // The menu is drawn a second time with selected text in the search field, where the
            // same commands are about text and no longer about receipts. The field is cleared
            // afterwards so that its search does not stay on the list.
            search->lineEdit()->setText(QStringLiteral("harbour"));
            search->lineEdit()->setFocus();
            search->lineEdit()->selectAll();
            Q_EMIT edit->aboutToShow();
            saveMenu(*edit, {}, QStringLiteral("48-edit-menu-search-text"));
            search->lineEdit()->clear();
        }
    }

    // What the person reads when no program opens a file or a folder.
    Q_EMIT actions.openFailed(desktop::FileViewer::Failure::noProgram,
                              QStringLiteral("2026-03-14 Harbour Market 23.40.heic"));
    saveOpenDialog(window, QStringLiteral("49-open-failed-no-program"));
    Q_EMIT actions.openFailed(desktop::FileViewer::Failure::noOpener,
                              QStringLiteral("2026-03-14 Harbour Market 23.40.pdf"));
    saveOpenDialog(window, QStringLiteral("49-open-failed-no-opener"));
    ui::OpenFailureAlert::show(&window, ui::OpenFailureAlert::folderTitle(),
                               ui::OpenFailureAlert::folderText(home));
    saveOpenDialog(window, QStringLiteral("49-show-folder-failed"));

    // The about box is shown without waiting for an answer. If none is returned its picture is
    // left out and the run goes on.
    if (QMessageBox* about = application.showAbout(&window)) {
        drawSettled();
        save(*about, QStringLiteral("50-about"));
        about->close();
    }
}

// A library of two years of spending for Insights: categories with tax
// lines, a book with a target, merchants, card and cash; and recurring
// bills with one received, one missing, one skipped, one not due yet and
// one still missing from an earlier month; and two templates.
std::shared_ptr<objectstore::ModelContainer> seedInsightsLibrary(const QString& folder)
{
    // The data is worked out from loop counters with fixed factors and no random numbers, so
    // amounts, shops and categories are the same in each run. The dates follow today's date,
    // because the screens built on this library show the current year and month.
    auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
    if (!opened)
        std::exit(1);
    std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
    auto& context = container->mainContext();
    const foundation::Calendar calendar = foundation::Calendar::current();
    const int year = calendar.components(foundation::Date::now()).year;
    // `line` is null for a category without a tax line, and the loop below then leaves the tax
    // line unset. `percent` is text so that it becomes an exact decimal and does not pass through
    // a floating-point number.
    struct Kind {
        const char* name;
        const char* symbol;
        const char* colour;
        const char* line;
        const char* percent;
    };
    const Kind kinds[] = {{"Meals", "fork.knife", "#FF9500", "scheduleC.meals", "50"},
                          {"Office", "paperclip", "#007AFF", "scheduleC.office", "100"},
                          {"Travel", "car", "#34C759", "scheduleC.travel", "100"},
                          {"Groceries", "cart", "#AF52DE", nullptr, "100"},
                          {"Doctor", "cross.case", "#FF2D55", "personal.medical", "100"},
                          {"Utilities", "bolt", "#5AC8FA", "scheduleC.utilities", "100"},
                          {"Gifts", "gift", "#FFCC00", nullptr, "100"}};
    // Later code picks categories by their place in this list: the recurring bills use number 5,
    // which is Utilities. A new category therefore belongs at the end.
    QList<std::shared_ptr<core::ReceiptCategory>> categories;
    for (const Kind& kind : kinds) {
        auto category =
            core::ReceiptCategory::make(QString::fromLatin1(kind.name), QString::fromLatin1(kind.symbol),
                                        QString::fromLatin1(kind.colour));
        if (kind.line)
            category->setTaxLineRaw(QString::fromLatin1(kind.line));
        category->setDeductiblePercent(*foundation::Decimal::fromString(std::string_view(kind.percent)));
        context.insert(category);
        categories << category;
    }
    auto household = core::Book::make(QStringLiteral("Household %1").arg(year), year);
    // Only this book gets a target. saveInsightsAndBills finds the book for its picture by that,
    // not by its name.
    household->setTargetAmount(foundation::Decimal(24000));
    auto business = core::Book::make(QStringLiteral("Studio"), std::nullopt);
    context.insert(household);
    context.insert(business);
    const QStringList merchants = {QStringLiteral("Corner Cafe"),
                                   QStringLiteral("Harbour Market"),
                                   QStringLiteral("Lighthouse Books"),
                                   QStringLiteral("Northwind Fuel"),
                                   QStringLiteral("Office Supplies Co."),
                                   QStringLiteral("City Parking"),
                                   QStringLiteral("Dr. Alvarez Family Practice and Walk-in Clinic"),
                                   QStringLiteral("Green & Sons Hardware"),
                                   QStringLiteral("Riverside Bakery"),
                                   QStringLiteral("Metro Transit"),
                                   QStringLiteral("Sunrise Pharmacy"),
                                   QStringLiteral("Blue Door Florist")};
    const QDateTime today = QDateTime::currentDateTime();
    for (int i = 0; i < 420; ++i) {
        // The amounts run from 3.50 to 183.49. Receipt 0 has 350 cents, receipt 1 has 350 + 7919 =
        // 8269 and receipt 3 has 350 + (23757 - 18000) = 6107 cents. Dividing two decimals keeps
        // 82.69 exact, which a floating-point number would not.
        const int cents = 350 + (i * 7919) % 18000;
        auto receipt =
            core::Receipt::make(foundation::Decimal(cents) / foundation::Decimal(100), QStringLiteral("USD"));
        // 7 and 12 have no common factor, so stepping by 7 through the twelve shops visits each of
        // them before any comes again.
        receipt->setMerchantName(merchants[(i * 7) % merchants.size()]);
        // Steps of 37 days wrapped at 700 spread the receipts over almost two years: receipt 1 is
        // 37 days old and receipt 19 is 3 days old, since 703 wraps to 3. 37 and 700 share no
        // factor, so the 420 receipts fall on 420 different days.
        receipt->setPurchaseDate(foundation::Date::fromDateTime(today.addDays(-((i * 37) % 700))));
        // Each ninth receipt, numbers 8, 17, 26 and so on, stays without a category, so Insights
        // has uncategorised spending to show.
        if (i % 9 != 8)
            receipt->setCategory(categories[(i * 5) % categories.size()]);
        // The business mark and the book are set by different steps on purpose of variety: receipt
        // 3 is marked as business but lies in the household book, receipt 4 the other way round,
        // and receipt 12 is both.
        receipt->setIsBusiness(i % 3 == 0);
        receipt->setBook(i % 4 == 0 ? business : household);
        // Even receipts are paid by card. Of the odd ones the multiples of five, such as 5 and 15,
        // are cash, and the others are bank transfers.
        receipt->setPaymentMethod(
            i % 2 == 0 ? core::PaymentMethod::card
                       : (i % 5 == 0 ? core::PaymentMethod::cash : core::PaymentMethod::bankTransfer));
        // Each 29th receipt waits for review, beginning with number 0, which makes 15 of the 420.
        if (i % 29 == 0)
            receipt->setReviewState(core::ReviewState::needsReview);
        context.insert(receipt);
    }
    for (int i = 0; i < 4; ++i) {
        // Four recent receipts of 40 to 43 euros, dated 20 to 23 days back, stand among the dollar
        // receipts so that the current figures include a second currency.
        auto euro = core::Receipt::make(foundation::Decimal(40 + i), QStringLiteral("EUR"));
        euro->setMerchantName(QStringLiteral("Café de Flore"));
        euro->setPurchaseDate(foundation::Date::fromDateTime(today.addDays(-20 - i)));
        context.insert(euro);
    }
    // A year spent abroad: every receipt in euros, one in pounds.
    for (int i = 0; i < 36; ++i) {
        // Amounts from 18.00 to 107.99. Only the last of the 36 receipts is in pounds, so this
        // year has one large currency and one very small one.
        auto euro =
            core::Receipt::make(foundation::Decimal(1800 + (i * 4391) % 9000) / foundation::Decimal(100),
                                i == 35 ? QStringLiteral("GBP") : QStringLiteral("EUR"));
        euro->setMerchantName(merchants[(i * 5) % merchants.size()]);
        // Three years back is out of reach of the dollar receipts above: 699 days before 1 January
        // still fall into the year two years earlier. Each month gets three receipts, and the days
        // run from 3 to 22, which exist in each month, so the date can be taken without a test.
        // saveInsightsAndBills chooses this same year.
        euro->setPurchaseDate(*calendar.date(year - 3, 1 + i % 12, 3 + i % 20));
        euro->setCategory(categories[(i * 3) % categories.size()]);
        euro->setPaymentMethod(i % 3 == 0 ? core::PaymentMethod::cash : core::PaymentMethod::card);
        context.insert(euro);
    }

    // The bills.
    const foundation::Date january = *calendar.date(year, 1, 1);
    // Makes a merchant whose bill is expected each month from January on, with its usual day and
    // amount. The merchant is returned so that the payments below can be tied to it. The captured
    // `january`, `household` and `categories` are those made above.
    const auto bill = [&](const char* name, int day, const char* amount) {
        auto merchant = core::Merchant::make(QString::fromLatin1(name));
        merchant->setRepeatMonths(1);
        merchant->setRepeatsFrom(january);
        merchant->setExpectedDay(day);
        merchant->setDefaultAmount(*foundation::Decimal::fromString(std::string_view(amount)));
        merchant->setDefaultBook(household);
        merchant->setDefaultCategory(categories[5]);
        context.insert(merchant);
        return merchant;
    };
    // The bills follow the current month. In May, for example, power is paid for months 1 to 5,
    // phone for 1 to 3, internet and rent for 1 to 4, and the gym for 1, 2 and 4.
    const int month = calendar.components(foundation::Date::now()).month;
    auto power = bill("City Power", 3, "84.20");
    auto phone = bill("Harbour Mobile", 5, "39.00");
    auto internet = bill("Fibrenet", 28, "55.00");
    auto gym = bill("Riverside Gym", 2, "29.00");
    // Rent paid in euros in a dollar library.
    auto rent = bill("Hausverwaltung Berlin", 1, "1265.51");
    for (int m = 1; m <= month; ++m) {
        // A payment counts for a bill by its merchant and its period key, not by its date alone,
        // so both are set. The date is the fourth of the month in each case.
        const auto paid = [&](const std::shared_ptr<core::Merchant>& merchant, const char* total,
                              const char* currency = "USD") {
            auto receipt = core::Receipt::make(*foundation::Decimal::fromString(std::string_view(total)),
                                               QString::fromLatin1(currency));
            receipt->setMerchantName(merchant->name());
            receipt->setMerchant(merchant);
            receipt->setPurchaseDate(*calendar.date(year, m, 4));
            receipt->setBillPeriod(core::RecurringBills::periodKey(year, m));
            context.insert(receipt);
        };
        // This month's power bill is 91.35 and not the usual 84.20, so the screen has a received
        // bill that differs from the expected amount.
        paid(power, m == month ? "91.35" : "84.20");
        // The phone bill lacks this month and the one before, which gives a bill still missing
        // from an earlier month. In January there is no earlier month in the loop, and only the
        // current one is missing.
        if (m != month && m != month - 1)
            paid(phone, "39.00");
        if (m != month)
            paid(internet, "55.00");
        // The gym has no payment for this month, which is marked as skipped below, nor for the
        // month two months back.
        if (m != month && m != month - 2)
            paid(gym, "29.00");
        if (m != month)
            paid(rent, "1265.51", "EUR");
    }
    // A skipped month is kept as a period key on the merchant, the same kind of key that ties a
    // payment to its month.
    gym->setSkippedPeriods({core::RecurringBills::periodKey(year, month)});
    for (const char* name : {"Window Cleaning", "Parking Permit"}) {
        auto merchant = core::Merchant::make(QString::fromLatin1(name));
        // These two are pinned and have no repetition, which makes them templates and not bills.
        merchant->setIsPinned(true);
        context.insert(merchant);
    }
    if (!context.save().ok())
        std::exit(1);
    return container;
}

// The Insights screen for a year, a search, a book with a target, a search
// that finds nothing and a narrow window; the Recurring Bills screen for
// the month, the add-receipt sheet, and a library without bills. Light and
// dark.
void saveInsightsAndBills(const QString& folder, foundation::Defaults& defaults)
{
    auto container = seedInsightsLibrary(folder + QStringLiteral("/Library"));
    // The setting is switched on in the caller's `defaults` and stays on after this function. The
    // book's target shows only with it.
    defaults.setValue(core::BookTargets::showsKey.toString(), true);
    for (const bool dark : {false, true}) {
        app::Appearance::apply(dark ? app::Appearance::Mode::dark : app::Appearance::Mode::light);
        const QString suffix = dark ? QStringLiteral("-dark") : QString();
        // Model, actions and window are made anew for each look, so the dark pictures start from
        // the same state as the light ones. The container is shared between the two rounds, so
        // nothing in this loop may change what is stored.
        ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
        ui::ReceiptActions actions(model);
        ui::LibraryWindow window(model, actions, nullptr);
        window.resize(1240, 900);
        window.show();
        model.setShowsInspector(false);
        // Waits for Insights to finish, then sets the size and draws, adding the ending for the
        // look to the name. The window is looked up again in each test, since the view is made
        // when its destination is first shown.
        const auto shoot = [&](const QString& name, QSize size = QSize(1240, 900)) {
            waitUntil([&] {
                const auto* view = window.insightsView();
                return view && !view->isWaiting() && !view->isBusy();
            });
            window.resize(size);
            // Layouts that depend on the width settle over a few turns.
            for (int turn = 0; turn < 6; ++turn)
                drawSettled();
            writePicture(window.grab().toImage(), name + suffix);
        };
        model.setDestination(ui::Destination::insights);
        shoot(QStringLiteral("insights-01-year"));
        model.setSearchText(QStringLiteral("cafe"));
        shoot(QStringLiteral("insights-02-search"));
        // A text that no seeded receipt contains, for the picture of a search without results.
        model.setSearchText(QStringLiteral("zzzz"));
        shoot(QStringLiteral("insights-04-empty"));
        model.setSearchText(QString());
        model.setDestination(ui::Destination::receipts);
        auto books =
            container->mainContext().fetch<core::Book>(objectstore::FetchDescriptor::of<core::Book>());
        // The scope becomes the book that has a target, which is the household book of the seeded
        // library.
        for (const auto& book : *books) {
            if (book->targetAmount())
                model.setScope(core::ReceiptFilter::Scope::book(book->id()));
        }
        // The progress towards the target is worked out after the scope is set. Insights is opened
        // once the model has it, so that the target is in the picture.
        waitUntil([&] { return !model.bookProgress().isEmpty(); });
        model.setDestination(ui::Destination::insights);
        shoot(QStringLiteral("insights-03-book-target"));
        model.setScope(core::ReceiptFilter::Scope::all());
        model.setDestination(ui::Destination::receipts);
        model.setDestination(ui::Destination::insights);
        // The year three years back, which the seeding filled with receipts in euros and one in
        // pounds, so the figures shown there have no dollars.
        window.insightsView()->setChosenYear(
            foundation::Calendar::current().components(foundation::Date::now()).year - 3);
        shoot(QStringLiteral("insights-07-other-currencies"));
        // No chosen year gives the view back its own choice, so the narrow picture shows the
        // current figures again.
        window.insightsView()->setChosenYear(std::nullopt);
        shoot(QStringLiteral("insights-05-narrow"), QSize(860, 900));
        if (auto* scroll = window.insightsView()->findChild<QScrollArea*>(QStringLiteral("insightsScroll"))) {
            // Scrolling to the very end brings the tax summary into view. The window keeps the
            // narrow width of the picture before, since this one is written without `shoot`, which
            // would set the size again.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            for (int turn = 0; turn < 4; ++turn)
                drawSettled();
            writePicture(window.grab().toImage(), QStringLiteral("insights-06-tax-summary") + suffix);
        }

        window.resize(1240, 900);
        model.setDestination(ui::Destination::recurringBills);
        drawSettled();
        writePicture(window.grab().toImage(), QStringLiteral("bills-01-month") + suffix);
        ui::RecurringBillsView* bills = window.recurringBillsView();
        // The sheet is opened for the first bill missing in the month on the screen. A bill still
        // missing from an earlier month can stand in the same list, so the start of its period is
        // compared with the shown month. When no bill matches, no sheet opens and its picture is
        // left out.
        for (ui::BillRow* row : bills->rows()) {
            if (row->line().status == core::RecurringBills::Status::missing &&
                row->line().period.start == bills->month()) {
                bills->openAddSheet(row->line());
                break;
            }
        }
        if (auto* sheet = bills->addSheet()) {
            drawSettled();
            // An amount that differs from the usual one is typed in, as a person would do before
            // adding the receipt.
            sheet->totalField()->setText(QStringLiteral("41.50"));
            drawSettled();
            writePicture(sheet->grab().toImage(), QStringLiteral("bills-02-add-receipt") + suffix);
            // Rejecting adds no receipt, so the bill is still missing when the dark round draws
            // the same sheet.
            sheet->reject();
        }
        bills->moveMonths(-1);
        drawSettled();
        writePicture(window.grab().toImage(), QStringLiteral("bills-03-last-month") + suffix);
        model.setDestination(ui::Destination::receipts);
    }
    // A library without bills, with templates only.
    auto empty = core::LibraryStore::openContainer(folder + QStringLiteral("/Empty"), std::nullopt);
    if (!empty)
        std::exit(1);
    std::shared_ptr<objectstore::ModelContainer> emptyContainer(std::move(*empty));
    for (const char* name : {"Window Cleaning", "Parking Permit", "Harbour Mobile"}) {
        auto merchant = core::Merchant::make(QString::fromLatin1(name));
        // Pinned merchants without a repetition are templates, so the bills screen has something
        // to offer while its list of bills is empty.
        merchant->setIsPinned(true);
        emptyContainer->mainContext().insert(merchant);
    }
    if (!emptyContainer->mainContext().save().ok())
        std::exit(1);
    for (const bool dark : {false, true}) {
        app::Appearance::apply(dark ? app::Appearance::Mode::dark : app::Appearance::Mode::light);
        ui::LibraryModel model(emptyContainer, false, QString(), defaults, ui::LibraryModel::Timing{});
        ui::ReceiptActions actions(model);
        ui::LibraryWindow window(model, actions, nullptr);
        window.resize(1240, 780);
        window.show();
        model.setDestination(ui::Destination::recurringBills);
        drawSettled();
        writePicture(window.grab().toImage(), QStringLiteral("bills-04-templates-no-bills") +
                                                  (dark ? QStringLiteral("-dark") : QString()));
        model.setDestination(ui::Destination::receipts);
    }
    app::Appearance::apply(app::Appearance::Mode::light);
}

// A predecessor library of a few receipts in two books, one picture.
void makePredecessorLibrary(const QString& folder)
{
    // Writes a small library in the predecessor's own layout, with the table and column names that
    // the import reads. The names are part of that layout and have to stay as they are.
    legacyimport::testing::LegacyStoreFixture store(folder, 4);
    store.insert(QStringLiteral("katigoria"), {{"NAME", QStringLiteral("Fuel")}});
    store.insert(QStringLiteral("katigoria"), {{"NAME", QStringLiteral("Groceries")}});
    store.insert(QStringLiteral("Accounts"), {{"NAME", QStringLiteral("Personal")}, {"ETOS", 2024}});
    store.insert(QStringLiteral("Accounts"), {{"NAME", QStringLiteral("Business")}, {"ETOS", 2024}});
    const char* merchants[] = {"Shell", "Lidl", "AB Vassilopoulos", "Shell", "Kiosk", "Lidl"};
    // The receipts lie nine days apart and their amounts rise by 7.25, from 12.50 to 48.75.
    // Accounts and categories are given by number, 1 and 2 in turn, so both of each kind inserted
    // above are used. Only the first receipt names a picture.
    for (int i = 0; i < 6; ++i)
        store.insert(QStringLiteral("Apodikseis"),
                     {{"EPONIMIA", QString::fromLatin1(merchants[i])},
                      {"POSO", 12.5 + i * 7.25},
                      {"HMNIAPARAST", 725'846'400.0 + i * 86'400.0 * 9},
                      {"ACCOUNT", 1 + i % 2},
                      {"KATIGORIA", 1 + i % 2},
                      {"IMAGENAME", i == 0 ? QStringLiteral("shell.png") : QString()}});
    // This receipt has just a shop and an amount: no date, account, category or picture. It gives
    // the import a receipt that belongs to no book.
    store.insert(QStringLiteral("Apodikseis"), {{"EPONIMIA", QStringLiteral("Bakery")}, {"POSO", 3.2}});
    QImage picture(300, 400, QImage::Format_RGB32);
    picture.fill(QColor(250, 250, 245));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    store.addImage(QStringLiteral("shell.png"), png);
    // No receipt names this picture, so the report has a file without a receipt to tell of.
    store.addImage(QStringLiteral("unused.jpg"), png);
}

// The first launch with the predecessor's library in its place: the offer,
// the import running, and its report.
void savePredecessorImport(const QString& home, foundation::Defaults& defaults)
{
    // The predecessor's library is written before the application is built, as it has to be in its
    // place when the first launch looks for it.
    const QString legacy = home + QStringLiteral("/Quillbin");
    makePredecessorLibrary(legacy);
    app::LibraryBootstrap::Environment env = environmentIn(home, defaults);
    env.legacy = legacyimport::LegacySource{legacy};
    // The folder for support files is moved into `home` as well, so the import leaves nothing in
    // the person's own folders. Like the backups folder it captures `home` by value.
    env.supportFolder = [home]() -> std::optional<QString> { return home + QStringLiteral("/Support"); };
    app::QuillbinApp::Platform platform;
    platform.reveal = [](const QString&) {};
    app::QuillbinApp application(std::move(env), platform);
    // The pictures get their thumbnails as in the application.
    const std::shared_ptr<capture::FileParser> previous = capture::FileParser::installed();
    // The installed parser belongs to the whole process. This one works inside the process, and
    // the parser found before is put back at the end so that later screens are drawn as they would
    // be without this one.
    capture::FileParser::install(std::make_shared<testsupport::InProcessFileParser>());
    save(*application.libraryWindow(), QStringLiteral("predecessor-01-offer"));
    // The progress is drawn from numbers made up for the picture, 300 of 700 receipts. The real
    // import below has seven receipts and is not caught halfway.
    saveInWindow(new app::ImportProgressView(legacyimport::LegacyImporter::Progress{
                     legacyimport::LegacyImporter::Phase::receipts, 300, 700}),
                 QStringLiteral("predecessor-02-importing"));
    // Leaving the welcome starts the import, since the environment names a predecessor's library.
    // The loop below then runs the event loop while the state says that it is importing, for at
    // most a minute.
    application.bootstrap().continueFromWelcome();
    QElapsedTimer clock;
    clock.start();
    using Kind = app::LibraryBootstrap::State::Kind;
    while (application.bootstrap().state().kind == Kind::importing && clock.elapsed() < 60'000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Any other state ends the run: the import failed, or the minute passed while it was still
    // going on.
    if (application.bootstrap().state().kind != Kind::importFinished) {
        std::fprintf(stderr, "the predecessor import did not finish\n");
        std::exit(1);
    }
    save(*application.libraryWindow(), QStringLiteral("predecessor-03-report"));
    capture::FileParser::install(previous);
}

// Declared ahead because savePaperlessImport needs a seeded library, while the definition follows
// further down.
void seedLibrary(const QString& folder, int receipts);

// A picture of the modal dialog that `open` shows, taken once it is up;
// `close` then answers it.
void saveModalOf(const QString& name, const std::function<void()>& open,
                 const std::function<void(QWidget&)>& close)
{
    // `open` may block until the dialog is answered, so the picture has to be taken from inside
    // the dialog's own event loop. The timer is therefore set before `open` is called and fires
    // once that loop runs. Name and `close` are captured by value.
    QTimer::singleShot(0, [name, close] {
        drawSettled();
        // The dialog is not known to this helper, which takes whichever modal window is active. If
        // none is, nothing was opened and the run ends.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            std::fprintf(stderr, "no dialog open for %s\n", qPrintable(name));
            std::exit(1);
        }
        modal->adjustSize();
        drawSettled();
        writePicture(modal->grab().toImage(), name);
        // `close` has to end the dialog. Otherwise `open` below does not return and the run stands
        // still.
        close(*modal);
    });
    open();
}

// File > Import Paperless Library… on a library of a few receipts: the
// chooser, the confirmation, the list while importing, the report, the
// library afterwards, and an encrypted library refused.
void savePaperlessImport(const QString& home, foundation::Defaults& defaults)
{
    // Twelve receipts are in the library before the import. The wait for the finished list further
    // down counts on this number.
    seedLibrary(home + QStringLiteral("/Library"), 12);
    defaults.setValue(QStringLiteral("onboardingCompleted"), true);
    const QString package = home + QStringLiteral("/Household 2024.paperless");
    QImage page(300, 420, QImage::Format_RGB32);
    page.fill(QColor(250, 250, 245));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "PNG");
    testsupport::writePaperlessPackage(
        package, testsupport::paperlessSample,
        {{QStringLiteral("Documents/1.png"), png}, {QStringLiteral("Documents/2.png"), png}});
    const QString encrypted = home + QStringLiteral("/Locked.paperless");
    // An encrypted package is made by nothing more than this folder inside it. That is enough for
    // the import to refuse the package, so no encrypted data is needed.
    QDir().mkpath(encrypted + QStringLiteral("/ReceiptWalletEncryptedData.sparsebundle"));

    app::LibraryBootstrap::Environment env = environmentIn(home, defaults);
    app::QuillbinApp::Platform platform;
    platform.reveal = [](const QString&) {};
    app::QuillbinApp application(std::move(env), platform);
    QMainWindow* window = application.libraryWindow();
    window->resize(1240, 780);
    window->show();
    drawSettled();
    ui::LibraryModel* model = application.bootstrap().libraryModel();
    // Here the library has to be open before an import can start, so its absence is reported by
    // name and not left to show up later as a missing picture.
    if (!model) {
        std::fprintf(stderr, "the library for the Paperless import did not open\n");
        std::exit(1);
    }
    const std::shared_ptr<capture::FileParser> previous = capture::FileParser::installed();
    capture::FileParser::install(std::make_shared<testsupport::InProcessFileParser>());

    // Runs one import from the choice of the package to its end, with the application's own
    // dialogs wrapped so that each is drawn and then answered. `tellName` names the picture of the
    // closing message: the report for the first package, the refusal for the encrypted one.
    const auto run = [&](const QString& chosen, const QString& tellName) {
        app::PaperlessImport::Dialogs dialogs = app::PaperlessImport::Dialogs::standard();
        dialogs.common.choose = [&, chosen](QWidget* parent, const app::LibraryCommands::Chooser& chooser) {
            // The chooser is drawn for the first package only. The dialog is just for the picture:
            // whatever it shows, the path returned is `chosen`.
            if (chosen == package) {
                QFileDialog dialog(parent, chooser.message);
                // Qt's own dialog is used, because a dialog of the desktop is not made of Qt
                // widgets and cannot be grabbed.
                dialog.setOption(QFileDialog::DontUseNativeDialog);
                dialog.setFileMode(QFileDialog::Directory);
                dialog.setLabelText(QFileDialog::Accept, chooser.prompt);
                dialog.setDirectory(home);
                dialog.selectFile(QFileInfo(chosen).fileName());
                dialog.resize(760, 460);
                dialog.show();
                drawSettled();
                writePicture(dialog.grab().toImage(), QStringLiteral("paperless-01-choose"));
            }
            return QStringList{chosen};
        };
        // The standard function is copied before its place is taken, so the new one can still call
        // it. The sheet is thus the real one, and only its answer is given by the program.
        const auto standardConfirm = dialogs.confirm;
        dialogs.confirm = [standardConfirm](QWidget* parent, const app::PaperlessConfirmation& confirmation) {
            std::optional<app::PaperlessChoice> choice;
            saveModalOf(
                QStringLiteral("paperless-02-confirm"),
                [&] { choice = standardConfirm(parent, confirmation); },
                [](QWidget& sheet) {
                    // The picture is taken before this runs, so it shows the sheet with its first
                    // suggestions. Then the third entry for the merchant is chosen and the sheet
                    // accepted, which lets the import go on.
                    if (auto* confirm = qobject_cast<app::PaperlessConfirmSheet*>(&sheet)) {
                        confirm->merchant()->setCurrentIndex(2);
                        confirm->accept();
                    }
                });
            return choice;
        };
        const auto standardTell = dialogs.common.tell;
        dialogs.common.tell = [standardTell, tellName](QWidget* parent,
                                                       const app::LibraryCommands::Message& message) {
            saveModalOf(
                tellName, [&] { standardTell(parent, message); },
                [](QWidget& box) { qobject_cast<QDialog*>(&box)->accept(); });
        };
        bool ended = false;
        // The list is drawn from inside the progress signal, because the import goes on as soon as
        // control returns to it. The condition picks the first report, where the number of
        // receipts is known and none is done yet.
        QMetaObject::Connection progress =
            QObject::connect(model, &ui::LibraryModel::importProgressChanged, [&] {
                const auto now = model->importProgress();
                if (now && now->second > 0 && now->first == 0) {
                    drawSettled();
                    writePicture(window->grab().toImage(), QStringLiteral("paperless-03-importing"));
                }
            });
        app::PaperlessImport::start(window, *model, QStringLiteral("Tallyworth"), std::move(dialogs), {},
                                    [](legacyimport::PaperlessImporter& importer) {
                                        // Gives the importer the function that describes an
                                        // imported picture, the one the application itself uses.
                                        importer.describePicture = app::describeImportedFile;
                                    });
        // The running import is a child of the model and is looked up there. The connection is
        // made after the start, so the end has to come in a later turn of the event loop to be
        // noticed.
        for (auto* flow : model->findChildren<app::PaperlessImport*>())
            QObject::connect(flow, &app::PaperlessImport::ended, [&] { ended = true; });
        waitUntil([&] { return ended; });
        // The handler refers to variables of this call, so it is removed before they go and before
        // the second run connects its own.
        QObject::disconnect(progress);
        // waitUntil does not tell a timeout from success, so the flag is tested again here.
        if (!ended) {
            std::fprintf(stderr, "the Paperless import did not end\n");
            std::exit(1);
        }
    };
    run(package, QStringLiteral("paperless-04-report"));
    // Twelve receipts were seeded, so the wait is for at least three from the package to be in the
    // list.
    waitUntil([&] { return model->matchingCount() >= 15; });
    drawSettled();
    writePicture(window->grab().toImage(), QStringLiteral("paperless-05-imported"));
    // The second run gives the encrypted package. It is refused with a message, which is drawn in
    // the same way as the report.
    run(encrypted, QStringLiteral("paperless-06-encrypted"));
    capture::FileParser::install(previous);
}

// With `matches` false the Business book comes out one receipt short: 95 of 96, and 7398.70 where
// 7410.20 was expected, a difference of 11.50. The other figures are the same in both reports, so
// the two pictures differ in that row and in what the view says about it.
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
    // The three books add up to this number: 412 + 96 + 3 = 511. The three unassigned receipts
    // below are those of the last book.
    report.receiptsImported = 511;
    report.attachmentsImported = 530;
    report.templatesConverted = 4;
    report.unassignedReceipts = 3;
    report.renamedBooks = {QStringLiteral("Travel"), QStringLiteral("Home Office")};
    report.missingAttachments = {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")};
    report.orphanImages = {QStringLiteral("x.jpg"), QStringLiteral("y.jpg"), QStringLiteral("z.jpg")};
    return report;
}

// Adds receipts to the library in `folder`, which may be new or one that a caller has just created
// as a file. The library is closed again on return, because the container belongs to this
// function, so callers can open it anew or hand the folder to an application.
void seedLibrary(const QString& folder, int receipts)
{
    auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
    if (!opened) {
        std::fprintf(stderr, "could not make the library: %s\n", qPrintable(opened.error().description()));
        std::exit(1);
    }
    auto& context = (*opened)->mainContext();
    // Receipts as a person's library holds them: a few shops over several
    // weeks, some in categories, some paid by card, some still to review.
    const QStringList merchants = {
        QStringLiteral("Corner Cafe"),           QStringLiteral("Lighthouse Books"),
        QStringLiteral("Harbour Market"),        QStringLiteral("City Parking"),
        QStringLiteral("Green & Sons Hardware"), QStringLiteral("Northwind Fuel"),
        QStringLiteral("Office Supplies Co.")};
    // The categories are used by their place in this list when the receipts are made below.
    QList<std::shared_ptr<core::ReceiptCategory>> categories;
    for (const auto& [name, symbol, colour] :
         {std::tuple{"Meals", "fork.knife", "#FF9500"}, std::tuple{"Office", "paperclip", "#007AFF"},
          std::tuple{"Travel", "car", "#34C759"}}) {
        auto category = core::ReceiptCategory::make(QString::fromLatin1(name), QString::fromLatin1(symbol),
                                                    QString::fromLatin1(colour));
        context.insert(category);
        categories << category;
    }
    // The dates start from a fixed day and not from today, so the lists look the same whenever the
    // program runs.
    const QDateTime start(QDate(2026, 11, 30), QTime(12, 0));
    for (int i = 0; i < receipts; ++i) {
        // The amounts run from 3.50 to 243.49. Receipt 1 has 350 + 7919 = 8269 cents, and receipt
        // 4 has 350 + (31676 - 24000) = 8026 cents. The text form below pads the cents to two
        // digits, so 1205 becomes 12.05 and not 12.5.
        const int cents = 350 + (i * 7919) % 24000;
        auto receipt = core::Receipt::make(
            *foundation::Decimal::fromString(
                QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'))),
            QStringLiteral("USD"));
        receipt->setMerchantName(merchants[i % merchants.size()]);
        // The division drops the remainder, so three receipts share each day. 120 receipts reach
        // back 39 days, to 22 October.
        receipt->setPurchaseDate(foundation::Date::fromDateTime(start.addDays(-(i / 3))));
        // Receipts 2, 5, 8 and so on get no category. As there are three categories too, the
        // remaining ones alternate between the first two, and Travel stays without receipts.
        if (i % 3 != 2)
            receipt->setCategory(categories[i % categories.size()]);
        if (i % 2 == 0)
            receipt->setPaymentMethod(core::PaymentMethod::card);
        // Each fourth receipt waits for review. These numbers are even, so the same receipts are
        // also paid by card.
        if (i % 4 == 0)
            receipt->setReviewState(core::ReviewState::needsReview);
        context.insert(receipt);
    }
    if (!context.save().ok())
        std::exit(1);
}

// The list's columns over a library with custom fields: the window at its
// default size with the inspector open, the header's menu of columns, and
// View > Columns opened from the menu bar.
void saveReceiptColumns(const QString& home)
{
    const QString library = home + QStringLiteral("/Library");
    // The library is seeded and given its custom fields before the application is built, as the
    // application then opens it with the columns already known.
    seedLibrary(library, 60);
    {
        // Opened in a block of its own, so the library is closed again before the application
        // opens it.
        auto opened = core::LibraryStore::openContainer(library, std::nullopt);
        if (!opened)
            std::exit(1);
        auto& context = (*opened)->mainContext();
        for (const char* name : {"Project", "Mileage & Tolls"})
            context.insert(core::CustomField::make(QString::fromUtf8(name), core::CustomFieldKind::text));
        if (!context.save().ok())
            std::exit(1);
    }
    foundation::Defaults defaults(home + QStringLiteral("/columns.json"));
    // With the first question answered and the news already seen the window opens straight on the
    // list, with nothing over it. Several screens below set the same two keys for this reason.
    defaults.setValue(QStringLiteral("onboardingCompleted"), true);
    defaults.setValue(QStringLiteral("whatsNewSeenVersion"), QStringLiteral("3.3"));
    app::LibraryBootstrap::Environment env = environmentIn(home, defaults);
    app::QuillbinApp::Platform platform;
    platform.reveal = [](const QString&) {};
    app::QuillbinApp application(std::move(env), platform);
    QMainWindow& window = *application.libraryWindow();
    application.bootstrap().libraryModel()->setShowsInspector(true);
    window.resize(1240, 780);
    window.show();
    QApplication::setActiveWindow(&window);
    drawSettled();
    writePicture(window.grab().toImage(), QStringLiteral("columns-01-default-window"));

    auto* list = window.findChild<ui::ReceiptList*>();
    if (!list)
        std::exit(1);
    QHeaderView* header = list->table()->horizontalHeader();
    // A point 30 pixels into the second column, halfway down the header, in the header's own
    // coordinates. It is turned into a screen position for the menu on the next line.
    const QPoint click(header->sectionViewportPosition(1) + 30, header->height() / 2);
    // The call gives the open menu back at once, so it can be drawn with the window and then
    // closed here.
    QMenu* headerMenu = list->openHeaderMenu(header->mapToGlobal(click));
    drawSettled();
    saveWithPopups(window, {headerMenu}, QStringLiteral("columns-02-header-menu"));
    headerMenu->close();
    drawSettled();

    // The submenu titled `title` among `items`.
    const auto submenu = [](const QList<QAction*>& items, const QString& title) {
        for (QAction* action : items) {
            if (action->text() == title && action->menu())
                return action;
        }
        std::fprintf(stderr, "no menu %s\n", qPrintable(title));
        std::exit(1);
    };
    QMenuBar* bar = window.menuBar();
    QAction* viewItem = submenu(bar->actions(), shown("qb::app::QuillbinApp", "&View"));
    QMenu* view = viewItem->menu();
    // The View menu opens below its title in the bar, and Columns opens at the right edge of its
    // item, the places where a person would see them. Both are put there by hand, since no mouse
    // moves here.
    view->popup(bar->mapToGlobal(bar->actionGeometry(viewItem).bottomLeft()));
    drawSettled();
    QAction* columnsItem = submenu(view->actions(), shown("qb::app::LibraryCommands", "Columns"));
    QMenu* columns = columnsItem->menu();
    columns->popup(view->mapToGlobal(view->actionGeometry(columnsItem).topRight()));
    drawSettled();
    // View comes first in the list and Columns second, so the submenu is painted over the menu it
    // belongs to.
    saveWithPopups(window, {view, columns}, QStringLiteral("columns-03-view-columns"));
    columns->hide();
    view->hide();
}

// The windows of library files, as they open, fail and show their library,
// and the Libraries window with its dialogs and menu.
void saveLibraryFiles(const QString& folder)
{
    foundation::Defaults defaults(folder + QStringLiteral("/Settings.json"));
    defaults.setValue(QStringLiteral("whatsNewSeenVersion"), QStringLiteral("3.3"));
    const QString libraries = folder + QStringLiteral("/Libraries");
    // The folder for library files has to be there before libraries are created in it and before
    // the registry is asked about it.
    QDir().mkpath(libraries);
    app::LibraryRegistry::Environment env;
    env.defaults = &defaults;
    env.librariesFolder = [libraries] { return core::StorageResult<QString>(libraries); };
    env.backupsFolder = [folder] {
        return core::StorageResult<QString>(folder + QStringLiteral("/Backups"));
    };
    env.locale = [] { return foundation::Locale(QStringLiteral("en_US")); };
    // Alerts go nowhere and panels are not answered, so nothing the registry wants to ask can hold
    // up the run.
    env.alert = [](const app::LibraryRegistry::Alert&) {};
    env.showPanel = [](const app::LibraryRegistry::Panel&, const app::LibraryRegistry::PanelAnswer&) {};
    env.windowsFrontToBack = [] { return QList<quintptr>(); };
    app::LibraryRegistry registry(std::move(env));
    registry.setMainName(QStringLiteral("Household"));
    const QString mainFolder = folder + QStringLiteral("/Main");
    seedLibrary(mainFolder, 120);
    // The main library is seeded first and then made known, so the registry can count its receipts
    // along with the others.
    registry.setMainLocation(core::LibraryLocation{mainFolder});

    // Creates a library file, fills it if `receipts` is above zero, and makes it known to the
    // registry. The identifier and the path are returned, because the windows below are opened by
    // identifier while the damage is done by path.
    const auto make = [&](const QString& where, const QString& name, int receipts) {
        QDir().mkpath(where);
        const QString path = where + u'/' + name + QStringLiteral(".tallyworth");
        auto created = core::LibraryFile::createLibrary(path, name, QStringLiteral("3.3 (500)"),
                                                        core::RegionProfile::unitedStates,
                                                        foundation::Locale(QStringLiteral("en_US")), true);
        if (!created.ok())
            std::exit(1);
        if (receipts > 0)
            seedLibrary(path, receipts);
        registry.remember(
            {created->libraryID, name, app::LibraryRegistry::canonicalPath(path), std::nullopt});
        return std::pair{created->libraryID, path};
    };
    const auto [gone, gonePath] =
        make(folder + QStringLiteral("/USB Stick"), QStringLiteral("Club Treasurer"), 0);
    // The library is removed after the registry has learned of it, so the list has an entry whose
    // library is not there. A library file is a folder, hence the recursive removal.
    QDir(gonePath).removeRecursively();
    const auto [broken, brokenPath] = make(libraries, QStringLiteral("Rental Flat"), 0);
    {
        // The store inside the library is replaced by 8192 equal bytes. A SQLite file begins with
        // a fixed header that these bytes do not have, so opening this library fails, while its
        // folder and name are still in place.
        QFile store(core::LibraryLocation{brokenPath}.storeURL());
        if (!store.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::exit(1);
        store.write(QByteArray(8192, 'z'));
    }
    // A large number of receipts, so that the list of libraries shows a count with four digits.
    make(folder + QStringLiteral("/Accountant"), QStringLiteral("Archive 2025"), 2480);
    const auto [shop, shopPath] = make(libraries, QStringLiteral("Shop & Co"), 40);
    // Opening another window does nothing here. Each window that is drawn is made by hand below.
    const app::LibraryRegistry::OpenWindow openWindow = [](const QString&, const std::optional<QUuid>&) {};

    const auto withMenus = [](QMainWindow& window) {
        for (const char* menu : {"&File", "&Edit", "&View", "&Help"})
            window.menuBar()->addMenu(QString::fromLatin1(menu));
    };
    {
        // The window is in a block of its own and is gone before the next one is made. Menus are
        // added before it is shown, as they change the height left for its content.
        app::FileLibraryWindow ready(shop, registry, openWindow);
        withMenus(ready);
        ready.resize(1240, 780);
        ready.show();
        drawSettled();
        saveWithTitleBar(ready, QStringLiteral("40-file-library-ready"));
        // Closed while a Quillbin 2 library is imported into it: asked first.
        if (app::LibrarySession* session = ready.session()) {
            // The import runs on another thread while this one goes on drawing, so the flag that
            // ends it is atomic. It is captured by reference and must outlive the import, which
            // the loop further down makes sure of.
            std::atomic_bool letGo = false;
            const app::LegacyImportRunner runner =
                [&letGo](const legacyimport::LegacyImporter&, std::shared_ptr<objectstore::ModelContainer>,
                         const app::ImportProgressFunction&,
                         const std::atomic_bool& cancel) -> app::LegacyImportResult {
                // The runner imports nothing. It goes on until it is released or cancelled, which
                // keeps the import running for as long as the picture needs, and then reports that
                // it was stopped.
                while (!letGo && !cancel)
                    std::this_thread::yield();
                return app::LegacyImportFailure{std::nullopt, QStringLiteral("The import was stopped.")};
            };
            if (app::LegacyImport::start(
                    session->model(), runner, legacyimport::LegacySource{folder + QStringLiteral("/Old")},
                    folder + QStringLiteral("/Support"),
                    [](QWidget*, const app::LibraryCommands::Message&) {}, [] { return nullptr; })) {
                // Closing during an import brings up a question and does not close the window at
                // once. That question is the picture.
                ready.close();
                drawSettled();
                if (QMessageBox* alert = ready.importAlert())
                    writePicture(alert->grab().toImage(),
                                 QStringLiteral("40-file-library-closing-while-importing"));
                // The runner is let go and the import waited for before anything else happens.
                // Leaving this block earlier would take `letGo` away while the other thread still
                // reads it.
                letGo = true;
                while (app::LegacyImport::running(session->model()))
                    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                // The alert may have gone with the end of the import, so it is asked for again and
                // rejected if it is still open.
                if (QMessageBox* alert = ready.importAlert())
                    alert->reject();
                drawSettled();
            }
        }
        ready.close();
    }
    {
        // Made with the library whose store was overwritten above. Opening it fails, and the
        // window then shows the reason in place of a library.
        app::FileLibraryWindow failed(broken, registry, openWindow);
        withMenus(failed);
        failed.resize(1240, 780);
        failed.show();
        // It opens, fails, and shows why on the turn after.
        drawSettled();
        drawSettled();
        save(failed, QStringLiteral("41-file-library-failed"));
        failed.close();
    }
    {
        // Still opening: the progress indicator alone.
        app::FileLibraryWindow opening(std::nullopt, registry, openWindow);
        // Without an identifier there is no library to open, so this window stays in its opening
        // state for the picture. Its title is given by hand for the same reason.
        opening.setWindowTitle(QStringLiteral("Library"));
        withMenus(opening);
        save(opening, QStringLiteral("42-file-library-opening"));
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Libraries"));
    withMenus(window);
    auto* list = new app::LibrariesWindow(
        registry, openWindow, [](const QString&) {}, &window);
    window.setCentralWidget(list);
    window.resize(620, 380);
    // The loop is connected before the window is shown, so the end of the counting cannot slip by.
    // It is entered only while the counting goes on, since waiting for a signal that has already
    // come would not end.
    QEventLoop counted;
    QObject::connect(list, &app::LibrariesWindow::recounted, &counted, &QEventLoop::quit);
    window.show();
    if (list->isCounting())
        counted.exec();
    list->setSelection(app::LibraryRef::file(shop));
    drawSettled();
    writePicture(window.grab().toImage(), QStringLiteral("43-libraries"));

    QMenu* menu = list->libraryMenu(app::LibraryRef::file(shop), &window);
    // The rectangle of the row is in the coordinates of the table's viewport, without the header,
    // so the viewport turns it into a screen position. The menu then opens in the middle of the
    // library's row, as a right click would open it.
    const QRect row = list->table()->visualRect(
        list->tableModel().index(list->tableModel().rowOf(app::LibraryRef::file(shop)), 0));
    menu->popup(list->table()->viewport()->mapToGlobal(row.center()));
    drawSettled();
    saveWithPopups(window, {menu}, QStringLiteral("44-libraries-menu"));
    menu->hide();

    // Builds the library's menu anew and triggers the item with this title, without showing the
    // menu. The titles come translated from `shown`, so the items are found in any language.
    const auto choose = [&](const QString& item) {
        for (QAction* action : list->libraryMenu(app::LibraryRef::file(shop), &window)->actions()) {
            if (action->text() == item)
                action->trigger();
        }
        drawSettled();
    };
    choose(shown("qb::app::LibrariesWindow", "Rename…"));
    if (QDialog* alert = list->renameAlert()) {
        writePicture(alert->grab().toImage(), QStringLiteral("45-libraries-rename"));
        // Rejected after the picture, so the library keeps its name, and the item for moving it to
        // the trash below still concerns the same one.
        alert->reject();
    }
    choose(shown("qb::app::LibrariesWindow", "Move to Trash…"));
    if (QMessageBox* box = list->trashConfirmation()) {
        writePicture(box->grab().toImage(), QStringLiteral("46-libraries-trash"));
        // The question is answered with no, so nothing is moved to the trash.
        box->reject();
    }
    drawSettled();
}

// A sheet or dialog at the size it takes, as it shows over its window.
void saveSheet(QWidget& sheet, const QString& name)
{
    // Shown with show and not with exec, so the call returns and no answer is needed. The size is
    // taken after showing, when the styles and the layout have taken effect.
    sheet.show();
    sheet.adjustSize();
    drawSettled();
    writePicture(sheet.grab().toImage(), name);
    // The sheet is hidden, not closed or deleted, so a caller can change it and draw it again.
    // saveSheets does so with the new-tag sheet, which it draws with a long name and then with a
    // Hebrew one.
    sheet.hide();
}

// A menu with its submenu `opened` (by title) shown beside it.
void saveMenu(QMenu& menu, const QString& opened, const QString& name)
{
    // The corner of the screen will do, because the menu is drawn alone and its position does not
    // enter the picture.
    menu.popup(QPoint(0, 0));
    drawSettled();
    QMenu* submenu = nullptr;
    // A submenu is found by the title of its item. If none bears the title the pointer stays null
    // and the menu is drawn alone, which is how callers draw a menu without submenus.
    for (QAction* action : menu.actions()) {
        if (action->menu() && action->text() == opened)
            submenu = action->menu();
    }
    QImage picture;
    const QPixmap outer = menu.grab();
    if (submenu) {
        submenu->popup(QPoint(outer.width(), 0));
        drawSettled();
        const QPixmap inner = submenu->grab();
        // Wide enough for both menus and as high as the higher one: 200 by 300 beside 180 by 420
        // gives 380 by 420. The rest stays transparent. The submenu stands at the top of the
        // picture, whatever the height of its item.
        picture = QImage(outer.width() + inner.width(), std::max(outer.height(), inner.height()),
                         QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, outer);
        painter.drawPixmap(outer.width(), 0, inner);
        submenu->hide();
    } else {
        picture = outer.toImage();
    }
    menu.hide();
    writePicture(picture, name);
}

// A pane or sheet drawn at `size` with its pop-ups and after its layout has
// settled.
void savePane(QWidget& pane, const QSize& size, const QString& name)
{
    // The pane stays visible after its picture, so a caller can change the selection and draw the
    // same pane again. Three rounds of settling are used, because a pane with nested layouts can
    // take several turns to find its final size.
    pane.resize(size);
    pane.show();
    for (int i = 0; i < 3; ++i)
        drawSettled();
    writePicture(pane.grab().toImage(), name);
}

// The folder and smart-folder sheets, the Fields pane with its forms and
// sheets, the custom field editor and the Cards pane, over a library whose
// names are long, written right to left and many.
void saveFoldersFieldsAndCards(const QString& folder)
{
    auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
    if (!opened)
        std::exit(1);
    auto container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
    auto& context = container->mainContext();
    foundation::Defaults defaults(folder + QStringLiteral("/fields.json"));
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});

    const QString longName = QStringLiteral("Household and Home Office Expenses for the Renovation of 2026");
    const QString hebrew = QStringLiteral("הוצאות משרד הבית לשנת המס");
    auto category = core::ReceiptCategory::make(QStringLiteral("Fuel and Car Maintenance"),
                                                QStringLiteral("car"), QStringLiteral("#FF8800"));
    context.insert(category);
    auto book = core::Book::make(longName, 2026);
    context.insert(book);
    auto invoice = core::DocumentType::make(QStringLiteral("Invoice from a supplier or contractor"),
                                            QStringLiteral("doc.text"));
    invoice->setColorHex(QStringLiteral("#0A84FF"));
    // An entry of this form gives a field a name of the type's own: receipts of this type show
    // Supplier where others show Merchant.
    invoice->setFieldOrder({QStringLiteral("name.merchant=Supplier")});
    invoice->setSortOrder(0);
    context.insert(invoice);
    auto hebrewType = core::DocumentType::make(hebrew, QStringLiteral("house"));
    hebrewType->setSortOrder(1);
    context.insert(hebrewType);
    // Six more types follow the two above, named Type 3 to Type 8 with sort orders 2 to 7, so the
    // list of types is long enough to show how it deals with many.
    for (int i = 0; i < 6; ++i) {
        auto more = core::DocumentType::make(QStringLiteral("Type %1").arg(i + 3), QStringLiteral("bolt"));
        more->setSortOrder(i + 2);
        context.insert(more);
    }
    QList<std::shared_ptr<core::CustomField>> fields;
    // One field of each kind. Their order matters below: the first is the text field Vendor, the
    // second the number field Mileage and the last the choice field Project, and the sheets pick
    // them by these places.
    const std::pair<QString, core::CustomFieldKind> made[] = {
        {QStringLiteral("Vendor"), core::CustomFieldKind::text},
        {QStringLiteral("Mileage"), core::CustomFieldKind::number},
        {QStringLiteral("Deposit"), core::CustomFieldKind::money},
        {QStringLiteral("Delivered on"), core::CustomFieldKind::date},
        {QStringLiteral("Paid by the company on behalf of the client"), core::CustomFieldKind::checkbox},
        {QStringLiteral("Project"), core::CustomFieldKind::choice},
    };
    for (qsizetype i = 0; i < std::size(made); ++i) {
        auto field = core::CustomField::make(made[i].first, made[i].second);
        field->setSortOrder(i);
        context.insert(field);
        fields.append(field);
    }
    fields.last()->setChoices({QStringLiteral("Kitchen"),
                               QStringLiteral("Roof and gutters on the north side"), QStringLiteral("מטבח"),
                               QStringLiteral("Garden"), QStringLiteral("Garage"), QStringLiteral("Attic")});
    // A further text field whose name differs from Vendor only by the small letter and a space at
    // its end. Its sort order puts it after the six fields above.
    auto duplicate = core::CustomField::make(QStringLiteral("vendor "), core::CustomFieldKind::text);
    duplicate->setSortOrder(10);
    context.insert(duplicate);
    // The four receipts cover the ways in which Vendor and the merchant can meet: receipts 0 and 2
    // have an empty merchant, receipt 1 says Shell where the field says Aral, and in receipt 3
    // both say Shell.
    for (int i = 0; i < 4; ++i) {
        auto receipt = core::Receipt::make(foundation::Decimal(20 + i), QStringLiteral("EUR"));
        receipt->setMerchantName(i % 2 ? QStringLiteral("Shell") : QString());
        receipt->setDocumentType(invoice);
        receipt->setCardLastFour(QStringLiteral("4242"));
        context.insert(receipt);
        core::CustomFields::editValue(fields.first(), receipt, context, [i](core::CustomFieldValue& value) {
            value.setText(i == 3 ? QStringLiteral("Shell") : QStringLiteral("Aral"));
        });
    }
    const QStringList cardNames{QStringLiteral("Personal Visa"),
                                QStringLiteral("Company card for travel and fuel"),
                                QStringLiteral("כרטיס אשראי"), QString()};
    // The first card has one number, the second five and the other two none. The fourth has no
    // name either. The receipts above were paid with 4242, one of the numbers of the second card.
    for (qsizetype i = 0; i < cardNames.size(); ++i) {
        auto card = core::PaymentCard::make(cardNames.at(i), {});
        card->setSortOrder(i);
        if (i == 1)
            card->setLastFours({QStringLiteral("4242"), QStringLiteral("1881"), QStringLiteral("0007"),
                                QStringLiteral("9001"), QStringLiteral("3141")});
        if (i == 0)
            card->setLastFours({QStringLiteral("1234")});
        context.insert(card);
    }
    auto parent = core::Folder::make(longName);
    context.insert(parent);
    // Saved through the model, which was made on the same context before the data was inserted.
    if (!model.saveNow().ok())
        std::exit(1);
    drawSettled();
    QWidget window;
    window.resize(1000, 700);

    // Folder sheets.
    {
        ui::FolderEditor sheet(model, ui::FolderEditor::Mode::newFolder(), &window);
        saveSheet(sheet, QStringLiteral("folder-editor-01-new"));
    }
    {
        // The folder is given its colour, symbol and description after the first picture and
        // before the editor is made, so the editor reads the new values when it opens.
        parent->setColorHex(QStringLiteral("#FF9F0A"));
        parent->setSymbolName(QStringLiteral("house"));
        parent->setDescriptionText(QStringLiteral("Everything bought for the house: builders, materials, the "
                                                  "garden, and the furniture for the new office upstairs."));
        ui::FolderEditor sheet(model, ui::FolderEditor::Mode::edit(parent->id()), &window);
        saveSheet(sheet, QStringLiteral("folder-editor-02-edit-long-colour"));
    }
    {
        ui::FolderEditor sheet(model, ui::FolderEditor::Mode::newFolder(parent->id()), &window);
        // This mirrors the layout only. The texts of the sheet stay in the language the program
        // runs in, and the Hebrew name is put in by hand.
        sheet.setLayoutDirection(Qt::RightToLeft);
        sheet.nameField()->setText(hebrew);
        saveSheet(sheet, QStringLiteral("folder-editor-03-right-to-left"));
    }

    // Smart folder sheets.
    using core::ReceiptFilter;
    using Token = ReceiptFilter::Token;
    {
        // A smart folder made from a search: scope, text and token of the search become the rules
        // the sheet starts with.
        ui::FolderEditor sheet(
            model,
            ui::FolderEditor::Mode::newSmart(ReceiptFilter(ReceiptFilter::Scope::needsReview(),
                                                           QStringLiteral("taxi"), {Token::year(2026)})),
            &window);
        saveSheet(sheet, QStringLiteral("smart-folder-01-new-from-search"));
    }
    {
        // A condition on a custom field carries the field's identifier and its kind beside the
        // value, and the kind says which of the value members counts: `choice` for Project here
        // and `number` for Mileage below. Kitchen is one of the choices given to Project above.
        core::SmartCondition custom(core::SmartCondition::Field::custom, core::SmartCondition::Operator::is);
        custom.customID = fields.last()->id();
        custom.customKind = core::CustomFieldKind::choice;
        custom.choice = QStringLiteral("Kitchen");
        core::SmartCondition mileage(core::SmartCondition::Field::custom,
                                     core::SmartCondition::Operator::greaterThan);
        mileage.customID = fields.at(1)->id();
        mileage.customKind = core::CustomFieldKind::number;
        mileage.number = foundation::Decimal(120);
        // Ten tokens beside a category as the scope, so the sheet has to show a long list of rules
        // with rather different editors.
        const ReceiptFilter filter(ReceiptFilter::Scope::category(category->id()), QString(),
                                   {Token::merchant(QStringLiteral("Shell")),
                                    Token::minimumTotal(foundation::Decimal(50)), Token::quarter(2026, 2),
                                    Token::lastDays(30), Token::paymentMethod(core::PaymentMethod::card),
                                    Token::book(book->id()), Token::business(true), Token::condition(custom),
                                    Token::condition(mileage), Token::month(2026, 3)});
        ui::FolderEditor sheet(model, ui::FolderEditor::Mode::newSmart(filter), &window);
        saveSheet(sheet, QStringLiteral("smart-folder-02-many-rules"));
    }
    {
        // The two rules are joined in one token of which either may hold, while the scope applies
        // in any case. The sheet has to show both levels.
        const ReceiptFilter filter(ReceiptFilter::Scope::warranties(), QString(),
                                   {Token::anyOf({Token::merchant(QStringLiteral("Apple Store")),
                                                  Token::maximumTotal(foundation::Decimal(20))})});
        ui::FolderEditor sheet(model, ui::FolderEditor::Mode::newSmart(filter), &window);
        saveSheet(sheet, QStringLiteral("smart-folder-03-any-rule-in-a-scope"));
    }
    {
        ui::FolderEditor sheet(
            model,
            ui::FolderEditor::Mode::newSmart(
                ReceiptFilter(ReceiptFilter::Scope::all(), hebrew, {Token::documentType(hebrewType->id())})),
            &window);
        sheet.setLayoutDirection(Qt::RightToLeft);
        saveSheet(sheet, QStringLiteral("smart-folder-04-right-to-left"));
    }

    // The custom field editor.
    {
        ui::CustomFieldEditor editor(fields.first(), context, &window);
        saveSheet(editor, QStringLiteral("custom-field-01-text-with-values"));
    }
    {
        ui::CustomFieldEditor editor(fields.last(), context, &window);
        saveSheet(editor, QStringLiteral("custom-field-02-choice-list"));
    }
    {
        // One editor asks two questions in turn. The first has to be closed before the second is
        // asked, as `question` gives the one that is open.
        ui::CustomFieldEditor editor(fields.first(), context, &window);
        editor.show();
        editor.askToCopy();
        drawSettled();
        if (QMessageBox* box = editor.question()) {
            saveSheet(*box, QStringLiteral("custom-field-03-copy-question"));
            box->close();
        }
        drawSettled();
        // The field has values on receipts, so a question comes before anything is deleted.
        // Closing it keeps the field, which the pane below still needs.
        editor.deleteOrAsk();
        drawSettled();
        if (QMessageBox* box = editor.question()) {
            saveSheet(*box, QStringLiteral("custom-field-04-delete-question"));
            box->close();
        }
    }
    {
        ui::CustomFieldEditor editor(fields.last(), context, &window);
        editor.setLayoutDirection(Qt::RightToLeft);
        saveSheet(editor, QStringLiteral("custom-field-05-right-to-left"));
    }

    // The Fields pane.
    const QSize paneSize(685, 640);
    {
        ui::FieldsSettings pane(model);
        savePane(pane, paneSize, QStringLiteral("fields-pane-01-default"));
        // The selection is changed on the pane that is already shown and the same pane drawn
        // again, so the second picture shows what a person sees after a click.
        pane.setSelection({invoice->id()});
        savePane(pane, paneSize, QStringLiteral("fields-pane-02-type"));
        // The form belongs to the selected type. The menus, the renaming and the deletion below
        // are asked of it directly, without clicks.
        if (ui::TypeFieldsForm* form = pane.form()) {
            QMenu menu;
            form->fillAddMenu(menu);
            // The menu is filled by the form and drawn alone. No item is triggered, so no field is
            // added.
            saveMenu(menu, QString(), QStringLiteral("fields-pane-03-new-field-or-divider"));
            QMenu rowMenu;
            form->fillRowMenu(rowMenu, ui::InspectorField::custom(fields.first()->id()));
            saveMenu(rowMenu, QString(), QStringLiteral("fields-pane-04-row-menu"));
            form->startRenaming(ui::InspectorField::builtIn(ui::ReceiptField::merchant));
            drawSettled();
            // The form shows its sheet on a later turn, which is why the drawing is settled before
            // the sheet is asked for. It is closed after the picture so that the next sheet can
            // open.
            if (QWidget* sheet = form->openSheet()) {
                saveSheet(*sheet, QStringLiteral("fields-pane-05-rename-sheet"));
                sheet->close();
            }
            drawSettled();
            form->openDeleteSheet(fields.first()->id());
            drawSettled();
            if (QWidget* sheet = form->openSheet()) {
                saveSheet(*sheet, QStringLiteral("fields-pane-06-delete-fields-sheet"));
                sheet->close();
            }
            drawSettled();
        }
        // Two types selected together, for the state in which the pane has no single type to edit.
        pane.setSelection({invoice->id(), hebrewType->id()});
        savePane(pane, paneSize, QStringLiteral("fields-pane-07-several"));
    }
    {
        ui::FieldsSettings pane(model);
        pane.setLayoutDirection(Qt::RightToLeft);
        pane.setSelection({hebrewType->id()});
        savePane(pane, paneSize, QStringLiteral("fields-pane-08-right-to-left"));
    }

    // The Cards pane.
    {
        ui::CardManager pane(model);
        savePane(pane, paneSize, QStringLiteral("cards-pane-01-none-selected"));
        pane.setSelection({pane.cards().at(1)->id()});
        savePane(pane, paneSize, QStringLiteral("cards-pane-02-card-with-many-numbers"));
        // The first three cards are selected, the third of them with a Hebrew name. The card
        // without a name stays out of the selection.
        pane.setSelection({pane.cards().at(0)->id(), pane.cards().at(1)->id(), pane.cards().at(2)->id()});
        savePane(pane, paneSize, QStringLiteral("cards-pane-03-several"));
        // With several cards selected the pane asks first. Closing the question deletes nothing,
        // and the last picture below still finds the third card.
        pane.deleteOrConfirm();
        drawSettled();
        if (QMessageBox* box = pane.deleteConfirmation()) {
            saveSheet(*box, QStringLiteral("cards-pane-04-delete-question"));
            box->close();
        }
    }
    {
        ui::CardManager pane(model);
        pane.setLayoutDirection(Qt::RightToLeft);
        pane.setSelection({pane.cards().at(2)->id()});
        savePane(pane, paneSize, QStringLiteral("cards-pane-05-right-to-left"));
    }
    drawSettled();
}

// The sidebar's sheets and dialogs and the receipt menus, over a library
// whose names are long or written right to left.
void saveSheets(const QString& folder)
{
    auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
    if (!opened)
        std::exit(1);
    auto container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
    auto& context = container->mainContext();
    foundation::Defaults defaults(folder + QStringLiteral("/sheets.json"));
    // With book targets switched on the book editor also offers the target that is filled in
    // below.
    defaults.setValue(core::BookTargets::showsKey.toString(), true);
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    ui::ReceiptActions actions(model);

    const QString longName =
        QStringLiteral("Household and Home Office Expenses for the Renovation of the Old Farmhouse 2026");
    const QString hebrew = QStringLiteral("הוצאות משרד הבית לשנת המס");
    const QString arabic = QStringLiteral("مصاريف العمل والسفر للشركة");
    // The order is given with each book, so the long, the Hebrew and the Arabic name keep their
    // places in lists and menus whatever their spelling.
    auto makeBook = [&](const QString& name, qint64 order) {
        auto book = core::Book::make(name, 2026);
        book->setSortOrder(order);
        context.insert(book);
        return book;
    };
    auto longBook = makeBook(longName, 0);
    auto hebrewBook = makeBook(hebrew, 1);
    auto arabicBook = makeBook(arabic, 2);
    makeBook(QStringLiteral("Travel"), 3);
    auto makeCategory = [&](const QString& name, const QString& symbol, const QString& colour, qint64 order) {
        auto category = core::ReceiptCategory::make(name, symbol, colour);
        category->setSortOrder(order);
        context.insert(category);
        return category;
    };
    auto longCategory = makeCategory(QStringLiteral("Meals, Entertainment and Client Hospitality Abroad"),
                                     QStringLiteral("fork.knife"), QStringLiteral("#FF8800"), 0);
    auto hebrewCategory =
        makeCategory(QStringLiteral("ציוד משרדי"), QStringLiteral("paperclip"), QStringLiteral("#3478F6"), 1);
    makeCategory(QStringLiteral("مواصلات"), QStringLiteral("car"), QStringLiteral("#34C759"), 2);
    makeCategory(QStringLiteral("Rent & Utilities"), QStringLiteral("house"), QStringLiteral("#AF52DE"), 3);
    auto type = core::DocumentType::make(QStringLiteral("Invoice from a supplier or contractor"),
                                         QStringLiteral("doc.text"));
    context.insert(type);
    auto tag = core::ReceiptTag::make(QStringLiteral("Reimbursable by the client at the end of the project"));
    context.insert(tag);
    auto hebrewTag = core::ReceiptTag::make(QStringLiteral("לקוח"));
    context.insert(hebrewTag);
    auto bill = core::Merchant::make(QStringLiteral("Electricity & Gas Company of the Northern District"));
    bill->setRepeatMonths(1);
    context.insert(bill);
    auto arabicBill = core::Merchant::make(QStringLiteral("شركة المياه"));
    arabicBill->setRepeatMonths(1);
    context.insert(arabicBill);
    QList<std::shared_ptr<core::Receipt>> receipts;
    // Odd receipts go into the long-named book and even ones into the Hebrew one, so the Arabic
    // book stays empty and can show the deletion of a book without receipts. Receipts 0, 3, 6 and
    // so on get the Hebrew category, the others the long one, and each receipt has the long tag.
    for (int i = 0; i < 14; ++i) {
        auto receipt = core::Receipt::make(foundation::Decimal(10 + i), QStringLiteral("USD"));
        receipt->setMerchantName(QStringLiteral("Corner Shop"));
        receipt->setBook(i % 2 ? longBook : hebrewBook);
        receipt->setCategory(i % 3 ? longCategory : hebrewCategory);
        receipt->setTags({tag});
        context.insert(receipt);
        receipts.append(receipt);
    }
    if (!model.saveNow().ok())
        std::exit(1);
    drawSettled();

    QWidget window;
    window.resize(1000, 700);
    {
        ui::NewTagSheet sheet(model, &window);
        sheet.nameField()->setText(longName);
        saveSheet(sheet, QStringLiteral("20-new-tag"));
        sheet.nameField()->setText(hebrew);
        saveSheet(sheet, QStringLiteral("21-new-tag-rtl"));
    }
    {
        ui::RenameSheet sheet(ui::RenameTarget::tag(hebrewTag->id()), model, &window);
        // The Hebrew tag is given the name of the other tag in capitals. A name that differs from
        // an existing one just by its case belongs to that tag, so the sheet offers to merge the
        // two.
        sheet.nameField()->setText(tag->name().toUpper());
        saveSheet(sheet, QStringLiteral("22-rename-tag-merge"));
        ui::RenameSheet rtl(ui::RenameTarget::category(hebrewCategory->id()), model, &window);
        saveSheet(rtl, QStringLiteral("23-rename-category-rtl"));
    }
    {
        ui::BookEditor sheet(model, std::nullopt, &window);
        saveSheet(sheet, QStringLiteral("24-book-editor-new"));
        ui::BookEditor edit(model, longBook->id(), &window);
        // The values are read from the form, changed and put back, so that fields not named here
        // keep what the book has. The sheet is only drawn, and nothing is saved to the book.
        auto values = edit.values();
        values.keepUntil = foundation::Date::now();
        values.defaultCategoryID = longCategory->id();
        values.typeID = type->id();
        values.owner = arabic;
        values.target = foundation::Decimal(2500);
        edit.setValues(values);
        saveSheet(edit, QStringLiteral("25-book-editor-edit"));
        ui::BookEditor rtl(model, hebrewBook->id(), &window);
        saveSheet(rtl, QStringLiteral("26-book-editor-rtl"));
    }
    {
        ui::DeleteBookDialog dialog(actions, longBook->id(), &window);
        saveSheet(dialog, QStringLiteral("27-delete-book"));
        ui::DeleteBookDialog rtl(actions, hebrewBook->id(), &window);
        saveSheet(rtl, QStringLiteral("28-delete-book-rtl"));
        // This book got no receipt above, so the dialog has nothing to ask about where receipts
        // should go.
        ui::DeleteBookDialog empty(actions, arabicBook->id(), &window);
        saveSheet(empty, QStringLiteral("29-delete-book-empty"));
    }
    {
        ui::DeleteCategoryDialog dialog(actions, {longCategory->id()}, {}, &window);
        saveSheet(dialog, QStringLiteral("30-delete-category"));
        ui::DeleteCategoryDialog several(actions, {longCategory->id(), hebrewCategory->id()}, {}, &window);
        // Two categories are to go, so the first of those still offered as a destination is
        // chosen, which shows the dialog with its choice made.
        several.setDestinationID(several.destinations().value(0)->id());
        saveSheet(several, QStringLiteral("31-delete-categories-rtl"));
    }
    {
        QMessageBox* box = ui::SidebarActions::makeDeleteTagConfirmation(actions, tag->id(), &window);
        saveSheet(*box, QStringLiteral("33-delete-tag"));
        // The box was made for this picture alone. It is deleted by the event loop later on, when
        // nothing can still be using it.
        box->deleteLater();
    }
    {
        ui::SidebarAddBar bar(model);
        bar.resize(240, bar.sizeHint().height());
        saveSheet(bar, QStringLiteral("34-add-bar"));
        saveMenu(*bar.menu(), QString(), QStringLiteral("35-add-menu"));
    }
    {
        // Two receipts with different books and categories, so the menus show a selection that has
        // no common value.
        const QSet<QUuid> ids{receipts[0]->id(), receipts[1]->id()};
        QMenu books;
        ui::MoveToBookMenu::addTo(books, actions, ids);
        // addTo puts one submenu into the empty menu, and saveMenu finds it by its title. The
        // title goes through the translation with the context that the menu itself uses.
        saveMenu(books, shown("MoveToBookMenu", "Move to Book"), QStringLiteral("36-move-to-book-menu"));
        QMenu categories;
        ui::CategoryMenu::addTo(categories, actions, ids);
        saveMenu(categories, shown("CategoryMenu", "Category"), QStringLiteral("37-category-menu"));
        QMenu bills;
        ui::BillMenu::addTo(bills, actions, receipts[0]);
        saveMenu(bills, shown("BillMenu", "Count as Bill From"), QStringLiteral("38-bill-menu"));
    }
}

// The inspector's merchant, tags, refund and notes fields at the
// inspector's width: a purchase with long and right-to-left values and two
// refunds, a linked refund, an unlinked one, and an empty receipt.
void saveInspectorFieldRows(const QString& folder)
{
    auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
    if (!opened)
        std::exit(1);
    auto container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
    auto& context = container->mainContext();
    foundation::Defaults defaults(folder + QStringLiteral("/fields.json"));
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    ui::ReceiptActions actions(model);
    const auto day = [](int month, int dayOfMonth) {
        return *foundation::Calendar::current().date(2026, month, dayOfMonth);
    };
    // An empty name leaves the merchant unset, which is not the same as a merchant with an empty
    // name. The amount may be negative: that is how the refunds below are made. Each receipt is
    // dated on the third of the given month.
    auto makeReceipt = [&](int total, const QString& merchant, int month) {
        auto receipt = core::Receipt::make(foundation::Decimal(total), QStringLiteral("EUR"));
        if (!merchant.isEmpty())
            receipt->setMerchantName(merchant);
        receipt->setPurchaseDate(day(month, 3));
        context.insert(receipt);
        return receipt;
    };
    auto purchase =
        makeReceipt(240, QStringLiteral("Hardware and Garden Supplies of the Old Farmhouse Road Ltd."), 4);
    purchase->setReturnState(core::ReturnState::toReturn);
    purchase->setNotes(
        QStringLiteral("Two of the three lamps came broken; the shop takes them back until the end "
                       "of May.\nAsk for the receipt of the exchange."));
    QList<std::shared_ptr<core::ReceiptTag>> tags;
    for (const QString& name :
         {QStringLiteral("Renovation"), QStringLiteral("הוצאות משרד הבית"), QStringLiteral("مصاريف العمل"),
          QStringLiteral("A very long tag name that will not fit on one line of the inspector")}) {
        auto tag = core::ReceiptTag::make(name);
        context.insert(tag);
        tags.append(tag);
    }
    // Four tags of different length and direction, among them one too long for a line, so the
    // field has to wrap and shorten.
    purchase->setTags(tags);
    // The two refunds point at the purchase, which therefore lists both. The first bears the
    // shop's name and the second has none, so the list shows each way of naming a refund.
    auto firstRefund = makeReceipt(-60, purchase->merchantName().value_or(QString()), 5);
    firstRefund->setRefundOf(purchase);
    auto secondRefund = makeReceipt(-20, QString(), 5);
    secondRefund->setRefundOf(purchase);
    auto unlinked = makeReceipt(-35, QStringLiteral("متجر الأدوات"), 6);
    unlinked->setNotes(QStringLiteral("استرداد جزئي للمصابيح"));
    auto empty = makeReceipt(0, QString(), 6);
    if (!context.save().ok())
        std::exit(1);

    // One picture: which receipt, in which direction the panel is laid out, and under what name it
    // is written. The type hides the function of a similar name only by its capital letter, so
    // mind the spelling.
    struct Shown {
        std::shared_ptr<core::Receipt> receipt;
        Qt::LayoutDirection direction;
        QString name;
    };
    const QList<Shown> shown{
        {purchase, Qt::LeftToRight, QStringLiteral("60-inspector-fields-purchase")},
        {firstRefund, Qt::LeftToRight, QStringLiteral("61-inspector-fields-linked-refund")},
        {unlinked, Qt::RightToLeft, QStringLiteral("62-inspector-fields-refund-right-to-left")},
        {empty, Qt::LeftToRight, QStringLiteral("63-inspector-fields-empty")}};
    for (const Shown& one : shown) {
        // The panel owns its four fields, and both are made anew for each receipt, so no picture
        // carries over text or size from the one before.
        QWidget panel;
        panel.setLayoutDirection(one.direction);
        auto* form = new QFormLayout(&panel);
        auto* merchant = new ui::MerchantField(model, &panel);
        auto* tagsField = new ui::TagsField(model, &panel);
        auto* refunds = new ui::RefundLinkField(model, &panel);
        auto* notes = new ui::NotesEditor(model, &panel);
        notes->setMinimumHeight(90);
        form->addRow(QStringLiteral("Merchant"), merchant);
        form->addRow(QStringLiteral("Tags"), tagsField);
        form->addRow(QStringLiteral("Returns"), refunds);
        form->addRow(QStringLiteral("Notes"), notes);
        merchant->setReceipt(one.receipt);
        tagsField->setReceipt(one.receipt);
        refunds->setReceipt(one.receipt);
        notes->setReceipt(one.receipt);
        // The width is that of the inspector and the height follows the content. The hint is read
        // after the receipts are set, because long tags and notes make the fields higher.
        panel.resize(340, panel.sizeHint().height() + 20);
        panel.show();
        drawSettled();
        writePicture(panel.grab().toImage(), one.name);
    }
}

// The receipt list's context menu for one receipt and for several, in all
// receipts and in Recently Deleted, the question before deleting for good
// and its progress sheet.
void saveReceiptListMenus(const QString& folder)
{
    auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
    if (!opened)
        std::exit(1);
    auto container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
    auto& context = container->mainContext();
    foundation::Defaults defaults(folder + QStringLiteral("/list-menus.json"));
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    ui::ReceiptActions actions(model);
    auto book = core::Book::make(QStringLiteral("Household & Home Office"), 2026);
    context.insert(book);
    auto category = core::ReceiptCategory::make(QStringLiteral("Meals & Entertainment"),
                                                QStringLiteral("fork.knife"), QStringLiteral("#FF8800"));
    context.insert(category);
    int order = 0;
    for (const char* name : {"Tax documents 2026", "Renovation of the old farmhouse", "קבלות"}) {
        auto plain = core::Folder::make(QString::fromUtf8(name));
        plain->setSortOrder(order++);
        context.insert(plain);
    }
    auto bill = core::Merchant::make(QStringLiteral("Electricity & Gas Company"));
    bill->setRepeatMonths(1);
    context.insert(bill);
    QList<std::shared_ptr<core::Receipt>> live;
    QList<std::shared_ptr<core::Receipt>> deleted;
    // The first eight receipts stay in the library and the other 32 are deleted ones. The progress
    // sheet further down speaks of 32 for this reason.
    for (int i = 0; i < 40; ++i) {
        auto receipt = core::Receipt::make(foundation::Decimal(10 + i), QStringLiteral("USD"));
        receipt->setMerchantName(QStringLiteral("Corner Shop & Café"));
        if (i % 2)
            receipt->setReviewState(core::ReviewState::needsReview);
        // Each receipt has a day to pay by, so the menu can show the items that depend on one.
        receipt->setPayBy(foundation::Date::now());
        if (i >= 8)
            receipt->setDeletedAt(foundation::Date::now());
        context.insert(receipt);
        (i >= 8 ? deleted : live).append(receipt);
    }
    {
        // One receipt with a file, for the file items.
        QImage scan(40, 60, QImage::Format_RGB32);
        // A small white picture is enough, as the menu needs to know that there is a file and does
        // not show it. It goes to the second live receipt, the one whose menu is drawn.
        scan.fill(Qt::white);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        scan.save(&buffer, "PNG");
        (void)capture::AttachmentActions::attachData(bytes, QStringLiteral("scan.png"), *live[1]);
    }
    if (!model.saveNow().ok())
        std::exit(1);
    // The receipts were put into the context directly, so the model reads its rows anew before the
    // menus ask it about them.
    model.reload();
    drawSettled();

    // Builds the list's own context menu for the receipts that were clicked and draws it. Nothing
    // in it is triggered, so the receipts stay as they are from one menu to the next.
    const auto menuFor = [&](const QSet<QUuid>& clicked, const QString& opened, const QString& name) {
        QMenu menu;
        ui::ReceiptListMenu::build(menu, actions, clicked);
        saveMenu(menu, opened, name);
    };
    model.setShowsInspector(false);
    menuFor({live[1]->id()}, QStringLiteral("Add to Folder"), QStringLiteral("60-list-menu-one"));
    model.setShowsInspector(true);
    // The clicked receipt is one of three selected ones, so the menu is the one for several
    // receipts.
    model.setSelection({live[0]->id(), live[1]->id(), live[2]->id()});
    menuFor({live[1]->id()}, QStringLiteral("Export"), QStringLiteral("61-list-menu-several"));
    // The selection is emptied before the scope changes, as its receipts do not belong to Recently
    // Deleted.
    model.setSelection({});
    model.setScope(core::ReceiptFilter::Scope::recentlyDeleted());
    model.reload();
    model.setShowsInspector(false);
    menuFor({deleted[0]->id()}, QString(), QStringLiteral("62-list-menu-recently-deleted-one"));
    model.setShowsInspector(true);
    model.setSelection({deleted[0]->id(), deleted[1]->id()});
    menuFor({deleted[0]->id()}, QString(), QStringLiteral("63-list-menu-recently-deleted-several"));

    QWidget window;
    window.resize(1000, 700);
    ui::DeleteForeverDialog dialog(actions, &window);
    QSet<QUuid> doomed;
    for (const auto& receipt : deleted)
        doomed.insert(receipt->id());
    // Handing the model the receipts to delete is what brings up the question. Setting none
    // afterwards takes the question back, so nothing is deleted for the picture.
    model.setDeletingForever(doomed);
    if (QMessageBox* question = dialog.question())
        saveSheet(*question, QStringLiteral("64-delete-immediately-question"));
    model.setDeletingForever(std::nullopt);
    // The progress is given by hand, 25 of the 32 deleted receipts. No deletion runs behind this
    // sheet.
    ui::ProgressSheet sheet(ui::LibraryModel::WorkProgress{25, 32}, &window);
    saveSheet(sheet, QStringLiteral("65-deletion-progress"));
    sheet.finish();

    // Printing: preparing (Cancel stops it), drawing the pages (too late
    // to cancel), and a print that failed.
    ui::PrintProgressSheet printing(&window);
    // The two steps of printing are shown with made-up numbers on one sheet: 2500 of 10000 while
    // the pages are laid out, then 11 of 240 while they are drawn. The numbers count different
    // things, so the step has to be given with them.
    printing.setProgress(ui::PrintProgressSheet::Step::layingOut, 2500, 10000);
    saveSheet(printing, QStringLiteral("67-print-preparing"));
    printing.setProgress(ui::PrintProgressSheet::Step::drawing, 11, 240);
    saveSheet(printing, QStringLiteral("68-print-printing"));
    printing.finish();
    // The alert is made with the text a failed reading would give and returned to this function,
    // which also deletes it after the picture.
    QMessageBox* failed = ui::PrintJob::failureAlert(
        &window, ui::PrintJob::readFailureDetail(QStringLiteral("disk I/O error")));
    saveSheet(*failed, QStringLiteral("69-print-failed"));
    delete failed;
}

// The question before deleting for good over the library window showing
// Recently Deleted, as "Empty Recently Deleted…" asks it.
// A sheet drawn where it stands over its window, centred under the tool
// bar, with an edge and a shadow that set it off from the window behind.
void saveAsSheet(QWidget& window, QWidget& sheetWidget, const QString& name)
{
    // The sheet must be visible already. It takes its own size first, and the window is grabbed
    // after that.
    sheetWidget.adjustSize();
    drawSettled();
    QImage image = window.grab().toImage();
    const QPixmap sheet = sheetWidget.grab();
    // Centred over the window and 56 pixels below its top, under the tool bar. A sheet 440 wide
    // over a window of 1240 begins at 400.
    const QRect place(QPoint((image.width() - sheet.width()) / 2, 56), sheet.size());
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(0, 0, 0, 40));
    // The shadow is built from six rectangles, each one pixel smaller than the one before and
    // almost transparent. Near the sheet they lie over one another and add up, so the shadow grows
    // darker towards the edge. They are moved down by three pixels, as if the light came from
    // above.
    for (int spread = 6; spread > 0; --spread)
        painter.fillRect(place.adjusted(-spread, -spread + 3, spread, spread + 3), QColor(0, 0, 0, 10));
    // The sheet is painted after the shadow, which also darkened the area under it.
    painter.drawPixmap(place.topLeft(), sheet);
    painter.setPen(QColor(0, 0, 0, 90));
    // drawRect draws its right and bottom lines one pixel beyond the rectangle. Moving just the
    // left and top edges out by one therefore puts the frame around the sheet without covering any
    // of it.
    painter.drawRect(place.adjusted(-1, -1, 0, 0));
    painter.end();
    writePicture(image, name);
}

void saveDeleteForGoodQuestion(const QString& home, foundation::Defaults& defaults)
{
    seedLibrary(home + QStringLiteral("/Library"), 30);
    app::LibraryBootstrap::Environment env = environmentIn(home, defaults);
    app::QuillbinApp application(std::move(env), app::QuillbinApp::Platform{});
    QMainWindow& window = *application.libraryWindow();
    ui::LibraryModel& model = *application.bootstrap().libraryModel();
    ui::ReceiptActions& actions = *application.bootstrap().receiptActions();
    QSet<QUuid> doomed;
    // mid gives fewer rows if there are fewer than twelve. The identifiers are collected first,
    // because deleting changes the rows that the loop reads.
    for (const auto& row : model.rows().mid(0, 12))
        doomed.insert(row->id());
    // The receipts are deleted the way a person does it, by the actions, so they are in Recently
    // Deleted when the scope changes to it.
    actions.deleteOrRestore(doomed);
    model.setScope(core::ReceiptFilter::Scope::recentlyDeleted());
    model.reload();
    window.resize(1240, 780);
    window.show();
    // The action first reads in the background which receipts there are and asks only then. The
    // loop waits for the end of the reading, and the question is up after the next turns.
    actions.emptyRecentlyDeleted();
    while (actions.isReadingRecentlyDeleted())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    drawSettled();
    // The question is found by its object name. It also has to be visible, as with any dialog
    // drawn here.
    auto* question = window.findChild<QMessageBox*>(QStringLiteral("deleteForeverQuestion"));
    if (!question || !question->isVisible()) {
        std::fprintf(stderr, "no question for deleting for good\n");
        std::exit(1);
    }
    saveAsSheet(window, *question, QStringLiteral("66-delete-for-good-question"));
    // Rejected, so the receipts stay in Recently Deleted.
    question->reject();
    drawSettled();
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
    // The function runs twice on one folder, once for each direction. The books, folders and tags
    // are made in the first run only, as a second set would double the entries of the sidebar.
    if (context.fetch<core::Book>(objectstore::FetchDescriptor::of<core::Book>())->isEmpty()) {
        QList<std::shared_ptr<core::Book>> books;
        for (const QString& title : {QStringLiteral("Personal"),
                                     QStringLiteral("Business expenses of the consulting practice, 2026"),
                                     QStringLiteral("ميزانية المنزل")}) {
            books.append(core::Book::make(title, std::nullopt));
            // The size is read after the book was appended, so the orders are 1, 2 and 3.
            books.last()->setSortOrder(books.size());
            context.insert(books.last());
        }
        auto trips = core::Folder::make(QStringLiteral("Trips"));
        auto rome = core::Folder::make(QStringLiteral("Rome, spring 2026 — hotels, trains and dinners"));
        // Rome becomes a subfolder of Trips, so the sidebar has a level to open.
        rome->setParent(trips);
        auto smart = core::Folder::make(QStringLiteral("Large amounts"));
        // The folder carries an encoded filter, here one with nothing set, which makes it a smart
        // folder.
        smart->setFilterData(core::ReceiptFilter().encoded().value());
        smart->setSymbolName(QStringLiteral("folder.badge.gearshape"));
        smart->setSortOrder(1);
        for (const auto& made : {trips, rome, smart})
            context.insert(made);
        auto food = core::ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("fork.knife"),
                                                QStringLiteral("#FF8800"));
        context.insert(food);
        context.insert(core::ReceiptTag::make(QStringLiteral("urgent")));
        context.insert(core::ReceiptTag::make(QStringLiteral("עבודה")));
        auto receipts = context.fetch<core::Receipt>(objectstore::FetchDescriptor::of<core::Receipt>());
        // The books take the receipts in turn, each third receipt gets the category and each fifth
        // the folder, so the counts beside the entries differ from one another. If the fetch
        // failed the loop does not run at all.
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
    // The settings of this screen live in a folder of their own, so switching on the counts does
    // not reach any other screen.
    QTemporaryDir settings;
    foundation::Defaults defaults(settings.filePath(QStringLiteral("sidebar.json")));
    defaults.setValue(QStringLiteral("showsSidebarCounts"), true);
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    ui::ReceiptActions actions(model);
    // The counts are made in the background: wait for them, at most 3 s.
    QEventLoop wait;
    // The loop ends after three seconds even if the counts do not come. The sidebar is then drawn
    // with what there is.
    QTimer::singleShot(3000, &wait, &QEventLoop::quit);
    const auto counted = [&] { return !model.sidebarCounts().isEmpty() && model.needsReviewCount() > 0; };
    // The two kinds of counts are reported by separate signals, in no order that could be relied
    // on. Each signal therefore tests for both, and the later one ends the wait. `wait` is the
    // context of the connections, so they end with it.
    for (auto signal : {&ui::LibraryModel::sidebarCountsChanged, &ui::LibraryModel::countsChanged}) {
        QObject::connect(&model, signal, &wait, [&] {
            if (counted())
                wait.quit();
        });
    }
    // The test comes before the wait, because counts that were already there would not be reported
    // again.
    if (!counted())
        wait.exec();
    ui::LibrarySidebar sidebar(model, actions, nullptr);
    sidebar.setLayoutDirection(direction);
    sidebar.sidebarModel().refresh();
    sidebar.sidebarModel().setFolderOpen(
        context.fetch<core::Folder>(objectstore::FetchDescriptor::of<core::Folder>())->first()->id(), true);
    sidebar.sidebarModel().refresh();
    sidebar.resize(280, 720);
    sidebar.show();
    drawSettled();
    writePicture(sidebar.grab().toImage(), name);
}

// In-cell editing of a receipt table: a merchant typed into its cell and
// completed inline from the remembered merchants, then the Category cell's
// menu opened from the keyboard.
void saveListEditing(const QString& folder, foundation::Defaults& defaults)
{
    auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
    if (!opened)
        std::exit(1);
    std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
    auto& context = container->mainContext();
    // The remembered merchants that the typed text is completed from. Two of them begin with the
    // same letters, with and without an accent.
    for (const QString& name : {QStringLiteral("Café Nero"), QStringLiteral("Cafeteria Universitaria"),
                                QStringLiteral("Carrefour Express")})
        context.insert(core::Merchant::make(name));
    QList<std::shared_ptr<core::ReceiptCategory>> categories;
    for (const QString& name : {QStringLiteral("Groceries"), QStringLiteral("Meals & Entertainment"),
                                QStringLiteral("Office Supplies"), QStringLiteral("Travel")}) {
        auto category = core::ReceiptCategory::make(name, QStringLiteral("cart"), QStringLiteral("#FF9500"));
        category->setSortOrder(categories.size());
        context.insert(category);
        categories.append(category);
    }
    const foundation::Calendar calendar = foundation::Calendar::current();
    // A category of -1 stands for none, and an empty merchant or note is left unset on the
    // receipt. The texts are UTF-16 because of their accents.
    const struct {
        const char16_t* merchant;
        int category;
        const char* total;
        const char16_t* notes;
    } rows[] = {
        {u"Carrefour Express", 0, "48.20", u"Weekly shop"},
        {u"", -1, "12.40", u""},
        {u"Deutsche Bahn Fernverkehr", 3, "89.90", u"Berlin to Hamburg, seat 42"},
        {u"Staples", 2, "23.75", u""},
        {u"Café Nero", 1, "7.85", u"Team coffee"},
    };
    int day = 20;
    for (const auto& row : rows) {
        auto receipt = core::Receipt::make(*foundation::Decimal::fromString(std::string_view(row.total)),
                                           QStringLiteral("EUR"));
        const QString merchant = QString::fromUtf16(row.merchant);
        if (!merchant.isEmpty())
            receipt->setMerchantName(merchant);
        if (row.category >= 0)
            receipt->setCategory(categories[row.category]);
        const QString notes = QString::fromUtf16(row.notes);
        if (!notes.isEmpty())
            receipt->setNotes(notes);
        // Each receipt is a day older than the one before, from 20 November down to the 16th, so a
        // list with the newest first keeps the order of the table above.
        receipt->setPurchaseDate(*calendar.date(2026, 11, day--));
        context.insert(receipt);
    }
    if (!context.save().ok())
        std::exit(1);
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    ui::ReceiptActions actions(model);
    model.reload();

    // A stand-in of the list's table: the titles and cells the list shows.
    // In the language of the tables: in-cell editing tells columns apart by their titles.
    using ColumnKind = ui::ListColumn::Kind;
    // The titles come from the list's own columns in the running language, and they have to, since
    // editing finds out from the title what a cell holds. The order here is the order in which
    // showCells fills the cells.
    const QStringList titles{
        ui::ListColumn::builtInTitle(ColumnKind::merchant), ui::ListColumn::builtInTitle(ColumnKind::date),
        ui::ListColumn::builtInTitle(ColumnKind::category), ui::ListColumn::builtInTitle(ColumnKind::notes),
        ui::ListColumn::builtInTitle(ColumnKind::total)};
    QStandardItemModel items(0, static_cast<int>(titles.size()));
    items.setHorizontalHeaderLabels(titles);
    const foundation::Locale locale = foundation::Locale::current();
    // The cells as the list shows them, again after each commit.
    const auto showCells = [&items, &model, &locale] {
        // The rows are removed and built again, so the function can be called after a change
        // without leaving old cells behind. The header stays, as only the rows are removed.
        items.setRowCount(0);
        for (const auto& receipt : model.rows()) {
            QList<QStandardItem*> cells{
                new QStandardItem(receipt->merchantName().value_or(QStringLiteral("No merchant"))),
                new QStandardItem(
                    foundation::formatDate(receipt->effectiveDate().toDateTime(), u"yMMMd", locale)),
                new QStandardItem(receipt->category() ? receipt->category()->name() : QString()),
                new QStandardItem(receipt->notes().value_or(QString())),
                new QStandardItem(
                    core::MoneyInput::format(receipt->total(), receipt->currencyCode(), locale))};
            cells.last()->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The receipt's identifier is put on each cell of the row and not just on the first,
            // so the receipt can be found from whichever cell is edited.
            for (QStandardItem* cell : cells)
                cell->setData(receipt->id(), ui::ReceiptTableRoles::receiptId);
            items.appendRow(cells);
        }
    };
    showCells();
    QWidget window;
    auto* table = new QTableView(&window);
    table->setModel(&items);
    // The table itself starts no editing. The cell editor attached below does, and two editors for
    // one cell would get in each other's way.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(24);
    table->horizontalHeader()->setStretchLastSection(true);
    for (const auto& [column, width] : {std::pair{0, 240}, {1, 110}, {2, 190}, {3, 250}})
        table->setColumnWidth(column, width);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table);
    window.resize(920, 330);
    window.show();
    QApplication::setActiveWindow(&window);
    drawSettled();

    ui::ListCellEditor editor;
    editor.setTable(table);
    ui::ListCellEditing editing(model, editor);
    // The receipt is kept, not just its row number, because its merchant is read again after the
    // commit to bring the table up to date.
    const auto editedRow = model.rows().at(1);
    table->selectRow(1);
    model.setSelection({editedRow->id()});
    // Editing begins the way the keyboard starts it. If it is refused or no field opens, the steps
    // below have nothing to type into and the run ends.
    if (!editing.editFromKeyboard({editedRow->id()}) || !editor.field())
        std::exit(1);
    // The letters are sent as single key presses, as typing would send them. Setting the text in
    // one go would not look like typing to the field, and the completion is made while a person
    // types.
    for (const QChar typed : QStringLiteral("caf")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(typed));
        QApplication::sendEvent(editor.field(), &press);
    }
    drawSettled();
    writePicture(window.grab().toImage(), QStringLiteral("list-editing-completion"));

    // Tab onwards to the Category cell, whose menu opens from the keyboard.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(editor.field(), &tab);
    drawSettled();
    // One Tab can land on a text field that stands before the category, such as the date. If a
    // field is still open a second Tab goes on; if the menu has come up already there is no field
    // any more.
    if (editor.field()) {
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(editor.field(), &again);
        drawSettled();
    }
    QMenu* menu = editor.menu();
    if (!menu)
        std::exit(1);
    // The committed merchant, as the list's own model would show it.
    items.item(1, 0)->setText(editedRow->merchantName().value_or(QString()));
    // The table here is not connected to the model, so the committed merchant was written into its
    // cell by hand before the picture.
    saveWithPopups(window, {menu}, QStringLiteral("list-editing-menu"));
    menu->hide();
    drawSettled();

    // The list itself after a category was chosen in a cell for a merchant
    // without a default one: the offer to keep it for the merchant.
    ui::ReceiptList list(model, actions, nullptr);
    list.resize(1000, 330);
    list.show();
    for (int round = 0; round < 4; ++round)
        drawSettled();
    // The first receipt has a merchant that is not among the remembered ones with a category of
    // its own, which is the case in which the list offers to keep the choice.
    const auto offered = model.rows().at(0);
    ui::ListCellEditing& cells = list.editing();
    // The Category menu is not opened. Its items are asked for and the action of Travel is called,
    // which does what choosing it in the cell would do.
    for (const ui::ListMenuItem& item : cells.commits().menuItems(
             ui::ListColumn::forTitle(ui::ListColumn::builtInTitle(ui::ListColumn::Kind::category), {}),
             offered)) {
        if (item.title == QStringLiteral("Travel") && item.action)
            item.action();
    }
    // The offer comes up after the change has been handled, so the drawing is settled twice before
    // the alert is asked for.
    drawSettled();
    drawSettled();
    QMessageBox* alert = list.merchantOfferAlert();
    if (!alert)
        std::exit(1);
    QImage image = list.grab().toImage();
    QPainter painter(&image);
    const QPixmap drawn = alert->grab();
    // The alert is placed by hand, centred and 20 pixels from the top, since where it really
    // stands can lie outside the list's picture.
    painter.drawPixmap((image.width() - drawn.width()) / 2, 20, drawn);
    painter.end();
    writePicture(image, QStringLiteral("list-editing-merchant-offer"));
    alert->close();
    drawSettled();
}

// The bulk editor beside a list of several chosen receipts: as it opens, with
// every kind of change staged (long and right-to-left names among them), in
// Change Text mode, in Recently Deleted, and laid out right to left.
void saveBulkEditor(const QString& folder)
{
    using foundation::Decimal;
    auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
    if (!opened)
        std::exit(1);
    std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
    auto& context = container->mainContext();
    auto food = core::ReceiptCategory::make(QStringLiteral("Meals & Entertainment"),
                                            QStringLiteral("fork.knife"), QStringLiteral("#FF9500"));
    context.insert(food);
    auto book = core::Book::make(QStringLiteral("Household 2026"), 2026);
    context.insert(book);
    auto travel = core::ReceiptTag::make(QStringLiteral("Travel"));
    auto hebrew = core::ReceiptTag::make(QStringLiteral("נסיעות עסקים"));
    auto work = core::ReceiptTag::make(QStringLiteral("Work"));
    for (const auto& tag : {travel, hebrew, work})
        context.insert(tag);
    auto taxes = core::Folder::make(QStringLiteral("Taxes"));
    auto longFolder = core::Folder::make(
        QStringLiteral("Everything the accountant asks for in March, deductible expenses and donations"));
    context.insert(taxes);
    context.insert(longFolder);
    auto invoice = core::DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text"));
    context.insert(invoice);
    context.insert(core::PaymentCard::make(QStringLiteral("Blue card"), {QStringLiteral("4242")}));
    auto project = core::CustomField::make(QStringLiteral("Project"), core::CustomFieldKind::text);
    auto stage = core::CustomField::make(QStringLiteral("Stage"), core::CustomFieldKind::choice);
    stage->setChoices({QStringLiteral("Open"), QStringLiteral("Closed")});
    auto due = core::CustomField::make(QStringLiteral("Warranty until"), core::CustomFieldKind::date);
    auto billable = core::CustomField::make(QStringLiteral("Billable"), core::CustomFieldKind::checkbox);
    qint64 order = 0;
    // The counter runs on from field to field, so the four custom fields appear in the editor in
    // the order of this list.
    for (const auto& field : {project, stage, due, billable}) {
        field->setSortOrder(order++);
        context.insert(field);
    }
    const foundation::Calendar calendar = foundation::Calendar::current();
    // The three receipts differ in merchant, amount, currency and notes, but share the tag, the
    // folder and the review state set in the loop below. The editor thus has fields with mixed
    // values and fields with a common one.
    const struct {
        const char16_t* merchant;
        const char* total;
        const char16_t* currency;
        const char16_t* notes;
    } rows[] = {
        {u"Deutsche Bahn Fernverkehr Reisezentrum Berlin Hauptbahnhof", "89.90", u"EUR", u"Paid by VISA"},
        {u"קפה גרג", "23.50", u"EUR", u""},
        {u"Staples", "1234.56", u"USD", u"Paid by VISA card"},
    };
    QList<std::shared_ptr<core::Receipt>> receipts;
    int day = 20;
    for (const auto& row : rows) {
        auto receipt = core::Receipt::make(*Decimal::fromString(std::string_view(row.total)),
                                           QString::fromUtf16(row.currency));
        receipt->setMerchantName(QString::fromUtf16(row.merchant));
        if (const QString notes = QString::fromUtf16(row.notes); !notes.isEmpty())
            receipt->setNotes(notes);
        receipt->setPurchaseDate(*calendar.date(2026, 11, day--));
        receipt->setReviewState(core::ReviewState::needsReview);
        receipt->setTags({work});
        receipt->setFolders({taxes});
        context.insert(receipt);
        receipts.append(receipt);
    }
    if (!context.save().ok())
        std::exit(1);
    foundation::Defaults defaults(folder + QStringLiteral("/bulk.json"));
    // Reimbursement and return tracking are switched on, so that the editor shows their sections
    // too.
    defaults.setValue(core::Reimbursements::showsKey.toString(), true);
    defaults.setValue(core::ReturnTracking::showsKey.toString(), true);
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    ui::ReceiptActions actions(model);
    model.reload();
    QSet<QUuid> ids;
    for (const auto& receipt : receipts)
        ids.insert(receipt->id());

    // Draws one state of the editor. `stageChanges` gets the editor before it is shown and puts
    // the changes into it or into the model.
    const auto draw = [&](const QString& name, Qt::LayoutDirection direction,
                          const std::function<void(ui::BulkEditor&)>& stageChanges) {
        // The selection is emptied and set again, so that each picture begins with a new selection
        // and not with the changes staged for the one before.
        model.setSelection({});
        model.setSelection(ids);
        ui::BulkEditor editor(model, actions, receipts);
        editor.setLayoutDirection(direction);
        stageChanges(editor);
        // Tall enough for the whole form: the picture shows every section.
        editor.resize(400, 1900);
        editor.show();
        drawSettled();
        // The editor was shown very tall first, so that the form could take its full height at a
        // width of 400. Now its real height is known and the window is cut down to it, with four
        // pixels to spare for the frame.
        editor.resize(400, editor.findChild<QScrollArea*>()->widget()->sizeHint().height() + 4);
        drawSettled();
        writePicture(editor.grab().toImage(), name);
    };
    draw(QStringLiteral("bulk-editor"), Qt::LeftToRight, [](ui::BulkEditor&) {});
    // Stages a change for each kind of field the editor has, with long and Hebrew values among
    // them. Nothing is applied to the receipts; the pictures show the changes as they wait.
    const auto stageEverything = [&](ui::BulkEditor& editor) {
        core::BulkChange change;
        change.merchantName = QStringLiteral("Deutsche Bahn Fernverkehr Reisezentrum Berlin Hauptbahnhof");
        change.categoryID = std::optional<QUuid>(food->id());
        change.bookID = book->id();
        change.isBusiness = true;
        change.cardLastFour = QStringLiteral("4242");
        change.paymentMethod = core::PaymentMethod::card;
        change.reimbursement = core::Reimbursement::pending;
        change.addTagIDs = {travel->id(), hebrew->id()};
        change.removeTagIDs = {work->id()};
        change.returnState = core::ReturnState::deciding;
        change.documentTypeID = std::optional<QUuid>(invoice->id());
        // The custom fields show the different kinds of change: a text set, a choice cleared and a
        // date set. The fourth field, Billable, stays untouched.
        change.customValues.insert(project->id(),
                                   core::CustomValueChange::text(QStringLiteral("Spring fair")));
        change.customValues.insert(stage->id(), core::CustomValueChange::clear());
        change.customValues.insert(due->id(), core::CustomValueChange::date(*calendar.date(2027, 11, 20)));
        change.addFolderIDs = {longFolder->id()};
        change.removeFolderIDs = {taxes->id()};
        change.purchaseDate = *calendar.date(2026, 11, 20);
        // The changes go to the model and the way of treating notes to the editor, so a state with
        // both needs the two calls.
        model.setBulkChange(change);
        editor.setNotesMode(ui::BulkNotesMode::replace);
    };
    draw(QStringLiteral("bulk-editor-staged"), Qt::LeftToRight, stageEverything);
    draw(QStringLiteral("bulk-editor-change-text"), Qt::LeftToRight, [](ui::BulkEditor& editor) {
        editor.setNotesMode(ui::BulkNotesMode::substitute);
        auto* find = editor.findChild<QLineEdit*>(QStringLiteral("bulkFind"));
        // The text to find ends in a space. It therefore matches "Paid by VISA card" but not "Paid
        // by VISA", so one of the two notes would change.
        find->setText(QStringLiteral("VISA "));
        // setText does not send textEdited, which is reserved for typing. The signal is emitted by
        // hand so that the editor takes the text as typed.
        Q_EMIT find->textEdited(find->text());
    });
    draw(QStringLiteral("bulk-editor-right-to-left"), Qt::RightToLeft, stageEverything);
    // A tag typed into the new-tag field: made and staged for every receipt.
    draw(QStringLiteral("bulk-editor-new-tag"), Qt::LeftToRight, [](ui::BulkEditor& editor) {
        editor.findChild<QLineEdit*>(QStringLiteral("bulkNewTag"))
            ->setText(QStringLiteral("Spring fair 2026"));
        // The button's action is called directly. It makes the tag and stages it for the receipts,
        // and the picture shows the result.
        editor.addNewTag();
    });
    // This comes last, because from here on the receipts are deleted ones and the pictures above
    // could not be drawn any more.
    for (const auto& receipt : receipts)
        receipt->setDeletedAt(foundation::Date::now());
    if (!context.save().ok())
        std::exit(1);
    model.setScope(core::ReceiptFilter::Scope::recentlyDeleted());
    draw(QStringLiteral("bulk-editor-recently-deleted"), Qt::LeftToRight, [](ui::BulkEditor&) {});
}

} // namespace

// The pieces of the receipt list around its table: the empty state of each
// scope in a pane with its headers and footer, the footer in its states,
// and the book header in its states, wide and narrow.
void saveReceiptListWidgets(const QString& folder)
{
    using core::ReceiptFilter;
    using foundation::Decimal;
    auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
    if (!opened)
        std::exit(1);
    auto container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
    auto& context = container->mainContext();
    auto book = core::Book::make(QStringLiteral("Household 2026"), 2026);
    context.insert(book);
    auto described = core::Folder::make(QStringLiteral("Taxes"));
    described->setColorHex(QStringLiteral("#0A84FF"));
    described->setDescriptionText(QStringLiteral("Everything the accountant asks for in March: receipts of "
                                                 "deductible expenses, donations and the pharmacy."));
    context.insert(described);
    // The library has a book and a folder but no receipts, so each scope below is empty and shows
    // its own message.
    if (!context.save().ok())
        std::exit(1);
    foundation::Defaults defaults(folder + QStringLiteral("/list.json"));
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    ui::ReceiptActions actions(model);
    const auto amount = [](const char* text) { return *Decimal::fromString(QString::fromLatin1(text)); };
    const core::BookProgress underTarget{amount("1234.5"), amount("5000"), 2026, amount("1234.5")};
    // A fixed day, so that what the book's header says about the time of the year is the same in
    // each run.
    const foundation::Date spring =
        foundation::Date::fromDateTime(QDateTime(QDate(2026, 4, 20), QTime(12, 0)));

    // A thin sunken line, the separation between header, list and footer. The parent given here
    // owns it.
    const auto divider = [](QWidget* parent) {
        auto* line = new QFrame(parent);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    };
    // Sets the model to a scope, tokens and a search text and builds the area of the list around
    // them: header, empty state, footer. All three are set for each picture, so nothing remains of
    // the one before.
    const auto pane = [&](const ReceiptFilter::Scope& scope, const QString& search,
                          const QList<ReceiptFilter::Token>& tokens, const QString& name) {
        model.setScope(scope);
        model.setTokens(tokens);
        model.setSearchText(search);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // A header belongs to a book and to a folder only. The other scopes begin directly with
        // the empty state.
        if (scope.kind() == ReceiptFilter::Scope::Kind::book) {
            column->addWidget(new ui::BookHeader(underTarget, QStringLiteral("USD"), spring, &window));
            column->addWidget(divider(&window));
        }
        if (scope.kind() == ReceiptFilter::Scope::Kind::folder) {
            column->addWidget(new ui::FolderHeader(*described, &window));
            column->addWidget(divider(&window));
        }
        // The stretch of 1 gives the empty state the height that is left, so the footer stays at
        // the bottom of the pane.
        column->addWidget(new ui::ReceiptListEmptyState(model, actions, &window), 1);
        column->addWidget(divider(&window));
        auto* footer = new ui::ListFooter(&window);
        // The footer's values are worked out from the model by the same function the list uses, so
        // they fit the scope of the picture.
        footer->setValues(ui::ListFooter::valuesOf(model, 0, std::nullopt));
        column->addWidget(footer);
        window.resize(820, 560);
        window.show();
        drawSettled();
        writePicture(window.grab().toImage(), name);
    };
    using Scope = ReceiptFilter::Scope;
    pane(Scope::all(), QString(), {}, QStringLiteral("70-list-empty-all"));
    pane(Scope::book(book->id()), QString(), {}, QStringLiteral("71-list-empty-book-with-header"));
    pane(Scope::folder(described->id()), QString(), {}, QStringLiteral("72-list-empty-folder-with-header"));
    pane(Scope::needsReview(), QString(), {}, QStringLiteral("73-list-empty-needs-review"));
    pane(Scope::notReimbursed(), QString(), {}, QStringLiteral("74-list-empty-not-reimbursed"));
    pane(Scope::missingAttachment(), QString(), {}, QStringLiteral("75-list-empty-missing-attachment"));
    pane(Scope::warranties(), QString(), {}, QStringLiteral("76-list-empty-warranties"));
    pane(Scope::returns(), QString(), {}, QStringLiteral("77-list-empty-returns"));
    pane(Scope::uncategorized(), QString(), {}, QStringLiteral("78-list-empty-uncategorized"));
    pane(Scope::recentlyDeleted(), QString(), {}, QStringLiteral("79-list-empty-recently-deleted"));
    pane(Scope::all(), QString(), {ReceiptFilter::Token::business(true)},
         QStringLiteral("80-list-empty-tokens"));
    pane(Scope::recentlyDeleted(),
         QStringLiteral("a rather long search for the hardware store on the corner of the street"), {},
         QStringLiteral("81-list-empty-search"));

    // Strips stacked in one picture, each under a divider, at `width`.
    const auto strips = [&](const QList<QWidget*>& pieces, int width, const QString& name) {
        // The pieces get this window as their parent and are deleted with it. They must not be
        // used after the call, and a second picture needs new ones.
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (QWidget* piece : pieces) {
            piece->setParent(&window);
            column->addWidget(divider(&window));
            column->addWidget(piece);
        }
        column->addStretch(1);
        // The width is given and the height follows from the pieces, so the picture ends right
        // below the last strip.
        window.resize(width, window.sizeHint().height());
        window.show();
        drawSettled();
        writePicture(window.grab().toImage(), name);
    };
    const core::ReceiptTotals totals{1284,
                                     {{QStringLiteral("USD"), amount("48210.75")},
                                      {QStringLiteral("EUR"), amount("1520.4")},
                                      {QStringLiteral("GBP"), amount("99.99")}}};
    const core::ReceiptTotals selected{
        3, {{QStringLiteral("USD"), amount("312.2")}, {QStringLiteral("EUR"), amount("18")}}};
    const auto footer = [](const ui::ListFooter::Values& values) {
        auto* made = new ui::ListFooter;
        made->setValues(values);
        return made;
    };
    // A function and not a list, because each call of `strips` uses up the widgets it is given.
    // The same holds for the other functions of this kind below.
    const auto footers = [&] {
        // Five footers: the totals alone, the totals with a selection of three receipts, one with
        // the pair 17 and 240, one with a selection and a pair almost at its end, and one for a
        // list without receipts.
        return QList<QWidget*>{
            footer({1284, totals, std::nullopt, 0, std::nullopt, false}),
            footer({1284, totals, selected, 0, std::nullopt, false}),
            footer({1284, totals, std::nullopt, 3, std::pair<qint64, qint64>{17, 240}, false}),
            footer({1284, totals, selected, 2, std::pair<qint64, qint64>{239, 240}, true}),
            footer({0, {}, std::nullopt, 0, std::nullopt, false}),
        };
    };
    strips(footers(), 1000, QStringLiteral("82-list-footer-states"));
    strips(footers(), 640, QStringLiteral("83-list-footer-states-narrow"));
    // Five currencies: at each width the words stay whole and the sums
    // that fit show whole, then "+N more".
    const core::ReceiptTotals fiveCurrencies{2391,
                                             {{QStringLiteral("USD"), amount("3507712.4")},
                                              {QStringLiteral("EUR"), amount("41632.18")},
                                              {QStringLiteral("AUD"), amount("15550.25")},
                                              {QStringLiteral("PLN"), amount("1530.9")},
                                              {QStringLiteral("JPY"), amount("98000")}}};
    const core::ReceiptTotals twoSelected{
        2, {{QStringLiteral("USD"), amount("1250.5")}, {QStringLiteral("PLN"), amount("80")}}};
    // The same cases again with sums in five currencies. They are drawn at three widths, as how
    // many sums fit depends on the width.
    const auto fiveCurrencyFooters = [&] {
        return QList<QWidget*>{
            footer({2391, fiveCurrencies, std::nullopt, 0, std::nullopt, false}),
            footer({2391, fiveCurrencies, twoSelected, 0, std::nullopt, false}),
            footer({2391, fiveCurrencies, std::nullopt, 3, std::pair<qint64, qint64>{239, 1200}, false}),
            footer({2391, fiveCurrencies, twoSelected, 2, std::pair<qint64, qint64>{239, 1200}, true}),
        };
    };
    strips(fiveCurrencyFooters(), 640, QStringLiteral("83b-list-footer-five-currencies-640"));
    strips(fiveCurrencyFooters(), 900, QStringLiteral("83c-list-footer-five-currencies-900"));
    strips(fiveCurrencyFooters(), 1400, QStringLiteral("83d-list-footer-five-currencies-1400"));

    const auto headers = [&] {
        // Four books: 1234.50 of 5000 in April, 5230 and so past the 5000, 120 on 10 January, and
        // one without a year whose amounts are zero.
        return QList<QWidget*>{
            new ui::BookHeader(underTarget, QStringLiteral("USD"), spring),
            new ui::BookHeader({amount("5230"), amount("5000"), 2026, amount("5230")}, QStringLiteral("USD"),
                               spring),
            new ui::BookHeader({amount("120"), amount("5000"), 2026, amount("120")}, QStringLiteral("USD"),
                               foundation::Date::fromDateTime(QDateTime(QDate(2026, 1, 10), QTime(12, 0)))),
            new ui::BookHeader({amount("0"), amount("0"), std::nullopt, std::nullopt}, QStringLiteral("EUR"),
                               spring),
        };
    };
    strips(headers(), 1000, QStringLiteral("84-book-header-states"));
    strips(headers(), 640, QStringLiteral("85-book-header-states-narrow"));
}

// The inspector's field rows on their own, as a form beside their labels:
// a receipt with every field filled (warnings included), then long names
// right to left, then the category pop-up open.
void saveInspectorFields(const QString& folder)
{
    using foundation::Decimal;
    auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
    if (!opened)
        std::exit(1);
    auto container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
    auto& context = container->mainContext();
    foundation::Defaults defaults(folder + QStringLiteral("/fields.json"));
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    ui::ReceiptActions actions(model);
    const auto calendar = foundation::Calendar::current();
    // The other dates are counted from this day, so they keep their distances if it is changed.
    const foundation::Date bought = *calendar.date(2026, 3, 2);
    context.insert(core::ReceiptCategory::make(QStringLiteral("Travel"), QStringLiteral("airplane"),
                                               QStringLiteral("#0A84FF")));

    // Makes a receipt in which each of the fields has a value, with a category, a book and a type
    // of its own. It is called twice with different names, and each call adds its own set to the
    // library.
    const auto fill = [&](const QString& merchant, const QString& categoryName, const QString& bookName) {
        auto category =
            core::ReceiptCategory::make(categoryName, QStringLiteral("cart"), QStringLiteral("#FF9500"));
        context.insert(category);
        auto book = core::Book::make(bookName, 2026);
        context.insert(book);
        auto type = core::DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text"));
        context.insert(type);
        auto receipt =
            core::Receipt::make(*Decimal::fromString(QStringLiteral("1234.56")), QStringLiteral("EUR"));
        receipt->setMerchantName(merchant);
        receipt->setPurchaseDate(bought);
        receipt->setCategory(category);
        receipt->setBook(book);
        receipt->setDocumentType(type);
        receipt->setTaxRate(Decimal(24));
        receipt->setTipAmount(Decimal(5));
        receipt->setIsBusiness(true);
        receipt->setPaymentMethod(core::PaymentMethod::card);
        receipt->setCardLastFour(QStringLiteral("4242"));
        // From 2 March 2026 the payment is due 30 days later, on 1 April, the return ends after 14
        // days, on 16 March, and the warranty after 24 months, on 2 March 2028.
        receipt->setPayBy(calendar.addingDays(bought, 30));
        receipt->setReturnState(core::ReturnState::deciding);
        receipt->setReturnBy(calendar.addingDays(bought, 14));
        receipt->setWarrantyUntil(calendar.addingMonths(bought, 24));
        receipt->setReimbursement(core::Reimbursement::pending);
        receipt->setMerchantTaxID(QStringLiteral("EL 094014202"));
        context.insert(receipt);
        return receipt;
    };

    // Builds the form anew for each receipt, in the direction asked for. The window owns the
    // fields and deletes them when the picture is done.
    const auto form = [&](const std::shared_ptr<core::Receipt>& receipt, Qt::LayoutDirection direction,
                          const QString& name) {
        QWidget window;
        window.setLayoutDirection(direction);
        auto* layout = new QFormLayout(&window);
        QList<ui::ReceiptFieldWidget*> rows;
        // Adds the field to the form and to a list, so that the receipt can be given to the whole
        // form in one loop. Rows without a label belong to fields that bear their own text.
        const auto row = [&](const QString& label, ui::ReceiptFieldWidget* field) {
            layout->addRow(label, field);
            rows.append(field);
        };
        row(QStringLiteral("Type"), new ui::DocumentTypeField(model));
        row(QStringLiteral("Date"), new ui::PurchaseDateField(model));
        row(QStringLiteral("Total"), new ui::TotalField(model));
        row(QStringLiteral("Tip"), new ui::TipField(model));
        row(QStringLiteral("Tax"), new ui::TaxField(model));
        row(QStringLiteral("Category"), new ui::CategoryField(model));
        row(QStringLiteral("Book"), new ui::BookField(model));
        row(QString(), new ui::BusinessField(model));
        row(QStringLiteral("Paid with"), new ui::PaidWithField(model));
        row(QString(), new ui::PayByField(model));
        row(QStringLiteral("Return"), new ui::ReturnField(model));
        row(QString(), new ui::WarrantyField(model));
        row(QStringLiteral("Reimbursement"), new ui::ReimbursementField(model));
        auto* taxID = new ui::TaxIDField(model);
        // The tax number is read by the rules of a region, so the field is told the region before
        // it gets its receipt.
        taxID->setRegion(core::RegionProfile::greece);
        row(QStringLiteral("Tax ID"), taxID);
        for (ui::ReceiptFieldWidget* field : rows)
            field->setReceipt(receipt);
        window.resize(460, 980);
        window.show();
        drawSettled();
        writePicture(window.grab().toImage(), name);
    };

    form(fill(QStringLiteral("Corner Shop"), QStringLiteral("Groceries"), QStringLiteral("Household 2026")),
         Qt::LeftToRight, QStringLiteral("90-inspector-fields"));
    form(fill(QStringLiteral("مقهى الزاوية"),
              QStringLiteral("Groceries, household supplies and everything else from the market"),
              QStringLiteral("دفتر المنزل ٢٠٢٦")),
         Qt::RightToLeft, QStringLiteral("91-inspector-fields-long-right-to-left"));

    QWidget window;
    auto* layout = new QFormLayout(&window);
    auto* category = new ui::CategoryField(model);
    layout->addRow(QStringLiteral("Category"), category);
    // Amount zero and nothing else set, so the pop-up opens without a category chosen. The
    // categories made by the two calls of `fill` are in its menu.
    auto empty = core::Receipt::make(Decimal(0), QStringLiteral("USD"));
    context.insert(empty);
    category->setReceipt(empty);
    window.resize(600, 220);
    window.show();
    drawSettled();
    // The menu is opened through the pop-up itself and then drawn with the window, as it is a
    // window of its own.
    category->popUp()->openMenu();
    drawSettled();
    saveWithPopups(window, {category->popUp()->menu()}, QStringLiteral("92-inspector-category-pop-up"));
    category->popUp()->menu()->hide();

    // An emptied total is refused: the stored total shows again.
    QWidget totals;
    auto* totalsLayout = new QFormLayout(&totals);
    auto* total = new ui::TotalField(model);
    totalsLayout->addRow(QStringLiteral("Total"), total);
    auto paid = core::Receipt::make(*Decimal::fromString(QStringLiteral("42.10")), QStringLiteral("USD"));
    context.insert(paid);
    total->setReceipt(paid);
    totals.resize(460, 80);
    totals.show();
    drawSettled();
    // The line edit is emptied as a person would do it, by selecting the text and deleting it.
    // Return is sent as a signal, which makes the field commit what it holds.
    QLineEdit* typed = total->amountField()->lineEdit();
    typed->setFocus();
    typed->selectAll();
    typed->backspace();
    Q_EMIT typed->returnPressed();
    drawSettled();
    writePicture(totals.grab().toImage(), QStringLiteral("93-inspector-total-emptied"));
}

// The inspector's attachment preview over its strip: three files (the
// second turned a quarter), none, a damaged thumbnail, a strip longer than
// the pane, a drag of files over the strip, the thumbnail's menu, and
// right to left. No file parser is installed here, so the pictures are the
// stored thumbnails.
void saveAttachmentViews(const QString& folder)
{
    auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
    if (!opened)
        std::exit(1);
    auto container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
    auto& context = container->mainContext();
    foundation::Defaults defaults(folder + QStringLiteral("/attachments.json"));
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    ui::ReceiptActions actions(model);
    // Files come in through the library's coordinator.
    ui::CaptureCoordinator capture(model);

    // A till receipt as a phone photographs it, as the stored JPEG thumbnail.
    const auto slip = [](const QString& merchant, QColor paper, QSize size) {
        // Paints a slip for any size by taking each measure from it. At 300 by 400 the paper is
        // 225 by 360 at 37,20, the heading has letters of 18 pixels, and the nine lines stand 25
        // pixels apart from 77 to 277, well inside the paper.
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(70, 70, 78));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect sheet(size.width() / 8, size.height() / 20, size.width() * 3 / 4, size.height() * 9 / 10);
        painter.fillRect(sheet, paper);
        painter.setPen(Qt::black);
        QFont font = painter.font();
        font.setPixelSize(size.height() / 22);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(sheet.adjusted(0, size.height() / 30, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                         merchant);
        font.setBold(false);
        font.setPixelSize(size.height() / 34);
        painter.setFont(font);
        for (int line = 0; line < 9; ++line) {
            const int y = sheet.top() + size.height() / 7 + line * size.height() / 16;
            painter.drawText(sheet.left() + 12, y, QStringLiteral("Item %1").arg(line + 1));
            // The prices stand in a box that ends 12 pixels before the edge of the paper, so they
            // line up on the right whatever their length. They run from 2.50 to 26.50 in steps of
            // three.
            painter.drawText(
                QRect(sheet.left(), y - size.height() / 30, sheet.width() - 12, size.height() / 25),
                Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1.50").arg(line * 3 + 2));
        }
        painter.end();
        return capture::Thumbnailer::jpegData(image).value_or(QByteArray());
    };
    // Makes a receipt with one file for each entry of the list. An entry without a thumbnail
    // becomes a file that has none, which the strip has to show in another way.
    const auto receiptWith = [&](const QList<std::optional<QByteArray>>& thumbnails) {
        auto receipt = core::Receipt::make(foundation::Decimal(12), QStringLiteral("USD"));
        context.insert(receipt);
        for (const std::optional<QByteArray>& thumbnail : thumbnails) {
            capture::AttachmentActions::PreparedFile file;
            file.bytes = thumbnail.value_or(QByteArray("%PDF-1.4"));
            file.kind = capture::FileKind::jpeg;
            file.contentType = capture::contentType(file.kind);
            file.sha256 = QString(64, u'0');
            file.thumbnail = thumbnail;
            // The files are attached ready made, with their thumbnail and type, so nothing has to
            // read or convert them first.
            capture::AttachmentActions::attachPrepared(file, *receipt);
        }
        return receipt;
    };
    const QColor paper(250, 248, 240);
    auto three = receiptWith({slip(QStringLiteral("Corner Cafe"), paper, QSize(300, 400)),
                              slip(QStringLiteral("Harbour Market"), QColor(255, 250, 225), QSize(300, 400)),
                              slip(QStringLiteral("City Parking"), paper, QSize(400, 260))});
    // The turn is kept beside the file as a number of quarter turns. The picture itself is not
    // changed, and the views have to apply the turn.
    capture::AttachmentActions::orderedAttachments(*three)[1]->setRotationQuarterTurns(1);
    auto none = receiptWith({});
    // Two kinds of trouble in one receipt: a thumbnail whose bytes are no picture, and a file
    // without a thumbnail.
    auto damaged = receiptWith({QByteArray("no picture in these bytes"), std::nullopt});
    // Ten files do not fit the width of 340, so the strip has to scroll.
    QList<std::optional<QByteArray>> many;
    for (int i = 0; i < 10; ++i)
        many.append(slip(QStringLiteral("Shop %1").arg(i + 1), paper, QSize(300, 400)));
    auto longStrip = receiptWith(many);
    if (!context.save().ok())
        std::exit(1);

    // Draws the preview and the strip for one receipt. `then` runs once the pictures are there and
    // can open a menu or start a drag; an empty function leaves the views as they are.
    const auto pane = [&](const std::shared_ptr<core::Receipt>& receipt, const QString& name,
                          Qt::LayoutDirection direction,
                          const std::function<void(ui::AttachmentPreview&, ui::AttachmentStrip&)>& then) {
        QWidget window;
        window.setLayoutDirection(direction);
        auto* column = new QVBoxLayout(&window);
        auto* preview = new ui::AttachmentPreview(model, &window);
        auto* strip = new ui::AttachmentStrip(model, &window);
        strip->setCapture(&capture);
        // The views hand the opening of a file to these functions. Here they do nothing, so no
        // viewer or other program is started.
        const ui::AttachmentOpeners openers{[](const QUuid&) {}, [](const QUuid&) {},
                                            [](const QUuid&) { return true; }, [](const QUuid&) {}};
        preview->setOpeners(openers);
        strip->setOpeners(openers);
        column->addWidget(preview, 1);
        column->addWidget(strip);
        preview->setReceipt(receipt);
        strip->setReceipt(receipt);
        window.resize(340, 520);
        window.show();
        // The pictures are decoded in the background.
        for (int round = 0; round < 3; ++round) {
            // First the workers finish, then their results are delivered and drawn. A result can
            // lead to further work, so this is done three times.
            QThreadPool::globalInstance()->waitForDone();
            drawSettled();
        }
        if (then)
            then(*preview, *strip);
        drawSettled();
        QList<QWidget*> popups;
        // `then` returns nothing, so menus it opened are found among the top-level windows. A menu
        // that exists but is not open is passed over.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMenu*>(top) && top->isVisible())
                popups.append(top);
        }
        saveWithPopups(window, popups, name);
        // Closing also deletes the menus that were made for this picture, because they are set to
        // be deleted on close. Left open, they would turn up in the next picture as well.
        for (QWidget* popup : popups)
            popup->close();
    };
    pane(three, QStringLiteral("90-attachments-three"), Qt::LeftToRight, {});
    pane(none, QStringLiteral("91-attachments-none"), Qt::LeftToRight, {});
    pane(damaged, QStringLiteral("92-attachments-damaged"), Qt::LeftToRight, {});
    pane(longStrip, QStringLiteral("93-attachments-long-strip"), Qt::LeftToRight, {});
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(folder + QStringLiteral("/scan.pdf"))});
    pane(three, QStringLiteral("94-attachments-drop-targeted"), Qt::LeftToRight,
         [&](ui::AttachmentPreview&, ui::AttachmentStrip& strip) {
             // The event refers to the file list without owning it. `files` is therefore declared
             // outside and lives until after the picture.
             QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(&strip, &enter);
         });
    pane(three, QStringLiteral("95-attachments-menu"), Qt::LeftToRight,
         [&](ui::AttachmentPreview&, ui::AttachmentStrip& strip) {
             if (std::unique_ptr<QMenu> menu = strip.attachmentMenu(1)) {
                 // The pointer is released when the menu opens, since the menu has to stay after
                 // this function returns. From then on it deletes itself when it is closed.
                 menu->setAttribute(Qt::WA_DeleteOnClose);
                 // Above the strip, so that the whole menu lies over the pane.
                 const int height = menu->sizeHint().height();
                 // The position lies above the strip by the height of the menu, so the menu ends
                 // where the strip begins.
                 menu.release()->popup(strip.mapToGlobal(QPoint(60, -height)));
             }
         });
    pane(three, QStringLiteral("95-attachments-picture-menu"), Qt::LeftToRight,
         [&](ui::AttachmentPreview& preview, ui::AttachmentStrip&) {
             std::unique_ptr<QMenu> menu = preview.attachmentMenu();
             menu->setAttribute(Qt::WA_DeleteOnClose);
             // Where a right click on the picture opens it.
             menu.release()->popup(preview.mapToGlobal(QPoint(120, 160)));
         });
    pane(three, QStringLiteral("96-attachments-right-to-left"), Qt::RightToLeft, {});
}

// The attachment window: a photo of a till slip, a two-page PDF turned a
// quarter and the crop editor with a rectangle chosen.
void saveAttachmentViewer(const QString& folder)
{
    // The screens draw their own fixtures, so they are parsed in this process.
    const std::shared_ptr<capture::FileParser> previous = capture::FileParser::installed();
    // The parser is installed before any file is attached, as attaching already needs it, and the
    // former one is put back at the end.
    capture::FileParser::install(std::make_shared<testsupport::InProcessFileParser>());

    auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
    if (!opened)
        std::exit(1);
    auto container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
    auto& context = container->mainContext();
    foundation::Defaults defaults(folder + QStringLiteral("/viewer.json"));
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    ui::ReceiptActions actions(model);

    // A till slip on a dark table, photographed from above.
    QImage photo(1200, 1600, QImage::Format_RGB32);
    photo.fill(QColor(62, 58, 54));
    {
        QPainter painter(&photo);
        painter.setRenderHint(QPainter::Antialiasing);
        // The slip covers 250 to 950 across and 90 to 1510 down, on a photo of 1200 by 1600. The
        // crop rectangles further down are fractions of the whole photo and were chosen to fit it.
        const QRect sheet(250, 90, 700, 1420);
        painter.fillRect(sheet, QColor(250, 248, 240));
        QFont font = painter.font();
        font.setPixelSize(64);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(sheet.adjusted(0, 50, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("Corner Cafe"));
        font.setBold(false);
        font.setPixelSize(40);
        painter.setFont(font);
        const QStringList items{QStringLiteral("Flat white"), QStringLiteral("Croissant"),
                                QStringLiteral("Orange juice"), QStringLiteral("Granola"),
                                QStringLiteral("Sparkling water")};
        for (int i = 0; i < items.size(); ++i) {
            const int y = 330 + i * 90;
            painter.drawText(sheet.left() + 40, y, items[i]);
            painter.drawText(QRect(sheet.left(), y - 40, sheet.width() - 40, 50),
                             Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1.50").arg(i * 2 + 3));
        }
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(sheet.left() + 40, 900, QStringLiteral("TOTAL"));
        painter.drawText(QRect(sheet.left(), 860, sheet.width() - 40, 50), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("32.50"));
    }
    QByteArray photoBytes;
    {
        // The buffer is in a block of its own, so it is closed before the bytes are used.
        QBuffer buffer(&photoBytes);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG", 88);
    }
    // A two-page bill with a heading and lines of text.
    QByteArray pdf = "%PDF-1.4\n";
    {
        // The place in this list is the number of the object: 1 is the catalogue, 2 the page tree,
        // 3 and 4 the pages, 5 and 6 their contents and 7 the font. The references inside the
        // texts, such as 5 0 R, rely on this order.
        QList<QByteArray> objects;
        const auto page = [](int number) {
            // PDF measures from the lower left corner, so 740 is near the top of a page 792 points
            // high. The lines of text go down from there, from 600 to 140 in steps of 20.
            QByteArray content = "BT /F1 22 Tf 60 740 Td (Harbour Energy - page " +
                                 QByteArray::number(number) +
                                 ") Tj ET\n0.85 0.9 1 rg 60 640 492 60 re f\n0 g\n";
            for (int line = 0; line < 24; ++line)
                content += "BT /F1 12 Tf 60 " + QByteArray::number(600 - line * 20) + " Td (Usage line " +
                           QByteArray::number(line + 1) + " ............ " +
                           QByteArray::number(line * 4 + 7) + ".20) Tj ET\n";
            return content;
        };
        objects << "<< /Type /Catalog /Pages 2 0 R >>"
                << "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"
                << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font "
                   "<< /F1 7 0 R >> >> >>"
                << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /Font "
                   "<< /F1 7 0 R >> >> >>";
        for (int number : {1, 2}) {
            const QByteArray content = page(number);
            // The length counts the bytes of the content only, without the line break before
            // endstream.
            objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                           "\nendstream";
        }
        objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
        QList<qsizetype> offsets;
        for (qsizetype i = 0; i < objects.size(); ++i) {
            // The place of an object is noted just before it is written, because the table at the
            // end has to name the exact byte at which it begins. The first line of the file has
            // nine bytes, so the first object begins at 9.
            offsets << pdf.size();
            pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        const qsizetype xref = pdf.size();
        // The table has one entry more than there are objects, since number 0 is always the free
        // entry: seven objects give a count of eight.
        pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
        // Each entry has to be exactly 20 bytes long, so the offset is filled up with zeros to ten
        // digits and a space stands before the line break. The offset 9 becomes 0000000009.
        for (qsizetype offset : offsets)
            pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
               " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    }
    auto receipt = core::Receipt::make(foundation::Decimal(32), QStringLiteral("USD"));
    context.insert(receipt);
    receipt->setMerchantName(QStringLiteral("Corner Cafe"));
    // The type of each file is found from its bytes and name as for a file a person adds. If
    // either is refused the run ends, since the viewers below open these two.
    auto photoFile = capture::AttachmentActions::attachData(photoBytes, QStringLiteral("slip.jpg"), *receipt);
    auto pdfFile = capture::AttachmentActions::attachData(pdf, QStringLiteral("bill.pdf"), *receipt);
    if (!photoFile || !pdfFile)
        std::exit(1);
    (*pdfFile)->setRotationQuarterTurns(1);
    if (!context.save().ok())
        std::exit(1);

    // Opens a viewer for one file, lets `before` bring it into the wanted state, and waits until
    // `ready` says that the state is on the screen, for at most ten seconds. Each picture has a
    // viewer of its own, so only what is stored with the file carries over to the next.
    const auto shoot = [&](const QUuid& id, const QString& name,
                           const std::function<void(ui::AttachmentViewer&)>& before,
                           const std::function<bool(ui::AttachmentViewer&)>& ready) {
        ui::AttachmentViewer viewer(id, container, &model);
        viewer.resize(760, 900);
        viewer.show();
        if (before)
            before(viewer);
        QElapsedTimer clock;
        clock.start();
        while (!ready(viewer) && clock.elapsed() < 10000) {
            QThreadPool::globalInstance()->waitForDone(50);
            drawSettled();
        }
        drawSettled();
        save(viewer, name);
    };
    using Display = ui::AttachmentViewer::Display;
    shoot((*photoFile)->id(), QStringLiteral("97-viewer-photo"), {},
          [](ui::AttachmentViewer& v) { return v.display() == Display::image; });
    // The pages are drawn in the background, one by one. The picture waits until both are there.
    shoot((*pdfFile)->id(), QStringLiteral("98-viewer-pdf-turned"), {}, [](ui::AttachmentViewer& v) {
        return v.pdfView() && !v.pdfView()->page(0).isNull() && !v.pdfView()->page(1).isNull();
    });
    shoot((*photoFile)->id(), QStringLiteral("99-viewer-crop-editor"),
          [](ui::AttachmentViewer& v) {
              v.beginCrop();
              // The rectangle is given in fractions of the photo. It begins at 240,72 and is 720
              // by 912 pixels large, which takes in the whole width of the slip from its heading
              // to the line with the total.
              v.setCropRect(QRectF(0.2, 0.045, 0.6, 0.57));
          },
          [](ui::AttachmentViewer& v) { return v.display() == Display::cropEditor; });
    // Turned a quarter to the right: the stored crop is cleared first, so
    // the whole photo shows on its side.
    shoot(
        (*photoFile)->id(), QStringLiteral("99-viewer-photo-turned"),
        [](ui::AttachmentViewer& v) {
            v.resetCrop();
            // Upright the photo is 1200 pixels wide and on its side 1600. The test below asks for
            // more than 1500, so it does not take the photo as it was before the turn.
            v.rotate(1);
        },
        [](ui::AttachmentViewer& v) { return v.display() == Display::image && v.picture().width() > 1500; });
    shoot((*photoFile)->id(), QStringLiteral("99-viewer-crop-editor-turned"),
          [](ui::AttachmentViewer& v) {
              v.beginCrop();
              // This rectangle is chosen on the turned photo, so its fractions refer to the photo
              // as it is shown and not as it is stored.
              v.setCropRect(QRectF(0.05, 0.2, 0.6, 0.6));
          },
          [](ui::AttachmentViewer& v) { return v.display() == Display::cropEditor; });
    capture::FileParser::install(previous);
}

// The inspector beside the list: empty, one receipt in each reading state in
// the compact and the standard layout, both regions, a document type with
// its own names, the notices, long, right-to-left and empty values, and
// several receipts.
void saveInspector(const QString& folder)
{
    using core::ExtractedReceipt;
    using core::Receipt;
    using foundation::Decimal;
    auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
    if (!opened)
        std::exit(1);
    auto container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
    auto& context = container->mainContext();
    // The settings record of the library is fetched, or made for this region. It is kept because
    // the region is changed further down, to draw the same receipts under other rules.
    auto settings = core::LibrarySettings::current(context, core::RegionProfile::unitedStates);
    if (!settings.ok())
        std::exit(1);
    auto groceries = core::ReceiptCategory::make(QStringLiteral("Groceries"), QStringLiteral("cart"),
                                                 QStringLiteral("#34C759"));
    context.insert(groceries);
    auto invoice = core::DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text"));
    // The plain entries give the order of the fields, and those with an equals sign the names this
    // type has for them: Amount due for the total and Supplier for the merchant.
    invoice->setFieldOrder({QStringLiteral("merchant"), QStringLiteral("total"), QStringLiteral("taxID"),
                            QStringLiteral("name.total=Amount due"),
                            QStringLiteral("name.merchant=Supplier")});
    invoice->setHiddenFields({QStringLiteral("tip"), QStringLiteral("warranty")});
    context.insert(invoice);
    const foundation::Date spring =
        foundation::Date::fromDateTime(QDateTime(QDate(2026, 4, 20), QTime(12, 0)));
    // The common base of the receipts below. Each waits for review and has the spring date and the
    // category; what makes a case special is changed afterwards.
    const auto receipt = [&](const QString& merchant, const char* total, core::ExtractionState state) {
        auto made = Receipt::make(*Decimal::fromString(QString::fromLatin1(total)), QStringLiteral("USD"));
        if (!merchant.isEmpty())
            made->setMerchantName(merchant);
        made->setPurchaseDate(spring);
        made->setReviewState(core::ReviewState::needsReview);
        made->setExtractionState(state);
        made->setCategory(groceries);
        context.insert(made);
        return made;
    };
    // Gives a receipt the result of a reading. The merchant is the one the receipt has, with the
    // certainty the caller wants, while the total is always read as 42.10 with 0.95. The receipts
    // that use this therefore have a total of 42.10 as well.
    const auto read = [](Receipt& made, double merchantConfidence) {
        ExtractedReceipt result;
        result.setValue(ExtractedReceipt::Value{made.merchantName().value_or(QString()), merchantConfidence,
                                                ExtractedReceipt::Source::ocr},
                        ExtractedReceipt::Field::merchant);
        result.setValue(ExtractedReceipt::Value{QStringLiteral("42.10"), 0.95, ExtractedReceipt::Source::ocr},
                        ExtractedReceipt::Field::total);
        made.setExtracted(result);
    };
    using State = core::ExtractionState;
    auto sure = receipt(QStringLiteral("Corner Bakery"), "42.10", State::done);
    read(*sure, 0.95);
    sure->setNotes(QStringLiteral("Bread and coffee for the office."));
    // The name looks misread, with a zero for an o and a v for a y, and its certainty is low.
    // Without a date the inspector has a second thing to point out.
    auto unsure = receipt(QStringLiteral("C0rner Bakerv"), "42.10", State::done);
    read(*unsure, 0.41);
    unsure->setPurchaseDate(std::nullopt);
    auto failed = receipt(QStringLiteral("Hardware Store"), "18.00", State::failed);
    auto reading = receipt(QString(), "0", State::pending);
    // The reading is done but found nothing, which is not the same as no reading at all. The
    // receipt below it was not read and has a file.
    auto noAmounts = receipt(QStringLiteral("Newsletter"), "0", State::done);
    noAmounts->setExtracted(ExtractedReceipt{});
    auto notRead = receipt(QStringLiteral("Pharmacy"), "9.99", State::none);
    auto scan =
        core::ReceiptAttachment::make(QStringLiteral("public.png"), QStringLiteral("pharmacy-scan.png"));
    context.insert(scan);
    notRead->setAttachments({scan});
    // The twin and the original have the same content hash, which is what marks them as
    // duplicates. Shop and amount agree too. The original is confirmed already, while the twin
    // still waits for review.
    auto twin = receipt(QStringLiteral("Corner Bakery"), "42.10", State::done);
    twin->setContentHash(QStringLiteral("same"));
    twin->setQrPayload(QStringLiteral("https://receipts.example.org/r/8841"));
    auto original = receipt(QStringLiteral("Corner Bakery"), "42.10", State::done);
    original->setContentHash(QStringLiteral("same"));
    original->setReviewState(core::ReviewState::confirmed);
    auto deleted = receipt(QStringLiteral("Old Cinema"), "12.00", State::none);
    // A fixed day of deletion, so the text about it does not depend on the day of the run.
    deleted->setDeletedAt(foundation::Date::fromDateTime(QDateTime(QDate(2026, 3, 1), QTime(9, 0))));
    // Long values in each place where the inspector has little room: the shop, the amount, the
    // notes and the document number.
    auto longValues = receipt(QStringLiteral("The Extraordinarily Long-Named Neighbourhood Cooperative "
                                             "Grocery & Delicatessen of Upper Riverside"),
                              "123456789.99", State::none);
    longValues->setNotes(
        QStringLiteral("A very long note that goes on about the purchase, the people who were "
                       "there, why it was bought and what it is for, over several lines."));
    longValues->setDocumentNumber(QStringLiteral("INV-2026-000000000000123456789"));
    auto rightToLeft = receipt(QStringLiteral("מאפיית השכונה"), "64.00", State::none);
    rightToLeft->setNotes(QStringLiteral("خبز وقهوة للمكتب"));
    rightToLeft->setReviewState(core::ReviewState::confirmed);
    // Made without the common base, so it has neither shop, date nor category.
    auto empty = Receipt::make(Decimal(0), QStringLiteral("USD"));
    context.insert(empty);
    auto typed = receipt(QStringLiteral("Acme Supplies"), "1200.00", State::none);
    typed->setReviewState(core::ReviewState::confirmed);
    typed->setDocumentType(invoice);
    typed->setMerchantTaxID(QStringLiteral("EL094014201"));
    if (!context.save().ok())
        std::exit(1);

    foundation::Defaults defaults(folder + QStringLiteral("/inspector.json"));
    defaults.setValue(QStringLiteral("showsReturns"), true);
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    ui::ReceiptActions actions(model);
    ui::CaptureCoordinator capture(model);
    // Draws the inspector for a selection. Layout, scope and selection are set in the model and
    // the settings first, and the inspector is built after that, so it opens in its final state.
    const auto shoot = [&](const QList<std::shared_ptr<Receipt>>& selected, bool compact, const QString& name,
                           Qt::LayoutDirection direction = Qt::LeftToRight) {
        defaults.setValue(QStringLiteral("inspectorCompact"), compact);
        // A deleted receipt is found only in Recently Deleted, so for a single deleted one the
        // scope changes to it. An empty selection fails the first test and does not reach `first`,
        // which needs an element.
        model.setScope(selected.size() == 1 && selected.first()->deletedAt()
                           ? core::ReceiptFilter::Scope::recentlyDeleted()
                           : core::ReceiptFilter::Scope::all());
        model.reload();
        QSet<QUuid> ids;
        for (const auto& each : selected)
            ids.insert(each->id());
        model.setSelection(ids);
        ui::ReceiptInspector inspector(model, actions, &capture);
        inspector.setLayoutDirection(direction);
        inspector.resize(340, 940);
        inspector.show();
        drawSettled();
        drawSettled();
        writePicture(inspector.grab().toImage(), name);
    };
    shoot({}, true, QStringLiteral("inspector-01-no-selection"));
    shoot({sure}, true, QStringLiteral("inspector-02-compact-read"));
    shoot({sure}, false, QStringLiteral("inspector-03-standard-read"));
    shoot({unsure}, true, QStringLiteral("inspector-04-compact-unsure"));
    shoot({unsure}, false, QStringLiteral("inspector-05-standard-unsure"));
    shoot({failed}, true, QStringLiteral("inspector-06-compact-failed"));
    shoot({reading}, true, QStringLiteral("inspector-07-compact-reading"));
    shoot({noAmounts}, false, QStringLiteral("inspector-08-standard-no-amounts"));
    shoot({notRead}, true, QStringLiteral("inspector-09-compact-not-read"));
    shoot({twin}, true, QStringLiteral("inspector-10-compact-duplicate-qr"));
    shoot({twin}, false, QStringLiteral("inspector-11-standard-duplicate-qr"));
    shoot({deleted}, true, QStringLiteral("inspector-12-compact-deleted"));
    shoot({deleted}, false, QStringLiteral("inspector-13-standard-deleted"));
    shoot({longValues}, true, QStringLiteral("inspector-14-compact-long"));
    shoot({rightToLeft}, true, QStringLiteral("inspector-15-compact-right-to-left"), Qt::RightToLeft);
    shoot({empty}, false, QStringLiteral("inspector-16-standard-empty"));
    shoot({typed}, true, QStringLiteral("inspector-17-compact-invoice-us"));
    (*settings)->setRegion(core::RegionProfile::greece);
    // The change of region is saved before the pictures are drawn, as the inspector takes the
    // region from the library's settings.
    if (!context.save().ok())
        std::exit(1);
    shoot({sure}, true, QStringLiteral("inspector-18-compact-greece"));
    shoot({typed}, false, QStringLiteral("inspector-19-standard-invoice-greece"));
    shoot({sure, unsure, failed}, true, QStringLiteral("inspector-20-several"));
    // The dark look: fields, switches and pop-ups keep their edges.
    app::Appearance::apply(app::Appearance::Mode::dark);
    shoot({sure}, true, QStringLiteral("inspector-18-compact-greece-dark"));
    shoot({typed}, false, QStringLiteral("inspector-19-standard-invoice-greece-dark"));
    shoot({sure, unsure, failed}, true, QStringLiteral("inspector-20-several-dark"));
    app::Appearance::apply(app::Appearance::Mode::light);

    // A currency read with little confidence, beside a total read sure.
    auto unsureCurrency = receipt(QStringLiteral("Corner Bakery"), "42.10", State::done);
    read(*unsureCurrency, 0.95);
    {
        // The result is copied, given a currency with a low certainty and put back, because
        // changing the copy alone would not change the receipt. Merchant and total keep their high
        // certainty, so only the currency is in doubt.
        ExtractedReceipt result = *unsureCurrency->extracted();
        result.setValue(ExtractedReceipt::Value{QStringLiteral("USD"), 0.3, ExtractedReceipt::Source::ocr},
                        ExtractedReceipt::Field::currency);
        unsureCurrency->setExtracted(result);
    }
    // Confirming a receipt without a category, then "Choose a Category".
    auto uncategorised = receipt(QStringLiteral("Corner Bakery"), "42.10", State::none);
    // The common base gave the receipt a category. It is taken away again, as its absence is what
    // leads to the question below.
    uncategorised->setCategory(nullptr);
    (*settings)->setRegion(core::RegionProfile::unitedStates);
    if (!context.save().ok())
        std::exit(1);
    shoot({unsureCurrency}, true, QStringLiteral("inspector-21-compact-unsure-currency"));
    shoot({unsureCurrency}, false, QStringLiteral("inspector-22-standard-unsure-currency"));

    // `shoot` keeps its inspector to itself, so one is built here by the same steps, and the
    // question can be answered in it.
    defaults.setValue(QStringLiteral("inspectorCompact"), true);
    model.setScope(core::ReceiptFilter::Scope::all());
    model.reload();
    model.setSelection({uncategorised->id()});
    ui::ReceiptInspector inspector(model, actions, &capture);
    inspector.resize(340, 940);
    inspector.show();
    drawSettled();
    // Confirming asks for a category first when there is none. If no question comes up the run
    // ends, as the menu could not follow.
    inspector.editor()->confirmAndNext();
    drawSettled();
    QMessageBox* question = inspector.editor()->missingCategoryQuestion();
    if (!question)
        std::exit(1);
    // The button is found by its text in the running language and clicked, as a person would do.
    for (QAbstractButton* button : question->buttons()) {
        if (button->text() == shown("qb::ui::ReceiptEditor", "Choose a Category"))
            button->click();
    }
    drawSettled();
    drawSettled();
    QList<QWidget*> popups;
    // The menu of categories opens after the question has closed, some turns later. Nothing
    // returns it, so the visible menus are looked up among the top-level windows.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu*>(top) && top->isVisible())
            popups.append(top);
    }
    if (popups.isEmpty())
        std::exit(1);
    saveWithPopups(inspector, popups, QStringLiteral("inspector-23-choose-a-category"));
    for (QWidget* popup : popups)
        popup->close();
}

// Backups of `library` in `backupsFolder`, each made the given hours ago.
void makeBackups(const QString& library, const QString& backupsFolder,
                 std::initializer_list<std::pair<double, core::LibraryBackup::Kind>> made)
{
    // The time is read once, so the distances between the backups are exact.
    const foundation::Date now = foundation::Date::now();
    for (const auto& [hoursAgo, kind] : made) {
        // The time is passed in and not taken from the clock, which allows backups of the past: 27
        // hours ago is 97200 seconds before now. The first backup that fails ends the run.
        if (!core::LibraryBackup::createBackup(library, backupsFolder, kind,
                                               now.addingSeconds(-hoursAgo * 3600)))
            std::exit(1);
    }
}

// The Backups pane's folder of copies: off, updating, filled, with files it
// could not write, a folder that is gone, a writer that failed, and the
// alert that refuses a folder in use.
void saveFolderCopies(const QString& folder)
{
    const QString library = folder + QStringLiteral("/Library");
    seedLibrary(library, 12);
    auto opened = core::LibraryStore::openContainer(library, std::nullopt);
    if (!opened)
        std::exit(1);
    std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
    {
        // Files for the receipts, and one whose bytes the library lacks.
        auto& context = container->mainContext();
        auto receipts = context.fetch<core::Receipt>(objectstore::FetchDescriptor::of<core::Receipt>());
        if (!receipts.ok())
            std::exit(1);
        // Each receipt gets a PDF with bytes of its own, apart from the first, whose file has no
        // bytes in the library. That is the file which cannot be copied in the third picture.
        for (qsizetype i = 0; i < receipts->size(); ++i) {
            auto attachment = core::ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"), std::nullopt);
            attachment->setBlob(core::AttachmentBlob::make(
                i == 0 ? std::nullopt
                       : std::optional<QByteArray>(QByteArray("%PDF-1.4 ") + QByteArray::number(i))));
            (*receipts)[i]->setAttachments({attachment});
        }
        if (!context.save().ok())
            std::exit(1);
    }
    foundation::Defaults defaults(folder + QStringLiteral("/Settings.json"));
    auto environment = ui::ReceiptFolderSync::Environment::standard();
    // The record of the copies lies beside the library in the temporary folder. A path below is
    // chosen so that writing this record fails.
    environment.manifestPath = folder + QStringLiteral("/Support/ReceiptFolder.json");
    ui::ReceiptFolderSync sync(container, defaults, environment);
    auto backupsEnvironment = ui::BackupCoordinator::Environment::standard();
    backupsEnvironment.defaults = &defaults;
    ui::BackupCoordinator coordinator(core::LibraryLocation{library}, folder + QStringLiteral("/Backups"),
                                      false, backupsEnvironment);
    // Waits for both workers, the one that writes copies and the one for backups, without a time
    // limit. WaitForMoreEvents lets the thread sleep between events, for at most 50 ms at a time.
    const auto settle = [&] {
        while (sync.isRunning() || coordinator.isWorking())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        drawSettled();
    };

    QWidget window;
    window.setWindowTitle(QStringLiteral("Backups"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new ui::BackupsSettings(coordinator,
                                              new ui::ReceiptFolderSection(sync, [](const QString&) {}),
                                              defaults, ui::BackupsSettings::Actions{}, &window));
    window.resize(620, 720);
    window.show();
    settle();
    writePicture(window.grab().toImage(), QStringLiteral("copies-01-off"));

    // This folder is in the home folder and not in the temporary one. A folder of this name is
    // removed before the copies are made, and again at the end, so nothing worth keeping may lie
    // there.
    const QString copies = QDir::homePath() + QStringLiteral("/Receipt Copies (screens)");
    QDir(copies).removeRecursively();
    QDir().mkpath(copies);
    sync.useFolder(copies);
    // The copying starts a little after the folder is chosen. The loop goes on until it has begun,
    // and the next picture catches it at work.
    while (!sync.isRunning())
        drawSettled();
    writePicture(window.grab().toImage(), QStringLiteral("copies-02-updating"));
    settle();
    writePicture(window.grab().toImage(), QStringLiteral("copies-03-done-with-a-file-not-written"));

    // The chosen folder is taken away and an update asked for, which then finds nothing to write
    // to.
    QDir(copies).removeRecursively();
    sync.updateNow();
    waitUntil([&] {
        return !sync.isRunning() && sync.status().kind == ui::ReceiptFolderSync::Status::Kind::unreachable;
    });
    drawSettled();
    writePicture(window.grab().toImage(), QStringLiteral("copies-04-unreachable"));

    {
        // A manifest that cannot be saved: the writer fails.
        QDir().mkpath(copies);
        // A plain file stands where the path of the record wants a folder. Nothing can be created
        // below a file, so saving the record fails however often it is tried.
        QFile blocker(folder + QStringLiteral("/blocker"));
        blocker.open(QIODevice::WriteOnly);
        blocker.close();
        auto failingEnvironment = environment;
        failingEnvironment.manifestPath = folder + QStringLiteral("/blocker/ReceiptFolder.json");
        // A second worker on the same settings, and so on the same chosen folder, but with the
        // record that cannot be saved. It has a section of its own in another window, so the first
        // pane is not changed.
        ui::ReceiptFolderSync failing(container, defaults, failingEnvironment);
        QWidget other;
        other.setWindowTitle(QStringLiteral("Backups"));
        auto* column = new QVBoxLayout(&other);
        column->addWidget(new ui::ReceiptFolderSection(
            failing, [](const QString&) {}, &other));
        column->addStretch(1);
        other.resize(620, 260);
        other.show();
        failing.updateNow();
        waitUntil([&] { return failing.status().kind == ui::ReceiptFolderSync::Status::Kind::failed; });
        drawSettled();
        writePicture(other.grab().toImage(), QStringLiteral("copies-05-could-not-be-updated"));
    }

    QMessageBox* alert = ui::ReceiptFolderSync::makeFolderInUseAlert(&window);
    // Not modal, so that showing it neither blocks the window behind nor waits for an answer. Both
    // are then drawn in one picture.
    alert->setWindowModality(Qt::NonModal);
    alert->show();
    drawSettled();
    saveWithPopups(window, {alert}, QStringLiteral("copies-06-folder-in-use-alert"));
    alert->close();
    delete alert;
    // The worker is stopped before the folder is removed. Otherwise it could notice the loss and
    // begin to write again.
    sync.stop();
    QDir(copies).removeRecursively();
}

// The Watched Folder pane: no folder, watching with files taken in, paused,
// unreachable, and the alert that refuses another library's folder.
void saveWatchedFolder(const QString& folder)
{
    const QString library = folder + QStringLiteral("/Library");
    seedLibrary(library, 3);
    auto opened = core::LibraryStore::openContainer(library, std::nullopt);
    if (!opened)
        std::exit(1);
    std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
    for (const char* name : {"Household", "Business 2026"}) {
        container->mainContext().insert(core::Book::make(QString::fromLatin1(name), std::nullopt));
    }
    if (!container->mainContext().save().ok())
        std::exit(1);
    foundation::Defaults defaults(folder + QStringLiteral("/Settings.json"));
    // The importer below refers to this variable and reads it for each file. Setting it to false
    // later on makes the same importer refuse what it took before.
    bool accepts = true;
    ui::WatchedFolder::Environment environment;
    // Nothing is really imported. The answer is given at once through `taken`, which tells the
    // watcher whether the file was accepted.
    environment.importer = [&accepts](const QByteArray&, const QString&, const std::optional<QUuid>&,
                                      std::function<void(bool)> taken) { taken(accepts); };
    environment.known = [](const QString&) { return false; };
    // The watcher's waiting times are cut to a hundredth, so the pictures do not have to wait for
    // them in full.
    environment.delayScale = 0.01;
    // The clock runs a minute ahead, so a file written a moment ago looks a minute old and is not
    // held back as one that may still be changing.
    environment.now = [] { return foundation::Date::now().addingSeconds(60); };
    ui::WatchedFolder watcher(defaults, QString(), environment);
    bool login = true;
    // Starting at login is played by a local variable, so the switch works in the pane without
    // touching the person's own session.
    ui::WatchedFolderSettings::LoginItem item{[&] { return login; }, [&](bool on) { login = on; }};
    QWidget window;
    window.setWindowTitle(QStringLiteral("Watched Folder"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new ui::WatchedFolderSettings(watcher, std::nullopt, *container, item, {}, &window));
    window.resize(620, 640);
    window.show();
    drawSettled();
    writePicture(window.grab().toImage(), QStringLiteral("watched-01-no-folder"));

    const QString scans = folder + QStringLiteral("/Scans");
    QDir().mkpath(scans);
    watcher.useFolder(scans);
    drawSettled();
    writePicture(window.grab().toImage(), QStringLiteral("watched-02-watching"));
    // The number at the end makes the contents differ, so these are three files and not the same
    // one three times.
    for (int i = 0; i < 3; ++i) {
        QFile file(scans + QStringLiteral("/scan %1.pdf").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write("%PDF-1.4\n%%EOF\n" + QByteArray::number(i));
    }
    // The watcher takes files in its own time, so the picture waits until it has counted all
    // three.
    waitUntil([&] { return watcher.added() == 3; });
    writePicture(window.grab().toImage(), QStringLiteral("watched-03-files-added"));

    accepts = false;
    {
        // Written in a block, so the file is closed and complete before the wait begins.
        QFile file(scans + QStringLiteral("/refused.pdf"));
        file.open(QIODevice::WriteOnly);
        file.write("%PDF-1.4\n%%EOF\nrefused");
    }
    waitUntil([&] { return watcher.status() == ui::WatchedFolder::Status::paused; });
    writePicture(window.grab().toImage(), QStringLiteral("watched-04-paused"));
    // Removing the watched folder leads from the paused state to the unreachable one. The order of
    // the pictures follows from this: nothing can be watched afterwards.
    QDir(scans).removeRecursively();
    waitUntil([&] { return watcher.status() == ui::WatchedFolder::Status::unreachable; });
    writePicture(window.grab().toImage(), QStringLiteral("watched-05-unreachable"));

    QMessageBox* alert = ui::WatchedFolder::makeWatchedElsewhereAlert(&window, QStringLiteral("Taxes 2025"));
    alert->setWindowModality(Qt::NonModal);
    alert->show();
    drawSettled();
    saveWithPopups(window, {alert}, QStringLiteral("watched-06-watched-elsewhere-alert"));
    alert->close();
    delete alert;
    // Stopped before this function returns, while the settings and the functions it uses are still
    // there.
    watcher.stopWatching();
}

// A scanner library of the screens' own: two scanners, a feeder, and a
// page that comes when the screen lets it.
class ScreenScanner final : public scanner::ScannerBackend {
public:
    // Shared between the screen and the scanner it has handed over, so the screen can still steer
    // that scanner. The two flags that change during a scan are atomic, because pages are made on
    // another thread. `none` is set before a scanner is made and then left alone, so it needs no
    // such care.
    struct Control {
        std::atomic_bool holdPage{false};
        std::atomic_bool jam{false};
        bool none = false;
    };
    explicit ScreenScanner(std::shared_ptr<Control> control)
        : control_(std::move(control))
    {}

    foundation::Result<QList<scanner::ScannerDevice>, scanner::ScanError> devices() override
    {
        if (control_->none)
            return QList<scanner::ScannerDevice>{};
        return QList<scanner::ScannerDevice>{
            {QStringLiteral("usb:001:004"), QStringLiteral("Desk"), QStringLiteral("Document Scanner 300"),
             QStringLiteral("flatbed scanner")},
            {QStringLiteral("net:office"), QStringLiteral("Office"), QStringLiteral("Sheetfed Scanner"),
             QStringLiteral("sheetfed scanner")},
            // A second one of the first's model, told apart in the list.
            {QStringLiteral("usb:001:007"), QStringLiteral("Desk"), QStringLiteral("Document Scanner 300"),
             QStringLiteral("flatbed scanner")}};
    }
    foundation::Result<QList<scanner::ScanOption>, scanner::ScanError> open(const QString&) override
    {
        // Any name opens, as there is nothing behind it. The options are the same for each of the
        // devices listed.
        open_ = true;
        return options();
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    foundation::Result<QList<scanner::ScanOption>, scanner::ScanError> options() override
    {
        // The list is built anew on each call from what was set so far, with a default for what
        // was not. After setOption a caller therefore gets the new value back in the list, as it
        // would from a real device.
        scanner::ScanOption source;
        source.name = "source";
        source.type = scanner::ScanOption::Type::text;
        source.active = source.settable = true;
        source.choices = {QStringLiteral("Flatbed"), QStringLiteral("ADF Duplex")};
        source.value = values_.value("source", QStringLiteral("Flatbed"));
        // Copied from the source option to keep its type and flags. Name, choices and value are
        // then replaced, and each of the three has to be.
        scanner::ScanOption mode = source;
        mode.name = "mode";
        mode.choices = {QStringLiteral("Color"), QStringLiteral("Gray"), QStringLiteral("Lineart")};
        mode.value = values_.value("mode", QStringLiteral("Color"));
        scanner::ScanOption resolution;
        resolution.name = "resolution";
        resolution.type = scanner::ScanOption::Type::integer;
        resolution.unit = scanner::ScanOption::Unit::dpi;
        resolution.active = resolution.settable = true;
        resolution.values = {75, 150, 300, 600, 1200};
        // 150 until something else is set. The window chooses 300 by itself when a scanner is
        // opened, and saveScannerWindow waits for that.
        resolution.value = values_.value("resolution", 150);
        QList<scanner::ScanOption> options{source, mode, resolution};
        // A glass of 216 by 297 mm.
        for (const char* name : {"tl-x", "tl-y", "br-x", "br-y"}) {
            scanner::ScanOption corner;
            corner.name = name;
            corner.type = scanner::ScanOption::Type::fixed;
            corner.unit = scanner::ScanOption::Unit::millimetre;
            corner.active = corner.settable = true;
            // The second letter tells the corners apart and the last one the axis: tl-x and tl-y
            // start at 0, br-x at 216 and br-y at 297. Unless changed, the scan area is thus the
            // whole glass.
            const double far = name[1] == 'l' ? 0 : name[3] == 'x' ? 216 : 297;
            corner.range = scanner::ScanOption::Range{0, name[3] == 'x' ? 216.0 : 297.0, 0};
            corner.value = values_.value(name, far);
            options.append(corner);
        }
        return options;
    }
    foundation::Result<QList<scanner::ScanOption>, scanner::ScanError>
    setOption(const QByteArray& name, const QVariant& value) override
    {
        // The value is kept under its name without a check against the choices or the range. The
        // options are returned again, since one setting can change others on a real scanner.
        values_[name] = value;
        return options();
    }
    foundation::Result<scanner::ScannedPage, scanner::ScanError>
    scanPage(const std::function<void(double)>& progress, const std::atomic_bool& cancel) override
    {
        // A jam is reported before any progress, as a feeder does that takes in no paper.
        if (control_->jam)
            return scanner::ScanError{scanner::ScanError::Kind::jammed,
                                      QStringLiteral("Document feeder jammed")};
        // Reporting 0.42 moves the progress bar off zero. saveScannerWindow waits for exactly that
        // before it draws the running scan.
        progress(0.42);
        // The page is held back here while the picture of the running scan is taken. This runs on
        // a thread of its own, so the window stays alive meanwhile. Cancelling also ends the wait,
        // which keeps a closing window from waiting for a page.
        while (control_->holdPage && !cancel)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (cancel)
            return scanner::ScanError{scanner::ScanError::Kind::cancelled, {}};
        QImage page(620, 900, QImage::Format_RGB888);
        page.fill(QColor(236, 236, 232));
        QPainter painter(&page);
        // The paper covers 320 by 780 of the 620 by 900 pixels, from 150,60. In fractions that is
        // about 0.24, 0.07, 0.52 and 0.87, close to the area which saveScannerWindow chooses on
        // the overview.
        painter.fillRect(QRect(150, 60, 320, 780), Qt::white);
        painter.setPen(Qt::black);
        QFont font = painter.font();
        font.setPixelSize(22);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRect(150, 100, 320, 40), Qt::AlignCenter, QStringLiteral("CORNER CAFE"));
        font.setBold(false);
        font.setPixelSize(16);
        painter.setFont(font);
        int y = 180;
        for (const char* line : {"Flat white      4.20", "Croissant       3.10", "Orange juice    3.90", "",
                                 "TOTAL          11.20", "", "Card ****4821"}) {
            painter.drawText(QRect(180, y, 280, 24), Qt::AlignLeft, QString::fromLatin1(line));
            y += 30;
        }
        painter.end();
        // The page is given with its resolution, 150 dots per inch, as its pixels alone do not
        // tell the size of the paper. The resolution is the same whatever the options say.
        return scanner::ScannedPage{page, 150};
    }
    void endScan() override {}

private:
    std::shared_ptr<Control> control_;
    QHash<QByteArray, QVariant> values_;
    bool open_ = false;
};

// The "Scan from Scanner" window: scanners listed, one chosen, its
// overview, a scan under way, scans added, a failure and no scanners.
void saveScannerWindow()
{
    ui::Symbols::installTheme();
    auto control = std::make_shared<ScreenScanner::Control>();
    int accepted = 0;
    // The window makes its scanner itself through this function. Each one made gets the same
    // control, so the flags set here reach it.
    auto make = [control] { return std::make_unique<ScreenScanner>(control); };
    // The first function receives each finished scan. Here it only counts and answers that the
    // scan was taken, so no library is needed.
    auto view = std::make_unique<ui::ScanFromScannerView>(
        [&accepted](const QByteArray&, const QString&) {
            ++accepted;
            return true;
        },
        make);
    view->setWindowTitle(QStringLiteral("Scan from Scanner"));
    view->setLibraryName(QStringLiteral("Household"));
    view->resize(980, 660);
    view->show();
    ui::ScannerPanel& panel = *view->panel();
    ui::ScannerControls& controls = *panel.scannerView();
    // The scanners are looked for in the background. Three is the number that ScreenScanner lists.
    waitUntil([&] { return panel.browser()->count() == 3; });
    drawSettled();
    writePicture(view->grab().toImage(), QStringLiteral("scanner-01-choose-a-scanner"));

    panel.browser()->item(0)->setSelected(true);
    // The controls are ready once the scanner's options are read and the resolution is set, so the
    // wait asks for both: a button that can be pressed and 300 in the box.
    waitUntil([&] {
        return controls.scanButton()->isEnabled() &&
               controls.resolutionBox()->currentText().startsWith(u"300");
    });
    writePicture(view->grab().toImage(), QStringLiteral("scanner-02-scanner-chosen"));

    controls.overviewButton()->click();
    // An overview is a scan as well, so its end is told by the same function as that of a real
    // one.
    waitUntil([&] { return !controls.isScanning(); });
    drawSettled();
    writePicture(view->grab().toImage(), QStringLiteral("scanner-03-overview"));
    // The receipt's part of the glass chosen on the overview.
    controls.previewLabel()->setArea(QRectF(0.24, 0.07, 0.52, 0.86));
    drawSettled();
    writePicture(view->grab().toImage(), QStringLiteral("scanner-03-overview-area-chosen"));

    // The flag is set before the scan starts, otherwise the page could be finished before the
    // picture is taken.
    control->holdPage = true;
    controls.scan();
    waitUntil([&] { return controls.progressBar()->value() > 0; });
    drawSettled();
    writePicture(view->grab().toImage(), QStringLiteral("scanner-04-scanning"));
    // Letting the page go finishes the first scan. Two more follow without being held, so the list
    // below has three.
    control->holdPage = false;
    waitUntil([&] { return !controls.isScanning(); });
    for (int i = 0; i < 2; ++i) {
        controls.scan();
        waitUntil([&] { return !controls.isScanning(); });
    }
    drawSettled();
    writePicture(view->grab().toImage(), QStringLiteral("scanner-05-scans-added"));

    // The next scan fails at once with a jam. The wait is for the failure to reach the window, as
    // it comes from the other thread.
    control->jam = true;
    controls.scan();
    waitUntil([&] { return view->failure().has_value(); });
    drawSettled();
    writePicture(view->grab().toImage(), QStringLiteral("scanner-06-failure"));
    control->jam = false;
    // The window is destroyed before the next one is made, and its scanner goes with it.
    view.reset();

    auto none = std::make_shared<ScreenScanner::Control>();
    none->none = true;
    // A control of its own with `none` set, so this window finds no scanner. The button to look
    // again becomes usable when the search is over, which is the sign to draw.
    ui::ScanFromScannerView empty([](const QByteArray&, const QString&) { return false; },
                                  [none] { return std::make_unique<ScreenScanner>(none); });
    empty.resize(980, 660);
    empty.show();
    waitUntil([&] { return empty.panel()->lookAgainButton()->isEnabled(); });
    drawSettled();
    writePicture(empty.grab().toImage(), QStringLiteral("scanner-07-no-scanners"));
}

// What Check for Updates… tells: a newer version, with the software
// centre to install it, none newer, and a check that failed.
void saveUpdateChecks()
{
    QWidget window;
    window.resize(720, 480);
    window.show();
    // The command that opens the software centre, given as program and argument. The message
    // offers it, and an empty list stands for a computer without one.
    const QStringList centre{QStringLiteral("gnome-software"), QStringLiteral("--mode=updates")};
    // Each answer is a check that is already over, so nothing is asked of the network. The table
    // covers a newer version with and without a software centre, no newer version, and a check
    // that failed with its reason.
    const struct {
        updates::UpdateCheck check;
        QStringList centre;
        const char* name;
    } answers[] = {
        {{updates::UpdateCheck::Outcome::newer, QStringLiteral("0.2.0-1"), {}}, centre, "updates-01-newer"},
        {{updates::UpdateCheck::Outcome::newer, QStringLiteral("0.2.0-1"), {}},
         {},
         "updates-02-newer-no-centre"},
        {{updates::UpdateCheck::Outcome::upToDate, {}, {}}, centre, "updates-03-up-to-date"},
        {{updates::UpdateCheck::Outcome::failed, {}, QStringLiteral("Cannot fetch sources: no network")},
         centre,
         "updates-04-failed"},
    };
    for (const auto& answer : answers) {
        QMessageBox* box = app::Updater::showCheck(&window, answer.check, answer.centre);
        drawSettled();
        save(*box, QString::fromLatin1(answer.name));
        box->close();
    }
}

// The Backups pane with backups of every kind, a selection and a failure;
// the pane of a library without backups; the restore question; the sheet
// and outcome of a backup from the menu; and a save that failed for real.
void saveBackups(const QString& folder)
{
    const QString library = folder + QStringLiteral("/Library");
    const QString backupsFolder = folder + QStringLiteral("/Backups");
    seedLibrary(library, 30);
    using Kind = core::LibraryBackup::Kind;
    // Five backups of the three kinds, from about eight days to two hours old, so the pane shows
    // near and distant times side by side.
    makeBackups(library, backupsFolder,
                {{200.0, Kind::automatic},
                 {52.0, Kind::beforeRestore},
                 {27.0, Kind::automatic},
                 {5.0, Kind::manual},
                 {2.0, Kind::automatic}});
    foundation::Defaults defaults(folder + QStringLiteral("/Settings.json"));
    defaults.setValue(QStringLiteral("syncsWithICloud"), true);
    auto environment = ui::BackupCoordinator::Environment::standard();
    environment.defaults = &defaults;
    ui::BackupCoordinator coordinator(core::LibraryLocation{library}, backupsFolder, false, environment);
    // Runs the event loop until the coordinator neither works nor restores. There is no time
    // limit, so both have to come to an end by themselves.
    const auto settle = [&] {
        while (coordinator.isWorking() || coordinator.isRestoring())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        drawSettled();
    };

    QWidget window;
    window.setWindowTitle(QStringLiteral("Backups"));
    auto* layout = new QVBoxLayout(&window);
    auto* pane =
        new ui::BackupsSettings(coordinator, nullptr, defaults, ui::BackupsSettings::Actions{}, &window);
    layout->addWidget(pane);
    window.resize(620, 560);
    window.show();
    drawSettled();
    writePicture(window.grab().toImage(), QStringLiteral("backups-01-pane"));

    // A restore that cannot be asked for shows why under the list.
    pane->setSelection(coordinator.backups().at(1).path);
    // The folder given here is not a backup, so the restore is refused. The coordinator keeps the
    // reason, and the pane shows it under its list.
    coordinator.restore(folder);
    settle();
    writePicture(window.grab().toImage(), QStringLiteral("backups-02-pane-selection-and-failure"));

    // This time the button is pressed for the backup selected above. The question comes before
    // anything happens, and rejecting it leaves the library as it is.
    pane->restoreButton()->click();
    drawSettled();
    if (auto* question = window.findChild<QMessageBox*>(QStringLiteral("restoreQuestion"))) {
        saveWithPopups(window, {question}, QStringLiteral("backups-03-restore-question"));
        question->reject();
    }

    {
        // A second coordinator on a folder for backups that does not exist, which gives the pane
        // without backups.
        ui::BackupCoordinator empty(core::LibraryLocation{library}, folder + QStringLiteral("/None"), true,
                                    environment);
        QWidget other;
        auto* column = new QVBoxLayout(&other);
        column->addWidget(
            new ui::BackupsSettings(empty, nullptr, defaults, ui::BackupsSettings::Actions{}, &other));
        other.resize(620, 460);
        other.show();
        drawSettled();
        writePicture(other.grab().toImage(), QStringLiteral("backups-04-pane-no-backups"));
    }

    // The library window: a backup from the menu, then a save the store
    // refuses.
    auto opened = core::LibraryStore::openContainer(library, std::nullopt);
    if (!opened)
        std::exit(1);
    std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    ui::ReceiptActions actions(model);
    ui::LibraryWindow libraryWindow(model, actions, nullptr);
    libraryWindow.resize(1240, 780);
    libraryWindow.show();
    drawSettled();
    // Looked up again on each use, because the feedback may be made only when there is something
    // to tell. Each use tests it before asking for its sheet or alert.
    const auto feedback = [&] { return libraryWindow.findChild<ui::ManualBackupFeedback*>(); };
    // The state is set on the model directly and no backup is made. The window shows what belongs
    // to the state: a sheet while working, an alert at the end.
    model.setManualBackup(ui::ManualBackup::working());
    drawSettled();
    if (feedback() && feedback()->sheet()) {
        feedback()->sheet()->adjustSize();
        saveWithPopups(libraryWindow, {feedback()->sheet()},
                       QStringLiteral("backups-05-menu-backup-working"));
    }
    // Between two states the model is set to none, so the sheet or alert of the last one goes
    // before the next comes.
    model.setManualBackup(std::nullopt);
    model.setManualBackup(ui::ManualBackup::done());
    drawSettled();
    if (feedback() && feedback()->alert())
        saveWithPopups(libraryWindow, {feedback()->alert()}, QStringLiteral("backups-06-menu-backup-made"));
    model.setManualBackup(std::nullopt);
    model.setManualBackup(ui::ManualBackup::failed(ui::BackupCoordinator::describe(
        core::LibraryBackup::BackupError::sqlite(QStringLiteral("disk I/O error")))));
    drawSettled();
    if (feedback() && feedback()->alert())
        saveWithPopups(libraryWindow, {feedback()->alert()}, QStringLiteral("backups-07-menu-backup-failed"));
    model.setManualBackup(std::nullopt);

    ui::SaveStatus& status = ui::SaveStatus::shared();
    status.setShowsAlert(false);
    {
        // The trigger is put into the database through a connection of its own. It makes SQLite
        // refuse each change to a stored receipt with the text of a full disk, so the save below
        // fails in the store itself. Adding receipts would still work, as it stands before updates
        // only.
        sqlite3* database = nullptr;
        if (sqlite3_open(QFile::encodeName(library + QStringLiteral("/Library.store")).constData(),
                         &database) != SQLITE_OK ||
            sqlite3_exec(
                database,
                "CREATE TRIGGER refuse BEFORE UPDATE ON ZRECEIPT BEGIN SELECT RAISE(ABORT, 'database or "
                "disk is full'); END;",
                nullptr, nullptr, nullptr) != SQLITE_OK)
            std::exit(1);
        sqlite3_close(database);
    }
    auto receipts =
        container->mainContext().fetch<core::Receipt>(objectstore::FetchDescriptor::of<core::Receipt>());
    if (!receipts || receipts->isEmpty())
        std::exit(1);
    // A change to a stored receipt, which the save has to write as an update and so runs into the
    // trigger. The result of the save is not needed, as the shared status brings up the alert.
    receipts->front()->setNotes(QStringLiteral("Returned the second lamp."));
    (void)status.save(container->mainContext());
    // The alert comes up after the failure has been reported, so the drawing is settled twice
    // before the search for it.
    drawSettled();
    drawSettled();
    for (QMessageBox* box : libraryWindow.findChildren<QMessageBox*>()) {
        if (box->isVisible()) {
            saveWithPopups(libraryWindow, {box}, QStringLiteral("backups-08-save-failure-alert"));
            box->close();
        }
    }
    drawSettled();
    // The change that cannot be saved is dropped, and the shared status is told to forget this
    // context, because the context goes with this function while the status lives on.
    container->mainContext().rollback();
    status.forget(container->mainContext());
}

// The Settings menu of the main window, open over it, and the Backups
// pane it reaches, in its own window over a library with backups.
void saveSettingsMenu(const QString& home)
{
    const QString library = home + QStringLiteral("/Library");
    const QString backupsFolder = home + QStringLiteral("/Backups");
    seedLibrary(library, 24);
    using Kind = core::LibraryBackup::Kind;
    // Three backups for the pane that the menu leads to. They are made before the application is
    // built, so the pane finds them when it opens.
    makeBackups(library, backupsFolder,
                {{75.0, Kind::automatic}, {30.0, Kind::manual}, {3.0, Kind::automatic}});
    foundation::Defaults defaults(home + QStringLiteral("/Settings.json"));
    defaults.setValue(QStringLiteral("onboardingCompleted"), true);
    defaults.setValue(QStringLiteral("whatsNewSeenVersion"), QStringLiteral("3.3"));
    defaults.setValue(QStringLiteral("showsReturns"), true);
    // The same environment that environmentIn gives, written out here, with the library and its
    // backups in `home`.
    app::LibraryBootstrap::Environment env = app::LibraryBootstrap::Environment::standard();
    env.defaults = &defaults;
    env.location = core::LibraryLocation{library};
    env.legacy.reset();
    env.backupsFolder = [backupsFolder] { return core::StorageResult<QString>(backupsFolder); };
    app::QuillbinApp::Platform platform;
    platform.reveal = [](const QString&) {};
    app::QuillbinApp application(std::move(env), platform);
    QMainWindow& window = *application.libraryWindow();
    window.resize(1240, 780);
    window.show();
    QApplication::setActiveWindow(&window);
    drawSettled();

    QMenu* settings = nullptr;
    QAction* settingsTitle = nullptr;
    // The menu is found by its title in the running language. Its item in the bar is kept too,
    // since the place of the title is needed to open the menu below it.
    for (QAction* action : window.menuBar()->actions()) {
        if (action->text() == shown("qb::app::QuillbinApp", "&Settings")) {
            settings = action->menu();
            settingsTitle = action;
        }
    }
    if (!settings)
        std::exit(1);
    const QRect title = window.menuBar()->actionGeometry(settingsTitle);
    settings->popup(window.menuBar()->mapToGlobal(title.bottomLeft()));
    drawSettled();
    saveWithPopups(window, {settings}, QStringLiteral("settings-01-menu"));
    // The item is looked up while the menu is open and used after it is hidden, as a person would
    // choose it from the menu.
    QAction* backups = nullptr;
    for (QAction* action : settings->actions()) {
        if (action->text() == shown("qb::app::SettingsMenu", "Backups…"))
            backups = action;
    }
    settings->hide();
    if (!backups || !backups->isEnabled())
        std::exit(1);
    // The pane is opened by the menu's item and not directly, so the picture also shows that the
    // way through the menu leads there.
    backups->trigger();
    drawSettled();
    // The window is asked for by the name of its scene. If there is none the item did not open it,
    // and the run ends.
    QWidget* pane = application.scenes().window(QStringLiteral("backups"), QUuid());
    if (!pane)
        std::exit(1);
    drawSettled();
    writePicture(pane->grab().toImage(), QStringLiteral("settings-02-backups-from-menu"));
    pane->close();
    drawSettled();
}

// The settings window: every pane over a library with long names, in
// light and dark, the empty states of a library without vocabulary, the
// window before the library opens, and the questions the panes ask.
void seedVocabulary(const QString& folder)
{
    auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
    if (!opened)
        std::exit(1);
    auto& context = (*opened)->mainContext();
    auto longCategory = core::ReceiptCategory::make(
        QStringLiteral("Professional development, conferences and long-distance training courses"),
        QStringLiteral("graduationcap"), QStringLiteral("#5E5CE6"));
    longCategory->setTaxLineRaw(QStringLiteral("scheduleC.legalAndProfessional"));
    // The orders 10 and 11 put the long name and the archived category at the end of the list.
    // saveSettingsWindow relies on it when it takes the last category but one for its picture of a
    // long name.
    longCategory->setSortOrder(10);
    context.insert(longCategory);
    auto archived = core::ReceiptCategory::make(QStringLiteral("Old Subscriptions"), QStringLiteral("tray"),
                                                QStringLiteral("#8E8E93"));
    archived->setIsArchived(true);
    archived->setSortOrder(11);
    context.insert(archived);
    // A bill and a template follow, and then plain merchants. saveSettingsWindow finds them by the
    // beginnings of their names, Northwind, Water and Corner, so these must stay as they are.
    auto bill = core::Merchant::make(QStringLiteral("Northwind Power & Light Municipal Utility Cooperative"));
    bill->setRepeatMonths(1);
    bill->setRepeatsFrom(foundation::Date::now());
    bill->setOtherNames({QStringLiteral("NORTHWIND P&L"), QStringLiteral("NWPL UTILITY")});
    context.insert(bill);
    auto pinned = core::Merchant::make(QStringLiteral("Water Board"));
    pinned->setIsPinned(true);
    context.insert(pinned);
    for (const char* name : {"Corner Cafe", "Lighthouse Books", "Harbour Market", "City Parking"})
        context.insert(core::Merchant::make(QString::fromLatin1(name)));
    // saveSettingsWindow looks for the tag whose name begins with Client, the long one, and
    // selects it.
    for (const char* name : {"Client: Blue Harbour Design Studio (retainer, 2026 and later)",
                             "Trip to Lisbon", "Reimbursable", "Home office"})
        context.insert(core::ReceiptTag::make(QString::fromUtf8(name)));
    auto rule = core::ReadingRule::make(QStringLiteral("AMZN Mktp"), QStringLiteral("Amazon Marketplace"));
    rule->setSortOrder(1);
    context.insert(rule);
    auto fileRule =
        core::ReadingRule::make(QStringLiteral("Northwind statement for the account ending 4421"),
                                QStringLiteral("Northwind Power & Light Municipal Utility Cooperative"));
    // This rule looks at the name of the file instead of the text and is switched off, so the list
    // has a rule that differs from the first in both respects.
    fileRule->setTarget(core::ReadingRule::Target::fileName);
    fileRule->setSortOrder(2);
    fileRule->setIsEnabled(false);
    context.insert(fileRule);
    context.insert(core::ReadingRule::make(QString(), std::nullopt));
    if (!context.save().ok())
        std::exit(1);
}

// The Agents pane in the settings window, once for each permission: off,
// reading, reading and changing. The service here has a socket of its own
// and is never asked to listen (opening the pane changes nothing).
void saveAgentsPane(const QString& home)
{
    const QString library = home + QStringLiteral("/Library");
    seedLibrary(library, 10);
    // Sets the folder for configuration files to one inside `home` before the service and the
    // application are made, so what they write there stays out of the person's own. It is taken
    // out of the environment again at the end.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
    foundation::Defaults defaults(home + QStringLiteral("/Settings.json"));
    defaults.setValue(QStringLiteral("whatsNewSeenVersion"), QStringLiteral("3.3"));
    defaults.setValue(QStringLiteral("onboardingCompleted"), true);
    // The service is declared before the application that refers to it and so outlives it. Its
    // socket lies in `home`, apart from that of an application the person may have running.
    ui::AgentService agents(defaults, home + QStringLiteral("/agent.sock"));
    app::LibraryBootstrap::Environment env = environmentIn(home, defaults);
    app::QuillbinApp::Platform platform;
    platform.reveal = [](const QString&) {};
    platform.agents = &agents;
    app::QuillbinApp application(std::move(env), platform);
    drawSettled();
    application.openWindow(QStringLiteral("settings"), std::nullopt);
    auto* window =
        qobject_cast<app::SettingsWindow*>(application.scenes().window(QStringLiteral("settings")));
    if (!window)
        std::exit(1);
    window->resize(900, 640);
    app::SettingsView& view = window->view();
    const std::pair<const char*, const char*> states[] = {
        {"off", "agents-01-off"}, {"read", "agents-02-read"}, {"change", "agents-03-change"}};
    for (const auto& [access, name] : states) {
        // The setting is changed first, then the window goes to another pane and back. Choosing
        // Agents anew lets the pane show the permission that was just set.
        defaults.setValue(QStringLiteral("qb.agents.access"), QString::fromLatin1(access));
        view.choosePane(app::SettingsPane::general);
        view.choosePane(app::SettingsPane::agents);
        for (int i = 0; i < 3; ++i)
            drawSettled();
        writePicture(window->grab().toImage(), QString::fromLatin1(name));
    }
    window->close();
    drawSettled();
    qunsetenv("XDG_CONFIG_HOME");
}

void saveSettingsWindow(const QString& home)
{
    const QString library = home + QStringLiteral("/Library");
    const QString backupsFolder = home + QStringLiteral("/Backups");
    seedLibrary(library, 30);
    seedVocabulary(library);
    makeBackups(library, backupsFolder, {{30.0, core::LibraryBackup::Kind::manual}});
    // The first question is left unanswered in these settings, so the library is not open yet and
    // the settings window can be drawn as it is before that.
    foundation::Defaults defaults(home + QStringLiteral("/Settings.json"));
    defaults.setValue(QStringLiteral("whatsNewSeenVersion"), QStringLiteral("3.3"));
    app::LibraryBootstrap::Environment env = environmentIn(home, defaults);
    app::QuillbinApp::Platform platform;
    platform.reveal = [](const QString&) {};
    app::QuillbinApp application(std::move(env), platform);
    drawSettled();

    // Before the library is open (the welcome and first question).
    application.openWindow(QStringLiteral("settings"), std::nullopt);
    auto* window =
        qobject_cast<app::SettingsWindow*>(application.scenes().window(QStringLiteral("settings")));
    if (!window)
        std::exit(1);
    window->resize(900, 640);
    drawSettled();
    writePicture(window->grab().toImage(), QStringLiteral("settings-03-before-the-library-opens"));
    // Now the question counts as answered and the welcome is left, which opens the library. The
    // panes below need it.
    defaults.setValue(QStringLiteral("onboardingCompleted"), true);
    application.bootstrap().continueFromWelcome();
    drawSettled();
    app::SettingsView& view = window->view();

    using P = app::SettingsPane;
    // Draws the pane on show once in each look. `prepare` runs after the look has changed, and for
    // both looks, so a selection or scroll position is set again in case the change disturbed it.
    const auto draw = [&](const QString& name, const std::function<void()>& prepare = {}) {
        for (const bool dark : {false, true}) {
            app::Appearance::apply(dark ? app::Appearance::Mode::dark : app::Appearance::Mode::light);
            drawSettled();
            if (prepare)
                prepare();
            for (int i = 0; i < 3; ++i)
                drawSettled();
            writePicture(window->grab().toImage(),
                         QStringLiteral("settings-") + name + (dark ? QStringLiteral("-dark") : QString()));
        }
    };
    // Gives back a function that scrolls the pane to a percentage of its way: with a maximum of
    // 800, 50 leads to 400. The pane is asked for when the function runs, so it is the one on show
    // at that time.
    const auto scrolled = [&](int fraction) {
        return [&view, fraction] {
            if (auto* form = view.pane()->findChild<QScrollArea*>()) {
                QScrollBar* bar = form->verticalScrollBar();
                bar->setValue(bar->maximum() * fraction / 100);
            }
        };
    };
    view.choosePane(P::general);
    draw(QStringLiteral("04-general"), scrolled(0));
    draw(QStringLiteral("05-general-lists"), scrolled(50));
    draw(QStringLiteral("06-general-services"), scrolled(100));

    view.choosePane(P::categories);
    // The pointer holds as long as this pane is on show. It must not be used once another pane is
    // chosen below.
    auto* categories = qobject_cast<ui::CategoryManager*>(view.pane());
    draw(QStringLiteral("07-categories-none-selected"), [&] { categories->setSelection({}); });
    draw(QStringLiteral("08-categories-long-name"), [&] {
        // The last category but one is the one with the long name, as seedVocabulary puts the
        // archived one after it.
        categories->setSelection({categories->categories()[categories->categories().size() - 2]->id()});
    });
    draw(QStringLiteral("09-categories-several"), [&] {
        QSet<QUuid> ids;
        for (const auto& category : categories->categories())
            ids.insert(category->id());
        categories->setSelection(ids);
    });

    view.choosePane(P::merchants);
    auto* merchants = qobject_cast<ui::MerchantManager*>(view.pane());
    // Its rows are read on a worker.
    while (merchants->isReading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Finds a merchant by the beginning of its name, since the identifiers are new in each run. A
    // name that is not there ends the run.
    const auto merchantNamed = [&](const QString& prefix) {
        for (const ui::ManagerRow& row : merchants->list()->rows().allRows()) {
            if (row.title.startsWith(prefix))
                return row.id;
        }
        std::exit(1);
    };
    draw(QStringLiteral("10-merchants-none-selected"), [&] { merchants->setSelection({}); });
    draw(QStringLiteral("11-merchants-bill"),
         [&] { merchants->setSelection({merchantNamed(QStringLiteral("Northwind"))}); });
    draw(QStringLiteral("12-merchants-template"),
         [&] { merchants->setSelection({merchantNamed(QStringLiteral("Water"))}); });
    draw(QStringLiteral("13-merchants-filtered-several"), [&] {
        // The filter leaves the merchants with an o in their names, and those still visible are
        // then selected together.
        merchants->setFilter(QStringLiteral("o"));
        QSet<QUuid> ids;
        for (const QUuid& id : merchants->visibleIDs())
            ids.insert(id);
        merchants->setSelection(ids);
    });
    // The filter is taken off first, so the merchant to be selected is in the list again.
    merchants->setFilter(QString());
    merchants->setSelection({merchantNamed(QStringLiteral("Corner"))});
    if (auto* form = merchants->findChild<ui::MerchantForm*>()) {
        app::Appearance::apply(app::Appearance::Mode::light);
        // Another merchant is called City Parking, and the new name differs just by its capitals.
        // Committing it would make two merchants one, so the form asks first.
        form->nameField()->setText(QStringLiteral("CITY PARKING"));
        form->commitMerchantName();
        drawSettled();
        if (QMessageBox* box = form->mergeConfirmation()) {
            QImage image = window->grab().toImage();
            QPainter painter(&image);
            painter.drawPixmap(window->mapFromGlobal(box->mapToGlobal(QPoint(0, 0))), box->grab());
            painter.end();
            writePicture(image, QStringLiteral("settings-14-merchants-merge-question"));
            box->close();
        }
        // The old name is put back into the field, so leaving the form does not bring up the same
        // question again.
        form->nameField()->setText(QStringLiteral("Corner Cafe"));
    }

    view.choosePane(P::tags);
    auto* tags = qobject_cast<ui::TagManager*>(view.pane());
    draw(QStringLiteral("15-tags-none-selected"), [&] { tags->setSelection({}); });
    draw(QStringLiteral("16-tags-long-name"), [&] {
        for (const auto& tag : tags->tags()) {
            if (tag->name().startsWith(QLatin1String("Client")))
                tags->setSelection({tag->id()});
        }
    });

    view.choosePane(P::rules);
    auto* rules = qobject_cast<ui::RuleManager*>(view.pane());
    draw(QStringLiteral("17-rules-none-selected"), [&] { rules->setSelectedID(std::nullopt); });
    draw(QStringLiteral("18-rules-file-name-rule"), [&] { rules->setSelectedID(rules->rules()[1]->id()); });
    rules->setSelectedID(rules->rules()[0]->id());
    if (auto* form = rules->findChild<ui::RuleForm*>()) {
        app::Appearance::apply(app::Appearance::Mode::light);
        // Looks for the receipts that the rule would change and asks whether to apply it to them.
        // The question is closed without an answer, so no receipt is changed.
        form->findMatches();
        drawSettled();
        if (QMessageBox* box = form->applyConfirmation()) {
            QImage image = window->grab().toImage();
            QPainter painter(&image);
            painter.drawPixmap(window->mapFromGlobal(box->mapToGlobal(QPoint(0, 0))), box->grab());
            painter.end();
            writePicture(image, QStringLiteral("settings-19-rules-apply-question"));
            box->close();
        }
    }

    view.choosePane(P::reading);
    draw(QStringLiteral("20-reading"), scrolled(0));
    draw(QStringLiteral("21-reading-end"), scrolled(100));
    view.choosePane(P::backups);
    draw(QStringLiteral("22-backups"));

    // A library without any vocabulary: the empty states.
    const QString emptyHome = home + QStringLiteral("-empty");
    auto emptyContainer =
        core::LibraryStore::openContainer(emptyHome + QStringLiteral("/Library"), std::nullopt);
    if (!emptyContainer)
        std::exit(1);
    std::shared_ptr<objectstore::ModelContainer> container(std::move(*emptyContainer));
    ui::LibraryModel emptyModel(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    ui::ReceiptActions emptyActions(emptyModel);
    for (const bool dark : {false, true}) {
        app::Appearance::apply(dark ? app::Appearance::Mode::dark : app::Appearance::Mode::light);
        const QString suffix = dark ? QStringLiteral("-dark") : QString();
        // Functions and not finished panes, so each pane is made when its turn comes and once for
        // each look. The one for merchants also waits until its rows are read, because an empty
        // state shown too early would only mean that nothing is read yet.
        const std::pair<QString, std::function<QWidget*()>> panes[] = {
            {QStringLiteral("23-empty-categories"), [&] { return new ui::CategoryManager(emptyActions); }},
            {QStringLiteral("24-empty-merchants"),
             [&] {
                 auto* pane = new ui::MerchantManager(emptyModel);
                 while (pane->isReading())
                     QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                 return pane;
             }},
            {QStringLiteral("25-empty-tags"), [&] { return new ui::TagManager(emptyModel); }},
            {QStringLiteral("26-empty-rules"), [&] { return new ui::RuleManager(emptyModel); }},
        };
        for (const auto& [name, make] : panes) {
            std::unique_ptr<QWidget> pane(make());
            pane->resize(685, 600);
            pane->show();
            for (int i = 0; i < 3; ++i)
                drawSettled();
            writePicture(pane->grab().toImage(), QStringLiteral("settings-") + name + suffix);
        }
    }

    // The restart question after a new language.
    app::Appearance::apply(app::Appearance::Mode::light);
    view.choosePane(P::general);
    if (auto* general = qobject_cast<app::LibrarySettingsForm*>(view.pane())) {
        // Choosing another language brings up the question whether to restart. The box is closed
        // without restarting.
        general->chooseLanguage(app::AppLanguage::spanish);
        drawSettled();
        if (QMessageBox* box = general->restartPrompt()) {
            QImage image = window->grab().toImage();
            QPainter painter(&image);
            painter.drawPixmap(window->mapFromGlobal(box->mapToGlobal(QPoint(0, 0))), box->grab());
            painter.end();
            writePicture(image, QStringLiteral("settings-27-restart-question"));
            box->close();
        }
        // The choice goes back to the language of the system. That is a change as well and can ask
        // again, so a second question is closed too.
        general->chooseLanguage(app::AppLanguage::system);
        if (general->restartPrompt())
            general->restartPrompt()->close();
    }
    app::Appearance::apply(app::Appearance::Mode::system);
    window->close();
    drawSettled();
}

// The new-category sheet, and the inspector's card row under "Paid with"
// in each of its faces, with its menu and the alert that names a card.
void saveCardRowAndNewCategory(const QString& folder)
{
    using core::PaymentMethod;
    using core::Receipt;
    auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
    if (!opened)
        std::exit(1);
    auto container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
    auto& context = container->mainContext();
    // The order is given by hand, so the cards stand in the menu in the order of the calls below.
    const auto card = [&](const QString& name, const QStringList& numbers, qint64 order) {
        auto made = core::PaymentCard::make(name, numbers);
        made->setSortOrder(order);
        context.insert(made);
    };
    card(QStringLiteral("Everyday Visa"), {QStringLiteral("4417"), QStringLiteral("0932")}, 0);
    card(QStringLiteral("Business Mastercard with a Rather Long Name for the Office"),
         {QStringLiteral("8810")}, 1);
    card(QStringLiteral("כרטיס משפחתי"), {QStringLiteral("5521")}, 2);
    card(QStringLiteral("Unused Card"), {}, 3);
    // The digits are optional: none is a receipt whose card is not known, and a text is kept just
    // as it was read, asterisks included.
    const auto receipt = [&](const QString& merchant, PaymentMethod method, std::optional<QString> digits) {
        auto made = Receipt::make(foundation::Decimal(42), QStringLiteral("USD"));
        made->setMerchantName(merchant);
        made->setPurchaseDate(foundation::Date::fromDateTime(QDateTime(QDate(2026, 4, 20), QTime(12, 0))));
        made->setPaymentMethod(method);
        made->setCardLastFour(digits);
        context.insert(made);
        return made;
    };
    // The four receipts lead the row into its different faces: no method and no card, digits that
    // belong to Everyday Visa, digits that no card has, and a card with a long name.
    auto notSet = receipt(QStringLiteral("Corner Bakery"), PaymentMethod::unknown, std::nullopt);
    auto known = receipt(QStringLiteral("Hardware Store"), PaymentMethod::card, QStringLiteral("4417"));
    auto unknownDigits =
        receipt(QStringLiteral("Bookshop"), PaymentMethod::card, QStringLiteral("**** 7300"));
    auto longCard = receipt(QStringLiteral("Stationers"), PaymentMethod::card, QStringLiteral("8810"));
    if (!context.save().ok())
        std::exit(1);

    foundation::Defaults defaults(folder + QStringLiteral("/cards.json"));
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    ui::ReceiptActions actions(model);

    ui::NewCategorySheet empty(model, {});
    saveSheet(empty, QStringLiteral("new-category-01-empty"));
    ui::NewCategorySheet filled(model, {});
    filled.nameField()->setText(QStringLiteral("Equipment Leasing for the Workshop and the Home Office"));
    filled.setTaxLine(core::TaxLine::scheduleCRentVehiclesEquipment);
    saveSheet(filled, QStringLiteral("new-category-02-filled"));

    model.reload();
    // Draws the inspector for one receipt, and with `opensMenu` the open menu of the card row over
    // it. The layout setting is written before the inspector is built, so that it opens in it.
    const auto shoot = [&](const std::shared_ptr<Receipt>& shown, bool compact, const QString& name,
                           Qt::LayoutDirection direction = Qt::LeftToRight, bool opensMenu = false) {
        defaults.setValue(QStringLiteral("inspectorCompact"), compact);
        model.setSelection({shown->id()});
        ui::ReceiptInspector inspector(model, actions, nullptr);
        inspector.setLayoutDirection(direction);
        inspector.resize(340, 940);
        inspector.show();
        drawSettled();
        drawSettled();
        // The row is found by its object name in the whole inspector. Without it none of these
        // pictures makes sense, so the run ends.
        auto* row = inspector.findChild<ui::ReceiptCardRow*>(QStringLiteral("cardRow"));
        if (!row)
            std::exit(1);
        if (opensMenu) {
            QMenu* menu = row->pullDown()->itemMenu();
            menu->popup(row->pullDown()->mapToGlobal(QPoint(0, row->pullDown()->height())));
            drawSettled();
            saveWithPopups(inspector, {menu}, name);
            menu->hide();
            return;
        }
        writePicture(inspector.grab().toImage(), name);
    };
    shoot(notSet, true, QStringLiteral("card-row-01-inspector-compact-choose-a-card"));
    shoot(known, true, QStringLiteral("card-row-02-inspector-compact-card"));
    shoot(known, true, QStringLiteral("card-row-03-inspector-compact-card-menu"), Qt::LeftToRight, true);
    shoot(unknownDigits, true, QStringLiteral("card-row-04-inspector-compact-add-to-a-card"), Qt::LeftToRight,
          true);
    shoot(longCard, false, QStringLiteral("card-row-05-inspector-standard-long-card"));
    shoot(known, true, QStringLiteral("card-row-06-inspector-compact-right-to-left"), Qt::RightToLeft);

    // The alert that names a new card for the digits.
    ui::ReceiptCardRow row(model, [](const QString&) {});
    // The row is used on its own here, without an inspector. It gets its digits directly and is
    // asked to name a card for them, and the alert is drawn without its window.
    row.setLastFour(QStringLiteral("**** 7300"));
    row.startNaming();
    if (!row.namingAlert())
        std::exit(1);
    saveSheet(*row.namingAlert(), QStringLiteral("card-row-07-name-a-card"));
}

// The receipt grid with its marks (being read, waiting for review, no file,
// a turned photo, an empty merchant) and two receipts selected; the list
// with the preview pane below it for one file, two files and no selection.
void saveReceiptGridAndPreview(const QString& folder)
{
    auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
    if (!opened)
        std::exit(1);
    auto container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
    auto& context = container->mainContext();
    foundation::Defaults defaults(folder + QStringLiteral("/grid.json"));
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    ui::ReceiptActions actions(model);

    // A photographed till slip: the file and its stored thumbnail.
    const auto photo = [](int seed, const QString& title) {
        // Paints a till slip on a coloured ground and returns it as a file ready to attach. `seed`
        // changes the ground and the cents, so no two pictures in the grid look the same.
        QImage image(QSize(900, 1200), QImage::Format_RGB32);
        image.fill(QColor::fromHsv(seed * 47 % 360, 30, 120));
        QPainter painter(&image);
        const QRect paper(150, 60, 600, 1080);
        painter.fillRect(paper, QColor(252, 250, 243));
        QFont font = painter.font();
        font.setPixelSize(46);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(paper.adjusted(0, 40, 0, 0), Qt::AlignHCenter | Qt::AlignTop, title);
        font.setBold(false);
        font.setPixelSize(30);
        painter.setFont(font);
        for (int line = 0; line < 12; ++line) {
            const int y = 220 + line * 60;
            painter.drawText(paper.left() + 40, y, QStringLiteral("Item %1").arg(line + 1));
            painter.drawText(QRect(paper.left(), y - 30, paper.width() - 40, 40),
                             Qt::AlignRight | Qt::AlignVCenter,
                             QStringLiteral("%1.%2").arg(line * 2 + 1).arg(seed % 10 * 10));
        }
        painter.end();
        capture::AttachmentActions::PreparedFile file;
        file.bytes = capture::Thumbnailer::jpegData(image).value_or(QByteArray());
        file.kind = capture::FileKind::jpeg;
        file.contentType = capture::contentType(file.kind);
        file.sha256 = QString(64, u'0');
        // 300 by 400 has the same proportions as the photo of 900 by 1200, so nothing is cut or
        // stretched. Both sizes are stored: the grid can show the small one while the large one is
        // the file itself.
        file.thumbnail = capture::Thumbnailer::jpegData(
            image.scaled(300, 400, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return file;
    };
    auto food = core::ReceiptCategory::make(QStringLiteral("Food & Drink"), QStringLiteral("fork.knife"),
                                            QStringLiteral("#FF9500"));
    auto travel = core::ReceiptCategory::make(QStringLiteral("Travel"), QStringLiteral("car"),
                                              QStringLiteral("#0A84FF"));
    context.insert(food);
    context.insert(travel);
    // One receipt of the grid. A missing merchant and an empty one are different cases here and
    // both occur below. The last three members have defaults, so most entries can leave them out.
    struct Seed {
        std::optional<QString> merchant;
        const char* total;
        int files;
        std::shared_ptr<core::ReceiptCategory> category;
        bool reading = false;
        bool review = false;
        int turns = 0;
    };
    const QList<Seed> seeds = {
        {QStringLiteral("Corner Cafe"), "12.50", 1, food},
        {std::nullopt, "0", 1, {}, true, true},
        {QStringLiteral("Harbour Market & Deli"), "86.40", 2, food, false, true},
        {QStringLiteral("City Parking"), "7.00", 0, travel},
        {QStringLiteral("Lighthouse Books and a much longer name"), "1249.99", 1, {}, false, false, 1},
        {QString(), "3.20", 1, {}},
        {QStringLiteral("Rail Tickets"), "54.00", 1, travel, false, true},
        {QStringLiteral("Hardware Store"), "19.95", 1, {}},
    };
    QList<std::shared_ptr<core::Receipt>> receipts;
    for (int i = 0; i < seeds.size(); ++i) {
        const Seed& seed = seeds[i];
        auto receipt = core::Receipt::make(*foundation::Decimal::fromString(QString::fromLatin1(seed.total)),
                                           QStringLiteral("USD"));
        context.insert(receipt);
        receipt->setMerchantName(seed.merchant);
        // Each receipt is three days older than the one before, from 1 day for the first to 22 for
        // the eighth, so the grid keeps the order of this table.
        receipt->setPurchaseDate(foundation::Date::now().addingSeconds(-86400.0 * (i * 3 + 1)));
        receipt->setCategory(seed.category);
        if (seed.reading)
            receipt->setExtractionState(core::ExtractionState::reading);
        if (seed.review)
            receipt->setReviewState(core::ReviewState::needsReview);
        // The number passed to `photo` combines receipt and file, so the two files of one receipt
        // differ as well. The title is cut to 18 letters to stay on the paper.
        for (int file = 0; file < seed.files; ++file)
            capture::AttachmentActions::attachPrepared(
                photo(i * 3 + file, seed.merchant.value_or(QStringLiteral("Receipt")).left(18)), *receipt);
        // Only the first file is turned, and only if there is one, as `first` needs an element.
        if (seed.turns && seed.files)
            capture::AttachmentActions::orderedAttachments(*receipt).first()->setRotationQuarterTurns(
                seed.turns);
        receipts.append(receipt);
    }
    if (!context.save().ok())
        std::exit(1);
    model.reload();
    model.setSelection({receipts[0]->id(), receipts[2]->id()});
    // Thumbnails are made by workers and then delivered through the event loop, so waiting and
    // drawing take turns, four times over.
    const auto settle = [] {
        for (int round = 0; round < 4; ++round) {
            QThreadPool::globalInstance()->waitForDone();
            drawSettled();
        }
    };
    {
        ui::ReceiptGrid grid(model, actions, nullptr);
        grid.resize(900, 720);
        grid.show();
        settle();
        writePicture(grid.grab().toImage(), QStringLiteral("97-receipt-grid"));
    }

    // The list and the pane share one model with the grid above, so they show the same receipts
    // and follow the selection set below.
    auto* list = new ui::ReceiptList(model, actions, nullptr);
    auto* pane = new ui::ReceiptPreviewPane(model);
    ui::ListWithPreview area(list, pane, defaults);
    area.setShowsPane(true);
    area.resize(900, 760);
    area.show();
    const QList<std::pair<QSet<QUuid>, QString>> states = {
        {{receipts[0]->id()}, QStringLiteral("98-preview-pane-one-file")},
        {{receipts[2]->id()}, QStringLiteral("98-preview-pane-two-files")},
        {{}, QStringLiteral("98-preview-pane-no-selection")},
    };
    for (const auto& [selection, name] : states) {
        // The selection alone decides what the pane shows: one file, two files, or its text for no
        // selection.
        model.setSelection(selection);
        settle();
        area.repaint();
        settle();
        writePicture(area.grab().toImage(), name);
    }
}

// A picture of a paper receipt: a white slip with a few lines of text.
QByteArray receiptPhoto(const QString& merchant, const QString& total)
{
    // Paints a white slip on a grey ground and returns it as the bytes of a PNG, as if it had been
    // read from a file. The lines rely on a font of fixed width, as the prices are lined up with
    // spaces.
    QImage photo(600, 900, QImage::Format_RGB32);
    photo.fill(QColor(236, 232, 222));
    QPainter painter(&photo);
    painter.fillRect(QRect(60, 40, 480, 820), Qt::white);
    painter.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(30);
    painter.setFont(font);
    painter.drawText(QRect(60, 90, 480, 50), Qt::AlignHCenter, merchant);
    font.setPixelSize(22);
    painter.setFont(font);
    int y = 200;
    for (const char* line : {"Coffee         3.20", "Croissant      2.80", "Water          1.50"}) {
        painter.drawText(QPoint(110, y), QString::fromLatin1(line));
        y += 44;
    }
    painter.drawText(QPoint(110, y + 40), QStringLiteral("TOTAL          ") + total);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    return bytes;
}

// The export sheet of each kind over its library window, the report
// options with one receipt a page, the progress of original files and the
// failure alert; then the first pages of a PDF report with its pictures,
// drawn from the PDF the export writes.
void saveExport(const QString& home, foundation::Defaults& defaults)
{
    const QString library = home + QStringLiteral("/Library");
    seedLibrary(library, 60);
    auto opened = core::LibraryStore::openContainer(library, std::nullopt);
    if (!opened)
        std::exit(1);
    std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
    {
        auto& context = container->mainContext();
        auto project = core::CustomField::make(QStringLiteral("Project"), core::CustomFieldKind::text);
        context.insert(project);
        auto receipts = context.fetch<core::Receipt>(objectstore::FetchDescriptor::of<core::Receipt>());
        // Three receipts get pictures, and a fourth has to exist so that the library also has one
        // without.
        if (!receipts || receipts->size() < 4)
            std::exit(1);
        // The three receipts are confirmed and each gets a picture with its own merchant and
        // total. The report further down has one page for each of these pictures.
        for (int i = 0; i < 3; ++i) {
            core::Receipt& receipt = *(*receipts)[i];
            receipt.setReviewState(core::ReviewState::confirmed);
            (void)capture::AttachmentActions::attachData(
                receiptPhoto(receipt.merchantName().value_or(QString()), receipt.total().toString()),
                QStringLiteral("scan.png"), receipt);
        }
        (*receipts)[0]->setNotes(QStringLiteral("Lunch with the Harbour team about the spring catalogue."));
        if (!context.save().ok())
            std::exit(1);
    }
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    ui::ReceiptActions actions(model);
    ui::LibraryWindow window(model, actions, nullptr);
    window.resize(1240, 780);
    window.show();
    model.reload();
    drawSettled();
    // Gives the events up to twenty turns, then waits for the workers and draws what they brought.
    const auto settle = [] {
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThreadPool::globalInstance()->waitForDone();
        drawSettled();
    };
    // Opens the export sheet of one kind and returns it when its count of receipts is done. The
    // sheet is shown with open, which returns at once. It deletes itself when it closes, so the
    // pointer must not be used after reject.
    const auto shown = [&](ui::ExportKind kind) {
        auto* sheet = new ui::ExportSheet(kind, model, &window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        while (sheet->isCounting())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        settle();
        return sheet;
    };
    using Kind = ui::ExportKind;
    {
        auto* excel = shown(Kind::excel);
        saveAsSheet(window, *excel, QStringLiteral("export-01-excel"));
        excel->reject();
    }
    {
        auto* csv = shown(Kind::csv);
        saveAsSheet(window, *csv, QStringLiteral("export-02-csv"));
        csv->reject();
    }
    {
        auto* pdf = shown(Kind::pdf);
        saveAsSheet(window, *pdf, QStringLiteral("export-03-pdf"));
        // The options are changed by the form's own controls, so the parts of the sheet that
        // depend on them follow as they do for a person.
        pdf->reportOptionsForm()->imagesButton(exporting::PDFReport::Images::onePerPage)->click();
        pdf->reportOptionsForm()->titleField()->setText(QStringLiteral("Harbour Project 2026"));
        settle();
        saveAsSheet(window, *pdf, QStringLiteral("export-04-report-options-one-per-page"));
        pdf->reject();
    }
    {
        auto* originals = shown(Kind::originals);
        saveAsSheet(window, *originals, QStringLiteral("export-05-originals"));
        originals->folderButton()->click();
        // The progress is shown with made-up numbers, 12 of 40. No files are written for this
        // picture.
        originals->showProgress(std::pair<qsizetype, qsizetype>(12, 40));
        settle();
        saveAsSheet(window, *originals, QStringLiteral("export-06-originals-progress"));
        originals->reject();
    }
    {
        auto* csv = shown(Kind::csv);
        // The folder does not exist, so writing fails and the sheet shows its alert. The export
        // runs in the background, which is why the alert is waited for.
        csv->exportTo(home + QStringLiteral("/no such folder/Receipts.csv"));
        while (!csv->alert())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        settle();
        // The alert belongs to the sheet, so it is drawn over the sheet and not over the window.
        saveAsSheet(*csv, *csv->alert(), QStringLiteral("export-07-failure-alert"));
        csv->alert()->close();
        csv->reject();
    }
    settle();

    // The report as the export writes it, its first pages and a page of
    // pictures drawn at 100 dots per inch.
    ui::ExportPictures pictures;
    // The reader gets the pictures through `pictures`, which therefore has to live as long as the
    // reader does.
    exporting::ExportReader reader(*container, &pictures);
    const auto set = reader.readFilter(core::ReceiptFilter(), true);
    if (!set.ok())
        std::exit(1);
    exporting::PDFReport::Options options;
    options.title = QStringLiteral("Receipt Report");
    options.scope = QStringLiteral("All receipts");
    options.images = exporting::PDFReport::Images::onePerPage;
    const std::optional<QByteArray> pdf = ui::LibraryPrinting::reportPDF(*set, options, true, reader);
    const std::unique_ptr<platform::pdf::PdfDocument> document =
        pdf ? platform::pdf::PdfDocument::open(*pdf) : nullptr;
    // The pages chosen below need at least three, the number of pictured pages at the end of the
    // report.
    if (!document || document->pageCount() < 3)
        std::exit(1);
    // With one picture on a page and three pictured receipts, the last three pages are pictures.
    // Counting three back from the end gives the first of them, however many pages the list before
    // takes.
    const QList<std::pair<int, QString>> pages = {
        {0, QStringLiteral("export-08-report-summary")},
        {1, QStringLiteral("export-09-report-list")},
        {document->pageCount() - 3, QStringLiteral("export-10-report-picture")}};
    const auto drawPage = [](const platform::pdf::PdfDocument& from, int index, const QString& name) {
        // PDF measures in points, 72 to an inch, so this factor draws at 100 dots per inch: a
        // Letter page of 612 by 792 points becomes 850 by 1100 pixels.
        QImage page = from.render(index, 100.0 / 72.0);
        // The page is laid on white, because a PDF page has no ground of its own and may come out
        // transparent.
        QImage flat(page.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, page);
        painter.end();
        writePicture(flat, name);
    };
    for (const auto& [index, name] : pages)
        drawPage(*document, index, name);

    // One selected receipt printed: its page, then its picture.
    const auto pictured = std::find_if(set->receipts.begin(), set->receipts.end(),
                                       [](const auto& receipt) { return !receipt.attachments.isEmpty(); });
    if (pictured == set->receipts.end())
        std::exit(1);
    model.setSelection({pictured->id});
    const auto report = ui::LibraryPrinting::read(*container, ui::LibraryPrinting::request(model),
                                                  ui::LibraryPrinting::options(model));
    if (!report.ok())
        std::exit(1);
    // The printer writes a PDF and no paper, so the printing runs as it does for a real printer
    // and the result can be read back.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(home + QStringLiteral("/printed.pdf"));
    printer.setPageSize(QPageSize(QPageSize::Letter));
    if (!ui::LibraryPrinting::paint(*report, printer, container.get()))
        std::exit(1);
    QFile printed(home + QStringLiteral("/printed.pdf"));
    if (!printed.open(QIODevice::ReadOnly))
        std::exit(1);
    const std::unique_ptr<platform::pdf::PdfDocument> printout =
        platform::pdf::PdfDocument::open(printed.readAll());
    // One page for the receipt and one for its picture. Any other number means that the printing
    // went wrong, and the two names below would not fit.
    if (!printout || printout->pageCount() != 2)
        std::exit(1);
    drawPage(*printout, 0, QStringLiteral("export-11-printed-receipt"));
    drawPage(*printout, 1, QStringLiteral("export-12-printed-receipt-picture"));
}

// The help window at its default size: every topic, a search with marks
// (one typed with accents), and one that finds nothing.

// The CSV import sheet for our own export, a predecessor export and a
// spreadsheet with problems, and the result of an import.
void saveCSVImport(const QString& home, foundation::Defaults& defaults)
{
    const QString library = home + QStringLiteral("/Library");
    seedLibrary(library, 30);
    auto opened = core::LibraryStore::openContainer(library, std::nullopt);
    if (!opened)
        std::exit(1);
    std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    ui::ReceiptActions actions(model);
    ui::LibraryWindow window(model, actions, nullptr);
    window.resize(1240, 820);
    window.show();
    model.reload();
    const auto settle = [] {
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThreadPool::globalInstance()->waitForDone();
        drawSettled();
    };
    settle();
    // Opens the import sheet on some bytes, as if they came from a file of this name, and returns
    // it when its check of the rows is done. The sheet deletes itself when it closes, so the
    // pointer ends with reject.
    const auto shown = [&](const QByteArray& bytes, const QString& fileName) {
        auto request = ui::CSVImportRequest::make(fileName, bytes, core::RegionProfile::unitedStates);
        if (!request)
            std::exit(1);
        auto* sheet = new ui::CSVImportSheet(*request, model, &window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        while (sheet->isValidating())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        settle();
        return sheet;
    };

    // The text is made by the application's own export from this very library, so the titles and
    // formats are the ones the import knows best.
    QByteArray own;
    {
        exporting::ExportReader reader(*container);
        auto set = reader.readFilter(core::ReceiptFilter(), true);
        if (!set)
            std::exit(1);
        // Receipts of another library: new identifiers.
        QList<exporting::ExportReceipt> receipts = set->receipts.mid(0, 24);
        for (exporting::ExportReceipt& receipt : receipts)
            receipt.id = QUuid::createUuid();
        // The receipts were given new identifiers before, so they count as receipts of another
        // library and not as ones this library already has.
        own = exporting::ReceiptCSV::makeText(receipts, set->customFields,
                                              foundation::Calendar::current().gregorianEquivalent(), false);
    }
    {
        auto* sheet = shown(own, QStringLiteral("Receipts 2026-03-14.csv"));
        saveAsSheet(window, *sheet, QStringLiteral("csv-01-own-file"));
        sheet->reject();
    }
    {
        QByteArray predecessor;
        const char* merchants[] = {"Harbour Café", "Corner Hardware\\, Inc.", "Lumen Books", "City Parking",
                                   "Olive & Thyme"};
        // A line has seven columns and no titles stand above them. The first one reads
        // EL094012345,1000,Harbour Café,01/03/2024,,8.00,Meals. One of the shops has a comma in
        // its name, written with a backslash before it, so it must not be taken as the end of a
        // column.
        for (int i = 0; i < 40; ++i)
            predecessor += QStringLiteral("EL09401%1,%2,%3,%4/03/2024,,%5.%6,Meals\n")
                               .arg(2345 + i)
                               .arg(1000 + i)
                               .arg(QString::fromUtf8(merchants[i % 5]))
                               .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                               .arg(8 + i * 3)
                               .arg(i * 7 % 100, 2, 10, QLatin1Char('0'))
                               .toUtf8();
        // This line has five columns where the others have seven, so the sheet has a row to
        // complain about.
        predecessor += "EL094019999,2000,Short row,01/04/2024,12.00\n";
        auto* sheet = shown(predecessor, QStringLiteral("quillbin2-export.csv"));
        saveAsSheet(window, *sheet, QStringLiteral("csv-02-predecessor-file"));
        sheet->reject();
    }
    {
        // A bank's statement in German: no title is known, so every column
        // starts as Ignore and the sheet says what to do; then mapped, the
        // amounts' format follows the amount column's values.
        auto* sheet =
            shown(testsupport::germanBankExport(), QStringLiteral("Umsaetze_Girokonto_2024-01.csv"));
        saveAsSheet(window, *sheet, QStringLiteral("csv-05-bank-statement-unmapped"));
        // The columns are named by hand, as a person would do for a file whose titles are not
        // known. The numbers of the columns come from the same place as the file itself, so the
        // two stay together.
        sheet->setColumnChoice(testsupport::kGermanBankDate, exporting::CSVColumn::date);
        sheet->setColumnChoice(testsupport::kGermanBankPayee, exporting::CSVColumn::merchant);
        sheet->setColumnChoice(testsupport::kGermanBankPayee + 1, exporting::CSVColumn::notes);
        sheet->setColumnChoice(testsupport::kGermanBankAmount, exporting::CSVColumn::total);
        sheet->setColumnChoice(testsupport::kGermanBankCurrency, exporting::CSVColumn::currency);
        sheet->setDateOrder(exporting::CSVImportPlan::DateOrder::dayMonthYear);
        // Each choice makes the sheet check the rows again, so the picture waits until the last
        // check is done.
        while (sheet->isValidating())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        settle();
        saveAsSheet(window, *sheet, QStringLiteral("csv-06-bank-statement-mapped"));
        sheet->reject();
    }
    {
        // A quote opened and never closed takes the rest of the file into one
        // cell of thousands of lines; on a screen of its own size the sheet
        // keeps its buttons in view.
        QByteArray unclosed = "Date,Vendor,Amount,Memo\n2024-03-01,\"Harbour Caf\xC3\xA9,12.40,lunch\n";
        // The quote opened in the line above is not closed, so these 20000 lines all become part
        // of one cell.
        for (int i = 0; i < 20'000; ++i)
            unclosed += "2024-03-02,Lumen Books " + QByteArray::number(i) + ",8.90,a paperback\n";
        const QRect screen = window.screen()->availableGeometry();
        const QSize before = window.size();
        window.resize(screen.size());
        settle();
        auto* sheet = shown(unclosed, QStringLiteral("export-with-an-open-quote.csv"));
        // A sheet higher than the screen is reported but does not end the run, so the picture that
        // shows it is still written.
        if (sheet->height() > screen.height())
            std::fprintf(stderr, "the CSV sheet is %d px high on a screen of %d\n", sheet->height(),
                         screen.height());
        // Drawn over the window as large as the screen, where a sheet hangs:
        // just below the title bar.
        sheet->adjustSize();
        drawSettled();
        QImage image = window.grab().toImage();
        const QPixmap drawn = sheet->grab();
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor(0, 0, 0, 40));
        painter.drawPixmap(QPoint((image.width() - drawn.width()) / 2, 20), drawn);
        painter.setPen(QColor(0, 0, 0, 90));
        painter.drawRect(
            QRect(QPoint((image.width() - drawn.width()) / 2, 20), drawn.size()).adjusted(-1, -1, 0, 0));
        painter.end();
        writePicture(image, QStringLiteral("csv-07-unclosed-quote-at-screen-size"));
        sheet->reject();
        // The window gets its former size back, because the pictures that follow are placed by its
        // width.
        window.resize(before);
        settle();
    }
    ui::CSVImportSheet* foreign = nullptr;
    {
        QByteArray spreadsheet = "Transaction Date;Payee;Amount;VAT;Memo;Payment;Mileage;Cost Centre\n";
        const char* payees[] = {"Harbour Café", "Lumen Books", "Tram Ticket", "Olive & Thyme",
                                "Bay Pharmacy"};
        for (int i = 0; i < 60; ++i) {
            // Bad rows are numbers 4, 13, 22 and so on. They have 31 February as their date, and
            // the odd ones among them also an amount that is no number. The good rows use a comma
            // for the cents, such as 5,13 in row 1, which is why the columns are separated by
            // semicolons.
            const bool bad = i % 9 == 4;
            spreadsheet += QStringLiteral("%1/02/2024;%2;%3;%4;%5;%6;%7;CC-%8\n")
                               .arg(bad ? QStringLiteral("31") : QString::number(i % 27 + 1))
                               .arg(QString::fromUtf8(payees[i % 5]))
                               .arg(bad && i % 2 ? QStringLiteral("12-50")
                                                 : QStringLiteral("%1,%2").arg(4 + i).arg(i * 13 % 100, 2, 10,
                                                                                          QLatin1Char('0')))
                               .arg(QStringLiteral("0,%1").arg(i % 90 + 10))
                               .arg(i % 3 ? QStringLiteral("Team lunch") : QString())
                               .arg(i % 4 ? QStringLiteral("Visa") : QStringLiteral("Cash"))
                               .arg(i * 2)
                               .arg(100 + i % 4)
                               .toUtf8();
        }
        // Kept in a variable outside this block, since the import in the next one is started from
        // the same sheet.
        foreign = shown(spreadsheet, QStringLiteral("bank-export-2024.csv"));
        saveAsSheet(window, *foreign, QStringLiteral("csv-03-spreadsheet-problems"));
    }
    {
        bool ended = false;
        // Connected before the import starts, so its end cannot be missed. The loop then waits for
        // at most a minute, and an import that has not ended by then ends the run.
        QObject::connect(&model, &ui::LibraryModel::csvImportEnded, &window, [&ended] { ended = true; });
        foreign->startImport();
        QElapsedTimer waited;
        waited.start();
        while (!ended && waited.elapsed() < 60'000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!ended)
            std::exit(1);
        settle();
        if (QMessageBox* alert = foreign->alert()) {
            alert->adjustSize();
            settle();
            QImage image = window.grab().toImage();
            const QPixmap sheet = foreign->grab();
            const QPixmap box = alert->grab();
            QPainter painter(&image);
            painter.fillRect(image.rect(), QColor(0, 0, 0, 40));
            // Sheet and alert are placed by hand: the sheet 56 pixels below the top of the window,
            // the alert 40 further down and painted last, so it lies over the sheet.
            const QPoint sheetAt((image.width() - sheet.width()) / 2, 56);
            painter.drawPixmap(sheetAt, sheet);
            painter.drawPixmap(QPoint((image.width() - box.width()) / 2, 56 + 40), box);
            painter.end();
            writePicture(image, QStringLiteral("csv-04-result"));
        }
        foreign->reject();
    }
}

void saveHelpIn(const QString& suffix)
{
    // The number goes into the names of the pictures and rises with each one, so the files sort in
    // the order of the help: help-01, help-02 and so on. It starts again for each look, so the
    // light and the dark picture of a page have the same number.
    int number = 0;
    const auto draw = [&number, &suffix](ui::HelpView& view, const QString& what) {
        view.resize(880, 620);
        view.show();
        drawSettled();
        if (ui::HelpPage* page = view.page()) {
            QEventLoop loop;
            // The page scrolls to its place after it is shown. The loop ends when the page says it
            // has settled, or after 200 ms for a page that does not scroll or settled before the
            // connection was made.
            QObject::connect(page, &ui::HelpPage::scrollSettled, &loop, &QEventLoop::quit);
            QTimer::singleShot(200, &loop, &QEventLoop::quit);
            loop.exec();
        }
        drawSettled();
        writePicture(view.grab().toImage(),
                     QStringLiteral("help-%1-%2").arg(++number, 2, 10, QLatin1Char('0')).arg(what) + suffix);
    };
    const ui::HelpTopics::Abilities abilities{core::CloudSync::hasContainerEntitlement()};
    // The topics are asked for with the abilities of this build, so a topic about something that
    // is not available here gets no picture.
    for (ui::HelpTopic topic : ui::HelpTopics::listed(abilities)) {
        ui::HelpView view(abilities);
        view.selectTopic(topic);
        draw(view, ui::HelpTopics::rawValue(topic));
    }
    {
        ui::HelpView view(abilities);
        // Two words in different case, to show how the marks look when each is found on its own.
        view.setQuery(QStringLiteral("warranty GREY"));
        draw(view, QStringLiteral("search-marks"));
    }
    {
        ui::HelpView view(abilities);
        view.setQuery(QStringLiteral("récéipt dúplicate"));
        draw(view, QStringLiteral("search-accents"));
    }
    {
        ui::HelpView view(abilities);
        view.setQuery(QStringLiteral("quick look"));
        // The topic is chosen after the search, so the page shows the shortcuts with the marks of
        // the search on them.
        view.selectTopic(ui::HelpTopic::shortcuts);
        draw(view, QStringLiteral("search-shortcuts"));
    }
    {
        ui::HelpView view(abilities);
        view.setQuery(QStringLiteral("csv"));
        draw(view, QStringLiteral("search-csv"));
    }
    {
        ui::HelpView view(abilities);
        view.setQuery(QStringLiteral("spreadsheet zebra"));
        draw(view, QStringLiteral("no-results"));
    }
}

// The help window in the light and the dark look.
void saveHelp()
{
    for (const bool dark : {false, true}) {
        // The look is set before the views are made and is brought back to light at the end, as it
        // applies to the whole application.
        app::Appearance::apply(dark ? app::Appearance::Mode::dark : app::Appearance::Mode::light);
        saveHelpIn(dark ? QStringLiteral("-dark") : QString());
    }
    app::Appearance::apply(app::Appearance::Mode::light);
}

// What's new on its own, light and dark.
void saveWhatsNew()
{
    for (const bool dark : {false, true}) {
        app::Appearance::apply(dark ? app::Appearance::Mode::dark : app::Appearance::Mode::light);
        ui::WhatsNewView sheet;
        sheet.show();
        drawSettled();
        const QString suffix = dark ? QStringLiteral("-dark") : QString();
        writePicture(sheet.grab().toImage(), QStringLiteral("whats-new") + suffix);
        // Scrolled to its end, the last items whole.
        if (auto* scroll = sheet.findChild<QScrollArea*>()) {
            // The sheet is higher inside than outside, so a second picture shows it scrolled to
            // its end, where the last items have to be whole.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            drawSettled();
            writePicture(sheet.grab().toImage(), QStringLiteral("whats-new-end") + suffix);
        }
    }
    app::Appearance::apply(app::Appearance::Mode::light);
}

// The two tips where they show: the first receipt's on New Receipt in an
// empty library, the dragging tip in a sidebar with a book.
void saveTips(const QString& folder)
{
    QTemporaryDir settings;
    foundation::Defaults defaults(settings.filePath(QStringLiteral("tips.json")));
    QDateTime day(QDate(2026, 3, 10), QTime(9, 0));
    // The tips get settings of their own and a clock that reads `day`. The variable is captured by
    // reference, so changing it moves the clock, and the tips do not depend on the day of the run
    // or on what a person has seen before.
    ui::TipCenter::replaceShared(&defaults, [&day] { return day; });
    {
        auto opened = core::LibraryStore::openContainer(folder + QStringLiteral("/Empty"), std::nullopt);
        if (!opened)
            std::exit(1);
        std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
        ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
        ui::ReceiptActions actions(model);
        ui::LibraryWindow window(model, actions, nullptr);
        window.resize(1240, 780);
        window.show();
        // A tip appears some turns after its window, so more turns are given than elsewhere.
        for (int i = 0; i < 10; ++i)
            drawSettled();
        writePicture(window.grab().toImage(), QStringLiteral("tips-01-add-receipt"));
    }
    // Moves the clock of the tips on by one day, so the second tip comes a day after the first and
    // is not held back by it.
    day = day.addDays(1);
    {
        const QString library = folder + QStringLiteral("/Books");
        seedLibrary(library, 12);
        auto opened = core::LibraryStore::openContainer(library, std::nullopt);
        if (!opened)
            std::exit(1);
        std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
        auto& context = container->mainContext();
        // seedLibrary makes no books, and the tip about dragging needs one in the sidebar to point
        // at.
        if (context.fetch<core::Book>(objectstore::FetchDescriptor::of<core::Book>())->isEmpty()) {
            context.insert(core::Book::make(QStringLiteral("Personal"), std::nullopt));
            if (!context.save().ok())
                std::exit(1);
        }
        ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
        ui::ReceiptActions actions(model);
        ui::LibrarySidebar sidebar(model, actions, nullptr);
        sidebar.resize(280, 720);
        sidebar.show();
        for (int i = 0; i < 10; ++i)
            drawSettled();
        writePicture(sidebar.grab().toImage(), QStringLiteral("tips-02-file-by-dragging"));
    }
    // The shared centre is given up here, since it refers to `defaults` and `day`, which end with
    // this function.
    ui::TipCenter::replaceShared(nullptr);
}

int main(int argc, char** argv)
{
    // The platform is read when the application object is made, so it has to be set before. A
    // value that is already there is kept, which allows the screens to be watched on a real
    // desktop.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // QB_SCREENS_LANGUAGE=es draws the screens in that language, as a person
    // who chose it in Settings sees them; unset, the environment's locale.
    ui::Translations::useLanguage(application, qEnvironmentVariable("QB_SCREENS_LANGUAGE"));
    // The list comes from Qt, which has taken out its own options by then. What remains must be
    // the name of the program and the folder, nothing more.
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
    // The libraries and settings of the run are made inside this folder, which is removed with
    // everything in it when main returns.
    QTemporaryDir work;
    // QB_SCREENS_ONLY=copies draws the folder links' pictures alone.
    if (qEnvironmentVariable("QB_SCREENS_ONLY") == u"scanner") {
        saveScannerWindow();
        saveUpdateChecks();
        std::printf("%d screens\n", drawn);
        return 0;
    }
    if (qEnvironmentVariable("QB_SCREENS_ONLY") == u"copies") {
        saveFolderCopies(work.filePath(QStringLiteral("folder-copies")));
        saveWatchedFolder(work.filePath(QStringLiteral("watched-folder")));
        std::printf("%d screens\n", drawn);
        return 0;
    }
    // QB_SCREENS_ONLY=libraries draws the windows of library files and the
    // main window beside them.
    if (qEnvironmentVariable("QB_SCREENS_ONLY") == u"libraries") {
        // Settings of a person who has answered the first question and seen the news, so the
        // windows open straight on their library.
        foundation::Defaults answered(work.filePath(QStringLiteral("answered.json")));
        answered.setValue(QStringLiteral("onboardingCompleted"), true);
        answered.setValue(QStringLiteral("whatsNewSeenVersion"), QStringLiteral("3.3"));
        const QString ready = work.filePath(QStringLiteral("ready"));
        seedLibrary(ready + QStringLiteral("/Library"), 40);
        saveMainWindowWithLibraryFiles(ready, answered);
        saveLibraryFiles(work.filePath(QStringLiteral("library-files")));
        std::printf("%d screens\n", drawn);
        return 0;
    }
    // QB_SCREENS_ONLY=viewer draws the attachment window and the bulk
    // editor alone.
    if (qEnvironmentVariable("QB_SCREENS_ONLY") == u"viewer") {
        // The full run installs the theme of symbols as well, further down. A short run that draws
        // symbols has to do it itself.
        ui::Symbols::installTheme();
        saveAttachmentViewer(work.filePath(QStringLiteral("viewer")));
        saveBulkEditor(work.filePath(QStringLiteral("bulk")));
        std::printf("%d screens\n", drawn);
        return 0;
    }
    // QB_SCREENS_ONLY=paperless draws the Paperless import alone.
    if (qEnvironmentVariable("QB_SCREENS_ONLY") == u"paperless") {
        foundation::Defaults paperlessDefaults(work.filePath(QStringLiteral("paperless.json")));
        savePaperlessImport(work.filePath(QStringLiteral("paperless")), paperlessDefaults);
        std::printf("%d screens\n", drawn);
        return 0;
    }
    // QB_SCREENS_ONLY=csv draws the CSV import sheet alone.
    if (qEnvironmentVariable("QB_SCREENS_ONLY") == u"csv") {
        foundation::Defaults csvDefaults(work.filePath(QStringLiteral("csv.json")));
        csvDefaults.setValue(QStringLiteral("onboardingCompleted"), true);
        saveCSVImport(work.filePath(QStringLiteral("csv-import")), csvDefaults);
        std::printf("%d screens\n", drawn);
        return 0;
    }
    // QB_SCREENS_ONLY=dark draws the screens full of fields, light and
    // dark: the tool bar's search, the inspector and the settings panes.
    if (qEnvironmentVariable("QB_SCREENS_ONLY") == u"dark") {
        // The same preparation as in the full run, with fewer receipts, as these pictures show
        // fields and not long lists.
        foundation::Defaults answered(work.filePath(QStringLiteral("answered.json")));
        answered.setValue(QStringLiteral("onboardingCompleted"), true);
        answered.setValue(QStringLiteral("whatsNewSeenVersion"), QStringLiteral("3.3"));
        const QString ready = work.filePath(QStringLiteral("ready"));
        seedLibrary(ready + QStringLiteral("/Library"), 40);
        ui::Symbols::installTheme();
        saveToolbar(ready + QStringLiteral("/Library"), answered);
        saveInspector(work.filePath(QStringLiteral("inspector")));
        saveSettingsWindow(work.filePath(QStringLiteral("settings-window")));
        std::printf("%d screens\n", drawn);
        return 0;
    }
    // Settings without any answer, so the application behaves as on its first launch.
    foundation::Defaults fresh(work.filePath(QStringLiteral("fresh.json")));
    // QB_SCREENS_ONLY=help draws the first screens, what's new, the help
    // and the tips alone.
    if (qEnvironmentVariable("QB_SCREENS_ONLY") == u"help") {
        saveApplication(work.filePath(QStringLiteral("first")), QStringLiteral("01-welcome"), fresh);
        saveWhatsNew();
        ui::Symbols::installTheme();
        saveHelp();
        saveTips(work.filePath(QStringLiteral("tips")));
        std::printf("%d screens\n", drawn);
        return 0;
    }

    // A first launch: welcome, then the first-run question.
    const QString first = work.filePath(QStringLiteral("first"));
    // Both pictures use the same folder and settings. The first leaves the welcome unanswered, so
    // the second starts at the same point and goes one step further.
    saveApplication(first, QStringLiteral("01-welcome"), fresh);
    saveApplication(first, QStringLiteral("02-onboarding"), fresh,
                    [](app::QuillbinApp& app) { app.bootstrap().continueFromWelcome(); });

    // The import of the predecessor's library.
    saveInWindow(new app::ImportProgressView(std::nullopt), QStringLiteral("03-import-progress-copying"));
    // The progress views are drawn from given numbers, with no import behind them. The first one
    // has no numbers yet, while the library is being copied.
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

    // Each import has settings of its own, because an import answers questions that the screens
    // after it still want to ask.
    foundation::Defaults predecessorDefaults(work.filePath(QStringLiteral("predecessor.json")));
    savePredecessorImport(work.filePath(QStringLiteral("predecessor")), predecessorDefaults);
    foundation::Defaults paperlessDefaults(work.filePath(QStringLiteral("paperless.json")));
    savePaperlessImport(work.filePath(QStringLiteral("paperless")), paperlessDefaults);

    // A library that cannot open, with backups to restore.
    const QString damaged = work.filePath(QStringLiteral("damaged"));
    // The library is made whole and backed up first and damaged after that. In the other order
    // there would be nothing left to make a backup of.
    seedLibrary(damaged + QStringLiteral("/Library"), 25);
    for (auto kind : {core::LibraryBackup::Kind::automatic, core::LibraryBackup::Kind::beforeRestore}) {
        if (!core::LibraryBackup::createBackup(damaged + QStringLiteral("/Library"),
                                               damaged + QStringLiteral("/Backups"), kind,
                                               foundation::Date::now()))
            return 1;
    }
    // SQLite keeps recent changes in the files ending in -wal and -shm beside the store. They are
    // removed together with it, so that nothing is left from which the content could be recovered.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(damaged + QStringLiteral("/Library/Library.store") + QLatin1String(suffix));
    {
        // The store is written anew with 8192 equal bytes, which are no database. The library is
        // thus there but cannot be opened, and the screen offers the backups.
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
    // This library serves several screens one after the other. They share the `answered` settings
    // too, so each of them has to leave behind a state the next can start from.
    seedLibrary(ready + QStringLiteral("/Library"), 120);
    saveApplication(ready, QStringLiteral("09-ready"), answered);
    saveMainWindowWithLibraryFiles(ready, answered);
    saveLibraryWindowStates(ready, answered);

    // The sidebar, with counts, long and right-to-left names.
    const QString sidebarLibrary = work.filePath(QStringLiteral("sidebar"));
    // Seeded once for both directions. The first call of saveSidebar adds the books and folders,
    // and the second finds them there.
    seedLibrary(sidebarLibrary, 40);
    saveSidebar(sidebarLibrary, Qt::LeftToRight, QStringLiteral("13-sidebar"));
    saveSidebar(sidebarLibrary, Qt::RightToLeft, QStringLiteral("14-sidebar-right-to-left"));

    saveSheets(work.filePath(QStringLiteral("sheets")));
    // From here on the application's own symbols are used. The screens drawn before this line show
    // without them.
    ui::Symbols::installTheme();
    saveHelp();
    saveTips(work.filePath(QStringLiteral("tips")));
    saveToolbar(ready + QStringLiteral("/Library"), answered);
    saveListEditing(work.filePath(QStringLiteral("editing")), answered);
    saveReceiptListWidgets(work.filePath(QStringLiteral("list-widgets")));
    saveReceiptListMenus(work.filePath(QStringLiteral("list-menus")));
    saveReceiptColumns(work.filePath(QStringLiteral("columns")));
    saveDeleteForGoodQuestion(work.filePath(QStringLiteral("delete-for-good")), answered);
    saveInspector(work.filePath(QStringLiteral("inspector")));
    saveAttachmentViews(work.filePath(QStringLiteral("attachments")));
    saveAttachmentViewer(work.filePath(QStringLiteral("viewer")));
    saveInspectorFields(work.filePath(QStringLiteral("inspector-fields")));
    saveInspectorFieldRows(work.filePath(QStringLiteral("inspector-field-rows")));
    saveBulkEditor(work.filePath(QStringLiteral("bulk")));
    saveBackups(work.filePath(QStringLiteral("backups")));
    saveFolderCopies(work.filePath(QStringLiteral("folder-copies")));
    saveWatchedFolder(work.filePath(QStringLiteral("watched-folder")));
    saveScannerWindow();
    saveUpdateChecks();
    saveSettingsMenu(work.filePath(QStringLiteral("settings-menu")));
    saveSettingsWindow(work.filePath(QStringLiteral("settings-window")));
    saveAgentsPane(work.filePath(QStringLiteral("agents")));
    saveLibraryFiles(work.filePath(QStringLiteral("library-files")));
    saveCardRowAndNewCategory(work.filePath(QStringLiteral("cardcat")));
    saveFoldersFieldsAndCards(work.filePath(QStringLiteral("folders-fields-cards")));

    saveReceiptGridAndPreview(work.filePath(QStringLiteral("grid")));
    saveExport(work.filePath(QStringLiteral("export")), answered);
    saveInsightsAndBills(work.filePath(QStringLiteral("insights")), answered);
    saveCSVImport(work.filePath(QStringLiteral("csv-import")), answered);
    // A screen that could not be drawn has ended the process with status 1 where it happened, so
    // this line is printed only by a run that came to its end.
    std::printf("%d screens\n", drawn);
    return 0;
}
