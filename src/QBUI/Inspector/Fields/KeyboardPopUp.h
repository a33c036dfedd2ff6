#pragma once

#include <QColor>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

class QMenu;

namespace qb::ui {

// A pop-up button for the inspector's forms that works from the keyboard
// alone: it takes Tab focus while enabled, opens its menu with Return,
// Enter, Space and the up and down arrows, and typing selects the first
// entry whose title begins with the keys typed so far, as long as they
// follow each other within one second. Entries may carry a symbol drawn in
// a colour.
//
// Values are QVariants compared with ==. An item without a value is a
// separator; for a choice of "nothing", give an item a null QVariant.
// The menu is rebuilt only when the items' titles, symbols, colours or
// separators change; new values and a new action always take effect.
// GUI thread only.
class KeyboardPopUp : public QPushButton {
    Q_OBJECT

public:
    struct Item {
        QString title;
        std::optional<QString> symbol;
        std::optional<QColor> color;
        std::optional<QVariant> value;

        static Item separator() { return Item{}; }
    };
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit KeyboardPopUp(QWidget* parent = nullptr);

    // Configures the button as the form now wants it.
    void update(const QList<Item>& items, const QVariant& selection, const QString& label,
                std::function<void(const QVariant&)> choose);

    const QList<Item>& items() const { return items_; }
    int selectedIndex() const { return selected_; }
    QMenu* menu() const { return menu_; }
    // The signatures of the menu now in the button.
    const QStringList& signature() const { return signature_; }
    static QString itemSignature(const Item& item);

    // A menu entry was picked: calls the action with the value there, or
    // nothing for a separator or an index outside the items.
    void chosen(int index);
    // Opens the menu below the button, the selected entry active.
    void openMenu();

    // The moments type-to-select compares; the steady clock unless set.
    void setClock(Clock clock) { clock_ = std::move(clock); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Typing into the open menu moves its highlight to the first entry
    // that begins with what was typed; Return then picks it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildMenu();
    void select(int index);
    // The chosen entry's title, shortened with an ellipsis to the width.
    void showTitle();
    // The keys typed so far, this text included; none when `event` is no
    // typing (a modifier held, a key without text or with other text).
    std::optional<QString> typedPrefix(const QKeyEvent& event);
    // The first entry whose title begins with `prefix`, or -1.
    int firstMatch(const QString& prefix) const;

    QMenu* menu_;
    QList<Item> items_;
    QStringList signature_;
    std::function<void(const QVariant&)> choose_;
    int selected_ = -1;
    QString typed_;
    std::optional<std::chrono::steady_clock::time_point> lastTyped_;
    Clock clock_;
};

} // namespace qb::ui
