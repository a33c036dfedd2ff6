#pragma once

#include "LibraryCommands.h"

#include "Quillbin/Startup/ImportRun.h"

#include "QBLegacyImport/Paperless/PaperlessImportReport.h"
#include "QBLegacyImport/Paperless/PaperlessImporter.h"
#include "QBLegacyImport/Paperless/PaperlessSummary.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

class QWidget;

namespace qb::ui {
class LibraryModel;
}

namespace qb::app {

class LibraryRegistry;

// What the confirmation of a Paperless import shows: its question, its
// text, the two libraries it may go into and the fields that may name the
// merchant. A plain value.
struct PaperlessConfirmation {
    QString message;
    QString informative;
    QString thisLibrary;
    QString newLibrary;
    // Text fields' names; none: no "Merchant from:" row.
    QStringList textFields;

    // The confirmation of importing `summary` from the package `name` into
    // the library named `libraryName`.
    static PaperlessConfirmation of(const legacyimport::PaperlessSummary& summary, const QString& name,
                                    const QString& libraryName);
};

// What the person chose in the confirmation.
struct PaperlessChoice {
    bool intoNewLibrary = false;
    // None: Paperless's own merchant.
    std::optional<QString> merchantField;
};

// The texts of a finished import and of a failed one.
LibraryCommands::Message paperlessReportMessage(const legacyimport::PaperlessImportReport& report);
QString paperlessErrorText(const legacyimport::PaperlessRunError& error);

// File > Import Paperless Library…, from the chooser to the report: the
// summary is read and the import run on a thread of their own, the
// confirmation and every message are shown on the GUI thread, and the
// library's `importProgress` follows the run. Deletes itself when it ends;
// destroyed earlier (its model going), it stops the run between batches
// and waits for it. GUI thread only.
class PaperlessImport : public ImportRun {
    Q_OBJECT

public:
    struct Dialogs {
        LibraryCommands::Dialogs common;
        // The person's choice; none when cancelled.
        std::function<std::optional<PaperlessChoice>(QWidget* parent, const PaperlessConfirmation&)> confirm;

        // The standard file dialog, message boxes and confirmation sheet.
        static Dialogs standard();
    };
    // A new library file for the import's receipts, its window open; the
    // library's model, or none when it could not be made (the person has
    // been told).
    using NewLibrary = std::function<ui::LibraryModel*(const QString& name)>;
    // How the run is made: the application's describes documents as
    // taking files in does.
    using Configure = std::function<void(legacyimport::PaperlessImporter&)>;

    // Starts the flow for the library of `model` (the chooser opens at once).
    static void start(QWidget* parent, ui::LibraryModel& model, const QString& libraryName, Dialogs dialogs,
                      NewLibrary newLibrary, Configure configure = {});

    ~PaperlessImport() override;

    // A run stops after the batch under way; a library still being read is
    // not offered for import.
    void stop() override { cancel_ = true; }

Q_SIGNALS:
    // The flow ended, whatever the outcome, after its last message.
    void ended();

private:
    PaperlessImport(QWidget* parent, ui::LibraryModel& model, QString libraryName, Dialogs dialogs,
                    NewLibrary newLibrary, Configure configure);
    void choose();
    void summarized(
        foundation::Result<legacyimport::PaperlessSummary, legacyimport::PaperlessImportError> summary);
    void
    finished(foundation::Result<legacyimport::PaperlessImportReport, legacyimport::PaperlessRunError> result);
    void fail(const legacyimport::PaperlessRunError& error);
    void end();
    void joinWorker();

    QPointer<QWidget> parent_;
    QPointer<ui::LibraryModel> starting_;
    QPointer<ui::LibraryModel> target_;
    QString libraryName_;
    Dialogs dialogs_;
    NewLibrary newLibrary_;
    Configure configure_;
    std::optional<legacyimport::PaperlessImporter> importer_;
    std::atomic_bool cancel_ = false;
    std::thread worker_;
};

} // namespace qb::app
