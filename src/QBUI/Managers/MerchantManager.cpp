/*
 * Lists a library's merchants beside a detail area for the selection, and deletes the selected
 * ones once a box has confirmed it. Rows take one path: read() starts readRows() on a worker, and
 * takeRows() hands the result to the list back on the GUI thread. New rows, a changed filter and a
 * changed selection all end in showDetail() and updateButtons(), which work from the selected rows
 * the filter lets through. A check made along with some reads can lead to linkOnAppear(), which
 * changes the main context, saves and reads again. Deleting runs from askToDelete() through the
 * box's signals to deleteConfirmed(), with confirmingDelete_ carrying the merchants between them.
 */
#include "MerchantManager.h"

#include "ManagerList.h"
#include "ManagerPieces.h"
#include "MerchantForm.h"

#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Merchant.h"
#include "QBCore/Queries/TextMatching.h"
#include "QBCore/Vocabulary/ManagedVocabulary.h"

#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/Text.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <vector>

namespace qb::ui {

using core::Merchant;

MerchantManager::MerchantManager(LibraryModel& library, QWidget* parent)
    : QWidget(parent)
    , library_(library)
    , filter_(new QLineEdit)
    , list_(new ManagerList(true))
    , detail_(new DetailArea)
{
    filter_->setPlaceholderText(tr("Filter"));
    filter_->setAccessibleName(tr("Filter"));
    filter_->setClearButtonEnabled(true);
    QHBoxLayout* bar = layOutPane(*this, 240, filter_, *list_, *detail_);
    // Set before the connections and the first read, since updateButtons() uses delete_ without a
    // null check.
    delete_ = loneMinus(tr("Delete Merchant"), this);
    bar->addWidget(delete_);
    bar->addStretch(1);

    connect(filter_, &QLineEdit::textChanged, this, &MerchantManager::setFilter);
    connect(delete_, &QToolButton::clicked, this, &MerchantManager::askToDelete);
    connect(list_, &ManagerList::deletePressed, this, &MerchantManager::askToDelete);
    // Tells of the person's own selecting; setSelection() refreshes the detail and the button
    // itself.
    connect(list_, &ManagerList::selectionChangedByPerson, this, [this] {
        showDetail();
        updateButtons();
    });
    connect(&library_, &LibraryModel::dataVersionChanged, this, &MerchantManager::reload);
    read(true);
}

MerchantManager::~MerchantManager()
{
    // The QPointer turns null when the box is destroyed, so a box already gone is not touched.
    if (confirmation_)
        confirmation_->deleteLater();
}

namespace {

// The pane's rows, read in a context of their own on a worker thread: names
// and marks only, in the person's alphabetical order, with their filter
// keys. 20,000 merchants read as objects on the GUI thread would hold the
// window for a tenth of a second. Empty when the store cannot be read.
struct Reading {
    QList<ManagerRow> rows;
    // Whether linking receipts to merchants would change anything.
    bool needsLinking = false;
};

// Runs on the worker, so all it needs comes in as arguments and nothing of the pane is read here.
Reading readRows(objectstore::ModelContainer& container, const QString& locale, const QSet<QString>& deleted,
                 bool checksLinks)
{
    objectstore::ModelContext context(container);
    Reading reading;
    if (checksLinks) {
        // A check that fails counts as no linking needed, and the rows are still read.
        const auto needed = core::VocabularyLists::receiptsNeedLinking(context, deleted);
        reading.needsLinking = needed.ok() && *needed;
    }
    // The order of these names is the order of values[0] to values[3] below; change both together.
    auto fetched = context.fetchFieldValues(objectstore::FetchDescriptor::of<Merchant>(),
                                            {QStringLiteral("id"), QStringLiteral("name"),
                                             QStringLiteral("repeatMonths"), QStringLiteral("isPinned")});
    QList<ManagerRow>& rows = reading.rows;
    // The rows stay empty here, but a needsLinking found above is still returned.
    if (!fetched.ok())
        return reading;
    std::vector<std::pair<QByteArray, ManagerRow>> ordered;
    ordered.reserve(fetched->size());
    for (const objectstore::FieldValues& record : *fetched) {
        // get_if gives null when a value holds another type; such a row gets a null id, an empty
        // title or no mark instead of failing the read.
        const auto* id = std::get_if<QUuid>(&record.values[0]);
        const auto* name = std::get_if<QString>(&record.values[1]);
        const auto* months = std::get_if<qint64>(&record.values[2]);
        const auto* pinned = std::get_if<bool>(&record.values[3]);
        ManagerRow row;
        row.id = id ? *id : QUuid();
        row.title = name ? *name : QString();
        row.filterKey = core::foldForMatching(row.title);
        // A schedule wins over a pin: a pinned merchant with repeatMonths 12 gets the calendar
        // mark, and one with 0 gets the pin.
        if (months && *months > 0) {
            row.trailingSymbol = QStringLiteral("calendar.badge.clock");
            // A free function has no tr() of its own; the class's keeps these texts in the pane's
            // translation context.
            row.trailingName = MerchantManager::tr("Recurring bill");
            row.trailingHelp =
                MerchantManager::tr("Recurring bill: listed in Recurring Bills every time it is due");
        } else if (pinned && *pinned) {
            row.trailingSymbol = QStringLiteral("pin.fill");
            row.trailingName = MerchantManager::tr("Template");
            row.trailingHelp = MerchantManager::tr(
                "Template from Quillbin 2: select it to say whether it is a bill you pay regularly");
        }
        // The key is made once per row, not at each comparison. std::move only casts, and the row
        // is moved inside emplace_back, so its title is still whole when the key is made from it.
        ordered.emplace_back(foundation::text::localizedStandardSortKey(row.title, locale), std::move(row));
    }
    // Only the keys are compared; rows with equal keys keep the order the fetch gave them.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    rows.reserve(static_cast<qsizetype>(ordered.size()));
    for (auto& entry : ordered)
        rows.append(std::move(entry.second));
    return reading;
}

} // namespace

void MerchantManager::reload()
{
    read(false);
}

// generation_ says which read is the newest, reading_ how many are still out. With two reads begun
// from rest both are one read's worth apart: the first result arrives with an older generation and
// is dropped, leaving reading_ at 1; the second is listed, brings it to 0 and rowsRead() is
// emitted once.
void MerchantManager::read(bool checksLinks)
{
    // A newer read outdates an older one still on its way.
    const quint64 generation = ++generation_;
    ++reading_;
    // The captured values are worked out here, on the calling thread, before the worker starts.
    BackgroundWork::runInBackground(
        this, 0,
        [container = library_.container(), locale = foundation::Locale::current().identifier(),
         deleted = core::DeletedMerchantNames::read(library_.defaults()),
         checksLinks] { return readRows(*container, locale, deleted, checksLinks); },
        [this, generation, checksLinks](Reading reading) {
            // Counted down before the generation check, so that a dropped result counts as
            // finished too; otherwise isReading() would stay true.
            --reading_;
            if (generation == generation_) {
                takeRows(std::move(reading.rows));
                // The linking itself changes the main context, on this
                // thread; it reads the store again when it changed anything.
                // The read saw only what is saved: receipts the main context
                // holds unsaved may need links too, and are saved with them.
                if (reading.needsLinking || (checksLinks && library_.mainContext().hasChanges()))
                    linkOnAppear();
            }
            // If linkOnAppear() has just begun another read, the count is above 0 and the signal
            // waits for that one.
            if (reading_ == 0)
                Q_EMIT rowsRead();
        });
}

// ids_ and the list's rows must be replaced together and in the same order, because visibleIDs()
// uses row positions as indexes into ids_. The ids are copied first, as the rows are moved away.
void MerchantManager::takeRows(QList<ManagerRow> rows)
{
    ids_.clear();
    ids_.reserve(rows.size());
    for (const ManagerRow& row : std::as_const(rows))
        ids_.append(row.id);
    list_->setRows(std::move(rows));
    showDetail();
    updateButtons();
}

void MerchantManager::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Made and first shown: the read the pane began when it was made checks
    // the links already.
    if (std::exchange(shownBefore_, true))
        read(true);
}

void MerchantManager::linkOnAppear()
{
    objectstore::ModelContext& context = library_.mainContext();
    const auto created = core::VocabularyLists::linkReceiptsForPane(context, library_.defaults());
    // A failed link changes nothing and is not shown: the list shows what
    // the store holds.
    if (!created.ok())
        return;
    // A count of 0 can still leave changes to save. The reload() that follows does not check
    // links, so linking does not set itself off again.
    if (*created > 0 || context.hasChanges()) {
        saveLibrary(context);
        reload();
    }
}

void MerchantManager::setFilter(const QString& text)
{
    // Text set from code makes the field emit textChanged, which enters this method again; by then
    // the texts are equal, so it goes no deeper. Typed text is already in the field.
    if (filter_->text() != text)
        filter_->setText(text);
    list_->setFilter(text);
    showDetail();
    updateButtons();
}

QList<QUuid> MerchantManager::visibleIDs() const
{
    QList<QUuid> visible;
    const ManagerListModel& rows = list_->rows();
    visible.reserve(rows.visible().size());
    for (int position : rows.visible())
        visible.append(ids_[position]);
    return visible;
}

QList<QUuid> MerchantManager::selectedIDs() const
{
    return list_->selectedVisible();
}

// Ids whose merchant can't be fetched are left out, so the result may be shorter than
// selectedIDs().
QList<std::shared_ptr<Merchant>> MerchantManager::selectedMerchants() const
{
    QList<std::shared_ptr<Merchant>> selected;
    const QList<QUuid> ids = selectedIDs();
    if (ids.isEmpty())
        return selected;
    objectstore::ModelContext& context = library_.mainContext();
    // Up to 50 merchants are fetched one by one; from 51 on, a single fetch of the whole table
    // replaces the separate ones.
    if (ids.size() <= 50) {
        for (const QUuid& id : ids) {
            if (auto merchant = SheetSupport::fetchByID<Merchant>(context, id))
                selected.append(merchant);
        }
        return selected;
    }
    // Many: one fetch of them all, kept in list order.
    auto all = context.fetch<Merchant>(objectstore::FetchDescriptor::of<Merchant>());
    // An empty result makes askToDelete() return without opening a box.
    if (!all.ok())
        return selected;
    QHash<QUuid, std::shared_ptr<Merchant>> byID;
    for (const auto& merchant : std::as_const(*all))
        byID.insert(merchant->id(), merchant);
    for (const QUuid& id : ids) {
        if (auto merchant = byID.value(id))
            selected.append(merchant);
    }
    return selected;
}

const QSet<QUuid>& MerchantManager::selection() const
{
    return list_->selection();
}

void MerchantManager::setSelection(const QSet<QUuid>& ids)
{
    list_->setSelection(ids);
    showDetail();
    updateButtons();
}

// Rebuilds the detail area only when the number selected or the single id has changed. Every read
// ends here, so without the early return each save would replace the form while someone is working
// in it.
void MerchantManager::showDetail()
{
    const QList<QUuid> selected = selectedIDs();
    const int count = static_cast<int>(selected.size());
    // The id stays null unless exactly one is selected. Going from two merchants to two others
    // therefore keeps the content, which shows only their number.
    const QUuid id = count == 1 ? selected.first() : QUuid();
    if (detail_->content() && count == shownCount_ && id == shownID_)
        return;
    shownCount_ = count;
    shownID_ = id;
    const auto merchant =
        count == 1 ? SheetSupport::fetchByID<Merchant>(library_.mainContext(), id) : nullptr;
    if (merchant) {
        // reload() only starts a read, so the survivor is selected among the rows still listed;
        // takeRows() looks at the selection again when the new ones arrive.
        detail_->setContent(new MerchantForm(merchant, library_.mainContext(), [this](const QUuid& merged) {
            reload();
            setSelection({merged});
        }));
    } else if (count <= 1) {
        // Reached with nothing selected, and also when the one selected merchant could not be
        // fetched.
        detail_->setContent(
            emptyDetail(tr("Select a merchant"),
                        tr("Merchants are added as you enter receipts. Pin one to use it as a template."),
                        nullptr, u"storefront"));
    } else {
        detail_->setContent(new SeveralSelected(tr("%n merchants selected", nullptr, count),
                                                tr("Delete %n Merchants…", nullptr, count),
                                                [this] { askToDelete(); }));
    }
}

void MerchantManager::updateButtons()
{
    delete_->setEnabled(!selectedIDs().isEmpty());
}

// Opens at most one box at a time. open() returns at once, so the rest happens in the handlers
// connected here.
void MerchantManager::askToDelete()
{
    if (confirmation_)
        return;
    // Taken before the box opens: selecting something else afterwards does not change what is
    // deleted.
    confirmingDelete_ = selectedMerchants();
    if (confirmingDelete_.isEmpty())
        return;
    const int count = static_cast<int>(confirmingDelete_.size());
    auto* box = new QMessageBox(this);
    confirmation_ = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    // The text holds a merchant's name, which must show as typed even if it looks like markup.
    box->setTextFormat(Qt::PlainText);
    QPushButton* remove = nullptr;
    if (count == 1) {
        box->setText(tr("Delete “%1”?").arg(confirmingDelete_.first()->name()));
        box->setInformativeText(
            tr("Its receipts keep the merchant name. What Tallyworth learned about it (usual category and "
               "details) is forgotten, and it is no longer a template."));
        remove = box->addButton(tr("Delete Merchant"), QMessageBox::DestructiveRole);
    } else {
        box->setText(tr("Delete %n merchants?", nullptr, count));
        box->setInformativeText(
            tr("Their receipts keep the merchant names. What Tallyworth learned about them (usual categories "
               "and details) is forgotten, and none of them is a template any more."));
        remove = box->addButton(tr("Delete %n Merchants", nullptr, count), QMessageBox::DestructiveRole);
    }
    ScreenStyle::showPlainTexts(*box);
    SheetSupport::markDestructive(remove);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    // The box has closed (and emptied confirmingDelete_) when its button's
    // clicked() reaches the pane: the merchants are those asked about.
    connect(remove, &QPushButton::clicked, this, [this, asked = confirmingDelete_] {
        confirmingDelete_ = asked;
        deleteConfirmed();
    });
    // Comes however the box is closed, Cancel and Escape included, and lets askToDelete() open a
    // new one.
    connect(box, &QMessageBox::finished, this, [this] {
        confirmingDelete_.clear();
        confirmation_ = nullptr;
    });
    box->open();
}

void MerchantManager::deleteConfirmed()
{
    objectstore::ModelContext& context = library_.mainContext();
    // Emptied before the work starts, so a second call finds nothing left to delete.
    const auto deleting = std::exchange(confirmingDelete_, {});
    // The receipts keep the names, so linking would create these merchants again if the names were
    // not remembered as deleted. One save after the loop covers them all.
    for (const auto& merchant : deleting) {
        // Its names are kept before it is gone.
        core::DeletedMerchantNames::remember(*merchant, library_.defaults());
        context.deleteObject(merchant);
    }
    saveLibrary(context);
    // Clears the list's selection directly; takeRows() brings the detail area and the button up to
    // date when the new rows arrive.
    list_->setSelection({});
    reload();
}

} // namespace qb::ui
