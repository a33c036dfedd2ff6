/*
 * Runs the imports that the menu items start, and supplies the standard modal dialogs through
 * which the commands ask and report. The file, CSV and legacy imports get their paths from
 * dialogs_.choose, end silently when the list comes back empty, and hand the choice to the library
 * in front or to an import run; the Paperless import leaves all of that to its service. A modal
 * dialog runs an event loop of its own, so windows and libraries can change or go while one is
 * open. What an import needs from them is therefore looked up or checked again after the chooser.
 */
#include "LibraryCommands.h"

#include "QuillbinApp.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Shared/ChosenFiles.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "LegacyImport.h"

#include "Quillbin/Startup/LegacyImportRun.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::app {

namespace {

// Shows one modal file dialog set up from the chooser. Cancelling gives an empty list, which the
// imports below take as the sign to stop.
QStringList runChooser(QWidget* parent, const LibraryCommands::Chooser& chooser)
{
    using Mode = LibraryCommands::Chooser::Mode;
    QFileDialog dialog(parent, chooser.message);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setLabelText(QFileDialog::Accept, chooser.prompt);
    switch (chooser.mode) {
    case Mode::files:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case Mode::oneFile:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case Mode::oneFolder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    case Mode::fileOrFolder:
        // The files show, so that the person finds the package among them.
        dialog.setFileMode(QFileDialog::Directory);
        break;
    }
    // A folder chooser passes no filters, and the dialog then keeps its own default.
    if (!chooser.nameFilters.isEmpty())
        dialog.setNameFilters(chooser.nameFilters);
    // Files become receipts; a single file or folder is another program's.
    ui::startChooser(dialog,
                     chooser.mode == Mode::files ? ui::ChoiceKind::receiptFiles : ui::ChoiceKind::imports);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return chooser.mode == Mode::files ? ui::chosenFiles(dialog) : dialog.selectedFiles();
}

// Shared by tell and confirm, so that both show the same message in the same way; confirm adds its
// buttons afterwards.
void configure(QMessageBox& box, const LibraryCommands::Message& message)
{
    box.setIcon(message.warning ? QMessageBox::Warning : QMessageBox::Information);
    // By default the box guesses the format, and a text with something like a tag in it could be
    // shown as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(message.text);
    box.setInformativeText(message.informative);
    // File names and error words are shown as they stand.
    ui::ScreenStyle::showPlainTexts(box);
}

} // namespace

// Each function builds its dialog on the stack and blocks in exec() until it is answered. None of
// them captures anything, so the returned set depends on no other object's lifetime.
LibraryCommands::Dialogs LibraryCommands::Dialogs::standard()
{
    Dialogs dialogs;
    dialogs.choose = runChooser;
    dialogs.tell = [](QWidget* parent, const Message& message) {
        QMessageBox box(parent);
        configure(box, message);
        box.exec();
    };
    dialogs.confirm = [](QWidget* parent, const Message& message, const QString& confirm) {
        QMessageBox box(parent);
        configure(box, message);
        QPushButton* yes = box.addButton(confirm, QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(yes);
        box.exec();
        // Comparing with the one confirming button makes Cancel, Escape and closing the box all
        // count as a refusal.
        return box.clickedButton() == yes;
    };
    dialogs.askText = [](QWidget* parent, const Message& message, const QString& placeholder,
                         const QString& confirm) -> std::optional<QString> {
        QDialog dialog(parent);
        dialog.setWindowTitle(message.text);
        auto* layout = new QVBoxLayout(&dialog);
        // The message text serves as both window title and first label, since some platforms show
        // little or nothing of a dialog's title.
        for (const QString& text : {message.text, message.informative}) {
            auto* label = new QLabel(text, &dialog);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            layout->addWidget(label);
        }
        auto* field = new QLineEdit(&dialog);
        field->setPlaceholderText(placeholder);
        field->setFixedSize(260, 24);
        layout->addWidget(field);
        auto* buttons = new QDialogButtonBox(&dialog);
        QPushButton* save = buttons->addButton(QDialogButtonBox::Ok);
        save->setText(confirm);
        buttons->addButton(QDialogButtonBox::Cancel);
        save->setDefault(true);
        // The button box only emits signals; without these two connections neither button would
        // end exec().
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
        field->setFocus();
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // The text is returned untouched: confirming an empty field gives an empty string, which
        // differs from the nullopt of a cancelled dialog.
        return field->text();
    };
    return dialogs;
}

void LibraryCommands::tellUnavailable(const QString& text)
{
    dialogs_.tell(&window_, {text, tr("This version of Tallyworth cannot do this yet."), false});
}

void LibraryCommands::importFiles(bool asOneReceipt)
{
    const QStringList paths =
        dialogs_.choose(&window_, {Chooser::Mode::files,
                                   tr("Import"),
                                   tr("Import Files"),
                                   {tr("Photos, PDF documents and e-mail messages (*.jpg *.jpeg *.png *.heic "
                                       "*.heif *.tif *.tiff *.gif *.pdf *.eml)")}});
    // Cancelled, so no library is looked up at all.
    if (paths.isEmpty())
        return;
    // The library is the one in front once the files are chosen.
    if (ui::CaptureCoordinator* capture = activeCapture())
        capture->importFiles(paths, {}, asOneReceipt);
}

// Opens the CSV import in the active library window. Availability is tested before the chooser, so
// that nobody picks a file in vain, and once more after it.
void LibraryCommands::importCSV()
{
    LibraryWindowCommands* window = activeWindowCommands();
    if (!window || !window->canImportCSV()) {
        tellUnavailable(tr("Importing CSV files is not available"));
        return;
    }
    const QStringList paths = dialogs_.choose(
        &window_, {Chooser::Mode::oneFile,
                   tr("Import"),
                   tr("Import CSV"),
                   {tr("Comma-separated, tab-separated or plain text (*.csv *.tsv *.tab *.txt)")}});
    if (paths.isEmpty())
        return;
    // The pointer from before the chooser may belong to a window that has closed or is no longer
    // in front, so it is replaced and not reused. If CSV import is no longer possible, the choice
    // is dropped without a message.
    window = activeWindowCommands();
    if (!window || !window->canImportCSV())
        return;
    // A false result is reported as an unreadable file; on success nothing is said here.
    if (!window->openCSVImport(paths.first()))
        dialogs_.tell(
            &window_,
            {tr("This file could not be read as CSV"),
             tr("Save it from your spreadsheet app as CSV (comma or semicolon separated) and try again."),
             false});
}

// Starts an import into the active library and returns while it may still be running; LegacyImport
// then reports through dialogs_.tell, and its end is passed on as legacyImportEnded. The
// conditions are tested from the cheapest up, before the person is asked for a folder.
void LibraryCommands::importLegacyLibrary()
{
    LibraryBootstrap& bootstrap = app_.bootstrap();
    if (bootstrap.state().kind != LibraryBootstrap::State::Kind::ready)
        return;
    // A guarded pointer, because the library can be deleted while the chooser is open; it then
    // reads as null in the test after it.
    QPointer<ui::LibraryModel> model = activeModel();
    if (!model)
        return;
    // One import into a library at a time, whichever window asks: a second
    // would find the first one's receipts not yet there and bring them twice.
    if (model->importProgress()) {
        dialogs_.tell(&window_, LegacyImport::busyMessage());
        return;
    }
    // Both are fetched before the chooser and used after it; lacking either one, the import is
    // reported as unavailable.
    const LegacyImportRunner runner = bootstrap.legacyImporter();
    const std::optional<QString> support = bootstrap.supportFolder();
    if (!runner || !support) {
        tellUnavailable(tr("Importing Quillbin 2 libraries is not available"));
        return;
    }
    const QStringList chosen = dialogs_.choose(
        &window_, {Chooser::Mode::oneFolder,
                   tr("Import"),
                   tr("Choose a Quillbin 2 library folder (the folder that contains “QuillbinData”)."),
                   {}});
    if (chosen.isEmpty() || !model)
        return;
    // The outcome goes over the window that asked while it is there, else
    // over a window of the library, else over the main window.
    auto tellOver = [app = &app_, asked = QPointer<QWidget>(&window_), model]() -> QWidget* {
        // A window that is closed but not yet deleted still has a valid pointer, so visibility is
        // tested too.
        if (asked && asked->isVisible())
            return asked;
        if (QWidget* showing = QuillbinApp::windowShowing(model))
            return showing;
        return app->libraryWindow();
    };
    LegacyImport* import = LegacyImport::start(*model, runner, legacyimport::LegacySource{chosen.first()},
                                               *support, dialogs_.tell, std::move(tellOver));
    // Null means the library is already importing. The earlier test cannot rule that out, as
    // another window may have started an import while this chooser was open.
    if (!import) {
        dialogs_.tell(&window_, LegacyImport::busyMessage());
        return;
    }
    connect(import, &LegacyImport::ended, this, &LibraryCommands::legacyImportEnded);
}

// Unlike the legacy import, this one returns without a message when an import is already running.
// The chooser and the report belong to the service.
void LibraryCommands::importPaperlessLibrary()
{
    if (app_.bootstrap().state().kind != LibraryBootstrap::State::Kind::ready)
        return;
    ui::LibraryModel* model = activeModel();
    if (!model || model->importProgress())
        return;
    if (!services_.importPaperless) {
        tellUnavailable(tr("Importing Paperless libraries is not available"));
        return;
    }
    // A plain pointer is enough here: no dialog has run between looking the model up and handing
    // it over.
    services_.importPaperless(&window_, *model);
}

} // namespace qb::app
