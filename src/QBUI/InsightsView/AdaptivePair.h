#pragma once

#include <QWidget>

#include <functional>

namespace qb::ui {

// Two views side by side, aligned at their tops, while the width offered
// holds both at their ideal widths; stacked otherwise (a view of fixed
// width centred, others as wide as the pair). Told each change of
// arrangement, so that a view can change its size with it.
//
// Places its two views itself rather than through a layout: its height is
// that of the arrangement a width gives, which a layout cannot say before
// it has been given that width.
class AdaptivePair : public QWidget {
    Q_OBJECT

public:
    AdaptivePair(QWidget* first, QWidget* second, int sideBySideSpacing, int stackedSpacing,
                 QWidget* parent = nullptr);

    bool isSideBySide() const { return sideBySide_; }
    // Called with the new arrangement, and once at once.
    void setArranged(std::function<void(bool sideBySide)> arranged);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    int idealWidth() const;
    bool fitsSideBySide(int width) const { return width >= idealWidth(); }

    QWidget* first_;
    QWidget* second_;
    int sideBySideSpacing_;
    int stackedSpacing_;
    bool sideBySide_ = true;
    std::function<void(bool)> arranged_;
};

} // namespace qb::ui
