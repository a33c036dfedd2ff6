/*
 * Builds the widgets from which a settings pane is put together and the one save call its edits
 * end in. layOutPane reparents the given list and detail widgets into a fixed column and a
 * stretching side, and returns the bar that takes buttons such as those from barButton and
 * loneMinus. A DetailArea swaps what the detail side shows, for instance an emptyDetail or a
 * SeveralSelected. Ownership follows Qt parents throughout, so a pane that goes takes its pieces
 * along.
 */
#include "ManagerPieces.h"

#include "QBUI/Shared/EmptyContentView.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace qb::ui {

void saveLibrary(objectstore::ModelContext& context)
{
    (void)SaveStatus::shared().save(context);
}

SeveralSelected::SeveralSelected(const QString& title, const QString& deleteLabel,
                                 std::function<void()> remove, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new EmptyContentView(u"square.stack", title, this);
    view->addDescription(tr("Select just one to edit it."));
    delete_ = new QPushButton(deleteLabel);
    markButton();
    // In a dialog an auto-default button with the focus answers Return; switched off, Return alone
    // does not delete.
    delete_->setAutoDefault(false);
    view->addAction(delete_);
    connect(delete_, &QPushButton::clicked, this, [remove = std::move(remove)] {
        // Calling an empty std::function throws, so a pane that gave no action gets a button that
        // does nothing.
        if (remove)
            remove();
    });
    layout->addWidget(view);
}

// Runs once at construction and again from changeEvent. Lightness goes from 0 to 255, so a window
// below 128 counts as dark. The new palette is set on the button alone, whose PaletteChange event
// goes to the button and not to this widget, so changeEvent is not entered again from here.
void SeveralSelected::markButton()
{
    // The signal red, lighter on a dark window, where the usual one would
    // hardly show.
    SheetSupport::markDestructive(delete_);
    if (palette().color(QPalette::Window).lightness() < 128) {
        QPalette red = delete_->palette();
        red.setColor(QPalette::ButtonText, QColor(255, 105, 97));
        delete_->setPalette(red);
    }
}

void SeveralSelected::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && delete_)
        markButton();
}

QToolButton* barButton(QStringView symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(Symbols::icon(symbol));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

QToolButton* loneMinus(const QString& help, QWidget* parent)
{
    QToolButton* button = barButton(u"minus", help, parent);
    // This is the size of the button around the icon, which keeps the 16 by 16 set in barButton.
    button->setFixedSize(QSize(24, 22));
    return button;
}

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    QLabel* label = ScreenStyle::wrappingLabel(text, parent);
    QFont caption = label->font();
    // Scales the label's own font, so 13 points become 11.05. The font has to be sized in points,
    // as one sized in pixels reports -1 here.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
    ScreenStyle::setSecondary(label);
    return label;
}

QLabel* sectionHeader(const QString& text, QWidget* parent)
{
    QLabel* label = ScreenStyle::plainLabel(text, parent);
    ScreenStyle::setTextStyle(label, ScreenStyle::TextStyle::headline, QFont::DemiBold);
    label->setContentsMargins(0, 10, 0, 2);
    return label;
}

QWidget* emptyDetail(const QString& title, const QString& description, QWidget* parent, QStringView symbol)
{
    auto* view = new EmptyContentView(symbol, title, parent);
    if (!description.isEmpty())
        view->addDescription(description);
    return view;
}

// Expects a pane without a layout. The column keeps its width and the detail's stretch of 1 takes
// the rest, so only the detail grows with the window. The returned bar belongs to the column's
// layout.
QHBoxLayout* layOutPane(QWidget& pane, int columnWidth, QLineEdit* filter, QWidget& list, QWidget& detail)
{
    pane.setMinimumHeight(380);
    auto* row = new QHBoxLayout(&pane);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* columnBox = new QWidget(&pane);
    columnBox->setFixedWidth(columnWidth);
    auto* column = new QVBoxLayout(columnBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (filter) {
        auto* inset = new QHBoxLayout;
        inset->setContentsMargins(8, 8, 8, 8);
        filter->setParent(columnBox);
        inset->addWidget(filter);
        column->addLayout(inset);
    }
    list.setParent(columnBox);
    column->addWidget(&list, 1);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 8);
    bar->setSpacing(2);
    column->addLayout(bar);
    row->addWidget(columnBox);
    auto* divider = new QFrame(&pane);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    row->addWidget(divider);
    detail.setParent(&pane);
    row->addWidget(&detail, 1);
    return bar;
}

DetailArea::DetailArea(QWidget* parent)
    : QWidget(parent)
    , layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
}

// Null empties the area. Giving the widget already shown does nothing, which keeps it from being
// deleted as its own predecessor.
void DetailArea::setContent(QWidget* content)
{
    if (content == content_)
        return;
    if (content_) {
        // Hidden first, so that a form's last commit (focus leaving it) runs
        // while it is still whole.
        content_->hide();
        // Deletion waits for the event loop, so a widget whose own signal led to this call is
        // still alive when its handler returns.
        content_->deleteLater();
        layout_->removeWidget(content_);
    }
    content_ = content;
    if (content_) {
        content_->setParent(this);
        layout_->addWidget(content_);
        // A child added to a parent that is already on screen stays hidden until it is shown
        // explicitly.
        content_->show();
    }
}

} // namespace qb::ui
