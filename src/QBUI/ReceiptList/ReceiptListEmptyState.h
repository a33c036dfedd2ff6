#pragma once

#include "QBCore/Queries/ReceiptFilter.h"

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace qb::ui {

class LibraryModel;
class ReceiptActions;

// What the receipt list shows in place of its rows when the window's query
// matches nothing: why the list is empty and, where a new receipt would show
// up in it, a button that makes one. Follows the model's search text, tokens
// and scope; its view is made while it is shown. GUI thread only.
class ReceiptListEmptyState : public QWidget {
    Q_OBJECT

public:
    // The message for one state of the window.
    struct Message {
        QString symbol;
        QString title;
        QString description;
        // "New Receipt", which runs ReceiptActions::newReceipt.
        bool offersNewReceipt = false;

        friend bool operator==(const Message&, const Message&) = default;
    };
    // A search text wins over tokens, and both over the scope.
    static Message message(const QString& searchText, const QList<core::ReceiptFilter::Token>& tokens,
                           const core::ReceiptFilter::Scope& scope);

    ReceiptListEmptyState(LibraryModel& model, ReceiptActions& actions, QWidget* parent = nullptr);

    const Message& shown() const { return shown_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    // Makes the view of shown_.
    void rebuild();

    LibraryModel& model_;
    ReceiptActions& actions_;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
    Message shown_;
    // shown_ changed while hidden: its view is made when shown.
    bool stale_ = false;
};

} // namespace qb::ui
