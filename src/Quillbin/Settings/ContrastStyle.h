#pragma once

#include <QProxyStyle>

namespace qb::app {

// The Fusion style with control edges a person can see on a dark window.
// Fusion draws the edge of a field, a check box, a button or a frame a
// shade darker than the window, which on a dark window all but vanishes;
// here, while the window is darker than its text, the edges are drawn a
// shade lighter instead, and the clear mark of a text field in the text
// colour, and a group's box has the same edge. On a light window it draws
// as Fusion does, but for what it does on both: a selected row is filled a
// shade darker than the highlight when its text would not read on the
// highlight, and the current item of a list is outlined rather than washed
// over. GUI thread only.
class ContrastStyle : public QProxyStyle {
public:
    ContrastStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    QPixmap standardPixmap(StandardPixmap pixmap, const QStyleOption* option = nullptr,
                           const QWidget* widget = nullptr) const override;

private:
    // Set while Fusion draws with the edged palette: the parts it draws
    // through this style again already have it.
    mutable bool edging_ = false;
};

} // namespace qb::app
