#pragma once

#include <QList>
#include <QPushButton>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QMenu;

namespace qb::ui {

// A pull-down button: a title on its face (also its accessible name) and a
// menu of items, each running its action when chosen. It takes the width
// the layout offers, 220 pixels at least (more when the title needs it)
// when none is offered, never below 80. Titles are shown as written: a '&'
// marks no mnemonic, and a title too long for the button is elided. GUI
// thread only.
class WidePullDown : public QPushButton {
    Q_OBJECT

public:
    struct Item {
        // An empty title makes a separator line, never a choice.
        QString title;
        std::function<void()> action;
    };

    explicit WidePullDown(QWidget* parent = nullptr);

    // Rebuilds the whole menu; the actions given last are the ones run.
    void setContent(const QString& title, QList<Item> items);

    QString title() const { return title_; }
    QMenu* itemMenu() const { return menu_; }

    // Runs the action of the entry at `index` of the last items (separators
    // count); any other index does nothing.
    void choose(int index);

    // The size for an offered width (none, or an infinite one, when the
    // layout offers none) and the button's own size.
    static QSize fittedSize(std::optional<qreal> offeredWidth, QSize intrinsic);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // A title wider than the button ends in "…" rather than being cut.
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QMenu* menu_;
    std::vector<std::function<void()>> actions_;
};

} // namespace qb::ui
