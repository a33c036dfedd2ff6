#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace qb::ui {

// The mark of a value that automatic reading was unsure of: an orange
// rounded area (16 % opacity, radius 6) behind a control, reaching 8 points
// beyond it left and right and 5 above and below, and the accessibility
// hint to check it. The control's own size and layout stay as they are: the
// area is a widget of the control's form's parent, drawn under the form, that
// follows the control's geometry and every move of the widgets between the
// two.
//
// Owned by that parent; GUI thread only.
class UncertainHighlight : public QWidget {
    Q_OBJECT

public:
    static constexpr int horizontalOutset = 8;
    static constexpr int verticalOutset = 5;

    // Attaches the mark to `control`, which must have a parent; off at first.
    // It is drawn in `host`, an ancestor of the control, or by default in
    // the parent of the control's parent (the form's parent).
    explicit UncertainHighlight(QWidget* control, QWidget* host = nullptr);

    // Where the mark of `control` is drawn by default.
    static QWidget* defaultHost(QWidget* control);

    bool isOn() const { return on_; }
    void setOn(bool on);
    QWidget* control() const { return control_; }

    static QString hint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    // The child of the host that holds the control (the control itself when
    // the host is its parent): the mark is stacked under it.
    QWidget* hostChild() const;

    QPointer<QWidget> control_;
    QString previousDescription_;
    bool on_ = false;
};

} // namespace qb::ui
