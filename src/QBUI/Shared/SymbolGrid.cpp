/*
 * Lays out one tool button per symbol and restyles them all whenever the choice or the tint
 * changes. The constructor, setSymbol and setTint all end in paint(), which works from the shared
 * symbol, choice and tint fields. A click goes through setSymbol and then emits picked; setSymbol
 * called from code emits nothing.
 */
#include "SymbolGrid.h"

#include "ScreenStyle.h"
#include "Symbols.h"

#include <QGridLayout>
#include <QPainter>
#include <QToolButton>

namespace qb::ui {

SymbolGrid::SymbolGrid(QStringList symbols, QWidget* parent)
    : QWidget(parent)
    , symbols_(std::move(symbols))
    , tint_(palette().color(QPalette::WindowText))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(6);
    for (qsizetype i = 0; i < symbols_.size(); ++i) {
        const QString symbol = symbols_.at(i);
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setFixedSize(28, 28);
        button->setIconSize(QSize(24, 24));
        button->setAccessibleName(symbol);
        button->setToolTip(ScreenStyle::plainToolTip(symbol));
        connect(button, &QToolButton::clicked, this, [this, symbol] {
            // The choice is stored first, so a slot on picked already reads the new value from
            // symbol().
            setSymbol(symbol);
            Q_EMIT picked(symbol);
        });
        // Row and column come from the index: symbol 10 lands in row 1, column 1, both counted
        // from 0.
        grid->addWidget(button, int(i / 9), int(i % 9), Qt::AlignCenter);
        buttons_.append(button);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    paint();
}

QIcon SymbolGrid::tinted(const QString& symbol, const QColor& color, int extent)
{
    QPixmap pixmap = Symbols::icon(symbol).pixmap(extent, extent);
    if (pixmap.isNull())
        return {};
    QPainter painter(&pixmap);
    // SourceIn keeps the picture's transparency and replaces its colours, so the fill shows only
    // where the symbol was drawn.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    return QIcon(pixmap);
}

void SymbolGrid::setSymbol(const QString& symbol)
{
    symbol_ = symbol;
    paint();
}

void SymbolGrid::setTint(const QColor& tint)
{
    tint_ = tint;
    paint();
}

void SymbolGrid::paint()
{
    QColor chosenFill = ScreenStyle::accentColor(this);
    chosenFill.setAlphaF(0.25);
    const QString chosenStyle =
        QStringLiteral("QToolButton { background: rgba(%1, %2, %3, %4); border-radius: 5px; "
                       "border: none; }")
            .arg(chosenFill.red())
            .arg(chosenFill.green())
            .arg(chosenFill.blue())
            .arg(chosenFill.alpha());
    // buttons_ and symbols_ run in parallel, so one index serves both.
    for (qsizetype i = 0; i < buttons_.size(); ++i) {
        QToolButton* button = buttons_.at(i);
        button->setIcon(tinted(symbols_.at(i), tint_));
        button->setStyleSheet(symbols_.at(i) == symbol_ ? chosenStyle : QString());
    }
}

} // namespace qb::ui
