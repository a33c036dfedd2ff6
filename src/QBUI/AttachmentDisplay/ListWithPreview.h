#pragma once

#include <QWidget>

#include <optional>

namespace qb::foundation {
class Defaults;
}

namespace qb::ui {

// The receipt list with the preview pane below it: the list takes what the
// pane leaves, a 7-point divider between them is dragged (or stepped by
// 40 points with the arrow keys) to change the pane's height, which is kept
// application-wide in "previewPaneHeight". The pane is at least 140 high
// and leaves the list 160 while the space allows; shrinking the window
// shows it smaller but never changes the stored height. GUI thread only.
class ListWithPreview : public QWidget {
    Q_OBJECT

public:
    static constexpr double minimumPaneHeight = 140;
    static constexpr double listReserve = 160;
    static constexpr double keyboardStep = 40;
    static constexpr int dividerHeight = 7;

    // The largest pane in an area `areaHeight` high.
    static double maxHeight(double areaHeight);
    // The height the pane shows in that area for the stored height.
    static double shownHeight(double areaHeight, double stored);
    // The stored height after a drag `dragged` points down from a pane
    // that showed `start` at the drag's beginning.
    static double draggedHeight(double start, double dragged, double areaHeight);
    // The stored height after one keyboard step up (taller) or down.
    static double steppedHeight(double shown, bool taller, double areaHeight);

    ListWithPreview(QWidget* list, QWidget* pane, foundation::Defaults& defaults, QWidget* parent = nullptr);

    QWidget* list() const { return list_; }
    QWidget* pane() const { return pane_; }
    QWidget* divider() const { return divider_; }

    void setShowsPane(bool shows);
    // The stored height ("previewPaneHeight", 380 when unset).
    double storedHeight() const;
    void setStoredHeight(double height);
    // The height the pane shows now.
    double currentHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange();

    QWidget* list_;
    QWidget* pane_;
    QWidget* divider_;
    foundation::Defaults& defaults_;
    bool showsPane_ = false;
    std::optional<double> dragStart_;
    // The height being dragged, shown but not stored until the release.
    std::optional<double> dragged_;
    double pressY_ = 0;
};

} // namespace qb::ui
