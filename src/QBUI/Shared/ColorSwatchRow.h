#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QToolButton;

namespace qb::ui {

// "No Color" and the offered colours as 18-point circles; a ring in the
// text colour marks the chosen one (none when the chosen text is no offered
// colour). GUI thread only.
class ColorSwatchRow : public QWidget {
    Q_OBJECT

public:
    explicit ColorSwatchRow(QWidget* parent = nullptr);

    const std::optional<QString>& colorHex() const { return colorHex_; }
    void setColorHex(const std::optional<QString>& hex);
    // "No Color" first, then one per colour of swatchColors().
    QList<QToolButton*> buttons() const { return buttons_; }

Q_SIGNALS:
    void picked(const std::optional<QString>& hex);

private:
    void paint();

    std::optional<QString> colorHex_;
    QList<QToolButton*> buttons_;
};

} // namespace qb::ui
