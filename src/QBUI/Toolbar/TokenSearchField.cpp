#include "TokenSearchField.h"

#include "MenuText.h"
#include "SearchSuggestions.h"
#include "TokenTitles.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QToolButton>

namespace qb::ui {

namespace {

constexpr int kVisibleRows = 12;

} // namespace

TokenSearchField::TokenSearchField(LibraryModel& model, QWidget* parent)
    : QFrame(parent)
    , m_model(model)
{
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(4, 2, 4, 2);
    m_layout->setSpacing(3);

    auto* glass = new QToolButton(this);
    glass->setIcon(Symbols::icon(u"magnifyingglass"));
    glass->setAutoRaise(true);
    glass->setFocusPolicy(Qt::NoFocus);
    glass->setEnabled(false);
    m_layout->addWidget(glass);

    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setClearButtonEnabled(true);
    m_edit->setAccessibleName(tr("Search"));
    m_edit->setText(m_model.searchText());
    m_edit->installEventFilter(this);
    m_layout->addWidget(m_edit, 1);
    // A click anywhere on the field, its chips and their remove marks
    // included, gives the text the keyboard: keys meant for the search must
    // not reach the list that had it before.
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);

    // A top-level list that never takes the focus: keys stay with the edit.
    m_suggestions = new QListWidget(this);
    m_suggestions->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    m_suggestions->setAttribute(Qt::WA_ShowWithoutActivating);
    m_suggestions->setFocusPolicy(Qt::NoFocus);
    m_suggestions->setSelectionMode(QAbstractItemView::SingleSelection);
    m_suggestions->setUniformItemSizes(true);
    m_suggestions->setAccessibleName(tr("Suggestions"));
    m_suggestions->setStyleSheet(QStringLiteral("QListWidget::item { padding: 2px 6px; }"));
    connect(m_suggestions, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { takeSuggestion(m_suggestions->row(item)); });

    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Programmatic changes (from the model) come back equal.
        m_model.setSearchText(text);
    });
    connect(m_edit, &QLineEdit::textEdited, this, [this] { showSuggestions(); });
    connect(&m_model, &LibraryModel::searchTextChanged, this, [this] {
        if (m_edit->text() != m_model.searchText())
            m_edit->setText(m_model.searchText());
    });
    connect(&m_model, &LibraryModel::tokensChanged, this, [this] {
        refreshTokens();
        if (suggestionsVisible())
            refreshSuggestions();
    });
    // Names of cards, types and the like may have changed. Queued: the
    // model reloads, and forgets the names it knew, after the notice.
    connect(&m_model, &LibraryModel::dataVersionChanged, this, &TokenSearchField::refreshTokens,
            Qt::QueuedConnection);
    refreshTokens();
}

TokenSearchField::~TokenSearchField() = default;

QSize TokenSearchField::sizeHint() const
{
    QSize size = QFrame::sizeHint();
    size.setWidth(std::max(size.width(), 320));
    return size;
}

QStringList TokenSearchField::tokenTitles() const
{
    QStringList titles;
    for (const QToolButton* chip : m_chips)
        titles.append(chip->accessibleName());
    return titles;
}

bool TokenSearchField::suggestionsVisible() const
{
    return m_suggestions->isVisible();
}

void TokenSearchField::showSuggestions()
{
    const bool wasOpen = suggestionsVisible();
    refreshSuggestions();
    if (!wasOpen)
        m_suggestions->setCurrentRow(-1);
    if (m_rowTokens.isEmpty()) {
        hideSuggestions();
        return;
    }
    placeSuggestions();
    m_suggestions->show();
    m_suggestions->raise();
}

void TokenSearchField::hideSuggestions()
{
    m_suggestions->hide();
}

void TokenSearchField::takeSuggestion(int row)
{
    if (row < 0 || row >= m_rowTokens.size())
        return;
    QList<core::ReceiptFilter::Token> tokens = m_model.tokens();
    tokens.append(m_rowTokens.at(row));
    hideSuggestions();
    m_model.setTokens(tokens);
}

void TokenSearchField::refreshSuggestions()
{
    const int current = m_suggestions->currentRow();
    const auto rows = SearchSuggestions::rows(m_model);
    m_rowTokens.clear();
    m_suggestions->clear();
    for (const auto& row : rows) {
        m_rowTokens.append(row.token);
        m_suggestions->addItem(row.title);
    }
    if (current >= 0 && !rows.isEmpty())
        m_suggestions->setCurrentRow(std::min<int>(current, static_cast<int>(rows.size()) - 1));
    else
        m_suggestions->setCurrentRow(-1);
}

void TokenSearchField::placeSuggestions()
{
    const int measured = m_suggestions->sizeHintForRow(0);
    const int rowHeight = measured > 0 ? measured : fontMetrics().height();
    const int shown = std::min<int>(static_cast<int>(m_rowTokens.size()), kVisibleRows);
    const int frame = 2 * m_suggestions->frameWidth();
    m_suggestions->resize(width(), rowHeight * shown + frame);
    m_suggestions->move(mapToGlobal(QPoint(0, height())));
}

void TokenSearchField::moveCurrent(int step)
{
    if (!suggestionsVisible()) {
        // Down opens the list on its first row.
        if (step > 0) {
            showSuggestions();
            if (suggestionsVisible())
                m_suggestions->setCurrentRow(0);
        }
        return;
    }
    const int count = m_suggestions->count();
    if (count == 0)
        return;
    int row = m_suggestions->currentRow() + step;
    // Up from the first row goes back to the text alone.
    row = std::clamp(row, -1, count - 1);
    m_suggestions->setCurrentRow(row);
}

void TokenSearchField::removeToken(qsizetype index)
{
    QList<core::ReceiptFilter::Token> tokens = m_model.tokens();
    if (index < 0 || index >= tokens.size())
        return;
    tokens.removeAt(index);
    m_model.setTokens(tokens);
}

void TokenSearchField::refreshTokens()
{
    const QList<core::ReceiptFilter::Token>& tokens = m_model.tokens();
    while (m_chips.size() > tokens.size()) {
        // The chip may be the one whose click removed its token.
        QToolButton* gone = m_chips.takeLast();
        m_layout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    while (m_chips.size() < tokens.size()) {
        auto* chip = new QToolButton(this);
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setIcon(Symbols::icon(u"xmark.circle.fill"));
        chip->setLayoutDirection(Qt::RightToLeft); // the remove mark after the text
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setStyleSheet(QStringLiteral("QToolButton { border-radius: 4px; padding: 0px 4px;"
                                           " background: palette(midlight); }"));
        const qsizetype index = m_chips.size();
        connect(chip, &QToolButton::clicked, this, [this, index] {
            m_edit->setFocus(Qt::MouseFocusReason);
            removeToken(index);
        });
        m_layout->insertWidget(static_cast<int>(1 + index), chip);
        m_chips.append(chip);
    }
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        // A title can hold a person's text: shown as it is, never as a mnemonic.
        const QString title = TokenTitles::title(tokens.at(i), &m_model);
        m_chips.at(i)->setText(menuText(title));
        m_chips.at(i)->setToolTip(ScreenStyle::plainToolTip(title));
        m_chips.at(i)->setAccessibleName(title);
    }
    m_edit->setPlaceholderText(tokens.isEmpty() ? tr("Search merchant, notes, number") : QString());
}

bool TokenSearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_edit)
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
            if (!open)
                return false;
            moveCurrent(-1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
            if (open && m_suggestions->currentRow() >= 0) {
                takeSuggestion(m_suggestions->currentRow());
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
            if (m_edit->cursorPosition() == 0 && !m_edit->hasSelectedText() && !m_model.tokens().isEmpty()) {
                removeToken(m_model.tokens().size() - 1);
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
            event->accept();
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonPress:
        showSuggestions();
        return false;
    case QEvent::FocusOut:
        // A platform that activates the list itself (it should not: the list
        // takes no focus) must not make it vanish under the pointer.
        if (QApplication::activeWindow() != m_suggestions)
            hideSuggestions();
        return false;
    case QEvent::Resize:
    case QEvent::Move:
        if (suggestionsVisible())
            placeSuggestions();
        return false;
    default:
        return false;
    }
}

} // namespace qb::ui
