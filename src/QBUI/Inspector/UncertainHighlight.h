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
// follows the control's geometry.
//
// Owned by that parent; GUI thread only.
class UncertainHighlight : public QWidget {
    Q_OBJECT

public:
    static constexpr int horizontalOutset = 8;
    static constexpr int verticalOutset = 5;

    // Attaches the mark to `control`, which must have a parent; off at first.
    explicit UncertainHighlight(QWidget* control);

    bool isOn() const { return on_; }
    void setOn(bool on);
    QWidget* control() const { return control_; }

    static QString hint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QPointer<QWidget> control_;
    QString previousDescription_;
    bool on_ = false;
};

} // namespace qb::ui
