/*
 * Shows one chosen item of a list on a button and lets the person change it by menu or by typing.
 * update() hands in the items, the selection and the action, and rebuilds the menu when the
 * signatures differ. A picked entry and typing on the closed button both end in chosen(), which
 * shows the item and then runs the action. Positions in items_, the menu's actions and selected_
 * correspond, so a separator takes up an index too. The closed button and the open menu share one
 * typed prefix.
 */
#include "KeyboardPopUp.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace qb::ui {

namespace {

constexpr int symbolPointSize = 12;

// Titles compared without regard to case and accents: "é" matches "E".
QString folded(const QString& text)
{
    // Decomposing first splits a precomposed "é" into "e" and a combining accent, a mark the loop
    // can drop; "Café" ends up as "cafe".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (!c.isMark())
            kept.append(c);
    }
    return kept.toCaseFolded();
}

// Control characters fail here, so the text of Return or Escape never joins a typed title.
bool typeable(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c.isPunct() || c.isSymbol() || c == u' ';
}

// A menu title shown as written: '&' would otherwise mark a shortcut.
QString menuText(const QString& title)
{
    QString text = title;
    return text.replace(u'&', QStringLiteral("&&"));
}

QIcon tinted(const QIcon& icon, const QColor& color, int extent)
{
    QPixmap pixmap = icon.pixmap(extent, extent);
    if (pixmap.isNull())
        return icon;
    // SourceIn keeps the pixmap's transparency and replaces its colours, so the symbol's shape
    // stays. The painter ends before the pixmap is handed on.
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

KeyboardPopUp::KeyboardPopUp(QWidget* parent)
    : QPushButton(parent)
    , menu_(new QMenu(this))
    , clock_([] { return std::chrono::steady_clock::now(); })
{
    setFocusPolicy(Qt::StrongFocus);
    // Hugs its content and gives way when the row is narrow.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this, &KeyboardPopUp::openMenu);
    // An open menu receives the keys itself, so typing there reaches this class only through the
    // filter.
    menu_->installEventFilter(this);
}

QString KeyboardPopUp::itemSignature(const Item& item)
{
    // "Food" with the symbol "tag" in opaque red gives "Food|tag|#ffff0000|false", a separator
    // "|||true". The value itself is left out.
    return item.title + u'|' + item.symbol.value_or(QString()) + u'|' +
           (item.color ? item.color->name(QColor::HexArgb) : QString()) + u'|' +
           (item.value ? QStringLiteral("false") : QStringLiteral("true"));
}

void KeyboardPopUp::update(const QList<Item>& items, const QVariant& selection, const QString& label,
                           std::function<void(const QVariant&)> choose)
{
    setAccessibleName(label);
    QStringList signature;
    for (const Item& item : items)
        signature.append(itemSignature(item));
    // Stored even when the signature matches, since chosen() reads the values from here.
    items_ = items;
    if (signature != signature_) {
        signature_ = signature;
        rebuildMenu();
    }
    choose_ = std::move(choose);
    for (int i = 0; i < items_.size(); ++i) {
        if (items_[i].value && *items_[i].value == selection) {
            if (i != selected_)
                select(i);
            return;
        }
    }
    // No item holds the selection: the shown entry stays as it was.
    if (selected_ >= items_.size())
        selected_ = -1;
}

void KeyboardPopUp::rebuildMenu()
{
    // The entry being picked may be running this: it goes once it is done.
    for (QAction* old : menu_->actions()) {
        // Taken off at once so that the new actions count from 0, in step with items_.
        menu_->removeAction(old);
        old->deleteLater();
    }
    const QColor secondary = ScreenStyle::secondaryColor(this);
    for (int i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        if (!item.value) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(menuText(item.title));
        if (item.symbol) {
            const QIcon icon = Symbols::icon(*item.symbol);
            if (!icon.isNull())
                action->setIcon(tinted(icon, item.color.value_or(secondary), symbolPointSize));
        }
        // The index is captured, not the item, so an entry picked later gives the value update()
        // stored last.
        connect(action, &QAction::triggered, this, [this, i] { chosen(i); });
    }
    // The button's icon comes from the menu's action, so it must be taken again after a rebuild,
    // even at the same index.
    if (selected_ >= 0 && selected_ < items_.size())
        select(selected_);
}

void KeyboardPopUp::select(int index)
{
    selected_ = index;
    const QList<QAction*> actions = menu_->actions();
    setIcon(index < actions.size() ? actions[index]->icon() : QIcon());
    showTitle();
    updateGeometry();
}

void KeyboardPopUp::showTitle()
{
    if (selected_ < 0 || selected_ >= items_.size())
        return;
    // The same 34 and 6 as in sizeHint(); they must change together. A 100-pixel title without an
    // icon hints at 134, and at a width of 104 it is shortened to 70.
    int room = width() - 34;
    if (!icon().isNull())
        room -= iconSize().width() + 6;
    const QString& title = items_[selected_].title;
    // Before the first layout the button has no width of its own yet.
    const QString shown = room > 0 && width() < sizeHint().width()
                              ? fontMetrics().elidedText(title, Qt::ElideRight, room)
                              : title;
    setText(menuText(shown));
    setToolTip(shown == title ? QString() : ScreenStyle::plainToolTip(title));
}

void KeyboardPopUp::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    showTitle();
}

void KeyboardPopUp::chosen(int index)
{
    if (index < 0 || index >= items_.size() || !items_[index].value)
        return;
    select(index);
    // Copies: the action may update the button, replacing both.
    const auto choose = choose_;
    const QVariant value = *items_[index].value;
    if (choose)
        choose(value);
}

void KeyboardPopUp::openMenu()
{
    const QList<QAction*> actions = menu_->actions();
    QAction* current = selected_ >= 0 && selected_ < actions.size() ? actions[selected_] : nullptr;
    menu_->popup(mapToGlobal(QPoint(0, height())), current);
}

QSize KeyboardPopUp::sizeHint() const
{
    // Measured from the full title, not the button's text, or a shortened title would shrink the
    // hint and not grow back.
    const QString title = selected_ >= 0 && selected_ < items_.size() ? items_[selected_].title : QString();
    int width = int(std::ceil(fontMetrics().horizontalAdvance(title))) + 34;
    if (!icon().isNull())
        width += iconSize().width() + 6;
    return {std::max(width, 60), QPushButton::sizeHint().height()};
}

QSize KeyboardPopUp::minimumSizeHint() const
{
    // sizeHint() is at least 60 wide, so this comes to 60 for every title.
    return {std::min(sizeHint().width(), 60), sizeHint().height()};
}

void KeyboardPopUp::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Space opens the menu here, so it never joins a title typed on the closed button.
    case Qt::Key_Space:
    case Qt::Key_Down:
    case Qt::Key_Up:
        openMenu();
        event->accept();
        return;
    default:
        break;
    }
    const std::optional<QString> prefix = typedPrefix(*event);
    if (!prefix) {
        QPushButton::keyPressEvent(event);
        return;
    }
    const int match = firstMatch(*prefix);
    // Each key can choose: on the way to a longer prefix the action may run for an earlier match.
    // Matching the entry already shown runs nothing.
    if (match >= 0 && match != selected_)
        chosen(match);
    event->accept();
}

bool KeyboardPopUp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != menu_ || event->type() != QEvent::KeyPress)
        return QPushButton::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Space picks the highlighted entry, unless it continues a title being
    // typed.
    using namespace std::chrono_literals;
    if (key->key() == Qt::Key_Space && (!lastTyped_ || clock_() - *lastTyped_ > 1s))
        return false;
    const std::optional<QString> prefix = typedPrefix(*key);
    // Arrows, Return and Escape bring no typeable text and go on to the menu.
    if (!prefix)
        return false;
    const int match = firstMatch(*prefix);
    const QList<QAction*> actions = menu_->actions();
    if (match >= 0 && match < actions.size())
        menu_->setActiveAction(actions[match]);
    // Swallowed even without a match, so the menu does not act on the letter itself.
    return true;
}

std::optional<QString> KeyboardPopUp::typedPrefix(const QKeyEvent& event)
{
    using namespace std::chrono_literals;
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    const QString text = event.text();
    if (text.isEmpty() || !std::all_of(text.cbegin(), text.cend(), typeable))
        return std::nullopt;
    const auto now = clock_();
    // "b" and then "o" 0.6 seconds later give "bo"; after 1.2 seconds only "o" is left. Exactly
    // one second still continues.
    if (lastTyped_ && now - *lastTyped_ > 1s)
        typed_.clear();
    typed_ += text;
    lastTyped_ = now;
    return folded(typed_);
}

int KeyboardPopUp::firstMatch(const QString& prefix) const
{
    for (int i = 0; i < items_.size(); ++i) {
        if (items_[i].value && folded(items_[i].title).startsWith(prefix))
            return i;
    }
    return -1;
}

} // namespace qb::ui
