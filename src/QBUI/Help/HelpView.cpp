/*
 * Builds a two-pane help browser, with a searchable topic list on the left and a stack on the
 * right that shows a page, a no-results text or a blank widget. Both panes follow two fields,
 * query_ and topic_. Typing updates both, refills the list and then refreshes the right pane,
 * while a change of selection updates only topic_ and refreshes the right pane. Programmatic
 * selection and queries go through the same widgets and signals as user input, so there is one
 * path for each kind of change.
 */
#include "HelpView.h"

#include "HelpPage.h"
#include "HelpSearch.h"

#include "QBUI/Shared/EmptyContentView.h"
#include "QBUI/Shared/KeyBindings.h"
#include "QBUI/Shared/Symbols.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qb::ui {

namespace {

// Each row carries its topic as an int under this role, so a row is identified by its data and not
// by its position, which shifts as the query filters the list.
constexpr int topicRole = Qt::UserRole + 1;

} // namespace

HelpView::HelpView(HelpTopics::Abilities abilities, QWidget* parent)
    : QWidget(parent)
    , abilities_(abilities)
{
    setObjectName(QStringLiteral("helpView"));
    setMinimumSize(720, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    layout->addWidget(split);

    auto* sidebar = new QWidget(split);
    sidebar->setMinimumWidth(200);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(8, 8, 0, 8);
    column->setSpacing(6);
    search_ = new QLineEdit(sidebar);
    search_->setObjectName(QStringLiteral("helpSearch"));
    search_->setPlaceholderText(tr("Search Help"));
    search_->setClearButtonEnabled(true);
    search_->addAction(Symbols::icon(u"magnifyingglass"), QLineEdit::LeadingPosition);
    column->addWidget(search_);
    list_ = new QListWidget(sidebar);
    list_->setObjectName(QStringLiteral("helpTopics"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideRight);
    column->addWidget(list_);

    detail_ = new QStackedWidget(split);
    empty_ = new QWidget(detail_);
    detail_->addWidget(empty_);
    split->addWidget(sidebar);
    split->addWidget(detail_);
    // The indexes follow the order of the two addWidget calls above: the sidebar keeps its width
    // when the window grows, and the page takes the extra space.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({250, 630});

    // Ctrl+F anywhere in the window goes to the search field.
    auto* focusSearch = new QAction(this);
    focusSearch->setShortcuts(KeyBindings::of(KeyBinding::find));
    focusSearch->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(focusSearch, &QAction::triggered, this, [this] {
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });
    addAction(focusSearch);

    connect(search_, &QLineEdit::textChanged, this, &HelpView::queryChanged);
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        if (rebuilding_)
            return;
        const QList<QListWidgetItem*> selected = list_->selectedItems();
        topic_ = selected.isEmpty() ? std::nullopt
                                    : std::optional(HelpTopic(selected.first()->data(topicRole).toInt()));
        showDetail();
    });

    // The selection made while filling the list is ignored by the handler above, so the first page
    // has to be shown explicitly.
    rebuildList();
    showDetail();
}

// Only changes the list's selection; the itemSelectionChanged handler then sets topic_ and the
// page. A topic that the current query has filtered out finds no row and clears the selection,
// just as none does.
void HelpView::selectTopic(std::optional<HelpTopic> topic)
{
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        if (topic && item->data(topicRole).toInt() == int(*topic)) {
            list_->setCurrentItem(item);
            item->setSelected(true);
            return;
        }
    }
    list_->clearSelection();
}

void HelpView::setQuery(const QString& query)
{
    // QLineEdit emits textChanged only when the text differs, so setting the same query again
    // rebuilds nothing.
    search_->setText(query);
}

QList<HelpTopic> HelpView::listedTopics() const
{
    QList<HelpTopic> topics;
    for (int row = 0; row < list_->count(); ++row)
        topics.append(HelpTopic(list_->item(row)->data(topicRole).toInt()));
    return topics;
}

HelpPage* HelpView::page() const
{
    return detail_->currentWidget() == page_ ? page_ : nullptr;
}

bool HelpView::showsNoResults() const
{
    // The no-results widget stays in the stack after a page replaces it, so its existence alone
    // does not mean it is visible.
    return noResults_ && detail_->currentWidget() == noResults_;
}

void HelpView::queryChanged(const QString& query)
{
    query_ = query;
    const QList<HelpTopic> matching = HelpSearch::matchingTopics(HelpSearch::queryWords(query_), abilities_);
    // Must be settled before rebuildList, which selects the row that equals topic_.
    topic_ = HelpSearch::keptSelection(topic_, matching);
    rebuildList();
    showDetail();
}

void HelpView::rebuildList()
{
    // Clearing and reselecting emit itemSelectionChanged. Without this flag the handler would
    // reset topic_ to none during clear(), and the loop below would have no topic left to
    // reselect.
    rebuilding_ = true;
    list_->clear();
    const QList<HelpTopic> matching = HelpSearch::matchingTopics(HelpSearch::queryWords(query_), abilities_);
    for (HelpTopic topic : matching) {
        auto* item = new QListWidgetItem(Symbols::icon(HelpTopics::symbol(topic)), HelpTopics::title(topic));
        item->setData(topicRole, int(topic));
        list_->addItem(item);
        if (topic_ && *topic_ == topic) {
            list_->setCurrentItem(item);
            item->setSelected(true);
        }
    }
    rebuilding_ = false;
}

void HelpView::showDetail()
{
    const QStringList words = HelpSearch::queryWords(query_);
    const QList<HelpTopic> matching = HelpSearch::matchingTopics(words, abilities_);
    if (topic_ && matching.contains(*topic_)) {
        // The page belongs to its topic: another topic gets a new page,
        // which starts at its top.
        if (page_ && page_->topic() == *topic_) {
            // Same topic, new query: the page is kept and only its search terms change.
            page_->setTerms(words);
        } else {
            if (page_) {
                // removeWidget takes the page out of the stack but does not delete it, hence the
                // separate deleteLater.
                detail_->removeWidget(page_);
                page_->deleteLater();
            }
            page_ = new HelpPage(*topic_, words, abilities_, detail_);
            detail_->addWidget(page_);
        }
        detail_->setCurrentWidget(page_);
        return;
    }
    if (!words.isEmpty()) {
        // The message contains the query text, so a new view is built each time instead of reusing
        // the last one.
        if (noResults_) {
            detail_->removeWidget(noResults_);
            noResults_->deleteLater();
        }
        auto* view = new EmptyContentView(u"magnifyingglass", tr("No Results for “%1”").arg(query_), detail_);
        view->addDescription(tr("Check the spelling or try a new search."));
        noResults_ = view;
        detail_->addWidget(noResults_);
        detail_->setCurrentWidget(noResults_);
        return;
    }
    detail_->setCurrentWidget(empty_);
}

} // namespace qb::ui
