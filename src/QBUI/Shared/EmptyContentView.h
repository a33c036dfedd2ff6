#pragma once

#include <QString>
#include <QStringView>
#include <QWidget>

class QAbstractButton;
class QBoxLayout;
class QLabel;

namespace qb::ui {

// The layout of a screen with nothing to show but a state: a centred column
// of a large symbol, a title, description lines and a row of action
// buttons, filling its window. Holds no state of its own; its maker adds
// the description lines and buttons once, right after making it.
class EmptyContentView : public QWidget {
    Q_OBJECT

public:
    EmptyContentView(QStringView symbol, const QString& title, QWidget* parent = nullptr);

    // Adds a centred, wrapping line of plain text under the title.
    QLabel* addDescription(const QString& text);
    // Adds a button to the row of actions, after those added before.
    void addAction(QAbstractButton* button);

private:
    QBoxLayout* description_;
    QBoxLayout* actions_;
};

} // namespace qb::ui
