#pragma once

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QMessageBox;
class QPushButton;
class QWidget;

// The look shared by the full-window screens: text styles scaled from the
// application font, the secondary and signal colours, labels that never
// read their text as markup, and the default button. GUI thread only.
namespace qb::ui::ScreenStyle {

// Sizes relative to the application font, from the largest down.
enum class TextStyle { largeTitle, title2, title3, headline, body, callout };

QFont font(TextStyle style, const QFont& base);
// Sets the style's font on `widget`; `weight` replaces the style's own.
void setTextStyle(QWidget* widget, TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);

// The text colour of secondary lines: the window's text colour, faded.
QColor secondaryColor(const QWidget* widget);
void setSecondary(QWidget* widget);
void setTextColor(QWidget* widget, const QColor& color);
QColor accentColor(const QWidget* widget);
QColor green();
QColor orange();
QColor red();

// The locale numbers and lists are written in: the person's current one,
// which the application's region setting may have replaced.
QLocale locale();

// A label that shows `text` as it stands, whatever it holds: file names,
// messages and names from a library may look like markup.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// `text` as a tooltip that shows it as it stands: tooltips read what looks
// like markup as markup, so such a text is escaped and given as rich text;
// any other text is returned unchanged (empty stays empty: no tooltip).
QString plainToolTip(const QString& text);
// Makes every text of `box` show as it stands, the informative text too
// (Qt reads markup there whatever the box's text format). Call after its
// texts are set.
void showPlainTexts(QMessageBox& box);
// The same, wrapping over as many lines as it needs.
QLabel* wrappingLabel(const QString& text, QWidget* parent = nullptr);
// A label that shows the symbol's icon at `extent` pixels, in `tint` when
// given (for the single-colour action icons of the theme).
QLabel* symbolLabel(QStringView symbol, int extent, std::optional<QColor> tint = std::nullopt,
                    QWidget* parent = nullptr);

// `font` itself when its digits all have the same advance, so that counts
// and amounts line up; otherwise the system's fixed-width font at its size.
QFont tabularDigits(const QFont& font);

// A row that holds `widget` centred, as wide as the row up to the widget's
// maximum width; what is in the widget keeps its own alignment.
QHBoxLayout* centredRow(QWidget* widget);

// Makes `button` the screen's default button: drawn prominent, and Return
// or Enter press it while its window is active and it is visible.
void makeDefault(QPushButton* button);
bool isProminent(const QPushButton* button);
// The large control size: a taller button with `minimumLabelWidth` pixels
// at least for its title.
void setLargeControlSize(QAbstractButton* button, int minimumLabelWidth = 0);

} // namespace qb::ui::ScreenStyle
