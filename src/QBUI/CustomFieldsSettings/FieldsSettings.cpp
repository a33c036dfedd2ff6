/*
 * Shows the document types in a list beside a form for the chosen one, and creates, deletes and
 * reorders them. selection_ holds the chosen ids, with the null id standing for the Default row; a
 * click in the list updates it through readListSelection(), and showDetail() then picks the form
 * or the placeholder for several types. Creating, deleting and moving change the main context,
 * save, and call reload(), which fetches the types again and rebuilds the list. Changes from
 * elsewhere arrive through followStore(), which puts the reload off during a drag or an open
 * delete question.
 */
#include "FieldsSettings.h"

#include "TypeFieldsForm.h"
#include "TypeIdentity.h"

#include "QBUI/Inspector/FieldLayout.h"
#include "QBUI/Managers/ManagerPieces.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/DocumentType.h"
#include "QBCore/Settings/LibraryDefaults.h"
#include "QBCore/Vocabulary/DocumentTypes.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace qb::ui {

using core::DocumentType;

namespace {

// Default carries a null id, a type its own id, and the heading no data at all, so readers check
// isValid() before they convert.
constexpr int idRole = Qt::UserRole + 1;

// The type list: Delete asks the pane, and a drop reorders the types only.
class TypeList : public QListWidget {
public:
    using QListWidget::QListWidget;
    std::function<void()> onDelete;
    std::function<void(const QList<QUuid>&)> onMove;
    std::function<void()> onDragEnded;
    // True while startDrag() runs. Events are still handled during a drag, so followStore() can be
    // called in the middle of one and checks this flag.
    bool dragging = false;

protected:
    void startDrag(Qt::DropActions actions) override
    {
        dragging = true;
        QListWidget::startDrag(actions);
        dragging = false;
        // Called after dragging is cleared; otherwise a held reload would find the flag still set
        // and wait again.
        if (onDragEnded)
            onDragEnded();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // The key is swallowed here and does not reach the list's own handling.
        if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && onDelete) {
            onDelete();
            return;
        }
        QListWidget::keyPressEvent(event);
    }
    void dropEvent(QDropEvent* event) override
    {
        // The base class moves the row first, so the loop below reads the new order. The null id
        // of Default and the heading without an id are left out.
        QListWidget::dropEvent(event);
        QList<QUuid> ids;
        for (int i = 0; i < count(); ++i) {
            const QVariant id = item(i)->data(idRole);
            if (id.isValid() && !id.toUuid().isNull())
                ids.append(id.toUuid());
        }
        // Queued because the move ends in a reload that clears this list, which must not happen
        // while QListWidget is still handling the drop. The callback and the ids are copied for
        // the later call.
        if (onMove)
            QMetaObject::invokeMethod(
                this, [move = onMove, ids] { move(ids); }, Qt::QueuedConnection);
    }
};

} // namespace

FieldsSettings::FieldsSettings(LibraryModel& library, QWidget* parent)
    : QWidget(parent)
    , library_(library)
    , detail_(new DetailArea)
{
    auto* list = new TypeList;
    list_ = list;
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setDefaultDropAction(Qt::MoveAction);
    // Long names are cut short, not scrolled to.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideRight);
    list->onDelete = [this] { deleteOrConfirm(); };
    list->onMove = [this](const QList<QUuid>& ids) { moveTypes(ids); };
    QHBoxLayout* bar = layOutPane(*this, 200, nullptr, *list_, *detail_);
    setMinimumHeight(460);
    new_ = barButton(u"plus", tr("New Document Type"), this);
    delete_ = barButton(u"minus", tr("Delete Document Type"), this);
    bar->addWidget(new_);
    bar->addWidget(delete_);
    bar->addStretch(1);
    connect(new_, &QToolButton::clicked, this, &FieldsSettings::newType);
    connect(delete_, &QToolButton::clicked, this, &FieldsSettings::deleteOrConfirm);
    connect(list_, &QListWidget::itemSelectionChanged, this, &FieldsSettings::readListSelection);
    // Types made elsewhere (an import, another window) show while the pane
    // is open; a drag of the list or the delete question holds the rows.
    list->onDragEnded = [this] {
        // Queued so that the rows are rebuilt only after startDrag() has returned.
        if (reloadWaits_)
            QMetaObject::invokeMethod(this, &FieldsSettings::followStore, Qt::QueuedConnection);
    };
    connect(&library_, &LibraryModel::dataVersionChanged, this, &FieldsSettings::followStore);
    // Comes last, since reload() fills list_ and sets the state of delete_.
    reload();
}

FieldsSettings::~FieldsSettings()
{
    if (deleteBox_)
        deleteBox_->deleteLater();
}

// A failed fetch counts as no types, so the selection falls back to Default. The selection is
// settled before fillList(), which marks the rows from it. With A and B chosen and B deleted
// elsewhere, A stays chosen.
void FieldsSettings::reload()
{
    auto fetched = core::DocumentTypes::allTypes(library_.mainContext());
    types_ = fetched.ok() ? *fetched : QList<std::shared_ptr<DocumentType>>();
    // Types deleted meanwhile leave the selection; with none left, Default.
    QSet<QUuid> kept;
    for (const QUuid& id : std::as_const(selection_)) {
        // The null id of Default has no entry in types_, so it is kept without a lookup.
        if (id.isNull() ||
            std::any_of(types_.begin(), types_.end(), [&](const auto& type) { return type->id() == id; }))
            kept.insert(id);
    }
    selection_ = kept.isEmpty() ? QSet<QUuid>{QUuid()} : kept;
    fillList();
    showDetail();
}

// However many changes arrive during a drag or an open question, they only set reloadWaits_; the
// end of either calls this again, and one reload catches up with them all.
void FieldsSettings::followStore()
{
    if (static_cast<TypeList*>(list_)->dragging || deleteBox_) {
        reloadWaits_ = true;
        return;
    }
    reloadWaits_ = false;
    reload();
}

void FieldsSettings::fillList()
{
    // clear() and setSelected() emit itemSelectionChanged; while this is set, readListSelection()
    // ignores it, so a half-built list cannot overwrite selection_.
    filling_ = true;
    list_->clear();
    auto* standard = new QListWidgetItem(Symbols::icon(u"doc"), tr("Default"));
    standard->setData(idRole, QUuid());
    standard->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    list_->addItem(standard);
    auto* header = new QListWidgetItem(tr("Document Types"));
    // Enabled but not selectable, so the heading can be neither chosen nor dragged.
    header->setFlags(Qt::ItemIsEnabled);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    header->setForeground(ScreenStyle::secondaryColor(list_));
    list_->addItem(header);
    for (const auto& type : std::as_const(types_)) {
        auto* item = new QListWidgetItem(TypeIdentity::documentTypeIcon(*type, list_),
                                         type->name().isEmpty() ? tr("New Type") : type->name());
        item->setData(idRole, type->id());
        // Leaves out the drop flag, so a dragged type lands between rows and not on one.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        list_->addItem(item);
    }
    for (int i = 0; i < list_->count(); ++i) {
        const QVariant id = list_->item(i)->data(idRole);
        // An invalid variant converts to the null id, so without isValid() the heading would be
        // taken for Default.
        list_->item(i)->setSelected(id.isValid() && selection_.contains(id.toUuid()));
    }
    filling_ = false;
}

// Clicking away every row leaves selection_ empty, which showDetail() treats like Default.
void FieldsSettings::readListSelection()
{
    if (filling_)
        return;
    QSet<QUuid> chosen;
    for (QListWidgetItem* item : list_->selectedItems()) {
        const QVariant id = item->data(idRole);
        if (id.isValid())
            chosen.insert(id.toUuid());
    }
    selection_ = chosen;
    showDetail();
}

// Chooses rows from code: the list is rebuilt to show the selection, with its signals ignored, so
// the detail is refreshed here.
void FieldsSettings::setSelection(const QSet<QUuid>& selection)
{
    selection_ = selection;
    fillList();
    showDetail();
}

// The result follows the order of types_, not the order of clicking, and has no entry for Default.
QList<std::shared_ptr<DocumentType>> FieldsSettings::selectedTypes() const
{
    QList<std::shared_ptr<DocumentType>> selected;
    for (const auto& type : types_) {
        if (selection_.contains(type->id()))
            selected.append(type);
    }
    return selected;
}

// Null means the Default fields: for Default alone, for Default together with types, and for an
// empty selection. With several types it returns the first, so showDetail() checks the count
// before using it.
std::shared_ptr<DocumentType> FieldsSettings::singleSelectedType() const
{
    if (selection_.contains(QUuid()))
        return nullptr;
    const auto selected = selectedTypes();
    return selected.isEmpty() ? nullptr : selected.first();
}

// Null while the placeholder for several types is shown.
TypeFieldsForm* FieldsSettings::form() const
{
    return qobject_cast<TypeFieldsForm*>(detail_->content());
}

// Delete depends on the number of types alone: with Default and one type chosen the form shows the
// Default fields, yet the button is enabled for that type.
void FieldsSettings::showDetail()
{
    const auto selected = selectedTypes();
    const int count = static_cast<int>(selected.size());
    delete_->setEnabled(count > 0);
    const auto single = singleSelectedType();
    // The form stays while its row stays chosen; the placeholder follows the
    // count.
    const QString shown = count >= 2 ? QStringLiteral("several:%1").arg(count)
                                     : (single ? single->id().toString() : QStringLiteral("default"));
    // The key is "several:2", a type's id or "default". An equal key keeps the present widget, so
    // a reload does not replace a form in use. Exchanging one pair of types for another also keeps
    // the placeholder, whose button reads the selection only when clicked.
    if (detail_->content() && shown == shown_)
        return;
    shown_ = shown;
    if (count >= 2) {
        detail_->setContent(new SeveralSelected(tr("%n document types selected", nullptr, count),
                                                tr("Delete %n Document Types…", nullptr, count),
                                                [this] { deleteOrConfirm(); }));
        return;
    }
    // A null single makes the form edit the Default fields.
    auto* form = new TypeFieldsForm(library_, single);
    // The list names the type as the form changes it.
    connect(form, &TypeFieldsForm::typeChanged, this, [this] { fillList(); });
    detail_->setContent(form);
}

// A new type starts with the hidden fields, order and names that Default has now. If creating
// fails, nothing is changed.
void FieldsSettings::newType()
{
    auto& context = library_.mainContext();
    const QString suffix = library_.defaultsSuffix();
    const QStringList hidden =
        splitCommaList(core::LibraryDefault(FieldLayout::hiddenKey, suffix, library_.defaults()).value());
    auto made = core::DocumentTypes::create(tr("New Type"), hidden, context);
    if (!made.ok())
        return;
    const auto type = *made;
    const QStringList order =
        splitCommaList(core::LibraryDefault(FieldLayout::orderKey, suffix, library_.defaults()).value());
    const auto names =
        decodeStringMap(core::LibraryDefault(FieldLayout::namesKey, suffix, library_.defaults()).value());
    // The names are worked into the order list, because that list is what the type is given to
    // hold them.
    type->setFieldOrder(FieldLayout::replaceNameEntries(order, names));
    saveLibrary(context);
    types_.append(type);
    // Brings the new type into the list first, so that setSelection() finds a row to mark.
    reload();
    setSelection({type->id()});
}

// Types without receipts go at once; otherwise a question opens. For two types with 0 and 3
// receipts the total is 3, so it asks once for both.
void FieldsSettings::deleteOrConfirm()
{
    const auto selected = selectedTypes();
    if (selected.isEmpty())
        return;
    qsizetype receipts = 0;
    for (const auto& type : selected)
        receipts += type->receipts().size();
    if (receipts == 0) {
        deleteTypes(selected);
        return;
    }
    // Delete can be asked for by key, button or placeholder; one question at a time is enough.
    if (deleteBox_)
        return;
    const int count = static_cast<int>(selected.size());
    auto* box = new QMessageBox(this);
    deleteBox_ = box;
    // open() below returns at once, so the box lives on the heap and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    // Type names are typed by the user; plain text shows any markup in them literally.
    box->setTextFormat(Qt::PlainText);
    box->setText(count == 1 ? tr("Delete “%1”?").arg(selected.first()->name())
                            : tr("Delete %n document types?", nullptr, count));
    box->setInformativeText(count == 1 ? tr("Receipts of this type: %1. They keep their custom field values "
                                            "and show the Default fields.")
                                             .arg(receipts)
                                       : tr("Receipts of these types: %1. They keep their custom field "
                                            "values and show the Default fields.")
                                             .arg(receipts));
    ScreenStyle::showPlainTexts(*box);
    QPushButton* remove = box->addButton(count == 1 ? tr("Delete Document Type")
                                                    : tr("Delete %n Document Types", nullptr, count),
                                         QMessageBox::DestructiveRole);
    SheetSupport::markDestructive(remove);
    box->addButton(QMessageBox::Cancel);
    // Enter cancels instead of deleting.
    box->setDefaultButton(QMessageBox::Cancel);
    // The list is captured by value, so exactly the types named in the question are deleted,
    // whatever is selected by then.
    connect(remove, &QPushButton::clicked, this, [this, selected] { deleteTypes(selected); });
    // Emitted for every way of closing, so a reload held back by the question is made up after
    // Cancel too.
    connect(box, &QMessageBox::finished, this, [this] {
        if (reloadWaits_)
            QMetaObject::invokeMethod(this, &FieldsSettings::followStore, Qt::QueuedConnection);
    });
    box->open();
}

void FieldsSettings::deleteTypes(const QList<std::shared_ptr<DocumentType>>& types)
{
    auto& context = library_.mainContext();
    for (const auto& type : types)
        context.deleteObject(type);
    saveLibrary(context);
    // The deleted types were the selection, so the pane returns to Default before the reload.
    selection_ = {QUuid()};
    reload();
}

// Turns the dropped order into sort numbers from 0. If the types are A, B, C and the drop reports
// C, A, the result is C, A, B with 0, 1, 2. An id whose type has gone since the drop matches
// nothing and is skipped.
void FieldsSettings::moveTypes(const QList<QUuid>& ids)
{
    QList<std::shared_ptr<DocumentType>> ordered;
    for (const QUuid& id : ids) {
        for (const auto& type : std::as_const(types_)) {
            if (type->id() == id)
                ordered.append(type);
        }
    }
    // Types the drop did not report keep their place after the others.
    for (const auto& type : std::as_const(types_)) {
        if (!ordered.contains(type))
            ordered.append(type);
    }
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        // Writes only numbers that differ: swapping the last two of four types, numbered 0 to 3,
        // changes two objects and leaves the others untouched.
        if (ordered.at(i)->sortOrder() != i)
            ordered.at(i)->setSortOrder(i);
    }
    saveLibrary(library_.mainContext());
    reload();
}

} // namespace qb::ui
