#pragma once

#include "QBCore/Queries/ReceiptFilter.h"

#include <QFrame>
#include <QList>

class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace qb::ui {

class LibraryModel;

// The window's search field: the model's search tokens drawn as chips before
// a line edit holding the model's search text, both bound two-way, and a
// list of suggested tokens under it. Keeps no search state of its own.
//
// Keyboard: typing or Down opens the suggestions; Up and Down move through
// them; Return or Tab takes the current one; Escape closes them; Backspace
// at the start of the text removes the last token.
//
// The suggestion list is a window of its own that never takes the focus, so
// typing stays in the line edit while it is open. GUI thread.
class TokenSearchField : public QFrame {
    Q_OBJECT

public:
    explicit TokenSearchField(LibraryModel& model, QWidget* parent = nullptr);
    ~TokenSearchField() override;

    QLineEdit* lineEdit() const { return edit_; }
    // The chips' texts, in token order.
    QStringList tokenTitles() const;

    // The suggestion list and whether it is open.
    QListWidget* suggestionList() const { return suggestions_; }
    bool suggestionsVisible() const;
    // The tokens of the list's rows, in order.
    QList<core::ReceiptFilter::Token> suggestedTokens() const { return rowTokens_; }
    void showSuggestions();
    void hideSuggestions();
    // Adds the token of row `row` to the model's tokens and closes the list.
    void takeSuggestion(int row);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshClearMark();
    void refreshTokens();
    void refreshSuggestions();
    void placeSuggestions();
    void moveCurrent(int step);
    void removeToken(qsizetype index);

    LibraryModel& model_;
    QHBoxLayout* layout_ = nullptr;
    QList<QToolButton*> chips_;
    QLineEdit* edit_ = nullptr;
    QListWidget* suggestions_ = nullptr;
    QList<core::ReceiptFilter::Token> rowTokens_;
};

} // namespace qb::ui
