/*
 * Combines a text edit, one removable chip per search token and a drop-down list of suggestions
 * into a single field. Typed text goes to the model at once; taking a suggestion or removing a
 * chip rewrites the model's token list, and the chips are redrawn when the model reports the
 * change. Keyboard focus stays with the edit throughout, so eventFilter() steers the list from the
 * edit's own key events. Two pairs must stay aligned: rowTokens_ with the list's rows, and chips_
 * with the model's tokens.
 */
#include "TokenSearchField.h"

#include "QBUI/Shared/MenuText.h"
#include "SearchSuggestions.h"
#include "TokenTitles.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QToolButton>

namespace qb::ui {

namespace {

// Limits the height of the list, not its content: further rows are reached by scrolling.
constexpr int kVisibleRows = 12;

} // namespace

TokenSearchField::TokenSearchField(LibraryModel& model, QWidget* parent)
    : QFrame(parent)
    , model_(model)
{
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(4, 2, 4, 2);
    layout_->setSpacing(3);

    auto* glass = new QToolButton(this);
    glass->setIcon(Symbols::icon(u"magnifyingglass"));
    glass->setAutoRaise(true);
    glass->setFocusPolicy(Qt::NoFocus);
    glass->setEnabled(false);
    // The magnifier takes layout position 0, which refreshTokens() counts on when it inserts
    // chips.
    layout_->addWidget(glass);

    edit_ = new QLineEdit(this);
    edit_->setFrame(false);
    edit_->setClearButtonEnabled(true);
    edit_->setAccessibleName(tr("Search"));
    edit_->setText(model_.searchText());
    // The filter sees the edit's events before the edit does and can hold them back.
    edit_->installEventFilter(this);
    layout_->addWidget(edit_, 1);
    // A click anywhere on the field, its chips and their remove marks
    // included, gives the text the keyboard: keys meant for the search must
    // not reach the list that had it before.
    setFocusProxy(edit_);
    setFocusPolicy(Qt::StrongFocus);

    // A top-level list that never takes the focus: keys stay with the edit.
    suggestions_ = new QListWidget(this);
    // As a window of its own, the list can reach beyond the tool bar's edges; the field is still
    // its parent and deletes it.
    suggestions_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    suggestions_->setAttribute(Qt::WA_ShowWithoutActivating);
    suggestions_->setFocusPolicy(Qt::NoFocus);
    suggestions_->setSelectionMode(QAbstractItemView::SingleSelection);
    suggestions_->setUniformItemSizes(true);
    suggestions_->setAccessibleName(tr("Suggestions"));
    suggestions_->setStyleSheet(QStringLiteral("QListWidget::item { padding: 2px 6px; }"));
    connect(suggestions_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { takeSuggestion(suggestions_->row(item)); });

    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Programmatic changes (from the model) come back equal.
        model_.setSearchText(text);
    });
    // textEdited comes from typing and not from setText(), so text set by the model does not open
    // the list.
    connect(edit_, &QLineEdit::textEdited, this, [this] { showSuggestions(); });
    connect(&model_, &LibraryModel::searchTextChanged, this, [this] {
        // Setting equal text again would still move the cursor to the end, in the middle of
        // typing.
        if (edit_->text() != model_.searchText())
            edit_->setText(model_.searchText());
    });
    connect(&model_, &LibraryModel::tokensChanged, this, [this] {
        refreshTokens();
        // An open list must change too, because it leaves out tokens already in the search.
        if (suggestionsVisible())
            refreshSuggestions();
    });
    // Names of cards, types and the like may have changed. Queued: the
    // model reloads, and forgets the names it knew, after the notice.
    connect(&model_, &LibraryModel::dataVersionChanged, this, &TokenSearchField::refreshTokens,
            Qt::QueuedConnection);
    refreshTokens();
}

TokenSearchField::~TokenSearchField() = default;

void TokenSearchField::refreshClearMark()
{
    // The line edit takes its clear mark once, from the look of the time;
    // after a change of look the mark is the new look's.
    auto* clear = edit_->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"));
    // The action is found by a name internal to Qt; if there is none, nothing is changed.
    if (!clear)
        return;
    QStyleOptionFrame option;
    option.initFrom(edit_);
    clear->setIcon(edit_->style()->standardIcon(QStyle::SP_LineEditClearButton, &option, edit_));
}

QSize TokenSearchField::sizeHint() const
{
    QSize size = QFrame::sizeHint();
    // At least 320 wide, and more when the chips need it.
    size.setWidth(std::max(size.width(), 320));
    return size;
}

QStringList TokenSearchField::tokenTitles() const
{
    QStringList titles;
    // The accessible name holds the plain title, while the chip's text has been through
    // menuText().
    for (const QToolButton* chip : chips_)
        titles.append(chip->accessibleName());
    return titles;
}

bool TokenSearchField::suggestionsVisible() const
{
    return suggestions_->isVisible();
}

void TokenSearchField::showSuggestions()
{
    const bool wasOpen = suggestionsVisible();
    refreshSuggestions();
    // A list that opens starts with no row chosen, so Return still belongs to the text; one
    // already open keeps the row refreshSuggestions() restored.
    if (!wasOpen)
        suggestions_->setCurrentRow(-1);
    // Nothing left to suggest: a list that is open closes, one that is closed stays so.
    if (rowTokens_.isEmpty()) {
        hideSuggestions();
        return;
    }
    placeSuggestions();
    suggestions_->show();
    suggestions_->raise();
}

void TokenSearchField::hideSuggestions()
{
    suggestions_->hide();
}

void TokenSearchField::takeSuggestion(int row)
{
    if (row < 0 || row >= rowTokens_.size())
        return;
    QList<core::ReceiptFilter::Token> tokens = model_.tokens();
    tokens.append(rowTokens_.at(row));
    // Hidden before the tokens change, so the tokensChanged handler finds the list closed and does
    // not rebuild it. The token has been copied out of rowTokens_ by then.
    hideSuggestions();
    model_.setTokens(tokens);
}

void TokenSearchField::refreshSuggestions()
{
    // The choice is kept by position, not by token, and has to be read before clear() loses it.
    // With row 5 chosen and 4 rows left, the last row, 3, is chosen.
    const int current = suggestions_->currentRow();
    const auto rows = SearchSuggestions::rows(model_);
    rowTokens_.clear();
    suggestions_->clear();
    for (const auto& row : rows) {
        rowTokens_.append(row.token);
        suggestions_->addItem(row.title);
    }
    if (current >= 0 && !rows.isEmpty())
        suggestions_->setCurrentRow(std::min<int>(current, static_cast<int>(rows.size()) - 1));
    else
        suggestions_->setCurrentRow(-1);
}

void TokenSearchField::placeSuggestions()
{
    // sizeHintForRow() gives -1 without a row to measure, hence the font height instead. With 20
    // suggestions, rows 18 high and a frame of 1, the height is 18 * 12 + 2 = 218.
    const int measured = suggestions_->sizeHintForRow(0);
    const int rowHeight = measured > 0 ? measured : fontMetrics().height();
    const int shown = std::min<int>(static_cast<int>(rowTokens_.size()), kVisibleRows);
    const int frame = 2 * suggestions_->frameWidth();
    suggestions_->resize(width(), rowHeight * shown + frame);
    // A top-level window is placed in screen coordinates, so the field's lower left corner is
    // converted.
    suggestions_->move(mapToGlobal(QPoint(0, height())));
}

void TokenSearchField::moveCurrent(int step)
{
    if (!suggestionsVisible()) {
        // Down opens the list on its first row.
        if (step > 0) {
            showSuggestions();
            if (suggestionsVisible())
                suggestions_->setCurrentRow(0);
        }
        return;
    }
    const int count = suggestions_->count();
    if (count == 0)
        return;
    // Row -1 means no choice. With 3 rows, Down goes from -1 to 0 and stays at 2 when already
    // there; Up from 0 gives -1.
    int row = suggestions_->currentRow() + step;
    // Up from the first row goes back to the text alone.
    row = std::clamp(row, -1, count - 1);
    suggestions_->setCurrentRow(row);
}

void TokenSearchField::removeToken(qsizetype index)
{
    QList<core::ReceiptFilter::Token> tokens = model_.tokens();
    // The index comes from a chip or a key, so it is checked against the tokens the model has now.
    if (index < 0 || index >= tokens.size())
        return;
    tokens.removeAt(index);
    model_.setTokens(tokens);
}

// Chips are reused: the number is matched to the tokens by adding or dropping at the end, then
// every chip is titled anew. After removing B from A, B, C, the third chip goes and the second
// shows C.
void TokenSearchField::refreshTokens()
{
    const QList<core::ReceiptFilter::Token>& tokens = model_.tokens();
    while (chips_.size() > tokens.size()) {
        // The chip may be the one whose click removed its token.
        QToolButton* gone = chips_.takeLast();
        layout_->removeWidget(gone);
        // Hidden at once, since deletion waits for the event loop.
        gone->hide();
        gone->deleteLater();
    }
    while (chips_.size() < tokens.size()) {
        auto* chip = new QToolButton(this);
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setIcon(Symbols::icon(u"xmark.circle.fill"));
        chip->setLayoutDirection(Qt::RightToLeft); // the remove mark after the text
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setStyleSheet(QStringLiteral("QToolButton { border-radius: 4px; padding: 0px 4px;"
                                           " background: palette(midlight); }"));
        // The position can be fixed for the chip's whole life, because chips are added and removed
        // at the end alone.
        const qsizetype index = chips_.size();
        connect(chip, &QToolButton::clicked, this, [this, index] {
            edit_->setFocus(Qt::MouseFocusReason);
            removeToken(index);
        });
        // One is added for the magnifier: chip 0 goes to position 1, chip 2 to position 3, and the
        // edit stays after them.
        layout_->insertWidget(static_cast<int>(1 + index), chip);
        chips_.append(chip);
    }
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        // A title can hold a person's text: shown as it is, never as a mnemonic.
        const QString title = TokenTitles::title(tokens.at(i), &model_);
        chips_.at(i)->setText(menuText(title));
        chips_.at(i)->setToolTip(ScreenStyle::plainToolTip(title));
        chips_.at(i)->setAccessibleName(title);
    }
    // The hint stands for an empty search, so it goes once there is a token.
    edit_->setPlaceholderText(tokens.isEmpty() ? tr("Search merchant, notes, number") : QString());
}

// Returning true keeps an event from the edit; false lets the edit handle it as usual.
bool TokenSearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != edit_)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool open = suggestionsVisible();
        switch (key->key()) {
        case Qt::Key_Down:
            moveCurrent(1);
            return true;
        case Qt::Key_Up:
            // With the list closed, Up is left to the edit.
            if (!open)
                return false;
            moveCurrent(-1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
            // These keys take a suggestion only when a row is chosen. Otherwise Return closes the
            // list and still reaches the edit, while Tab goes on to its usual work of moving the
            // focus, and the FocusOut case closes the list.
            if (open && suggestions_->currentRow() >= 0) {
                takeSuggestion(suggestions_->currentRow());
                return true;
            }
            if (open && key->key() != Qt::Key_Tab)
                hideSuggestions();
            return false;
        case Qt::Key_Escape:
            if (open) {
                hideSuggestions();
                return true;
            }
            return false;
        case Qt::Key_Backspace:
            // At the very start of the text there is nothing to delete, so the key removes the
            // last token, the chip next to the text. With text selected it deletes the selection
            // instead.
            if (edit_->cursorPosition() == 0 && !edit_->hasSelectedText() && !model_.tokens().isEmpty()) {
                removeToken(model_.tokens().size() - 1);
                return true;
            }
            return false;
        default:
            return false;
        }
    }
    case QEvent::ShortcutOverride: {
        // Escape belongs to the open list before any window shortcut.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && suggestionsVisible()) {
            // Accepting the override tells Qt to send Escape as an ordinary key press instead of
            // running a shortcut; the KeyPress case above then closes the list.
            event->accept();
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonPress:
        // A click offers the suggestions, and the edit still gets the press to place its cursor.
        showSuggestions();
        return false;
    case QEvent::FocusOut:
        // A platform that activates the list itself (it should not: the list
        // takes no focus) must not make it vanish under the pointer.
        if (QApplication::activeWindow() != suggestions_)
            hideSuggestions();
        return false;
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
        refreshClearMark();
        return false;
    case QEvent::Resize:
    case QEvent::Move:
        // The edit moves or changes width as chips come and go or the field is resized; the list
        // is a separate window and has to be placed again.
        if (suggestionsVisible())
            placeSuggestions();
        return false;
    default:
        return false;
    }
}

} // namespace qb::ui
