/*
 * Lays out a staged change as symbol, text and Keep button, and hands out that same button through
 * a static method for places such as the editor's date row, which use it without a
 * PendingChangeRow.
 */
#include "PendingChangeRow.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace qb::ui {

PendingChangeRow::PendingChangeRow(const QString& symbol, const QString& text, std::function<void()> undo,
                                   QWidget* parent)
    : QWidget(parent)
    , text_(text)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    const int extent = fontMetrics().height();
    row->addWidget(ScreenStyle::symbolLabel(symbol, extent, ScreenStyle::secondaryColor(this), this));
    QLabel* label = ScreenStyle::plainLabel(text, this);
    label->setWordWrap(true);
    // The stretch gives the text the spare width, which pushes the button to the trailing edge.
    row->addWidget(label, 1);
    keep_ = makeKeepButton(this);
    row->addWidget(keep_);
    // The connection owns the callback from here on. With an empty one a click does nothing, where
    // calling it would throw.
    connect(keep_, &QToolButton::clicked, this, [undo = std::move(undo)] {
        if (undo)
            undo();
    });
}

QToolButton* PendingChangeRow::makeKeepButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(Symbols::icon(u"xmark.circle.fill"));
    button->setToolTip(tr("Keep"));
    button->setAccessibleName(tr("Keep"));
    // A default name that the caller may replace, as the date row does.
    button->setObjectName(QStringLiteral("keepButton"));
    // Tinted like secondary text, as the other quiet controls of the form.
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, ScreenStyle::secondaryColor(button));
    button->setPalette(palette);
    return button;
}

} // namespace qb::ui
