/*
 * Lists the library's custom fields with a tick box each and deletes the ticked ones in one save.
 * The constructor builds the fixed widgets and then calls fillRows(), which fetches the fields,
 * rebuilds the rows and ends in update() for the button texts and the value total. Ticks live in
 * ticked_ as field ids, apart from the check boxes, so they outlast a rebuild after a save
 * elsewhere. A click on a box reaches ticked_ through setTicked(), and deleteTicked() works from
 * ticked_ and fields_ without looking at the boxes.
 */
#include "DeleteFieldsSheet.h"

#include "FieldKindTitle.h"

#include "QBUI/Managers/ManagerPieces.h"
#include "QBUI/Shared/GroupedForm.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/SheetSupport.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/ObjectStore/ModelContainer.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qb::ui {

DeleteFieldsSheet::DeleteFieldsSheet(objectstore::ModelContext& context, QSet<QUuid> ticked, QWidget* parent)
    : QDialog(parent)
    , context_(context)
    , ticked_(std::move(ticked))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Delete Fields"));
    setFixedSize(480, 440);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    QLabel* header = ScreenStyle::plainLabel(tr("Delete Fields"), this);
    ScreenStyle::setTextStyle(header, ScreenStyle::TextStyle::headline);
    column->addWidget(header);
    QLabel* explanation = ScreenStyle::wrappingLabel(tr("Tick the fields to delete. Their values on receipts "
                                                        "are deleted with them. To keep the values but not "
                                                        "show a field, turn its switch off instead."),
                                                     this);
    ScreenStyle::setSecondary(explanation);
    column->addWidget(explanation);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    column->addWidget(scroll_, 1);

    auto* bottom = new QHBoxLayout;
    selectAll_ = new QPushButton(this);
    values_ = GroupedForm::caption(QString(), this);
    values_->setWordWrap(false);
    values_->setFont(ScreenStyle::tabularDigits(values_->font()));
    QPushButton* cancel = new QPushButton(tr("Cancel"), this);
    delete_ = new QPushButton(this);
    SheetSupport::markDestructive(delete_);
    // In a QDialog, Enter would press an auto-default button that has the focus; with this off,
    // deleting takes a click or the space bar.
    delete_->setAutoDefault(false);
    bottom->addWidget(selectAll_);
    bottom->addStretch(1);
    bottom->addWidget(cancel);
    bottom->addWidget(delete_);
    // The count on a line of its own, so the buttons keep room for longer words.
    column->addWidget(values_, 0, Qt::AlignRight);
    column->addLayout(bottom);
    connect(selectAll_, &QPushButton::clicked, this, &DeleteFieldsSheet::selectAllOrNone);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(delete_, &QPushButton::clicked, this, &DeleteFieldsSheet::deleteTicked);
    // Comes after all widgets are made, because fillRows() fills scroll_ and its closing update()
    // writes to selectAll_, values_ and delete_.
    fillRows();
    // The fields and their counts follow every save (an import, the
    // inspector adding values) while the sheet is open.
    connect(&objectstore::ContainerChanges::anyContainer(), &objectstore::ContainerChanges::didSave, this,
            &DeleteFieldsSheet::fillRows, Qt::QueuedConnection);
}

// A failed fetch is treated like a library without fields: the list is then empty. fields_ and
// boxes_ are refilled together and share their indexes, which selectAllOrNone() relies on.
void DeleteFieldsSheet::fillRows()
{
    auto fetched = core::CustomFields::allFields(context_);
    fields_ = fetched.ok() ? *fetched : QList<std::shared_ptr<core::CustomField>>();
    // The old boxes are destroyed with the old list when setWidget() replaces it below, so their
    // pointers are dropped here.
    boxes_.clear();
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(8, 4, 8, 4);
    rows->setSpacing(0);
    const QFont digits = ScreenStyle::tabularDigits(font());
    for (qsizetype i = 0; i < fields_.size(); ++i) {
        const auto& field = fields_.at(i);
        auto* row = new QWidget(list);
        row->setAutoFillBackground(true);
        row->setBackgroundRole(i % 2 ? QPalette::AlternateBase : QPalette::Base);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 3, 4, 3);
        line->setSpacing(6);
        auto* box = new QCheckBox(field->name(), row);
        // Set before toggled is connected, so restoring a tick does not call setTicked().
        box->setChecked(ticked_.contains(field->id()));
        QLabel* kind = GroupedForm::caption(fieldKindTitle(field->kind()), row);
        kind->setWordWrap(false);
        QLabel* count = ScreenStyle::plainLabel(ScreenStyle::locale().toString(field->values().size()), row);
        count->setFont(digits);
        ScreenStyle::setSecondary(count);
        count->setToolTip(ScreenStyle::plainToolTip(tr("Receipts with a value in this field")));
        line->addWidget(box);
        line->addWidget(kind);
        line->addStretch(1);
        line->addWidget(count);
        rows->addWidget(row);
        boxes_.append(box);
        // Captures the id by value rather than the field or the row index, so the tick stays right
        // whatever fields_ holds by then.
        connect(box, &QCheckBox::toggled, this, [this, id = field->id()](bool on) { setTicked(id, on); });
    }
    rows->addStretch(1);
    // Read before setWidget(), which deletes the old list and takes the new one over; the position
    // is put back afterwards, limited to the new range, so a save elsewhere does not throw the
    // user back to the top.
    const int scrolled = scroll_->verticalScrollBar()->value();
    scroll_->setWidget(list);
    scroll_->verticalScrollBar()->setValue(scrolled);
    update();
}

void DeleteFieldsSheet::setTicked(const QUuid& id, bool on)
{
    if (on)
        ticked_.insert(id);
    else
        ticked_.remove(id);
    update();
}

// Ticks everything unless everything is ticked already. With 2 of 5 fields ticked, the first call
// ticks all 5 and the next one clears them.
void DeleteFieldsSheet::selectAllOrNone()
{
    const bool all = ticked_.size() == fields_.size();
    for (qsizetype i = 0; i < fields_.size(); ++i) {
        // Without the blocker each setChecked() would emit toggled and run setTicked() and
        // update() for every box; ticked_ is instead rebuilt once below.
        const QSignalBlocker quiet(boxes_.at(i));
        boxes_.at(i)->setChecked(!all);
    }
    ticked_.clear();
    if (!all) {
        for (const auto& field : std::as_const(fields_))
            ticked_.insert(field->id());
    }
    update();
}

// Hides QWidget::update(), so a plain update() in this class refreshes the texts and the Delete
// button instead of scheduling a repaint. Two ticked fields with 3 and 4 values give "Values
// deleted: 7" and "Delete 2 Fields and Values".
void DeleteFieldsSheet::update()
{
    int count = 0;
    qsizetype values = 0;
    for (const auto& field : std::as_const(fields_)) {
        if (ticked_.contains(field->id())) {
            ++count;
            values += field->values().size();
        }
    }
    selectAll_->setText(ticked_.size() == fields_.size() ? tr("Select None") : tr("Select All"));
    values_->setVisible(count > 0);
    values_->setText(tr("Values deleted: %1").arg(values));
    // Zero shares the singular text; the button is disabled then.
    delete_->setText(count < 2 ? tr("Delete Field and Values")
                               : tr("Delete %1 Fields and Values").arg(count));
    delete_->setEnabled(count > 0);
}

// Walks fields_ rather than ticked_, so an id without a listed field is passed over. With nothing
// to delete the sheet stays open and nothing is saved.
void DeleteFieldsSheet::deleteTicked()
{
    bool any = false;
    for (const auto& field : std::as_const(fields_)) {
        if (ticked_.contains(field->id())) {
            context_.deleteObject(field);
            any = true;
        }
    }
    if (!any)
        return;
    // One save after the loop covers all the deletions.
    saveLibrary(context_);
    accept();
}

} // namespace qb::ui
