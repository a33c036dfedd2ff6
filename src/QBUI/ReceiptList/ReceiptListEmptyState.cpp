/*
 * Picks a message for the window's search text, tokens and scope and turns it into a view, with a
 * button where the message asks for one. The model's three change signals lead to refresh(), which
 * stores the new message and marks the view stale. rebuild() then makes the view, at once while
 * the widget is visible and otherwise from showEvent(). While hidden, shown_ can therefore be
 * ahead of what content_ displays, and stale_ records that gap.
 */
#include "ReceiptListEmptyState.h"

#include "QBUI/Shared/EmptyContentView.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace qb::ui {

ReceiptListEmptyState::Message ReceiptListEmptyState::message(const QString& searchText,
                                                              const QList<core::ReceiptFilter::Token>& tokens,
                                                              const core::ReceiptFilter::Scope& scope)
{
    using Kind = core::ReceiptFilter::Scope::Kind;
    if (!searchText.isEmpty()) {
        return {QStringLiteral("magnifyingglass"), tr("No Results for “%1”").arg(searchText),
                tr("Check the spelling or try a new search."), false};
    }
    if (!tokens.isEmpty()) {
        return {QStringLiteral("magnifyingglass"), tr("No Results"),
                tr("No receipts match these search filters."), false};
    }
    // Reached only with no search text and no tokens. The kinds that break out share the general
    // message below, so an empty folder gets the tray symbol and the New Receipt button.
    switch (scope.kind()) {
    case Kind::recentlyDeleted:
        return {QStringLiteral("trash"), tr("Nothing in Recently Deleted"),
                tr("Deleted receipts stay here for 30 days."), false};
    case Kind::all:
        return {QStringLiteral("doc.text.viewfinder"), tr("No Receipts Yet"),
                tr("Drop photos or PDFs of receipts here, paste them, or import them (File > Import "
                   "Files…)."),
                true};
    case Kind::needsReview:
        return {QStringLiteral("checkmark.circle"), tr("All Caught Up"),
                tr("New receipts wait here until you check them."), false};
    case Kind::notReimbursed:
        return {QStringLiteral("arrow.uturn.backward.circle"), tr("Nothing Owed to You"),
                tr("Receipts marked To Be Reimbursed stay here until you are paid back."), false};
    case Kind::missingAttachment:
        return {QStringLiteral("paperclip"), tr("Every Receipt Has Its File"),
                tr("Receipts without a photo or PDF appear here."), false};
    case Kind::warranties:
        return {QStringLiteral("checkmark.shield"), tr("No Warranties"),
                tr("Turn on Warranty for a receipt and set its date: it appears here."), false};
    case Kind::returns:
        return {QStringLiteral("shippingbox.and.arrow.backward"), tr("Nothing to Return"),
                tr("Set a receipt’s Return to To Return: it stays here until the refund arrives."), false};
    case Kind::uncategorized:
        return {QStringLiteral("tag"), tr("Every Receipt Has a Category"),
                tr("Receipts without a category appear here."), false};
    case Kind::book:
    case Kind::category:
    case Kind::tag:
    case Kind::folder:
        break;
    }
    return {QStringLiteral("tray"), tr("No Receipts Here Yet"),
            tr("Drop photos or PDFs here, or drag receipts onto it in the sidebar."), true};
}

ReceiptListEmptyState::ReceiptListEmptyState(LibraryModel& model, ReceiptActions& actions, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , actions_(actions)
    , layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    connect(&model, &LibraryModel::searchTextChanged, this, &ReceiptListEmptyState::refresh);
    connect(&model, &LibraryModel::tokensChanged, this, &ReceiptListEmptyState::refresh);
    connect(&model, &LibraryModel::scopeChanged, this, &ReceiptListEmptyState::refresh);
    // content_ is still null here, so this call stores a message whatever it is. A widget under
    // construction is not visible, so the view itself waits for showEvent().
    refresh();
}

void ReceiptListEmptyState::refresh()
{
    Message next = message(model_.searchText(), model_.tokens(), model_.scope());
    // The view is kept only if it exists, matches shown_ and the message is the same. Adding a
    // token while a search text is set changes nothing, as the text decides the message. If the
    // message goes from A to B and back to A while hidden, stale_ stays set and the view is made
    // again.
    if (content_ && !stale_ && next == shown_)
        return;
    shown_ = std::move(next);
    stale_ = true;
    // Made when seen: a hand-over changes the scope while its rows fill the
    // list, and the view for an empty scope would be made for no one.
    if (isVisible())
        rebuild();
}

void ReceiptListEmptyState::showEvent(QShowEvent* event)
{
    if (stale_)
        rebuild();
    QWidget::showEvent(event);
}

void ReceiptListEmptyState::rebuild()
{
    stale_ = false;
    if (content_) {
        // Its button may be the one being clicked: a new receipt in a smart
        // folder shows all receipts.
        content_->hide();
        layout_->removeWidget(content_);
        // With no parent left, nothing but the deleteLater() below would delete the old view, so
        // the two belong together. The deletion waits for the event loop, which lets a click still
        // being delivered finish.
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    auto* view = new EmptyContentView(shown_.symbol, shown_.title, this);
    view->addDescription(shown_.description);
    if (shown_.offersNewReceipt) {
        auto* button = new QPushButton(tr("New Receipt"));
        button->setObjectName(QStringLiteral("newReceiptButton"));
        // Naming this widget as the context ends the connection with it, so the lambda cannot run
        // on a destroyed object.
        connect(button, &QPushButton::clicked, this, [this] { actions_.newReceipt(); });
        view->addAction(button);
    }
    content_ = view;
    layout_->addWidget(view);
    // Children made once this one is shown would show only a turn later.
    if (isVisible())
        view->show();
}

} // namespace qb::ui
