#pragma once

#include <QString>
#include <QWidget>

namespace qb::core {
class ReceiptCategory;
} // namespace qb::core

namespace qb::ui {

// A category's symbol in the category's colour, 18 wide. The colour text is
// read with colorFromHex; text that is no colour draws the symbol in the
// secondary text colour. A symbol the icon map does not know draws as "tag",
// so that a category never shows an empty slot. Decorative: hidden from
// assistive technology, since the category's name stands beside it. GUI
// thread only.
class CategoryBadge : public QWidget {
    Q_OBJECT

public:
    CategoryBadge(const QString& symbolName, const QString& colorHex, QWidget* parent = nullptr);
    // The category's symbol and colour; for no category "tag" in "#8E8E93".
    explicit CategoryBadge(const core::ReceiptCategory* category, QWidget* parent = nullptr);

    const QString& symbolName() const { return symbolName_; }
    void setSymbolName(const QString& symbolName);
    const QString& colorHex() const { return colorHex_; }
    void setColorHex(const QString& colorHex);

    // What is drawn: the mapped symbol and the colour.
    QString drawnSymbol() const;
    QColor color() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
    QString colorHex_;
};

} // namespace qb::ui
