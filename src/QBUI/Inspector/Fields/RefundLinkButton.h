#pragma once

#include <QAbstractButton>

namespace qb::ui {

// A borderless button drawn as a link: its text (a person's text, shown
// as written) in the link colour from the leading edge, elided at the end
// when the row is narrower, the whole text in its tooltip. GUI thread only.
class RefundLinkButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit RefundLinkButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qb::ui
