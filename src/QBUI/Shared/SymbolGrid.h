#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QToolButton;

namespace qb::ui {

// A grid of symbols to pick one from, 9 to a row: each drawn in the tint at
// 24 points, the chosen one on the accent at a quarter's strength. Each
// button is named by its symbol for accessibility. GUI thread only.
class SymbolGrid : public QWidget {
    Q_OBJECT

public:
    explicit SymbolGrid(QStringList symbols, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    // The colour the symbols are drawn in.
    void setTint(const QColor& tint);
    QList<QToolButton*> buttons() const { return buttons_; }

    // The symbol's picture in `color`.
    static QIcon tinted(const QString& symbol, const QColor& color, int extent = 24);

Q_SIGNALS:
    void picked(const QString& symbol);

private:
    void paint();

    QStringList symbols_;
    QString symbol_;
    QColor tint_;
    QList<QToolButton*> buttons_;
};

} // namespace qb::ui
