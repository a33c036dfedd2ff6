/*
 * Presents the receipt grid to assistive technology as a list of buttons, although no card is a
 * widget of its own. The list creates a card's interface when its row is first asked for,
 * registers it with QAccessible and keeps the resulting id under the receipt's id, so later
 * requests find the same object. A card holds only the grid and its receipt's id and searches the
 * model's rows for each answer, so it follows its receipt when rows move. install() has to run
 * before Qt first asks for a grid's interface, or Qt falls back to one for a base class.
 */
#include "ReceiptGridAccessible.h"

#include "ReceiptGrid.h"

#include "QBCore/Model/Receipt.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace qb::ui {

namespace {

const QString openAttachmentAction = QStringLiteral("Open Attachment");

// One card, found again by its receipt's id each time it is asked.
class CardAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CardAccessible(ReceiptGrid* grid, const QUuid& receipt)
        : grid_(grid)
        , receipt_(receipt)
    {}

    // A card whose receipt has left the rows is invalid but stays registered; it becomes valid
    // again if the receipt returns.
    bool isValid() const override { return grid_ && index() >= 0; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(grid_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name || !isValid())
            return {};
        return grid_->accessibleCardText(index());
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualRect() is in viewport coordinates, while accessibility wants screen ones. Only the
        // corner needs mapping: a card at (16, 16) in a viewport whose origin is at (100, 200) on
        // screen is reported at (116, 216).
        const QRect local = grid_->visualRect(index());
        return QRect(grid_->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        state.focusable = true;
        if (!isValid())
            return state;
        state.selected = grid_->model().selection().contains(receipt_);
        // Cards scrolled out of view remain children of the list and are only marked here; one
        // that is partly visible counts as visible.
        state.invisible = !grid_->viewport()->rect().intersects(grid_->visualRect(index()));
        state.offscreen = state.invisible;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast must come before the conversion to void*: the action interface is the second
        // base, so its address differs from that of this.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), openAttachmentAction}; }
    // The action's name stays English: assistive tools call it by that name.
    QString localizedActionName(const QString& name) const override
    {
        if (name == openAttachmentAction)
            return QCoreApplication::translate("qb::ui::ReceiptGrid", "Open Attachment");
        return QAccessibleActionInterface::localizedActionName(name);
    }
    void doAction(const QString& name) override
    {
        if (!isValid())
            return;
        const auto& receipt = grid_->model().rows()[index()];
        if (name == pressAction())
            grid_->select(receipt, Qt::NoModifier);
        else if (name == openAttachmentAction)
            grid_->openAttachment(receipt);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    int index() const
    {
        // The grid pointer turns null when the grid is destroyed, which a card still held by Qt
        // can outlive.
        if (!grid_)
            return -1;
        const auto& rows = grid_->model().rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i]->id() == receipt_)
                return i;
        }
        return -1;
    }

    QPointer<ReceiptGrid> grid_;
    QUuid receipt_;
};

QAccessibleInterface* gridFactory(const QString&, QObject* object)
{
    // Returning null lets Qt go on to its other factories for objects that aren't grids.
    if (auto* grid = qobject_cast<ReceiptGrid*>(object))
        return new ReceiptGridAccessible(grid);
    return nullptr;
}

} // namespace

void ReceiptGridAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(gridFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

ReceiptGridAccessible::ReceiptGridAccessible(ReceiptGrid* grid)
    : QAccessibleWidget(grid, QAccessible::List, grid->accessibleName())
{}

ReceiptGridAccessible::~ReceiptGridAccessible()
{
    // The cards have no QObject whose destruction would make Qt drop them, so the list has to
    // delete them itself.
    for (const QAccessible::Id id : std::as_const(cards_))
        QAccessible::deleteAccessibleInterface(id);
}

ReceiptGrid* ReceiptGridAccessible::grid() const
{
    return static_cast<ReceiptGrid*>(widget());
}

int ReceiptGridAccessible::childCount() const
{
    return static_cast<int>(grid()->model().rows().size());
}

QAccessibleInterface* ReceiptGridAccessible::child(int index) const
{
    const auto& rows = grid()->model().rows();
    if (index < 0 || index >= rows.size())
        return nullptr;
    const QUuid id = rows[index]->id();
    if (const auto found = cards_.constFind(id); found != cards_.cend()) {
        // The id may no longer lead to an interface; then a new card is registered and replaces
        // the entry.
        if (QAccessibleInterface* card = QAccessible::accessibleInterface(*found))
            return card;
    }
    auto* card = new CardAccessible(grid(), id);
    cards_.insert(id, QAccessible::registerAccessibleInterface(card));
    return card;
}

int ReceiptGridAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
    // Goes back from interface id to receipt to current row. An interface that isn't in the map
    // gives a null receipt id, so the loop never starts and the result is -1.
    const QUuid receipt = cards_.key(id);
    const auto& rows = grid()->model().rows();
    for (int i = 0; !receipt.isNull() && i < rows.size(); ++i) {
        if (rows[i]->id() == receipt)
            return i;
    }
    return -1;
}

QAccessibleInterface* ReceiptGridAccessible::childAt(int x, int y) const
{
    const int index = grid()->indexAt(grid()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index >= 0 ? child(index) : nullptr;
}

} // namespace qb::ui
