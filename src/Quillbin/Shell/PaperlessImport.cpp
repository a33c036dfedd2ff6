/*
 * Imports a Paperless library into the open library or a new one, in two trips to a worker thread
 * with a question in between. choose() picks the library and starts the reading; summarized() asks
 * for confirmation and starts the import; finished() shows the report. Either worker ends by
 * posting its result back to the object's own thread, where the next step joins it before going
 * on. The object deletes itself when the flow is over, and progress set on the models marks the
 * import as running until end() clears it.
 */
#include "PaperlessImport.h"

#include "PaperlessConfirmSheet.h"

#include "QBUI/Inspector/FieldLayout.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Settings/LibraryDefaults.h"

#include "Platform/Foundation/Worker.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QUuid>

namespace qb::app {

namespace {

using legacyimport::PaperlessImportError;

// A count as the plural form of a text takes it.
int counted(qint64 value)
{
    // Translation takes an int, so a larger count is capped: 3,000,000,000 becomes 2,147,483,647.
    // It only picks the plural form; the digits shown come from number().
    return static_cast<int>(std::min<qint64>(value, INT_MAX));
}

QString number(qint64 value)
{
    return ui::ScreenStyle::locale().toString(value);
}

QString listed(const QStringList& names)
{
    return names.join(QStringLiteral(", "));
}

// The currency of receipts whose amount names none: the library's base
// currency.
QString baseCurrency(const ui::LibraryModel& model)
{
    objectstore::ModelContext context(*model.container());
    auto settings = core::LibrarySettings::current(context, core::RegionProfile::unitedStates);
    // A failed read and a library without settings both fall back to US dollars.
    if (!settings.ok() || !*settings)
        return QStringLiteral("USD");
    return (*settings)->baseCurrencyCode();
}

QStringList hiddenFields(const ui::LibraryModel& model)
{
    const QString key = core::LibraryDefaults::fieldLayoutHiddenKey.toString();
    if (!model.defaults().contains(core::LibraryDefaults::key(key, model.defaultsSuffix())))
        return {};
    return ui::splitCommaList(core::LibraryDefault(key, model.defaultsSuffix(), model.defaults()).value());
}

} // namespace

PaperlessConfirmation PaperlessConfirmation::of(const legacyimport::PaperlessSummary& summary,
                                                const QString& name, const QString& libraryName)
{
    // Items in the trash are left out of the import: 120 items with 5 in the trash are offered as
    // 115.
    const qint64 offered = summary.items - summary.inTrash;
    PaperlessConfirmation confirmation;
    // Both places are filled by one arg() call, so a library name that itself contains %2 is not
    // replaced again.
    confirmation.message = QCoreApplication::translate("PaperlessImport", "Import %1 items from “%2”?",
                                                       nullptr, counted(offered))
                               .arg(number(offered), name);
    confirmation.informative =
        QCoreApplication::translate(
            "PaperlessImport",
            "They go into a book named “%1”, with their documents, categories, tags, notes, document types "
            "and custom fields. Collections become folders. Items still in Paperless’s Inbox go to Needs "
            "Review, and items in its Trash are left out. The Paperless library itself is not changed.")
            .arg(name);
    confirmation.thisLibrary = libraryName;
    confirmation.newLibrary = name;
    confirmation.textFields = summary.textFields;
    return confirmation;
}

// The paragraphs under the headline appear only for what happened. With 40 imported, 3 already
// present and nothing else to tell, the headline names the 40 and the text below is the single
// line about the 3.
LibraryCommands::Message paperlessReportMessage(const legacyimport::PaperlessImportReport& report)
{
    LibraryCommands::Message message;
    message.text = QCoreApplication::translate("PaperlessImport", "%1 items imported into “%2”", nullptr,
                                               counted(report.imported))
                       .arg(number(report.imported), report.bookName);
    QStringList lines;
    if (report.alreadyPresent >= 1)
        lines.append(QCoreApplication::translate("PaperlessImport", "%1 were already imported.", nullptr,
                                                 counted(report.alreadyPresent))
                         .arg(number(report.alreadyPresent)));
    if (!report.createdFolders.isEmpty())
        lines.append(QCoreApplication::translate("PaperlessImport", "Folders made from collections: %1.")
                         .arg(listed(report.createdFolders)));
    if (!report.createdFields.isEmpty())
        lines.append(QCoreApplication::translate("PaperlessImport", "Custom fields: %1.")
                         .arg(listed(report.createdFields)));
    if (!report.smartCollections.isEmpty())
        lines.append(QCoreApplication::translate(
                         "PaperlessImport",
                         "Smart collections are not imported: make them again as smart folders (%1).")
                         .arg(listed(report.smartCollections)));
    if (!report.missingFiles.isEmpty())
        lines.append(QCoreApplication::translate(
                         "PaperlessImport",
                         "%1 items had no document in the library and were imported without one.", nullptr,
                         counted(report.missingFiles.size()))
                         .arg(number(report.missingFiles.size())));
    message.informative = lines.join(QStringLiteral("\n\n"));
    return message;
}

QString paperlessErrorText(const legacyimport::PaperlessRunError& error)
{
    if (error.importError) {
        switch (error.importError->kind) {
        case PaperlessImportError::Kind::notALibrary:
            return QCoreApplication::translate(
                "PaperlessImport",
                "That is not a Paperless library. Choose the file ending in .paperless that Paperless "
                "opened.");
        case PaperlessImportError::Kind::encrypted:
            return QCoreApplication::translate(
                "PaperlessImport",
                "This library is encrypted. Open it in Paperless, choose Remove Encryption from "
                "Library…, then import it again.");
        case PaperlessImportError::Kind::unreadable:
            // An empty detail or the bare word open tells a reader nothing more, so the text
            // without brackets is used.
            if (error.importError->detail.isEmpty() || error.importError->detail == u"open")
                return QCoreApplication::translate("PaperlessImport",
                                                   "The Paperless library’s data could not be opened.");
            return QCoreApplication::translate("PaperlessImport",
                                               "The Paperless library’s data could not be read (%1).")
                .arg(error.importError->detail);
        }
    }
    return error.description;
}

PaperlessImport::Dialogs PaperlessImport::Dialogs::standard()
{
    Dialogs dialogs;
    dialogs.common = LibraryCommands::Dialogs::standard();
    dialogs.confirm = [](QWidget* parent,
                         const PaperlessConfirmation& confirmation) -> std::optional<PaperlessChoice> {
        PaperlessConfirmSheet sheet(confirmation, parent);
        sheet.setWindowModality(Qt::ApplicationModal);
        if (sheet.exec() != QDialog::Accepted)
            return std::nullopt;
        return sheet.choice();
    };
    return dialogs;
}

void PaperlessImport::start(QWidget* parent, ui::LibraryModel& model, const QString& libraryName,
                            Dialogs dialogs, NewLibrary newLibrary, Configure configure)
{
    // Progress on the model marks an import under way; a second one is turned down without a
    // message.
    if (model.importProgress())
        return;
    auto* flow = new PaperlessImport(parent, model, libraryName, std::move(dialogs), std::move(newLibrary),
                                     std::move(configure));
    flow->choose();
}

PaperlessImport::PaperlessImport(QWidget* parent, ui::LibraryModel& model, QString libraryName,
                                 Dialogs dialogs, NewLibrary newLibrary, Configure configure)
    : ImportRun(&model)
    , parent_(parent)
    , starting_(&model)
    , libraryName_(std::move(libraryName))
    , dialogs_(std::move(dialogs))
    , newLibrary_(std::move(newLibrary))
    , configure_(std::move(configure))
{}

PaperlessImport::~PaperlessImport()
{
    // The flag must be set before the join, so that a running import can stop early instead of
    // being waited for to its end. The thread uses this object, and destroying a std::thread that
    // is still joinable terminates the program.
    cancel_ = true;
    joinWorker();
}

void PaperlessImport::joinWorker()
{
    // Joining a thread twice is an error, so the test lets the steps and later the destructor both
    // call this.
    if (worker_.joinable())
        worker_.join();
}

void PaperlessImport::choose()
{
    const QStringList chosen = dialogs_.common.choose(
        parent_, {LibraryCommands::Chooser::Mode::fileOrFolder,
                  tr("Import"),
                  tr("Choose a Paperless library (a file ending in .paperless, usually in Documents)."),
                  {}});
    // No progress is set yet, so the object just goes, without end() and its signal.
    if (chosen.isEmpty() || !starting_) {
        deleteLater();
        return;
    }
    // A folder of its own at a name nobody can guess, private to this user.
    const QString work = QDir::tempPath() + QStringLiteral("/qb-paperless-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces);
    importer_.emplace(legacyimport::PaperlessSource{chosen.first()}, work);
    importer_->batchCount = 50;
    importer_->batchBytes = 67'108'864;
    // Comes after the batch limits, so it can replace them, and before the importer is copied for
    // the workers, so both get its changes.
    if (configure_)
        configure_(*importer_);
    // The total is unknown until the summary is read; 0 of 0 already makes start() refuse another
    // import.
    starting_->setImportProgress(ui::LibraryModel::ImportProgress{0, 0});

    worker_ = std::thread([this, importer = *importer_] {
        // Starts out as a failure, so that an exception in summarize() still leaves a result to
        // post; the empty detail then gives the text that the data could not be opened.
        foundation::Result<legacyimport::PaperlessSummary, PaperlessImportError> summary =
            PaperlessImportError{PaperlessImportError::Kind::unreadable, {}};
        (void)foundation::runCatching("Reading a Paperless library", [&] { summary = importer.summarize(); });
        // Queued, so that summarized() runs on this object's thread, where it may open dialogs.
        QMetaObject::invokeMethod(
            this, [this, summary = std::move(summary)]() mutable { summarized(std::move(summary)); },
            Qt::QueuedConnection);
    });
}

void PaperlessImport::summarized(
    foundation::Result<legacyimport::PaperlessSummary, legacyimport::PaperlessImportError> summary)
{
    // Posting was the worker's last act, so this hardly waits. It must come before the next
    // worker: assigning a new thread to a worker_ that is still joinable would terminate the
    // program.
    joinWorker();
    if (cancel_) {
        end();
        return;
    }
    if (!summary) {
        fail({summary.error(), {}});
        return;
    }
    const QString name = importer_->source.name();
    const std::optional<PaperlessChoice> choice =
        dialogs_.confirm(parent_, PaperlessConfirmation::of(*summary, name, libraryName_));
    // The model may have gone while the dialog was open, so it is checked again along with the
    // choice.
    if (!choice || !starting_) {
        end();
        return;
    }
    ui::LibraryModel* target = starting_;
    if (choice->intoNewLibrary) {
        // Without a newLibrary_ callback, or when it returns null, the import ends without a
        // message.
        target = newLibrary_ ? newLibrary_(name) : nullptr;
        if (!target) {
            end();
            return;
        }
    }
    target_ = target;
    const qint64 offered = summary->items - summary->inTrash;
    target->setImportProgress(ui::LibraryModel::ImportProgress{0, offered});

    // The captures are evaluated here, before the thread starts, so currency and hidden fields are
    // read from the model on this thread and the worker gets their values.
    worker_ = std::thread([this, importer = *importer_, container = target->container(),
                           currency = baseCurrency(*target), hidden = hiddenFields(*target),
                           merchantField = choice->merchantField] {
        // Replaced when run() returns; an exception leaves this text, which paperlessErrorText()
        // shows since no import error is set.
        foundation::Result<legacyimport::PaperlessImportReport, legacyimport::PaperlessRunError> result =
            legacyimport::PaperlessRunError{std::nullopt, tr("The import stopped unexpectedly.")};
        (void)foundation::runCatching("Importing a Paperless library", [&] {
            result = importer.run(
                *container, currency, hidden, merchantField,
                [this](qint64 done, qint64 total) {
                    // target_ is read on this object's thread, not the worker's, and tested there
                    // because the model may be gone.
                    QMetaObject::invokeMethod(
                        this,
                        [this, done, total] {
                            if (target_)
                                target_->setImportProgress(ui::LibraryModel::ImportProgress{done, total});
                        },
                        Qt::QueuedConnection);
                },
                &cancel_);
        });
        // Posted after the progress calls and from the same thread, so it arrives after them and
        // no late progress undoes the clearing in end().
        QMetaObject::invokeMethod(
            this, [this, result = std::move(result)]() mutable { finished(std::move(result)); },
            Qt::QueuedConnection);
    });
}

void PaperlessImport::finished(
    foundation::Result<legacyimport::PaperlessImportReport, legacyimport::PaperlessRunError> result)
{
    joinWorker();
    if (!result) {
        fail(result.error());
        return;
    }
    // Reloads before the report is shown; progress stays set until tell returns and end() runs.
    if (target_)
        target_->reloadAfterChange();
    dialogs_.common.tell(parent_, paperlessReportMessage(*result));
    end();
}

void PaperlessImport::fail(const legacyimport::PaperlessRunError& error)
{
    LibraryCommands::Message message;
    message.text = tr("The Paperless library could not be imported");
    message.informative = paperlessErrorText(error);
    message.warning = true;
    dialogs_.common.tell(parent_, message);
    end();
}

void PaperlessImport::end()
{
    // Either pointer can be null, target_ for one until a choice is made. An import into a new
    // library leaves progress on both models; when both name the same model, clearing it twice
    // does no harm.
    if (starting_)
        starting_->setImportProgress(std::nullopt);
    if (target_)
        target_->setImportProgress(std::nullopt);
    // The signal goes out while the object is whole; deleteLater() waits for the event loop, so
    // callers up the stack can still return through it.
    Q_EMIT ended();
    deleteLater();
}

} // namespace qb::app
