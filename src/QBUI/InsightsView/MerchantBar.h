#pragma once

#include <QWidget>

namespace qb::ui {

// A thin bar beside a merchant's name whose length is its share of the
// largest merchant: at least 60 wide and 12 high, the bar `fraction` of the
// width (all of it above 1, never under 3 points), a rounded rectangle
// filled with the accent colour's gradient. Decorative.
class MerchantBar : public QWidget {
    Q_OBJECT

public:
    explicit MerchantBar(double fraction, QWidget* parent = nullptr);

    double fraction() const { return fraction_; }
    // The bar's length in a frame `width` wide.
    static double barWidth(double fraction, double width);

    QSize sizeHint() const override { return {160, 12}; }
    QSize minimumSizeHint() const override { return {60, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_;
};

} // namespace qb::ui
