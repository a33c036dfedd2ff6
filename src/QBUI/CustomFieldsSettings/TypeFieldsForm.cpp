/*
 * Builds the editable list of inspector fields for one document type, or for receipts without a
 * type when type_ is null. Order, hidden fields and own names are read from the type or from the
 * library defaults, and shownEntries() filters them into the rows that rebuild() lays out. A move,
 * rename, drop or toggle writes the layout, saves the library and rebuilds, so row widgets are
 * short-lived and must not be kept. reload() also fetches the custom fields again; store changes
 * reach it through followStore(), which waits while a drag, a menu or a sheet is open.
 */
#include "TypeFieldsForm.h"

#include "CustomFieldEditor.h"
#include "DeleteFieldsSheet.h"
#include "FieldKindTitle.h"
#include "FieldRenameSheet.h"
#include "TypeIdentity.h"

#include "QBUI/Managers/ManagerPieces.h"
#include "QBUI/Shared/GroupedForm.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Settings/LibraryDefaults.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/Foundation/RawEnum.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace qb::ui {

using core::CustomField;
using core::CustomFieldKind;

namespace {

// Only the "key" property of the end row. A drop there reaches drop() as an empty target, not as
// this text.
const QString endTarget = QStringLiteral("end");

QFrame* line(QWidget* parent)
{
    auto* rule = new QFrame(parent);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    return rule;
}

// A row of the field list, or the end row: it can be dragged (rows only),
// takes drops of text and marks the gap above it while a drag hovers.
class DropRow : public QWidget {
public:
    // Told when a drag from this row, or its menu, starts and ends: the rows
    // stay while either is under way.
    std::function<void(bool)> dragging;

    // Without an entry this is the end row, which takes drops but cannot be dragged. An empty
    // `menu` means no context menu.
    DropRow(std::optional<InspectorField> entry, std::function<bool(const QStringList&)> dropped,
            std::function<void(QMenu&)> menu, QWidget* parent)
        : QWidget(parent)
        , entry_(std::move(entry))
        , dropped_(std::move(dropped))
        , menu_(std::move(menu))
    {
        setAcceptDrops(true);
        setObjectName(entry_ ? QStringLiteral("fieldRow") : QStringLiteral("endRow"));
        setProperty("key", entry_ ? entry_->key() : endTarget);
    }

protected:
    // Remembers where the left button went down, so that mouseMoveEvent can tell a drag from a
    // click with a shaky hand.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            pressedAt_ = event->position().toPoint();
        QWidget::mousePressEvent(event);
    }
    // Starts a drag once the pointer has moved the platform's drag distance from the press.
    // drag->exec() blocks until the drop or cancel, while other events still run.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!entry_ || !(event->buttons() & Qt::LeftButton) || !pressedAt_ ||
            (event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance())
            return;
        // One press starts one drag: without the reset, further moves with the button still down
        // would pass the distance test again.
        pressedAt_.reset();
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        // The prefix marks the text as a field of this form; drop() checks for it and turns the
        // rest back into an entry with fromKey.
        data->setText(TypeFieldsForm::dragPrefix.toString() + entry_->key());
        drag->setMimeData(data);
        drag->setPixmap(grab());
        // The drop may rebuild the rows, this one too: nothing of it is
        // touched once the drag is over.
        const auto told = dragging;
        if (told)
            told(true);
        drag->exec(Qt::MoveAction);
        if (told)
            told(false);
    }
    // Any text is let in and marks the gap here; whether it is a field's key is decided only at
    // the drop.
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (!event->mimeData()->hasText())
            return;
        hovering_ = true;
        update();
        event->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent* event) override
    {
        hovering_ = false;
        update();
        QWidget::dragLeaveEvent(event);
    }
    void dropEvent(QDropEvent* event) override
    {
        hovering_ = false;
        update();
        const QString text = event->mimeData()->text();
        // The form rebuilds its rows, this one included: act after the drop.
        auto taken = dropped_;
        // The parent is the context because it outlives the row: a rebuild may delete this row
        // before the queued call runs, and the call is dropped if the parent goes first. The
        // callback and text are captured by value for the same reason.
        QMetaObject::invokeMethod(
            parentWidget(), [taken, text] { taken({text}); }, Qt::QueuedConnection);
        // The queued call has not run yet, so its result cannot decide this. The prefix alone
        // tells the drag source whether the drop was taken.
        if (text.startsWith(TypeFieldsForm::dragPrefix))
            event->acceptProposedAction();
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (!menu_)
            return;
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (dragging) {
            // A menu holds the rows as a drag does.
            dragging(true);
            // Captures a copy of the callback, so that every hold taken by an opening menu is
            // given back by the same function when it hides.
            connect(menu, &QMenu::aboutToHide, this, [done = dragging] { done(false); });
        }
        // Filled at each opening, so the enabled moves match the row's place at that moment.
        menu_(*menu);
        menu->popup(event->globalPos());
    }
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        if (!hovering_)
            return;
        // The gap above the row.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ScreenStyle::accentColor(this));
        // A bar 3 pixels high at the top edge, with a radius of half that for round ends. It sits
        // above the row because a drop inserts before it.
        painter.drawRoundedRect(QRectF(0, 0, width(), 3), 1.5, 1.5);
    }

private:
    // Empty for the end row; mouseMoveEvent tests it before starting a drag.
    std::optional<InspectorField> entry_;
    std::function<bool(const QStringList&)> dropped_;
    std::function<void(QMenu&)> menu_;
    // Set from a left press until the drag starts. It is not cleared on release, so mouseMoveEvent
    // also checks that the button is still down.
    std::optional<QPoint> pressedAt_;
    bool hovering_ = false;
};

} // namespace

// A null `type` edits the Default layout and leaves out the identity section. `library` is kept by
// reference and must outlive the form.
TypeFieldsForm::TypeFieldsForm(LibraryModel& library, std::shared_ptr<core::DocumentType> type,
                               QWidget* parent)
    : QWidget(parent)
    , library_(library)
    , type_(std::move(type))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    form_ = new GroupedForm(this);
    // Long names wrap; the form never scrolls sideways.
    form_->scrollArea()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(form_);

    // The merge notice, shown while fields repeat one another.
    merge_ = new QWidget(form_->content());
    auto* mergeRow = new QHBoxLayout(merge_);
    auto* mergeText = new QVBoxLayout;
    mergeTitle_ = ScreenStyle::wrappingLabel(QString(), merge_);
    mergeText->addWidget(mergeTitle_);
    mergeText->addWidget(GroupedForm::caption(
        tr("Merging keeps one of each, with all of their values and document types."), merge_));
    mergeRow->addLayout(mergeText, 1);
    auto* mergeButton = new QPushButton(tr("Merge"), merge_);
    mergeRow->addWidget(mergeButton);
    form_->column()->addWidget(merge_);
    connect(mergeButton, &QPushButton::clicked, this, &TypeFieldsForm::mergeDuplicates);

    if (type_) {
        QVBoxLayout* section = form_->addSection();
        identity_ = new TypeIdentity(type_, library_.mainContext());
        section->addWidget(identity_);
        connect(identity_, &TypeIdentity::identityChanged, this, &TypeFieldsForm::typeChanged);
    }

    rowsLayout_ = form_->addSection(tr("Fields, in the order the inspector shows them"));
    rowsLayout_->setSpacing(2);
    auto* footer = new QWidget(form_->content());
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(6);
    footerColumn->addWidget(
        GroupedForm::caption(type_ ? tr("For receipts of this type.")
                                   : tr("For receipts whose type is Default. Choose a receipt's type in the "
                                        "inspector. A new type starts "
                                        "with this order and these fields."),
                             footer));
    footerColumn->addWidget(GroupedForm::caption(
        tr("Drag a field to move it, or right-click it. The pencil gives a field another name on these "
           "receipts, "
           "and − takes it off: a field taken off is still read from receipts, kept, searched and exported, "
           "and "
           "comes back with its values when you show it again with +. A divider starts a new group in the "
           "inspector."),
        footer));
    auto* links = new QHBoxLayout;
    links->setSpacing(16);
    auto* restore = new QPushButton(tr("Restore the Standard Order"), footer);
    restore->setFlat(true);
    deleteFields_ = new QPushButton(tr("Delete Fields…"), footer);
    deleteFields_->setFlat(true);
    for (QPushButton* link : {restore, deleteFields_}) {
        QPalette palette = link->palette();
        palette.setColor(QPalette::ButtonText, ScreenStyle::accentColor(link));
        link->setPalette(palette);
        link->setCursor(Qt::PointingHandCursor);
    }
    links->addWidget(restore);
    links->addWidget(deleteFields_);
    links->addStretch(1);
    footerColumn->addLayout(links);
    form_->column()->addWidget(footer);
    form_->finish();
    connect(restore, &QPushButton::clicked, this, &TypeFieldsForm::restoreStandardOrder);
    connect(deleteFields_, &QPushButton::clicked, this, [this] { openDeleteSheet(std::nullopt); });

    // Rebuilds without fetching: the defaults hold only the layout, so the custom fields in
    // fields_ are still current.
    connect(&library_.defaults(), &foundation::Defaults::changed, this, [this](const QString& key) {
        if (key.startsWith(QStringLiteral("fieldLayout.")))
            rebuild();
    });
    // Fields made or changed elsewhere (an import, the inspector, another
    // window) show while the form is open.
    connect(&library_, &LibraryModel::dataVersionChanged, this, &TypeFieldsForm::followStore);
    // Must come last: rebuild() uses the merge notice, the delete button and the rows' layout made
    // above.
    reload();
}

void TypeFieldsForm::followStore()
{
    // A drag, a menu or a sheet acts on the rows it started from: the reload
    // waits for it.
    if (holds_ > 0 || sheet_) {
        // One flag is enough for many changes, since a single reload fetches everything.
        reloadWaits_ = true;
        return;
    }
    reloadWaits_ = false;
    reload();
}

// Counts holds rather than keeping a flag, because a drag and a menu may overlap: with two holds,
// the first release leaves 1 and the rows stay. The count never drops below 0, so an extra release
// cannot cancel a later hold.
void TypeFieldsForm::hold(bool on)
{
    holds_ = std::max(0, holds_ + (on ? 1 : -1));
    // Queued so that the drag or menu handler that let go returns before its row is replaced.
    // followStore() then checks again, as a new hold or a sheet may have come in between.
    if (!on && holds_ == 0 && reloadWaits_)
        QMetaObject::invokeMethod(this, &TypeFieldsForm::followStore, Qt::QueuedConnection);
}

// Needed whenever the set of custom fields or their contents may have changed; rebuild() alone
// works from the fields fetched last. A failed fetch counts as no fields.
void TypeFieldsForm::reload()
{
    auto fetched = core::CustomFields::allFields(library_.mainContext());
    fields_ = fetched.ok() ? *fetched : QList<std::shared_ptr<CustomField>>();
    rebuild();
}

std::shared_ptr<CustomField> TypeFieldsForm::fieldWithID(const QUuid& id) const
{
    for (const auto& field : fields_) {
        if (field->id() == id)
            return field;
    }
    return nullptr;
}

// A type keeps its names among the entries of this same list, while Default keeps order, hidden
// fields and names under three separate keys. saveOrder and applyRename must therefore carry the
// other half along for a type.
QStringList TypeFieldsForm::storedOrder() const
{
    if (type_)
        return type_->fieldOrder();
    return splitCommaList(
        core::LibraryDefault(FieldLayout::orderKey, library_.defaultsSuffix(), library_.defaults()).value());
}

QStringList TypeFieldsForm::hiddenList() const
{
    if (type_)
        return type_->hiddenFields();
    return splitCommaList(
        core::LibraryDefault(FieldLayout::hiddenKey, library_.defaultsSuffix(), library_.defaults()).value());
}

// Changes the value without saving the library or rebuilding; the caller does both. The comma join
// is read back by splitCommaList, so a key must not contain a comma.
void TypeFieldsForm::storeHidden(const QStringList& hidden)
{
    if (type_)
        type_->setHiddenFields(hidden);
    else
        core::LibraryDefault(FieldLayout::hiddenKey, library_.defaultsSuffix(), library_.defaults())
            .setValue(hidden.join(QLatin1Char(',')));
}

QHash<QString, QString> TypeFieldsForm::ownNames() const
{
    if (type_)
        return FieldLayout::namesFromEntries(type_->fieldOrder());
    return decodeStringMap(
        core::LibraryDefault(FieldLayout::namesKey, library_.defaultsSuffix(), library_.defaults()).value());
}

// The full layout, including entries that are off. Anything passed to saveOrder should start from
// this list, or hidden entries lose their place.
QList<InspectorField> TypeFieldsForm::allEntries() const
{
    QList<QUuid> ids;
    for (const auto& field : fields_)
        ids.append(field->id());
    return FieldLayout::inspectorFields(storedOrder(), ids);
}

// Two different rules decide: a built-in field is on unless its key is in the hidden list, while a
// custom field is on when it applies to this type. Dividers always show.
bool TypeFieldsForm::isShown(const InspectorField& entry) const
{
    if (entry.isDivider())
        return true;
    if (const auto field = entry.field())
        return !hiddenList().contains(fieldKey(*field));
    // Past the two returns above the entry is a custom field. One whose id is not in fields_
    // counts as not shown.
    const auto custom = fieldWithID(*entry.customID());
    return custom && core::CustomFields::appliesTo(*custom, type_);
}

QList<InspectorField> TypeFieldsForm::shownEntries() const
{
    QList<InspectorField> shown;
    for (const InspectorField& entry : allEntries()) {
        if (isShown(entry))
            shown.append(entry);
    }
    return shown;
}

// What the "+" menu can bring back. This is not simply the reverse of shownEntries(): archived
// custom fields and ids without a fetched field are left out of both the offer and the menu.
QList<InspectorField> TypeFieldsForm::offEntries() const
{
    QList<InspectorField> off;
    const QStringList hidden = hiddenList();
    for (const InspectorField& entry : allEntries()) {
        if (const auto field = entry.field()) {
            if (hidden.contains(fieldKey(*field)))
                off.append(entry);
        } else if (const auto id = entry.customID()) {
            const auto custom = fieldWithID(*id);
            if (custom && !custom->isArchived() && !core::CustomFields::appliesTo(*custom, type_))
                off.append(entry);
        }
    }
    return off;
}

QString TypeFieldsForm::standardTitle(const InspectorField& entry) const
{
    if (const auto field = entry.field())
        return fieldTitle(*field);
    if (const auto id = entry.customID()) {
        const auto custom = fieldWithID(*id);
        return custom ? custom->name() : QString();
    }
    return tr("Divider");
}

// An own name wins over the standard title, which also serves when there is none.
QString TypeFieldsForm::displayTitle(const InspectorField& entry) const
{
    return ownNames().value(entry.key(), standardTitle(entry));
}

// Takes the complete order, hidden entries included, and replaces the stored one.
void TypeFieldsForm::saveOrder(const QList<InspectorField>& entries)
{
    QStringList keys;
    for (const InspectorField& entry : entries)
        keys.append(entry.key());
    // The new keys hold no names, so the type's existing names are put back in; otherwise each
    // move would undo every rename. Default's names have their own key and are not touched.
    if (type_)
        type_->setFieldOrder(
            FieldLayout::replaceNameEntries(keys, FieldLayout::namesFromEntries(type_->fieldOrder())));
    else
        core::LibraryDefault(FieldLayout::orderKey, library_.defaultsSuffix(), library_.defaults())
            .setValue(keys.join(QLatin1Char(',')));
    saveLibrary(library_.mainContext());
    rebuild();
}

// Builds the order from the field ids alone, so dividers added by hand are not carried over. Own
// names and the choice of hidden fields stay as they are.
void TypeFieldsForm::restoreStandardOrder()
{
    QList<QUuid> ids;
    for (const auto& field : fields_)
        ids.append(field->id());
    saveOrder(FieldLayout::standardOrder(ids));
}

// Puts the entries that are off back into a reordered list of shown rows. Each one follows the
// shown entry it stood behind; those before the first shown entry stay in front. With h1, A, h2, B
// stored and B moved to the top, `rows` is B, A and the result is h1, B, A, h2.
QList<InspectorField> TypeFieldsForm::reattachHidden(const QList<InspectorField>& rows) const
{
    QList<InspectorField> leading;
    QHash<QString, QList<InspectorField>> followers;
    std::optional<QString> anchor;
    for (const InspectorField& entry : allEntries()) {
        if (isShown(entry)) {
            anchor = entry.key();
            continue;
        }
        if (anchor)
            followers[*anchor].append(entry);
        else
            leading.append(entry);
    }
    QList<InspectorField> result = leading;
    for (const InspectorField& row : rows) {
        result.append(row);
        result += followers.value(row.key());
    }
    return result;
}

// Moves by places among the shown rows, so a step always passes a visible neighbour and not a
// hidden entry. The caller gives a distance, or toTop or toBottom.
void TypeFieldsForm::moveEntry(const InspectorField& entry, qint64 offset)
{
    QList<InspectorField> rows = shownEntries();
    const qsizetype n = rows.size();
    const qsizetype i = rows.indexOf(entry);
    if (i < 0)
        return;
    qint64 target = 0;
    // The two special values are tested before any sum, so they are never used as distances.
    // Otherwise the target is clamped: row 0 with offset -1 stays at 0. The range is valid because
    // a found row means n is at least 1.
    if (offset == toTop)
        target = 0;
    else if (offset == toBottom)
        target = n - 1;
    else
        target = std::clamp<qint64>(i + offset, 0, n - 1);
    rows.move(i, target);
    saveOrder(reattachHidden(rows));
}

// Meant for dividers, which exist only as a key in the order. A field is taken off with setShown
// instead, which leaves its place in the order alone.
void TypeFieldsForm::removeEntry(const InspectorField& entry)
{
    QList<InspectorField> entries = allEntries();
    entries.removeAll(entry);
    saveOrder(entries);
}

// A built-in field is switched in the layout's hidden list, a custom one through its own document
// types. The order is not written, so a field shown again returns to its old place.
void TypeFieldsForm::setShown(const InspectorField& entry, bool shown)
{
    if (const auto field = entry.field()) {
        QStringList hidden = hiddenList();
        if (shown)
            hidden.removeAll(fieldKey(*field));
        else
            hidden.append(fieldKey(*field));
        storeHidden(hidden);
    } else if (const auto id = entry.customID()) {
        if (const auto custom = fieldWithID(*id))
            core::CustomFields::setDocumentTypes(*custom, shown, type_);
    }
    saveLibrary(library_.mainContext());
    rebuild();
}

// Makes a field that shows only where it was made: on receipts without a type for Default,
// otherwise on this type. Returns null, with nothing saved, when it cannot be created.
std::shared_ptr<CustomField> TypeFieldsForm::addField(CustomFieldKind kind)
{
    auto& context = library_.mainContext();
    auto made = core::CustomFields::create(tr("New Field"), kind, context);
    if (!made.ok())
        return nullptr;
    const auto field = *made;
    field->setShowsWithoutType(!type_);
    if (type_)
        field->setDocumentTypes({type_});
    saveLibrary(context);
    // Must come before editField, which looks the id up in fields_ and does nothing when it is not
    // there.
    reload();
    editField(field->id());
    return field;
}

void TypeFieldsForm::addDivider()
{
    QList<InspectorField> entries = allEntries();
    // A fresh id gives each divider its own key, so moving or removing one leaves the others
    // alone.
    entries.append(InspectorField::divider(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    saveOrder(entries);
}

// Moves the dragged entry to just before `target`, or to the end without one. Returns false and
// changes nothing for foreign text, an unreadable key or a row dropped on itself.
bool TypeFieldsForm::drop(const QStringList& texts, const std::optional<InspectorField>& target)
{
    if (texts.isEmpty() || !texts.first().startsWith(dragPrefix))
        return false;
    const auto dragged = InspectorField::fromKey(texts.first().mid(dragPrefix.size()));
    if (!dragged || (target && *target == *dragged))
        return false;
    QList<InspectorField> entries = allEntries();
    entries.removeAll(*dragged);
    // Looked up after the removal, since that shifts later entries. Dragging A onto C in A, B, C
    // leaves B, C, finds C at 1 and gives B, A, C. A target no longer in the list gives -1 and so
    // the end.
    qsizetype at = target ? entries.indexOf(*target) : -1;
    if (at < 0)
        at = entries.size();
    entries.insert(at, *dragged);
    saveOrder(entries);
    return true;
}

// Fills the sheet with the present name. A built-in field without an own name starts from its
// inspector name, which is separate from the standard title shown in the row.
void TypeFieldsForm::startRenaming(const InspectorField& entry)
{
    const QHash<QString, QString> names = ownNames();
    FieldRenameSheet::Start start{entry, standardTitle(entry), QString(), names.contains(entry.key())};
    if (const auto field = entry.field())
        start.name = names.value(entry.key(), inspectorName(*field));
    else
        start.name = displayTitle(entry);
    present(new FieldRenameSheet(
        start, [this, entry](const QString& text) { applyRename(entry, text); }, this));
}

void TypeFieldsForm::applyRename(const InspectorField& entry, const QString& text)
{
    QHash<QString, QString> names = FieldLayout::setName(ownNames(), entry, text);
    QStringList standards{standardTitle(entry)};
    if (const auto field = entry.field())
        standards.append(inspectorName(*field));
    // A name equal to a standard one is not stored: typing "Project" for a custom field called
    // "Project" removes its entry, so the row follows the field if that is renamed later. For a
    // built-in field both the title and the inspector name count as standard.
    if (names.contains(entry.key()) && standards.contains(names.value(entry.key())))
        names.remove(entry.key());
    if (type_)
        type_->setFieldOrder(FieldLayout::replaceNameEntries(type_->fieldOrder(), names));
    else
        core::LibraryDefault(FieldLayout::namesKey, library_.defaultsSuffix(), library_.defaults())
            .setValue(encodeStringMap(names));
    saveLibrary(library_.mainContext());
    rebuild();
}

void TypeFieldsForm::mergeDuplicates()
{
    (void)core::CustomFields::mergeDuplicates(library_.mainContext());
    saveLibrary(library_.mainContext());
    // Fetches again rather than only rebuilding, because fields_ may still hold fields the merge
    // took away.
    reload();
}

void TypeFieldsForm::openDeleteSheet(const std::optional<QUuid>& ticked)
{
    QSet<QUuid> start;
    if (ticked)
        start.insert(*ticked);
    present(new DeleteFieldsSheet(library_.mainContext(), start, this));
}

void TypeFieldsForm::editField(const QUuid& id)
{
    if (const auto field = fieldWithID(id))
        present(new CustomFieldEditor(field, library_.mainContext(), this));
}

// Shows one sheet at a time, closing an open one first. `sheet` must be a QDialog; it deletes
// itself on closing, so callers keep no pointer to it.
void TypeFieldsForm::present(QWidget* sheet)
{
    auto* dialog = qobject_cast<QDialog*>(sheet);
    if (sheet_)
        sheet_->close();
    sheet_ = sheet;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Whatever the sheet changed shows when it closes.
    connect(dialog, &QDialog::finished, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The reload below covers any change that was waiting, so the flag is dropped to
                // avoid a second one.
                reloadWaits_ = false;
                reload();
            },
            Qt::QueuedConnection);
    });
    dialog->open();
}

// Lists the fields that are off first, when there are any, then one entry for each kind of new
// field, then the divider.
void TypeFieldsForm::fillAddMenu(QMenu& menu)
{
    const QList<InspectorField> off = offEntries();
    if (!off.isEmpty()) {
        menu.addSection(tr("Show Field"));
        for (const InspectorField& entry : off)
            connect(menu.addAction(displayTitle(entry)), &QAction::triggered, this,
                    [this, entry] { setShown(entry, true); });
    }
    menu.addSection(tr("New Field"));
    for (const CustomFieldKind kind : foundation::allCases<CustomFieldKind>())
        connect(menu.addAction(fieldKindTitle(kind)), &QAction::triggered, this,
                [this, kind] { addField(kind); });
    menu.addSeparator();
    connect(menu.addAction(tr("Divider")), &QAction::triggered, this, &TypeFieldsForm::addDivider);
}

void TypeFieldsForm::fillRowMenu(QMenu& menu, const InspectorField& entry)
{
    const QList<InspectorField> shown = shownEntries();
    // -1 when the entry is no longer shown, which disables all four moves. In a list of three, row
    // 2 can go up but not down.
    const qsizetype i = shown.indexOf(entry);
    const qsizetype n = shown.size();
    // `menu` is captured by reference only for use within this call; the triggered handler keeps
    // its own copies of the entry and offset, as it runs later.
    const auto move = [this, &menu, entry](const QString& title, qint64 offset, bool enabled) {
        QAction* action = menu.addAction(title);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, entry, offset] { moveEntry(entry, offset); });
    };
    move(tr("Move to Top"), toTop, i > 0);
    move(tr("Move Up"), -1, i > 0);
    move(tr("Move Down"), +1, i >= 0 && i < n - 1);
    move(tr("Move to Bottom"), toBottom, i >= 0 && i < n - 1);
    menu.addSeparator();
    if (entry.isDivider()) {
        connect(menu.addAction(tr("Remove Divider")), &QAction::triggered, this,
                [this, entry] { removeEntry(entry); });
        return;
    }
    connect(menu.addAction(tr("Rename…")), &QAction::triggered, this,
            [this, entry] { startRenaming(entry); });
    connect(menu.addAction(tr("Take Off")), &QAction::triggered, this,
            [this, entry] { setShown(entry, false); });
    // The field is looked up as well, so that neither action is offered for an id without a
    // fetched field.
    if (const auto id = entry.customID(); id && fieldWithID(*id)) {
        menu.addSeparator();
        connect(menu.addAction(tr("Edit Field…")), &QAction::triggered, this,
                [this, id = *id] { editField(id); });
        connect(menu.addAction(tr("Delete Fields…")), &QAction::triggered, this,
                [this, id = *id] { openDeleteSheet(id); });
    }
}

QWidget* TypeFieldsForm::makeRow(const InspectorField& entry, qsizetype, qsizetype)
{
    auto* row = new DropRow(
        entry, [this, entry](const QStringList& texts) { return drop(texts, entry); },
        [this, entry](QMenu& menu) { fillRowMenu(menu, entry); }, rowsLayout_->parentWidget());
    // The form may be destroyed while drag->exec() is still running, and the row calls a copy of
    // this afterwards; the QPointer turns that call into nothing.
    row->dragging = [form = QPointer<TypeFieldsForm>(this)](bool on) {
        if (form)
            form->hold(on);
    };
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(6);
    QColor tertiary = ScreenStyle::secondaryColor(row);
    tertiary.setAlphaF(0.5);
    layout->addWidget(ScreenStyle::symbolLabel(u"line.3.horizontal", 14, tertiary, row));
    // Later clicks act on a rebuilt list: run them after the click.
    const auto later = [this](std::function<void()> action) {
        return [this, action] { QMetaObject::invokeMethod(this, action, Qt::QueuedConnection); };
    };
    if (entry.isDivider()) {
        layout->addWidget(line(row), 1);
        QLabel* label = GroupedForm::caption(tr("Divider"), row);
        label->setWordWrap(false);
        layout->addWidget(label);
        layout->addWidget(line(row), 1);
        QToolButton* remove = Symbols::button(u"minus.circle", tr("Remove Divider"), row);
        connect(remove, &QToolButton::clicked, this, later([this, entry] { removeEntry(entry); }));
        layout->addWidget(remove);
        return row;
    }
    const QHash<QString, QString> names = ownNames();
    const auto custom = entry.customID() ? fieldWithID(*entry.customID()) : nullptr;
    // With an own name the standard title follows as a caption, so a renamed field can still be
    // recognised.
    if (names.contains(entry.key())) {
        layout->addWidget(ScreenStyle::wrappingLabel(names.value(entry.key()), row));
        QLabel* standard = GroupedForm::caption(standardTitle(entry), row);
        standard->setWordWrap(false);
        layout->addWidget(standard);
    } else {
        layout->addWidget(ScreenStyle::wrappingLabel(standardTitle(entry), row));
    }
    if (custom) {
        QLabel* kind = GroupedForm::caption(fieldKindTitle(custom->kind()), row);
        kind->setWordWrap(false);
        layout->addWidget(kind);
    }
    layout->addStretch(1);
    QToolButton* rename = Symbols::button(u"pencil", tr("Rename…"), row);
    rename->setObjectName(QStringLiteral("renameButton"));
    connect(rename, &QToolButton::clicked, this, later([this, entry] { startRenaming(entry); }));
    layout->addWidget(rename);
    if (custom) {
        QToolButton* edit = Symbols::button(u"info.circle", tr("Edit Field…"), row);
        edit->setObjectName(QStringLiteral("editButton"));
        connect(edit, &QToolButton::clicked, this, later([this, id = custom->id()] { editField(id); }));
        layout->addWidget(edit);
    }
    QToolButton* takeOff = Symbols::button(u"minus.circle", tr("Take Off"), row);
    takeOff->setObjectName(QStringLiteral("takeOffButton"));
    connect(takeOff, &QToolButton::clicked, this, later([this, entry] { setShown(entry, false); }));
    layout->addWidget(takeOff);
    return row;
}

// Throws away all rows, the end row with its "+" button included, and makes them from the stored
// layout. The flag stops a nested call from changing rows_ while it is being walked or filled.
void TypeFieldsForm::rebuild()
{
    if (rebuilding_)
        return;
    rebuilding_ = true;
    const qsizetype duplicates = core::CustomFields::duplicates(fields_).size();
    merge_->setVisible(duplicates > 0);
    mergeTitle_->setText(tr("%n fields have the same name as another field.", nullptr, int(duplicates)));
    deleteFields_->setVisible(!fields_.isEmpty());

    for (QWidget* row : std::as_const(rows_)) {
        rowsLayout_->removeWidget(row);
        // deleteLater() acts only when control is back in the event loop, so the row is hidden at
        // once to keep it from showing beside its replacement. Deleting directly could destroy a
        // row whose own handler led here.
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    const QList<InspectorField> shown = shownEntries();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QWidget* row = makeRow(shown.at(i), i, shown.size());
        rowsLayout_->addWidget(row);
        rows_.append(row);
    }
    auto* end = new DropRow(
        std::nullopt, [this](const QStringList& texts) { return drop(texts, std::nullopt); }, {},
        rowsLayout_->parentWidget());
    auto* endLayout = new QHBoxLayout(end);
    endLayout->setContentsMargins(0, 4, 0, 0);
    endLayout->addStretch(1);
    addMenu_ = Symbols::button(u"plus", tr("New Field or Divider"), end);
    addMenu_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(addMenu_);
    // Filled at each opening, so it offers the fields that are off at that moment. The hold taken
    // here is given back in aboutToHide, and the two must stay paired or store changes would wait
    // without end.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        hold(true);
        menu->clear();
        fillAddMenu(*menu);
    });
    connect(menu, &QMenu::aboutToHide, this, [this] { hold(false); });
    addMenu_->setMenu(menu);
    endLayout->addWidget(addMenu_);
    rowsLayout_->addWidget(end);
    // Kept with the field rows so that the next rebuild removes it too; addMenu_ then points to
    // the new button.
    rows_.append(end);
    rebuilding_ = false;
}

} // namespace qb::ui
