/*
 * Asks what to export from a library window, shows how many receipts that comes to and hands the
 * work to an ExportRun. prepare() picks the starting choice, the controls change the sheet's
 * fields, and refresh() redraws the widgets from those fields. recount() reads the counts on a
 * worker, and a generation number lets late answers for an older period be dropped. startExport()
 * asks for a destination, exportTo() saves pending edits, takes a snapshot and starts the run, and
 * finishRun() closes the sheet or shows a failure. While run_ is set, no second export starts.
 */
#include "ExportSheet.h"

#include "ReportOptionsForm.h"

#include "QBUI/ReceiptList/LibraryPrinting.h"
#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/Shared/ChosenFiles.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCapture/Attachments/AttachmentActions.h"

#include "QBExport/Originals/OriginalFiles.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Queries/ReceiptPredicates.h"
#include "QBCore/Reader/ReceiptPaging.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qb::ui {

namespace {

using Naming = capture::AttachmentActions::FileNaming;
using Period = ExportChoices::Period;

// The negative-amounts choice is kept in the defaults under this key: read when the CSV options
// are built, written at each toggle.
const QString negativeKey = QStringLiteral("csvNegativeAmounts");
constexpr int countPriority = 1;

QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* label = ScreenStyle::wrappingLabel(text, parent);
    ScreenStyle::setTextStyle(label, ScreenStyle::TextStyle::callout);
    ScreenStyle::setSecondary(label);
    return label;
}

// One chooser shared by all sheets. It is empty until setDestinationChooser() fills it, and
// startExport() then falls back to askWithPanels(). Returned by reference so that it can be
// assigned.
ExportSheet::DestinationChooser& chooser()
{
    static ExportSheet::DestinationChooser chooser;
    return chooser;
}

// Blocks in a modal panel until the person answers. Cancelling and an empty choice both come back
// as nullopt, which callers take as "do nothing". For a folder the result is the chosen folder
// itself, and `proposedName` is not used.
std::optional<QString> askWithPanels(QWidget* parent, ExportKind kind, bool folder,
                                     const QString& proposedName)
{
    if (folder) {
        QFileDialog dialog(parent);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setLabelText(QFileDialog::Accept, ExportSheet::tr("Export Here"));
        startChooser(dialog, ChoiceKind::exports);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    }
    QFileDialog dialog(parent, ExportChoices::heading(kind));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const qsizetype dot = proposedName.lastIndexOf(u'.');
    // Above 0 rules out both no dot (-1) and a name that merely starts with one. "a.b.zip" has its
    // last dot at 3, so the extension is "zip", the filter reads "ZIP (*.zip)", and a name typed
    // without an extension gets ".zip".
    if (dot > 0) {
        const QString extension = proposedName.mid(dot + 1);
        dialog.setNameFilter(QStringLiteral("%1 (*.%2)").arg(extension.toUpper(), extension));
        dialog.setDefaultSuffix(extension);
    }
    startChooser(dialog, ChoiceKind::exports);
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

// The one attachment of the one selected receipt, when it is of a known
// type: what an export of original files saves alone.
struct SingleFile {
    QUuid attachment;
    QString name;
};

// Gives a result for exactly one selected receipt with exactly one attachment of a known type;
// otherwise nullopt, and the export becomes a ZIP or folder. It is worked out afresh at each call,
// so it follows the current selection and attachments.
std::optional<SingleFile> singleFileOf(const LibraryModel& model)
{
    if (model.selection().size() != 1)
        return std::nullopt;
    const LibraryModel::Rows selected = model.selectedReceipts();
    // The selection may hold an id that yields no row here, and first() must not be called on an
    // empty list.
    if (selected.isEmpty())
        return std::nullopt;
    const auto attachments = capture::AttachmentActions::orderedAttachments(*selected.first());
    if (attachments.size() != 1)
        return std::nullopt;
    // Any type the library names files of: pictures, PDF, e-mail, text.
    const std::optional<QString> extension =
        exporting::OriginalFiles::knownExtension(attachments.first()->contentType());
    if (!extension)
        return std::nullopt;
    // The suggested name comes without an extension, so the dot and the one derived from the
    // content type are added here.
    const QString name = capture::AttachmentActions::suggestedFileName(
                             attachments.first().get(), selected.first().get(),
                             capture::AttachmentActions::currentFileNaming(model.defaults())) +
                         u'.' + *extension;
    return SingleFile{attachments.first()->id(), name};
}

} // namespace

// Builds the rows from top to bottom and calls prepare() last, because refresh() uses the buttons,
// labels and kind options without checking that most of them exist.
ExportSheet::ExportSheet(ExportKind kind, LibraryModel& model, QWidget* parent)
    : QDialog(parent)
    , kind_(kind)
    , model_(model)
{
    setObjectName(QStringLiteral("exportSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(ExportChoices::heading(kind));
    auto* column = new QVBoxLayout(this);
    // The 20 on the left and the 20 on the right are the 40 taken off the heading's width below:
    // 540 - 40 = 500 for the report, 440 - 40 = 400 for the others.
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    // Makes the dialog follow its layout, so it grows and shrinks as refresh() shows or hides
    // rows.
    column->setSizeConstraint(QLayout::SetFixedSize);

    QLabel* heading = ScreenStyle::plainLabel(ExportChoices::heading(kind), this);
    ScreenStyle::setTextStyle(heading, ScreenStyle::TextStyle::title3, QFont::DemiBold);
    // The sheet takes its layout's size, so its width is set through the
    // widest row: 540 points for the report, 440 for the others.
    heading->setMinimumWidth((kind == ExportKind::pdf ? 540 : 440) - 40);
    column->addWidget(heading);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* which = new QWidget(this);
    auto* whichColumn = new QVBoxLayout(which);
    whichColumn->setContentsMargins(0, 0, 0, 0);
    shownButton_ = new QRadioButton(which);
    selectedButton_ = new QRadioButton(which);
    auto* group = new QButtonGroup(this);
    group->addButton(shownButton_);
    group->addButton(selectedButton_);
    whichColumn->addWidget(shownButton_);
    whichColumn->addWidget(selectedButton_);
    form->addRow(tr("Export"), which);
    // One connection covers both buttons: they exclude each other, so choosing "shown" turns this
    // one off and arrives here as false.
    connect(selectedButton_, &QRadioButton::toggled, this, [this](bool on) { setOnlySelected(on); });

    periodPicker_ = new QComboBox(this);
    for (const Period period : ExportChoices::periods())
        periodPicker_->addItem(ExportChoices::periodLabel(period), int(period));
    form->addRow(tr("Period"), periodPicker_);
    // Connected after the items are in: the first insertion moves the index from -1 to 0 and would
    // signal while the sheet is half built. An index outside the list counts as Period::shown.
    connect(periodPicker_, &QComboBox::currentIndexChanged, this,
            [this](int index) { setPeriod(ExportChoices::periods().value(index, Period::shown)); });

    waitingToggle_ = new QCheckBox(this);
    form->addRow(waitingToggle_);
    connect(waitingToggle_, &QCheckBox::toggled, this, [this](bool on) {
        includesNeedsReview_ = on;
        refresh();
    });
    form->addRow(makeKindOptions());
    column->addLayout(form);

    progressLabel_ = ScreenStyle::plainLabel(QString(), this);
    progressBar_ = new QProgressBar(this);
    progressBar_->setTextVisible(false);
    column->addWidget(progressLabel_);
    column->addWidget(progressBar_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancelButton_ = new QPushButton(tr("Cancel"), this);
    cancelButton_->setAutoDefault(false);
    exportButton_ = new QPushButton(tr("Export…"), this);
    ScreenStyle::makeDefault(exportButton_);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(exportButton_);
    column->addLayout(buttons);
    connect(cancelButton_, &QPushButton::clicked, this, &ExportSheet::reject);
    connect(exportButton_, &QPushButton::clicked, this, &ExportSheet::startExport);
    // A changed selection updates labels, counts and the single-file caption, but does not switch
    // between shown and selected receipts; that choice is made in prepare() and by the person.
    connect(&model_, &LibraryModel::selectionChanged, this, &ExportSheet::refresh);

    prepare();
}

// The run is a child and is destroyed with the sheet, so the worker is told to stop first. run_ is
// a QPointer and reads as null if the run is already gone.
ExportSheet::~ExportSheet()
{
    if (run_)
        run_->cancel();
}

// Replaces the chooser for sheets already open too; an empty one brings the system's panels back.
// The qualified name below is needed because the parameter hides the function.
void ExportSheet::setDestinationChooser(DestinationChooser chooser)
{
    ::qb::ui::chooser() = std::move(chooser);
}

// Builds the controls of one kind. The pointers of the other kinds stay null, so code that runs
// for all kinds must test perBook_, negative_, folderButton_ and reportOptions_ before using them.
QWidget* ExportSheet::makeKindOptions()
{
    auto* options = new QWidget(this);
    auto* column = new QVBoxLayout(options);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    switch (kind_) {
    case ExportKind::excel:
        perBook_ = new QCheckBox(tr("One sheet per book"), options);
        column->addWidget(perBook_);
        column->addWidget(caption(
            tr("Includes a category summary and the tax summary per year, as in Insights."), options));
        break;
    case ExportKind::csv:
        column->addWidget(
            caption(tr("Every field, in a format Tallyworth can import again. Attachments are not included."),
                    options));
        negative_ = new QCheckBox(tr("Write amounts as negative numbers"), options);
        negative_->setChecked(model_.defaults().boolean(negativeKey).value_or(false));
        // Connected after setChecked(), so showing the stored value does not write it back to the
        // defaults.
        connect(negative_, &QCheckBox::toggled, this,
                [this](bool on) { model_.defaults().setValue(negativeKey, on); });
        column->addWidget(negative_);
        column->addWidget(
            caption(tr("For finance apps such as Banktivity and Quicken, which show spending as "
                       "negative. A refund entered as a negative amount is written as positive."),
                    options));
        break;
    case ExportKind::pdf: {
        QList<std::pair<QUuid, QString>> fields;
        // If the custom fields can't be read, the form is still built, just without columns for
        // them.
        if (auto all = core::CustomFields::allFields(model_.mainContext()); all.ok()) {
            for (const auto& field : *all) {
                if (!field->isArchived())
                    fields.append({field->id(), field->name()});
            }
        }
        reportOptions_ = new ReportOptionsForm(model_.defaults(), fields, options);
        column->addWidget(reportOptions_);
        break;
    }
    case ExportKind::originals: {
        singleFileCaption_ = caption(QString(), options);
        column->addWidget(singleFileCaption_);
        // Kept as one widget so that refresh() can hide the whole "Save as" choice when a single
        // file is exported, where neither ZIP nor folder applies.
        saveAsRow_ = new QWidget(options);
        auto* saveAs = new QFormLayout(saveAsRow_);
        saveAs->setContentsMargins(0, 0, 0, 0);
        auto* choices = new QWidget(saveAsRow_);
        auto* choiceColumn = new QVBoxLayout(choices);
        choiceColumn->setContentsMargins(0, 0, 0, 0);
        zipButton_ = new QRadioButton(tr("ZIP archive"), choices);
        folderButton_ = new QRadioButton(tr("Folder"), choices);
        zipButton_->setChecked(true);
        auto* group = new QButtonGroup(this);
        group->addButton(zipButton_);
        group->addButton(folderButton_);
        choiceColumn->addWidget(zipButton_);
        choiceColumn->addWidget(folderButton_);
        saveAs->addRow(tr("Save as"), choices);
        saveAs->addRow(caption(
            ExportChoices::namingNote(capture::AttachmentActions::currentFileNaming(model_.defaults())),
            saveAsRow_));
        column->addWidget(saveAsRow_);
        break;
    }
    }
    return options;
}

// Chooses the starting state. Two or more selected receipts start as "selected"; a single one does
// so for original files alone, so one selected receipt and an Excel export start with the receipts
// shown.
void ExportSheet::prepare()
{
    const qsizetype selected = model_.selection().size();
    onlySelected_ = selected >= 2 || (selected == 1 && kind_ == ExportKind::originals);
    {
        const QSignalBlocker quiet(selectedButton_);
        (onlySelected_ ? selectedButton_ : shownButton_)->setChecked(true);
    }
    // What is typed but not yet saved counts too.
    (void)model_.saveNow();
    // The counts arrive later. Until then shownCount_ is 0, so refresh() leaves "Export…" disabled
    // unless selected receipts are to be exported.
    recount();
    refresh();
}

// Serves both the radio button and callers in code. No recount is needed, because the counts
// describe the receipts shown and the selection's size is read directly.
void ExportSheet::setOnlySelected(bool only)
{
    if (only == onlySelected_)
        return;
    onlySelected_ = only;
    // Checking either button can toggle selectedButton_, since turning one on turns the other off.
    // Blocking its signal keeps setOnlySelected() from being called again from within itself.
    const QSignalBlocker quiet(selectedButton_);
    (only ? selectedButton_ : shownButton_)->setChecked(true);
    refresh();
}

// Narrows the receipts shown to a period. The filter changes with it, so the counts must be read
// again; the old ones stay on screen until the new ones arrive.
void ExportSheet::setPeriod(Period period)
{
    if (period == period_)
        return;
    period_ = period;
    const QSignalBlocker quiet(periodPicker_);
    // Works because the picker's items were added in the order of periods(), so a position in that
    // list is also an item's index.
    periodPicker_->setCurrentIndex(int(ExportChoices::periods().indexOf(period)));
    recount();
    refresh();
}

// Shared by recount() and snapshot(), so the number on the button and the receipts exported come
// from the same narrowing.
core::ReceiptFilter ExportSheet::exportFilter() const
{
    return ExportChoices::narrowed(model_.resolvedFilter(), period_, foundation::Date::now(),
                                   foundation::Calendar::current());
}

void ExportSheet::recount()
{
    // From here until the matching answer is stored, the two generations differ and isCounting()
    // is true.
    const quint64 generation = ++countGeneration_;
    // Counted on a context of its own: the library may be large.
    BackgroundWork::runInBackground(
        this, countPriority,
        [container = model_.container(), filter = exportFilter()] {
            // The container and the filter were copied into the lambda, so the worker touches none
            // of the sheet's members; those belong to the GUI thread.
            objectstore::ModelContext context(*container);
            const auto shown = core::ReceiptPaging::count(filter, context);
            const qint64 shownCount = shown.ok() ? *shown : 0;
            const auto confirmed = context.fetchCount(
                objectstore::FetchDescriptor::of<core::Receipt>(core::ReceiptPredicates::confirmedPredicate(
                    filter, false, foundation::Calendar::current().gregorianEquivalent())));
            // A failed count of confirmed receipts is taken as "all confirmed", which gives no
            // waiting receipts and so no toggle, rather than a made-up number.
            return std::pair<qint64, qint64>(shownCount, confirmed.ok() ? *confirmed : shownCount);
        },
        [this, generation](std::pair<qint64, qint64> counts) {
            // If the period changes twice quickly, the answer to the first change carries an older
            // number and is dropped, in whichever order the two arrive.
            if (generation != countGeneration_)
                return;
            countedGeneration_ = generation;
            shownCount_ = counts.first;
            // With 50 shown and 47 confirmed, 3 are waiting. The floor of 0 matters when the first
            // count failed and reads 0 while the second gave 47, or when the library changed
            // between the two reads.
            waitingInShown_ = std::max<qint64>(0, counts.first - counts.second);
            refresh();
            Q_EMIT counted();
        });
}

// When the window itself shows Needs Review, waiting receipts are included whatever the toggle
// says; leaving them out would empty the export.
bool ExportSheet::includesWaiting() const
{
    return model_.scope().kind() == core::ReceiptFilter::Scope::Kind::needsReview || includesNeedsReview_;
}

// The toggle is offered where it can change the result: not for selected receipts, which are
// counted as picked, and not when none are waiting.
bool ExportSheet::offersWaiting() const
{
    return !onlySelected_ && model_.scope().kind() != core::ReceiptFilter::Scope::Kind::needsReview &&
           waitingInShown_ > 0;
}

// With 50 shown and 3 waiting this is 47, or 50 once waiting receipts are included. It decides
// whether "Export…" is enabled and whether startExport() goes on.
qint64 ExportSheet::exportCount() const
{
    if (onlySelected_)
        return model_.selection().size();
    return shownCount_ - (includesWaiting() ? 0 : waitingInShown_);
}

std::optional<QString> ExportSheet::singleFileName() const
{
    if (kind_ != ExportKind::originals || !onlySelected_)
        return std::nullopt;
    const std::optional<SingleFile> single = singleFileOf(model_);
    return single ? std::optional<QString>(single->name) : std::nullopt;
}

QString ExportSheet::defaultTitle() const
{
    return LibraryPrinting::reportTitle(model_, onlySelected_);
}

// The period is added for the receipts shown but not for a selection, which it does not narrow. A
// period without a name adds nothing.
QString ExportSheet::defaultSubtitle() const
{
    QString words = LibraryPrinting::scopeDescription(model_, onlySelected_);
    if (!onlySelected_) {
        if (const auto name =
                ExportChoices::periodName(period_, foundation::Date::now(), foundation::Calendar::current(),
                                          foundation::Locale::current()))
            words += QStringLiteral(", ") + *name;
    }
    return words;
}

// Starts from the default title and scope and lets the form replace them when there is one. The
// form exists for the PDF kind, so other kinds carry the defaults.
exporting::PDFReport::Options ExportSheet::reportOptions() const
{
    exporting::PDFReport::Options options;
    options.title = defaultTitle();
    options.scope = defaultSubtitle();
    if (reportOptions_) {
        options.title = reportOptions_->title();
        options.scope = reportOptions_->subtitle();
        options.images = reportOptions_->images();
        options.columns = reportOptions_->columns();
        options.customFieldNames = reportOptions_->customFieldNames();
    }
    // The paper of the print settings (the region's until one is chosen).
    options.paperSize = LibraryPrinting::reportPaper(model_);
    options.calendar = foundation::Calendar::current().gregorianEquivalent();
    options.locale = foundation::Locale::current();
    options.dayText = LibraryPrinting::listDayText(model_, options.locale);
    options.generatedAt = foundation::Date::now();
    options.receiptOnly = false;
    return options;
}

// Copies the sheet's state into one value, so later changes in the window do not reach the export.
// Choices whose widgets were not built for this kind come out false. singleFile stays empty here;
// exportTo() sets it.
ExportRun::Snapshot ExportSheet::snapshot(const QString& destination) const
{
    ExportRun::Snapshot snapshot;
    snapshot.container = model_.container();
    snapshot.kind = kind_;
    snapshot.filter = exportFilter();
    snapshot.selected = model_.selection();
    snapshot.onlySelected = onlySelected_;
    snapshot.includesWaiting = includesWaiting();
    snapshot.sheetPerBook = perBook_ && perBook_->isChecked();
    snapshot.asFolder = folderButton_ && folderButton_->isChecked();
    snapshot.negativeAmounts = negative_ && negative_->isChecked();
    snapshot.destination = destination;
    snapshot.report = reportOptions();
    snapshot.naming = capture::AttachmentActions::currentFileNaming(model_.defaults());
    return snapshot;
}

void ExportSheet::startExport()
{
    // Checked here as well as through the button's enabled state, because startExport() can be
    // called directly.
    if (run_ || exportCount() == 0)
        return;
    const DestinationChooser ask = chooser() ? chooser() : DestinationChooser(askWithPanels);
    // The single file comes first and is asked for as a file under its own name, even if "Folder"
    // was ticked before the selection came down to one attachment.
    if (const std::optional<QString> single = singleFileName()) {
        if (const std::optional<QString> destination = ask(this, kind_, false, *single))
            exportTo(*destination);
        return;
    }
    const bool folder = kind_ == ExportKind::originals && folderButton_ && folderButton_->isChecked();
    QString proposed =
        ExportChoices::defaultFileName(foundation::Date::now(), foundation::Calendar::current());
    // A folder takes the bare default name; a file needs the extension of its kind, from which
    // askWithPanels() also makes its name filter.
    if (!folder)
        proposed += u'.' + ExportChoices::extension(kind_);
    if (const std::optional<QString> destination = ask(this, kind_, folder, proposed))
        exportTo(*destination);
}

void ExportSheet::exportTo(const QString& destination)
{
    // Checked again because exportTo() can be called without startExport(), and because events go
    // on being handled while a modal panel is open.
    if (run_)
        return;
    // Edits made since the sheet opened are in what the reader reads.
    (void)model_.saveNow();
    ExportRun::Snapshot taken = snapshot(destination);
    // singleFileName() checks that this is an export of selected original files; singleFileOf()
    // then supplies the attachment's id.
    if (singleFileName()) {
        if (const std::optional<SingleFile> single = singleFileOf(model_))
            taken.singleFile = single->attachment;
    }
    run_ = new ExportRun(std::move(taken), this);
    // Both signals are connected before start(), so nothing the run reports can be missed.
    connect(run_, &ExportRun::progressChanged, this,
            [this](qsizetype done, qsizetype total) { showProgress(std::pair(done, total)); });
    connect(run_, &ExportRun::finished, this, &ExportSheet::finishRun);
    run_->start();
    refresh();
}

// Ends a run on the GUI thread. Written and cancelled exports close the sheet; a failed one leaves
// it open with its choices, ready for another try.
void ExportSheet::finishRun(const ExportRun::Outcome& outcome)
{
    // Called from the run's own signal, so the run must outlive this call: it is deleted later,
    // from the event loop. Clearing run_ at once lets a new export start.
    if (run_)
        run_->deleteLater();
    run_ = nullptr;
    progress_.reset();
    switch (outcome.kind) {
    case ExportRun::Outcome::Kind::written:
        if (outcome.missing > 0) {
            // Never a silent success: the person learns what is not there.
            auto* told = new QMessageBox(QMessageBox::Information, tr("Export finished"),
                                         missingFilesText(outcome.missing), QMessageBox::Ok, this);
            told->setObjectName(QStringLiteral("missingFilesAlert"));
            told->setTextFormat(Qt::PlainText);
            told->setWindowModality(Qt::WindowModal);
            told->setAttribute(Qt::WA_DeleteOnClose);
            // The sheet waits for this alert and closes when it is dismissed, because the alert is
            // its child and would go with it.
            connect(told, &QDialog::finished, this, [this] { QDialog::accept(); });
            alert_ = told;
            told->open();
        } else {
            QDialog::accept();
        }
        return;
    case ExportRun::Outcome::Kind::cancelled:
        // The base version is called directly, since there is no run left for the sheet's own
        // reject() to cancel.
        QDialog::reject();
        return;
    case ExportRun::Outcome::Kind::failed:
        showFailure(outcome.failure);
        refresh();
        return;
    }
}

QString ExportSheet::missingFilesText(qsizetype missing)
{
    return tr("%n files were not on this computer.", nullptr, int(missing));
}

void ExportSheet::showFailure(const QString& text)
{
    auto* alert = new QMessageBox(QMessageBox::Warning, tr("Export failed"), tr("Export failed"),
                                  QMessageBox::Ok, this);
    alert->setObjectName(QStringLiteral("exportFailedAlert"));
    alert->setTextFormat(Qt::PlainText);
    // The alert's main text stays "Export failed", and the reason from the run goes beneath it.
    alert->setInformativeText(text);
    ScreenStyle::showPlainTexts(*alert);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // The alert deletes itself when closed, and the QPointer then turns null, so alert() is
    // non-null just while an alert exists.
    alert_ = alert;
    alert->open();
}

// Keeps the last progress and redraws; passing none hides the label and the bar.
void ExportSheet::showProgress(std::optional<std::pair<qsizetype, qsizetype>> progress)
{
    progress_ = progress;
    refresh();
}

// Reached from the Cancel button and, through QDialog, from the Escape key. The run is told to
// stop, but the sheet closes without waiting for the worker.
void ExportSheet::reject()
{
    if (run_)
        run_->cancel();
    QDialog::reject();
}

// Derives the widgets' state from the fields and the model, so it must be called after any of them
// changes. It checks no button and moves no picker, so it can't set off the handlers that call it.
void ExportSheet::refresh()
{
    const qsizetype selected = model_.selection().size();
    shownButton_->setText(tr("Receipts shown (%1)").arg(shownCount_));
    selectedButton_->setText(tr("Selected receipts (%1)").arg(selected));
    shownButton_->setEnabled(selected > 0);
    selectedButton_->setEnabled(selected > 0);
    periodPicker_->setEnabled(!onlySelected_);
    waitingToggle_->setVisible(offersWaiting());
    waitingToggle_->setText(tr("Include %n receipts still in Needs Review", nullptr, int(waitingInShown_)));
    if (kind_ == ExportKind::originals) {
        const std::optional<QString> single = singleFileName();
        singleFileCaption_->setVisible(single.has_value());
        if (single)
            singleFileCaption_->setText(tr("Saved as one file: %1").arg(*single));
        saveAsRow_->setVisible(!single);
    }
    // These defaults are more than a hint: the form returns them as title and subtitle when
    // nothing is typed, so they must follow the period and the selection.
    if (reportOptions_)
        reportOptions_->setPlaceholders(defaultTitle(), defaultSubtitle());
    progressLabel_->setVisible(progress_.has_value());
    progressBar_->setVisible(progress_.has_value());
    if (progress_) {
        const auto [done, total] = *progress_;
        progressLabel_->setText(tr("Exporting %1 of %2 files…").arg(done).arg(total));
        // A range from 0 to 0 would turn the bar into a busy indicator, so a total of 0 is shown
        // as 1. The value is held to the same top: 5 of 4 fills the bar at 4.
        progressBar_->setRange(0, int(std::max<qsizetype>(total, 1)));
        progressBar_->setValue(int(std::min<qsizetype>(done, std::max<qsizetype>(total, 1))));
    }
    exportButton_->setEnabled(!run_ && exportCount() > 0);
}

} // namespace qb::ui
