/*
 * Builds and keeps up to date the form for one receipt: status area, field blocks, attachments and
 * the review bar. Changes from the model, the defaults and the capture are gathered by
 * queueRefresh() into one later turn, which ends in refresh() or just refreshStatus(). fill()
 * compares the structure the receipt needs with the one built and either makes the widgets anew or
 * lets the existing rows read the receipt again. Rows and image block reach the receipt through
 * shown_, so the form can pass from one receipt to the next. Pending input must be committed
 * before receipt_ changes.
 */
#include "ReceiptEditor.h"

#include "Attachments/AttachmentPreview.h"
#include "Attachments/AttachmentStrip.h"
#include "Fields/CategoryField.h"
#include "Fields/KeyboardPopUp.h"
#include "Fields/MerchantField.h"
#include "ReadingStatus.h"

#include "QBUI/AttachmentDisplay/AttachmentWindows.h"
#include "QBUI/AttachmentDisplay/PreviewEditing.h"
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/ReceiptEditing/FilingVocabulary.h"
#include "QBUI/ReceiptEditing/ListCellCommits.h"
#include "QBUI/ReceiptEditing/MerchantOfferAlert.h"
#include "QBUI/Shared/RoundedPanel.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/ScrollBarStrips.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Settings/LibraryDefaults.h"

#include "Platform/Foundation/DateFormat.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace qb::ui {

using core::ExtractedReceipt;
using core::Receipt;
using Banner = ReadingStatus::Banner;

namespace {

// Absent until the person answers "Don't Ask Again", which stores false; confirmAndNext() reads an
// absent value as true.
const QString warnsWithoutCategoryKey = QStringLiteral("warnsConfirmingWithoutCategory");
// Receipts stay in Recently Deleted this long before they go for good.
constexpr double recentlyDeletedSeconds = 2'592'000;

// Made without a parent: the layout it is added to gives it one, and with it an owner.
QFrame* line()
{
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    return divider;
}

// A label of a symbol (or a small progress indicator) and a text.
QWidget* bannerLabel(QStringView symbol, std::optional<QColor> tint, const QString& text,
                     bool progress = false)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // With `progress` set, the symbol and the tint are ignored and the busy bar stands in their
    // place.
    if (progress) {
        auto* indicator = new QProgressBar;
        indicator->setObjectName(QStringLiteral("readingProgress"));
        // An empty range is what makes QProgressBar show a busy indicator instead of a percentage.
        indicator->setRange(0, 0);
        indicator->setTextVisible(false);
        // A busy bar, small: the desktop's indeterminate indicator.
        indicator->setFixedSize(28, 8);
        layout->addWidget(indicator, 0, Qt::AlignVCenter);
    } else {
        // Aligned to the top, so the symbol stays beside the first line when the text wraps.
        layout->addWidget(ScreenStyle::symbolLabel(symbol, 16, tint), 0, Qt::AlignTop);
    }
    auto* label = ScreenStyle::wrappingLabel(text);
    label->setObjectName(QStringLiteral("bannerText"));
    layout->addWidget(label, 1);
    return row;
}

// Takes `widget` out of the editor at once and deletes it on the next turn,
// since a button in it may be the one whose click led here.
void retire(QWidget* widget)
{
    if (!widget)
        return;
    // Hidden before it loses its parent, since a widget without a parent is a window of its own.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

// Empties a layout whose items are widgets. An item without one, such as a stretch, is just
// deleted, as retire() accepts null; widgets inside a nested layout are not reached.
void retireItems(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        retire(item->widget());
        delete item;
    }
}

} // namespace

// `capture` may be null: then no duplicates are looked up and readAgain() does nothing. The frame
// made here (top bar, scroll area, review bar) stays for the editor's lifetime; what stands inside
// the top bar and the scroll area is made by rebuild().
ReceiptEditor::ReceiptEditor(LibraryModel& model, ReceiptActions& actions, CaptureCoordinator* capture,
                             QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , actions_(actions)
    , capture_(capture)
    , hasCapture_(capture != nullptr)
    , commits_(std::make_unique<ListCellCommits>(model))
{
    setObjectName(QStringLiteral("receiptEditor"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    topBar_ = new QFrame;
    topBar_->setObjectName(QStringLiteral("inspectorTopBar"));
    topBar_->setAutoFillBackground(true);
    topBar_->setBackgroundRole(QPalette::AlternateBase);
    auto* topLayout = new QVBoxLayout(topBar_);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    layout_->addWidget(topBar_);

    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Drawn with every change of a receipt shown, and the height of the pane.
    ScrollBarStrips::install(scroll_->verticalScrollBar());
    layout_->addWidget(scroll_, 1);

    reviewBar_ = makeReviewBar();
    layout_->addWidget(reviewBar_);

    settingsChanges_ = new core::DefaultsChanges(model.defaults(), this);
    connect(settingsChanges_, &core::DefaultsChanges::countChanged, this, &ReceiptEditor::scheduleRefresh);
    // Saves and undo come while a row may still be in its own signal: the
    // editor reads them again on the next turn. A save of other receipts
    // alone can change only the notice of a possible duplicate.
    savesOf_ = model.container();
    // Notes which objects this context saved itself. followSaveForDuplicates() takes the ids out
    // again as the data change arrives, and an id it does not find here counts as saved by another
    // context, which throws the duplicates found away.
    saveToken_ = model.mainContext().didSave.connect([this](const objectstore::SaveInfo& info) {
        for (const auto* ids : {&info.inserted, &info.updated, &info.deleted})
            ownSaves_.unite(QSet<objectstore::PersistentIdentifier>(ids->begin(), ids->end()));
    });
    connect(&model, &LibraryModel::dataVersionChanged, this, [this] {
        // Done at once and not on the queued turn: lastDataChange() tells of the latest change
        // only, while several changes may fold into one refresh.
        followSaveForDuplicates();
        if (receipt_ && !model_.lastDataChange().touches(receipt_->persistentModelID()))
            scheduleStatusRefresh();
        else
            scheduleRefresh();
    });
    connect(&model, &LibraryModel::showsPreviewPaneChanged, this, &ReceiptEditor::scheduleRefresh);
    // The Confirm and Next command of the window, answered only for a
    // receipt that still needs review and is not in Recently Deleted.
    connect(&model, &LibraryModel::confirmRequestChanged, this, [this] {
        // A request that comes while no receipt is shown, or one already reviewed, is dropped, not
        // kept for later.
        if (receipt_ && receipt_->reviewState() == core::ReviewState::needsReview && !receipt_->deletedAt())
            confirmAndNext();
    });
    if (capture)
        connect(capture, &CaptureCoordinator::preparingRecognitionChanged, this,
                &ReceiptEditor::scheduleRefresh);
}

// The didSave handler captures `this` and is held by a token, not tied to the life of a QObject,
// so it has to be disconnected here. The container is held weakly since it may be gone before the
// editor; then there is nothing left to disconnect from.
ReceiptEditor::~ReceiptEditor()
{
    if (const auto container = savesOf_.lock())
        container->mainContext().didSave.disconnect(saveToken_);
}

// Made once, in the constructor. Whether the bar shows is decided by fill() for each receipt, so
// nothing here looks at one.
QWidget* ReceiptEditor::makeReviewBar()
{
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("reviewBar"));
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::AlternateBase);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(line());
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 10, 16, 10);
    auto* label = ScreenStyle::plainLabel(tr("Needs Review"));
    ScreenStyle::setSecondary(label);
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    confirmButton_ = new QPushButton(tr("Confirm and Next"));
    confirmButton_->setObjectName(QStringLiteral("confirmAndNext"));
    confirmButton_->setToolTip(tr("Mark as reviewed and go to the next receipt to check (Ctrl+Return)"));
    confirmButton_->setDefault(true);
    row->addWidget(confirmButton_, 0, Qt::AlignVCenter);
    column->addLayout(row);
    connect(confirmButton_, &QPushButton::clicked, this, &ReceiptEditor::confirmAndNext);
    return bar;
}

void ReceiptEditor::setReceipt(std::shared_ptr<Receipt> receipt)
{
    // A change to or from no receipt counts as another receipt, and so does null after null.
    // Receipts are compared by id, because the same receipt may come back as a different object.
    const bool another = !receipt_ || !receipt || receipt_->id() != receipt->id();
    if (another) {
        // Whatever is typed belongs to the receipt it was typed for.
        commitPending();
        if (missingCategoryQuestion_) {
            // The member is cleared first, so that nothing set off by the closing still finds the
            // question. The local pointer is needed for close(), after which the box deletes
            // itself (WA_DeleteOnClose).
            QMessageBox* question = missingCategoryQuestion_;
            missingCategoryQuestion_ = nullptr;
            question->close();
        }
        // Comes after commitPending(): the values are stored by then, and the focused control can
        // be left without its signals committing them again.
        dropFocus();
        receipt_ = std::move(receipt);
        refresh();
        return;
    }
    // The same receipt again (the list reloaded, the selection told
    // again): what changes in it comes with its save.
    if (receipt == receipt_)
        return;
    // Same id, new object: the rows still hold the old one through shown_ until the queued refresh
    // sets it.
    receipt_ = std::move(receipt);
    scheduleRefresh();
}

void ReceiptEditor::prepareForm()
{
    if (receipt_ || built_)
        return;
    const auto settings =
        core::LibrarySettings::current(model_.mainContext(), core::RegionProfile::unitedStates);
    // Settings that cannot be read leave the United States and "USD", the same fallback as in
    // readLibrarySettings().
    region_ = settings.ok() ? (*settings)->region() : core::RegionProfile::unitedStates;
    baseCurrency_ = settings.ok() ? (*settings)->baseCurrencyCode() : QStringLiteral("USD");
    // As a file taken in makes it: to review, to be read, with its file.
    auto standIn = Receipt::make(foundation::Decimal(0), baseCurrency_);
    standIn->setReviewState(core::ReviewState::needsReview);
    standIn->setExtractionState(core::ExtractionState::pending);
    auto file = core::ReceiptAttachment::make(QStringLiteral("image/jpeg"), std::nullopt);
    file->setReceipt(standIn);
    // The rows are made for the stand-in as for a receipt shown.
    receipt_ = standIn;
    // receipt_ and shown_ both have to be set before the next steps: arrangement() and structure()
    // read the one, the rows and the image block read the other.
    shown_.set(standIn);
    const FieldArrangement fields = arrangement();
    hiddenKeys_ = fields.hiddenKeys();
    rebuild(fields);
    // Styled now too, not when it first comes on screen.
    content_->ensurePolished();
    receipt_.reset();
    prepared_ = std::move(standIn);
}

void ReceiptEditor::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored; those do not read the settings again.
    QWidget::showEvent(event);
    // Each time the editor comes on screen, not for each receipt it shows.
    if (!event->spontaneous())
        loadLibrarySettings();
}

void ReceiptEditor::loadLibrarySettings()
{
    readLibrarySettings();
    refresh();
}

// Only sets the two members. It is apart from loadLibrarySettings() so that prepareFor() can read
// the settings without a refresh, which would find no receipt yet.
void ReceiptEditor::readLibrarySettings()
{
    const auto settings =
        core::LibrarySettings::current(model_.mainContext(), core::RegionProfile::unitedStates);
    region_ = settings.ok() ? (*settings)->region() : core::RegionProfile::unitedStates;
    baseCurrency_ = settings.ok() ? (*settings)->baseCurrencyCode() : QStringLiteral("USD");
}

bool ReceiptEditor::compact() const
{
    return core::AppSettings::flag(core::AppSettings::inspectorCompactKey, model_.defaults());
}

// Gathers what decides which fields show, in what order and under which names: the receipt's
// document type and tax identifier, the library's vocabulary and the stored defaults. Without a
// receipt it gives an arrangement as constructed, with none of this read.
FieldArrangement ReceiptEditor::arrangement() const
{
    FieldArrangement arrangement;
    if (!receipt_)
        return arrangement;
    arrangement.documentType = receipt_->documentType();
    arrangement.merchantTaxID = receipt_->merchantTaxID();
    auto& vocabulary = FilingVocabulary::of(model_);
    arrangement.customFields = vocabulary.customFields();
    arrangement.libraryHasDocumentTypes = !vocabulary.documentTypes().isEmpty();
    const auto& defaults = model_.defaults();
    arrangement.showsReimbursements =
        defaults.boolean(core::Reimbursements::showsKey.toString()).value_or(false);
    arrangement.showsReturns = defaults.boolean(core::ReturnTracking::showsKey.toString()).value_or(false);
    arrangement.region = region_;
    // Gives no value for a key that was never stored, so the arrangement can tell that from a
    // stored layout, an empty one included. The key carries the suffix of the model's defaults
    // both in the test and in the read.
    const auto library = [&](QStringView key) -> std::optional<QString> {
        const QString stored = core::LibraryDefaults::key(key, model_.defaultsSuffix());
        if (!defaults.contains(stored))
            return std::nullopt;
        return core::LibraryDefault(key.toString(), model_.defaultsSuffix(), model_.defaults()).value();
    };
    arrangement.orderWithoutType = library(core::LibraryDefaults::fieldLayoutOrderKey);
    arrangement.hiddenWithoutType = library(core::LibraryDefaults::fieldLayoutHiddenKey);
    arrangement.namesWithoutType = library(core::LibraryDefaults::fieldLayoutNamesKey);
    return arrangement;
}

bool ReceiptEditor::hasStatus() const
{
    return receipt_ && ReadingStatus::hasStatus(*receipt_);
}

// Depends on hiddenKeys_, which fill() and prepareForm() set before they build or refill rows; the
// rows ask through the callback in their context and would otherwise get the answer for the former
// arrangement.
bool ReceiptEditor::isUncertain(ExtractedReceipt::Field field) const
{
    return receipt_ && ReadingStatus::isUncertain(*receipt_, field, hiddenKeys_);
}

// Collects what the set of widgets depends on, for comparison with built_. A value that only
// changes what a widget shows does not belong here: it would cost a rebuild, and with it the
// focus, on each change. Something that adds, removes or renames a row must be here, or the form
// keeps its old shape. Needs a receipt.
ReceiptEditor::Structure ReceiptEditor::structure(const FieldArrangement& arrangement) const
{
    Structure shape;
    shape.compact = compact();
    shape.deleted = receipt_->deletedAt().has_value();
    shape.hasStatus = hasStatus();
    shape.showsPreviewPane = model_.showsPreviewPane();
    shape.region = region_;
    shape.baseCurrency = baseCurrency_;
    shape.labelStyle = model_.defaults()
                           .textReading(core::AppSettings::inspectorFieldNamesKey.toString())
                           .value_or(QString());
    for (const InspectorField& entry : arrangement.fields())
        shape.keys.append(entry.key());
    // Each custom name becomes one text such as "total=Amount", so that renaming a field changes
    // the structure. Sorting takes the order of the container out of the comparison.
    const auto names = arrangement.customNames();
    for (auto name = names.begin(); name != names.end(); ++name)
        shape.labels.append(name.key() + u'=' + name.value());
    shape.labels.sort();
    // The image block's height follows whether there is an attachment.
    if (receipt_->hasAttachments())
        shape.keys.append(QStringLiteral("+attachments"));
    return shape;
}

void ReceiptEditor::scheduleRefresh()
{
    queueRefresh(Pending::all);
}

void ReceiptEditor::scheduleStatusRefresh()
{
    queueRefresh(Pending::status);
}

// Folds requests made in one turn into a single refresh. The larger kind wins, which needs
// Pending::all to compare above Pending::status and that above none: a status request followed by
// a full one gives one full refresh, and so does the reverse order.
void ReceiptEditor::queueRefresh(Pending pending)
{
    const bool queued = pending_ != Pending::none;
    pending_ = std::max(pending_, pending);
    if (queued)
        return;
    QTimer::singleShot(0, this, [this] {
        // Reset before the work starts, so a request made during the refresh queues a turn of its
        // own instead of being taken for one already waiting.
        const Pending pending = std::exchange(pending_, Pending::none);
        if (pending == Pending::all)
            refresh();
        else if (pending == Pending::status && receipt_) {
            refreshStatus();
            Q_EMIT updated();
        }
    });
}

// Brings the whole form in line with receipt_ at once. updated() is emitted only when there is a
// receipt.
void ReceiptEditor::refresh()
{
    ++refreshes_;
    if (!receipt_) {
        // A prepared form waits for its first receipt; any other goes.
        if (!prepared_) {
            // With built_ empty the next fill() is bound to rebuild, and with no rows left
            // commitPending() has nothing to write. The old widgets stay in the scroll area until
            // that rebuild retires them.
            built_.reset();
            rows_.clear();
        }
        return;
    }
    // Rows filled out of sight for this very receipt, nothing changed since.
    const bool filled = prepared_ == receipt_ && preparedVersion_ == model_.dataVersion();
    // The preparation counts once: from the next refresh on, the rows are read again like any
    // others.
    prepared_.reset();
    fill(filled);
    Q_EMIT updated();
}

// Fills the form out of sight for a receipt expected next. If setReceipt() then brings this very
// object and the data version has not moved, refresh() skips filling the rows a second time;
// another receipt, or a change in between, has them filled as usual. Emits no updated(), since
// nothing is shown yet.
void ReceiptEditor::prepareFor(std::shared_ptr<Receipt> receipt)
{
    // A form on screen, or one showing a receipt, shows what it shows.
    if (!receipt || receipt_ || isVisible())
        return;
    // As coming on screen reads them.
    readLibrarySettings();
    // Set only while fill() runs, which reads receipt_ throughout; afterwards the editor counts as
    // empty again.
    receipt_ = receipt;
    fill(false);
    receipt_.reset();
    prepared_ = std::move(receipt);
    preparedVersion_ = model_.dataVersion();
}

// The shared path of refresh() and prepareFor(); needs receipt_ set. `rowsFilled` spares the rows
// and the vocabulary, not the structure check: if the settings changed the layout since the rows
// were filled, the form is still made anew.
void ReceiptEditor::fill(bool rowsFilled)
{
    // The rows commit through the list's rules, which look up custom fields
    // and cards among the library's current ones.
    if (!rowsFilled)
        commits_->reloadVocabulary();
    const FieldArrangement fields = arrangement();
    // The hidden keys and shown_ come before the rows are built or refilled, because both are read
    // while that happens.
    hiddenKeys_ = fields.hiddenKeys();
    const Structure shape = structure(fields);
    shown_.set(receipt_);
    // A rebuild makes its rows with their values, so only a form that is kept has its rows
    // refreshed one by one. Keeping it also keeps the focus and the scroll position.
    if (built_ != shape) {
        rebuild(fields);
    } else if (!rowsFilled) {
        ++fills_;
        for (const FieldRow& row : std::as_const(rows_))
            if (row.refresh)
                row.refresh();
    }
    // After a possible rebuild, which leaves an empty status area and a cleared signature behind.
    refreshStatus();
    const bool needsReview = receipt_->reviewState() == core::ReviewState::needsReview;
    reviewBar_->setVisible(needsReview && !receipt_->deletedAt());
}

// Makes all widgets for the arrangement and drops the former ones. Callers set receipt_ and shown_
// first; the status area comes out empty and is filled by refreshStatus().
void ReceiptEditor::rebuild(const FieldArrangement& arrangement)
{
    ++rebuilds_;
    ++fills_;
    // Set before anything is made: the layout choice below, the row context and makeImageBlock()
    // all read built_.
    built_ = structure(arrangement);
    // The rows' callbacks may hold bare pointers to widgets in the old content, as the image row's
    // does, so they go before that content.
    rows_.clear();
    statusSignature_.clear();
    statusArea_ = nullptr;
    // Taken out and retired by hand, since setWidget() would delete the old content on the spot,
    // perhaps while one of its controls is still in the signal that led here.
    retire(scroll_->takeWidget());
    content_ = nullptr;

    const FieldRowContext context{model_,
                                  *commits_,
                                  shown_,
                                  arrangement,
                                  built_->labelStyle,
                                  built_->compact,
                                  foundation::Locale::current(),
                                  region_,
                                  baseCurrency_,
                                  [this](ExtractedReceipt::Field field) { return isUncertain(field); },
                                  [this] { scheduleRefresh(); }};

    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("editorContent"));
    auto* column = new QVBoxLayout(content_);
    const QList<FieldBlock> blocks = arrangement.blocks();
    if (built_->compact) {
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(10);
        // Two neighbouring field blocks get a dividing line, an image block needs none: fields,
        // fields, image, fields gives one line, between the first two.
        bool previousWasFields = false;
        for (const FieldBlock& block : blocks) {
            if (block.isImage) {
                column->addWidget(makeImageBlock());
                previousWasFields = false;
                continue;
            }
            if (previousWasFields)
                column->addWidget(line());
            column->addWidget(makeFieldsBlock(block, context));
            previousWasFields = true;
        }
    } else {
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(12);
        // The leading section: the Recently Deleted notice, else the status.
        if (built_->deleted || built_->hasStatus) {
            auto* section = new RoundedPanel(8);
            section->setObjectName(QStringLiteral("statusSection"));
            auto* sectionLayout = new QVBoxLayout(section);
            sectionLayout->setContentsMargins(12, 8, 12, 8);
            // In this layout the status area scrolls with the content; the compact one puts it
            // into the fixed top bar further down. A receipt with neither a status nor a deletion
            // date leaves statusArea_ null.
            statusArea_ = new QWidget;
            statusArea_->setObjectName(QStringLiteral("statusArea"));
            new QVBoxLayout(statusArea_);
            statusArea_->layout()->setContentsMargins(0, 0, 0, 0);
            sectionLayout->addWidget(statusArea_);
            column->addWidget(section);
        }
        for (const FieldBlock& block : blocks) {
            // The window's preview pane already shows the file.
            if (block.isImage && built_->showsPreviewPane)
                continue;
            auto* section = new RoundedPanel(8);
            auto* sectionLayout = new QVBoxLayout(section);
            // The preview reaches the edges of its section.
            if (block.isImage)
                sectionLayout->setContentsMargins(0, 0, 0, 8);
            else
                sectionLayout->setContentsMargins(12, 8, 12, 8);
            sectionLayout->addWidget(block.isImage ? makeImageBlock() : makeFieldsBlock(block, context));
            column->addWidget(section);
        }
    }
    // Takes up the height left over, so a short form stays at the top instead of spreading its
    // blocks.
    column->addStretch(1);
    scroll_->setWidget(content_);
    linkRows();

    // The top bar of the compact layout holds the status or the notice.
    auto* topLayout = static_cast<QVBoxLayout*>(topBar_->layout());
    // Emptied in both layouts: after a change from compact to full, the bar would otherwise keep
    // the former status area. An area made above for the full layout lies in the content and is
    // not touched.
    retireItems(topLayout);
    const bool showsTopBar = built_->compact && (built_->deleted || built_->hasStatus);
    if (showsTopBar) {
        auto* padded = new QWidget;
        auto* paddedLayout = new QVBoxLayout(padded);
        paddedLayout->setContentsMargins(14, 8, 14, 8);
        statusArea_ = new QWidget;
        statusArea_->setObjectName(QStringLiteral("statusArea"));
        new QVBoxLayout(statusArea_);
        statusArea_->layout()->setContentsMargins(0, 0, 0, 0);
        paddedLayout->addWidget(statusArea_);
        topLayout->addWidget(padded);
        topLayout->addWidget(line());
    }
    topBar_->setVisible(showsTopBar);
}

// An entry for which EditorFieldRows::add() gives no row is passed over. The rows are kept in
// rows_ across all blocks, where fill() and commitPending() reach them.
QWidget* ReceiptEditor::makeFieldsBlock(const FieldBlock& block, const FieldRowContext& context)
{
    auto* box = new QWidget;
    auto* form = new QFormLayout(box);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    // The compact form keeps label and control side by side; the other may put a control below its
    // label when the two do not fit the width.
    form->setRowWrapPolicy(context.compact ? QFormLayout::DontWrapRows : QFormLayout::WrapLongRows);
    for (const InspectorField& entry : block.fields) {
        if (auto row = EditorFieldRows::add(*form, entry, context))
            rows_.append(std::move(*row));
    }
    return box;
}

// The preview of the first attachment over the strip of them all, at the
// heights of the layout.
QWidget* ReceiptEditor::makeImageBlock()
{
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* preview = new AttachmentPreview(model_);
    preview->setObjectName(QStringLiteral("imageBlock"));
    // The holder already has the new receipt here, because fill() and prepareForm() set shown_
    // before they rebuild.
    preview->setReceipt(shown_.shared());
    if (built_->compact) {
        auto* panel = new RoundedPanel(8);
        auto* panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(0, 0, 0, 0);
        panelLayout->addWidget(preview);
        // Its height follows whether there is an attachment: the structure
        // makes the block again when that changes.
        preview->setFixedHeight(receipt_->hasAttachments() ? 260 : 60);
        layout->addWidget(panel);
    } else {
        preview->setMinimumHeight(240);
        preview->setMaximumHeight(420);
        layout->addWidget(preview);
    }
    auto* strip = new AttachmentStrip(model_);
    strip->setObjectName(QStringLiteral("attachmentStrip"));
    strip->setReceipt(shown_.shared());
    strip->setCapture(capture_);
    auto* stripRow = new QHBoxLayout;
    if (!built_->compact)
        stripRow->setContentsMargins(12, 0, 12, 0);
    stripRow->addWidget(strip);
    layout->addLayout(stripRow);
    // Adding or removing a file in the strip redraws the preview directly, without waiting for the
    // editor's queued refresh.
    connect(strip, &AttachmentStrip::attachmentsChanged, preview, &AttachmentPreview::refresh);
    // The window opener is set only where such windows can be presented; PreviewEditing then adds
    // its own. The preview gets a copy and the strip the original, so the move has to come last.
    AttachmentOpeners openers;
    if (AttachmentWindows::canPresent())
        openers.openWindow = [](const QUuid& id) { AttachmentWindows::present(id); };
    PreviewEditing::shared().fillOpeners(openers);
    preview->setOpeners(openers);
    strip->setOpeners(std::move(openers));
    // Bytes taken back from the editor or reverted are drawn again.
    connect(&PreviewEditing::shared(), &PreviewEditing::revisionChanged, preview,
            &AttachmentPreview::refresh);
    connect(&PreviewEditing::shared(), &PreviewEditing::revisionChanged, strip, &AttachmentStrip::refresh);
    // Read again from the receipt shown, which may be another one by now.
    rows_.append(FieldRow{QStringLiteral("image"),
                          [preview, strip, shown = shown_] {
                              // The captured copy of shown_ gives the receipt set in the holder at
                              // the time of the call, not the one the block was made for.
                              preview->setReceipt(shown.shared());
                              strip->setReceipt(shown.shared());
                          },
                          {}});
    return block;
}

// The category's offer to remember it for the merchant goes to the merchant
// field when the form has one, else to the alert alone.
void ReceiptEditor::linkRows()
{
    // Looks through the freshly made content only. Without a category field there is no offer to
    // pass on, and the form stays unlinked.
    auto* category = content_->findChild<CategoryField*>();
    if (!category)
        return;
    // Guarded, because the merchant field can be gone by the time an offer comes; the alert then
    // takes its place.
    QPointer<MerchantField> merchant = content_->findChild<MerchantField*>();
    connect(category, &CategoryField::merchantDefaultOffered, this,
            [this, merchant](const MerchantDefaultOffer& offer) {
                if (merchant)
                    merchant->offerDefault(offer);
                else if (receipt_)
                    MerchantOfferAlert::present(model_, receipt_, offer, this, [] {});
            });
}

// Gives the stored result while the shown receipt still has the id, file hash, merchant, date and
// total it was found for; otherwise the capture is asked again. Changes of other receipts are not
// seen here, followSaveForDuplicates() drops the result for them. Needs both receipt_ and
// capture_.
QList<std::shared_ptr<Receipt>> ReceiptEditor::possibleDuplicates()
{
    const Receipt& shown = *receipt_;
    if (duplicates_ && duplicates_->receipt == shown.id() &&
        duplicates_->contentHash == shown.contentHash() &&
        duplicates_->merchantName == shown.merchantName() &&
        duplicates_->purchaseDate == shown.purchaseDate() && duplicates_->total == shown.total())
        return duplicates_->found;
    ++duplicateLookups_;
    duplicates_ = Duplicates{shown.id(),           shown.contentHash(), shown.merchantName(),
                             shown.purchaseDate(), shown.total(),       capture_->possibleDuplicates(shown)};
    return duplicates_->found;
}

// Drops the duplicates found when a save may have changed them, so that editing unrelated receipts
// does not cost a new lookup each time.
void ReceiptEditor::followSaveForDuplicates()
{
    const LibraryModel::DataChange& change = model_.lastDataChange();
    if (!change.receiptsOnly) {
        // Another context's save, an undo, more than receipts: found anew.
        duplicates_.reset();
        ownSaves_.clear();
        return;
    }
    for (const objectstore::PersistentIdentifier& id : change.receipts) {
        // Another context's save leaves this context's object as it was:
        // what it stored is not known here.
        const bool own = ownSaves_.remove(id);
        // The id is taken out of ownSaves_ above even when no result is stored, or the set would
        // grow with each save. Testing duplicates_ first matters too: an earlier id in this loop
        // may have reset it, and mayChangeDuplicates() reads it.
        if (duplicates_ && (!own || mayChangeDuplicates(id)))
            duplicates_.reset();
    }
}

// Errs towards a new lookup: true means the result might differ, not that it does. Called only
// while duplicates_ is set.
bool ReceiptEditor::mayChangeDuplicates(const objectstore::PersistentIdentifier& changed) const
{
    // The shown receipt's own values are compared when they are read.
    for (const auto& found : duplicates_->found) {
        // A receipt already in the list counts whatever was changed in it, as its new merchant,
        // total or deletion may take it out.
        if (found->persistentModelID() == changed)
            return true;
    }
    // An object this context does not hold cannot be compared, so it counts as a change.
    const auto object = model_.mainContext().registeredModel(changed);
    if (!object)
        return true;
    // Each model type has one description, so comparing addresses tells the type; the cast below
    // is valid only after this test.
    if (&object->entityDescription() != &Receipt::schemaMetadata())
        return false;
    const auto& other = static_cast<const Receipt&>(*object);
    // The receipt shown is no duplicate of itself, and one in Recently Deleted that was not in the
    // list does not enter it. For the rest, with a stored total of 12.50, saving another receipt
    // of 12.50 leads to a new lookup even under a different merchant, while one of 9.99 with
    // another file does not. The hash is compared only if there is one, so two receipts without a
    // hash do not match by it.
    if (other.id() == duplicates_->receipt || other.deletedAt())
        return false;
    // Only a receipt of the same file or total can be one.
    return (duplicates_->contentHash && other.contentHash() == duplicates_->contentHash) ||
           other.total() == duplicates_->total;
}

// Fills the status area for the receipt, or leaves it alone if the same would come out again. A
// form built without a status area has nothing to fill.
void ReceiptEditor::refreshStatus()
{
    if (!statusArea_)
        return;
    const bool deleted = receipt_->deletedAt().has_value();
    QList<std::shared_ptr<Receipt>> duplicates;
    // Without a capture the list stays empty, and the notice with it; a deleted receipt is not
    // looked up at all.
    if (!deleted && capture_)
        duplicates = possibleDuplicates();
    const Banner banner = ReadingStatus::banner(*receipt_, hasCapture_ && capture_, hiddenKeys_);
    // Made again only when what it shows changes, so its buttons keep focus;
    // its buttons act on the receipt it was made for.
    QStringList signature{receipt_->id().toString(), QString::number(int(banner)), QString::number(deleted)};
    // Besides id, banner and deletion, whatever the area's texts and buttons are made from goes
    // into the signature. Something new shown there has to be added here too, or the old text
    // stays on screen when it changes.
    signature << QString::number(capture_ && capture_->preparingRecognition());
    signature << receipt_->qrPayload().value_or(QString());
    if (deleted)
        signature << QString::number(receipt_->deletedAt()->timeIntervalSinceReferenceDate());
    for (const auto& duplicate : duplicates)
        signature << duplicate->id().toString() << duplicate->merchantName().value_or(QString())
                  << duplicate->contentHash().value_or(QString());
    const QString joined = signature.join(u'|');
    if (joined == statusSignature_)
        return;
    // rebuild() clears this, so a new, empty area is filled even if the status itself is the same
    // as before.
    statusSignature_ = joined;

    auto* layout = statusArea_->layout();
    // A button in the area may be the one whose click led here, as with Read, so the old widgets
    // are retired and not deleted at once.
    retireItems(layout);
    if (deleted) {
        // A row of label and buttons does not fit the pane's width: the
        // buttons wrap under the text in both layouts.
        layout->addWidget(makeDeletedNotice(false));
        return;
    }
    static_cast<QVBoxLayout*>(layout)->setSpacing(6);
    if (QWidget* content = makeStatusContent())
        layout->addWidget(content);
    if (!duplicates.isEmpty())
        layout->addWidget(makeDuplicateNotice(duplicates));
    if (const auto link = ReadingStatus::qrLink(receipt_->qrPayload())) {
        auto* button = new QPushButton(Symbols::icon(u"qrcode"), tr("Open the receipt’s QR link"));
        button->setObjectName(QStringLiteral("qrLink"));
        button->setFlat(true);
        button->setToolTip(ScreenStyle::plainToolTip(link->toDisplayString()));
        // The link is copied into the handler, because `link` ends with this block.
        connect(button, &QPushButton::clicked, this, [url = *link] { QDesktopServices::openUrl(url); });
        layout->addWidget(button);
    }
}

// Makes the banner for the state of reading, or gives null when there is none to show. The caller
// owns the widget until it adds it to a layout.
QWidget* ReceiptEditor::makeStatusContent()
{
    const Banner banner = ReadingStatus::banner(*receipt_, hasCapture_ && capture_, hiddenKeys_);
    if (banner == Banner::none)
        return nullptr;
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("readingBanner"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    // Puts the label, and the button if there is one, into the row; the shared object name lets
    // the button be found whichever banner is up.
    const auto withButton = [&](QWidget* label, QPushButton* button) {
        row->addWidget(label, 1);
        if (button) {
            button->setObjectName(QStringLiteral("bannerButton"));
            row->addWidget(button, 0, Qt::AlignVCenter);
        }
    };
    const QColor orange = ScreenStyle::orange();
    switch (banner) {
    case Banner::none:
        break;
    case Banner::notReadYet: {
        auto* read = new QPushButton(tr("Read"));
        connect(read, &QPushButton::clicked, this, &ReceiptEditor::readAgain);
        withButton(bannerLabel(u"text.viewfinder", std::nullopt, tr("Not read yet.")), read);
        break;
    }
    case Banner::reading:
        withButton(bannerLabel(u"", std::nullopt, tr("Reading the receipt…"), true), nullptr);
        // The extra caption goes below the row, only while recognition is being prepared. That
        // state is part of the signature in refreshStatus(), so the caption goes again when it
        // ends.
        if (capture_ && capture_->preparingRecognition()) {
            auto* caption =
                ScreenStyle::wrappingLabel(tr("Preparing text recognition. The first reading after "
                                              "installing or updating Tallyworth takes about a minute."));
            caption->setObjectName(QStringLiteral("preparingCaption"));
            QFont font = caption->font();
            // Relative to the label's own font: 10 points become 8.5.
            font.setPointSizeF(font.pointSizeF() * 0.85);
            caption->setFont(font);
            ScreenStyle::setSecondary(caption);
            column->addWidget(caption);
        }
        break;
    case Banner::noAmounts: {
        auto* remove = new QPushButton(tr("Delete"));
        // The id is copied, so the button acts on the receipt the banner was made for even if
        // another one is shown by the time of the click.
        const QUuid id = receipt_->id();
        connect(remove, &QPushButton::clicked, this, [this, id] { actions_.deleteOrRestore({id}); });
        withButton(bannerLabel(u"questionmark.text.page", orange,
                               tr("No amounts found. This may not be a receipt.")),
                   remove);
        break;
    }
    case Banner::checkHighlighted:
        withButton(bannerLabel(u"checkmark.circle.badge.questionmark", orange,
                               tr("Check the highlighted fields, then confirm.")),
                   nullptr);
        break;
    case Banner::readAutomatically:
        withButton(bannerLabel(u"checkmark.circle", std::nullopt,
                               tr("Read automatically. Check the details, then confirm.")),
                   nullptr);
        break;
    case Banner::failed: {
        auto* again = new QPushButton(tr("Read Again"));
        connect(again, &QPushButton::clicked, this, &ReceiptEditor::readAgain);
        withButton(
            bannerLabel(u"exclamationmark.triangle", orange, tr("Couldn’t read this receipt automatically.")),
            again);
        break;
    }
    }
    return area;
}

// Needs at least one duplicate, as the text names the first. The two counts differ: with three
// duplicates the text says "and 2 more" next to the named one, while the button says "Show All 4",
// the shown receipt included.
QWidget* ReceiptEditor::makeDuplicateNotice(const QList<std::shared_ptr<Receipt>>& duplicates)
{
    auto* notice = new QWidget;
    notice->setObjectName(QStringLiteral("duplicateNotice"));
    auto* column = new QVBoxLayout(notice);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(
        bannerLabel(u"doc.on.doc", ScreenStyle::orange(),
                    duplicateNoticeText(*receipt_, *duplicates.first(), int(duplicates.size()) - 1)));
    auto* button = new QPushButton(duplicates.size() == 1 ? tr("Show Both")
                                                          : tr("Show All %1").arg(duplicates.size() + 1));
    button->setObjectName(QStringLiteral("showDuplicates"));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(28, 0, 0, 0);
    row->addWidget(button);
    row->addStretch(1);
    column->addLayout(row);
    // Only ids are kept for the click, so the handler does not hold the receipts themselves.
    QList<QUuid> others;
    for (const auto& duplicate : duplicates)
        others.append(duplicate->id());
    connect(button, &QPushButton::clicked, this,
            [this, id = receipt_->id(), others] { model_.showWithDuplicates(id, others); });
    return notice;
}

// Needs a receipt with a deletion date. `asRow` puts the buttons beside the text; otherwise they
// stand below it, with a stretch that keeps them at the leading edge.
QWidget* ReceiptEditor::makeDeletedNotice(bool asRow)
{
    auto* notice = new QWidget;
    notice->setObjectName(QStringLiteral("deletedNotice"));
    QBoxLayout* layout = asRow ? static_cast<QBoxLayout*>(new QHBoxLayout(notice)) : new QVBoxLayout(notice);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* label =
        bannerLabel(u"trash", ScreenStyle::secondaryColor(this), deletedNoticeText(*receipt_->deletedAt()));
    layout->addWidget(label, 1);
    auto* buttons = new QHBoxLayout;
    auto* restore = new QPushButton(tr("Restore"));
    restore->setObjectName(QStringLiteral("restore"));
    auto* deleteNow = new QPushButton(tr("Delete Immediately…"));
    deleteNow->setObjectName(QStringLiteral("deleteImmediately"));
    buttons->addWidget(restore);
    buttons->addWidget(deleteNow);
    if (!asRow)
        buttons->addStretch(1);
    layout->addLayout(buttons);
    const QUuid id = receipt_->id();
    // The same call as the Delete button of the banner for a receipt without amounts; deleting for
    // good goes through confirmDeleteForever() instead.
    connect(restore, &QPushButton::clicked, this, [this, id] { actions_.deleteOrRestore({id}); });
    connect(deleteNow, &QPushButton::clicked, this, [this, id] { actions_.confirmDeleteForever({id}); });
    return notice;
}

// `duplicate` is the first one found and `more` the number of others, so its kind of match sets
// the wording for all of them.
QString ReceiptEditor::duplicateNoticeText(const Receipt& shown, const Receipt& duplicate, int more)
{
    const QString name = duplicate.merchantName().value_or(tr("No merchant"));
    // Without a hash of its own the shown receipt cannot match by file: two absent hashes would
    // compare equal and wrongly read as the same file.
    const bool byFile = shown.contentHash() && duplicate.contentHash() == shown.contentHash();
    if (byFile) {
        return more == 0 ? tr("Possibly a duplicate of “%1”: the same file.").arg(name)
                         : tr("Possibly a duplicate of “%1” and %2 more: the same file.").arg(name).arg(more);
    }
    return more == 0 ? tr("Possibly a duplicate of “%1”: the same merchant, day and total.").arg(name)
                     : tr("Possibly a duplicate of “%1” and %2 more: the same merchant, day and total.")
                           .arg(name)
                           .arg(more);
}

QString ReceiptEditor::deletedNoticeText(foundation::Date deletedAt, const foundation::Locale& locale)
{
    // The stay is a fixed number of seconds, 30 times 86,400, and not a calendar month: a receipt
    // deleted at noon on 1 March is announced for 31 March.
    const foundation::Date removal(deletedAt.timeIntervalSinceReferenceDate() + recentlyDeletedSeconds);
    return tr("In Recently Deleted. It will be removed for good on %1.")
        .arg(foundation::formatDate(removal.toDateTime(), u"yMMMd", locale));
}

// Leaves the focus alone when it is nowhere or outside the editor, so showing another receipt does
// not take it from the list, for example.
void ReceiptEditor::dropFocus()
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused))
        return;
    // Silences the focused widget's own signals, such as a line edit's editingFinished, which
    // would commit once more. Its focus event still arrives, so event filters see the focus go.
    const QSignalBlocker quiet(focused);
    focused->clearFocus();
}

// Writes what is typed but not yet stored, row by row. Rows without a commit, such as the image
// row, are skipped.
void ReceiptEditor::commitPending()
{
    for (const FieldRow& row : std::as_const(rows_))
        if (row.commit)
            row.commit();
}

// Commits first, so that a category or another value just entered counts in the test below. The
// order is: with a category confirm at once; without one ask, unless the person turned the
// question off.
void ReceiptEditor::confirmAndNext()
{
    if (!receipt_)
        return;
    commitPending();
    if (receipt_->category()) {
        actions_.confirmAndNext();
        return;
    }
    if (model_.defaults().boolean(warnsWithoutCategoryKey).value_or(true)) {
        askWithoutCategory();
        return;
    }
    actions_.confirmAndNext();
}

// Asks without blocking: the answer comes through buttonClicked, and what follows "Choose a
// Category" waits for the box to be destroyed. One question at a time.
void ReceiptEditor::askWithoutCategory()
{
    if (missingCategoryQuestion_)
        return;
    // A short window title; the question is the message.
    auto* question = new QMessageBox(QMessageBox::Question, tr("No Category"),
                                     tr("Confirm without a category?"), QMessageBox::NoButton, this);
    question->setObjectName(QStringLiteral("missingCategoryQuestion"));
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::WindowModal);
    question->setTextFormat(Qt::PlainText);
    question->setInformativeText(
        tr("It won’t appear in category totals or the tax summary until it has one."));
    QPushButton* anyway = question->addButton(tr("Confirm Anyway"), QMessageBox::AcceptRole);
    QPushButton* dontAsk = question->addButton(tr("Confirm and Don’t Ask Again"), QMessageBox::AcceptRole);
    QPushButton* choose = question->addButton(tr("Choose a Category"), QMessageBox::RejectRole);
    question->setDefaultButton(anyway);
    // Escape counts as choosing a category, so leaving the question that way confirms nothing.
    question->setEscapeButton(choose);
    const QUuid id = receipt_->id();
    // Shared by the two handlers below: the click sets it, and the destruction of the box reads it
    // later, when this function has long returned.
    const auto chosen = std::make_shared<bool>(false);
    connect(question, &QMessageBox::buttonClicked, this,
            [this, id, anyway, dontAsk, choose, chosen](QAbstractButton* button) {
                // Cleared before confirming, because that may bring the next receipt into
                // setReceipt(), which would close a question it still finds, here in the middle of
                // its own signal.
                missingCategoryQuestion_ = nullptr;
                // Only the receipt that was asked about is confirmed.
                if (!receipt_ || receipt_->id() != id)
                    return;
                // Stored before the confirmation goes on; confirmAndNext() reads it the next time
                // a receipt has no category.
                if (button == dontAsk)
                    model_.defaults().setValue(warnsWithoutCategoryKey, false);
                if (button == anyway || button == dontAsk)
                    actions_.confirmAndNext();
                if (button == choose)
                    *chosen = true;
            });
    connect(question, &QObject::destroyed, this, [this, id, chosen] {
        // Also covers a question that went away without a click on one of its buttons.
        missingCategoryQuestion_ = nullptr;
        if (!*chosen)
            return;
        // Only once the question has gone and the window system has dealt
        // with its leaving: a window that stops being active closes every
        // pop-up menu open at the time.
        QTimer::singleShot(0, this, [this, id] {
            // Another turn has passed, so the receipt is compared again: the pop-up must not open
            // on a different one.
            if (receipt_ && receipt_->id() == id)
                openCategoryChoices();
        });
    });
    missingCategoryQuestion_ = question;
    // open() returns at once, unlike exec(), so the function ends while the question is still up.
    question->open();
}

// Does nothing if the form has no category field, as when it is hidden, or if its pop-up is
// disabled. The field is scrolled into view before the menu opens, so that the menu appears beside
// a visible control.
void ReceiptEditor::openCategoryChoices()
{
    auto* category = content_ ? content_->findChild<CategoryField*>() : nullptr;
    if (!category || !category->popUp()->isEnabled())
        return;
    scroll_->ensureWidgetVisible(category);
    category->popUp()->setFocus(Qt::OtherFocusReason);
    category->popUp()->openMenu();
}

// Serves both Read and Read Again. The pending state is set and saved before the receipt's id is
// queued, and the refresh at the end follows at once, so the banner and its button are brought in
// line with the new state without waiting for the queued turn.
void ReceiptEditor::readAgain()
{
    if (!receipt_ || !capture_)
        return;
    receipt_->setExtractionState(core::ExtractionState::pending);
    (void)model_.saveNow();
    capture_->enqueueForReading(receipt_->id());
    refresh();
}

} // namespace qb::ui
