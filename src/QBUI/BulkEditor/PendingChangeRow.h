#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QToolButton;

namespace qb::ui {

// One staged change of the bulk editor ("Add “Travel”") with a way to drop
// it: the symbol and text at the leading edge, and at the trailing edge the
// Keep button, which runs `undo`. GUI thread only.
class PendingChangeRow : public QWidget {
    Q_OBJECT

public:
    PendingChangeRow(const QString& symbol, const QString& text, std::function<void()> undo,
                     QWidget* parent = nullptr);

    QString text() const { return text_; }
    QToolButton* keepButton() const { return keep_; }

    // The borderless "Keep" button that drops a staged value: the symbol
    // xmark.circle.fill in the secondary colour.
    static QToolButton* makeKeepButton(QWidget* parent);

private:
    QString text_;
    QToolButton* keep_;
};

} // namespace qb::ui
