#include "ScreenStyle.h"

#include "Symbols.h"

#include "Platform/Foundation/Locale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>

namespace qb::ui::ScreenStyle {

namespace {

const char* const prominentProperty = "qbProminent";
const char* const followsProperty = "qbSecondaryText";
const char* const followerName = "qbSecondaryFollower";

void paintText(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// Keeps a secondary line secondary when the application's palette changes
// (light to dark): the faded colour is worked out from the new text colour.
class SecondaryFollower : public QObject {
public:
    explicit SecondaryFollower(QWidget* widget)
        : QObject(widget)
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = static_cast<QWidget*>(watched);
        const QEvent::Type type = event->type();
        if ((type != QEvent::ApplicationPaletteChange && type != QEvent::PaletteChange) ||
            !widget->property(followsProperty).toBool())
            return false;
        // The text colour the widget would have without its own.
        const QWidget* above = widget->parentWidget();
        QColor color = (above ? above->palette() : QApplication::palette(widget)).color(QPalette::WindowText);
        color.setAlphaF(0.64);
        // Its own change of palette comes back here: nothing more to do then.
        if (widget->palette().color(QPalette::WindowText) != color)
            paintText(widget, color);
        return false;
    }
};

} // namespace

QFont font(TextStyle style, const QFont& base)
{
    QFont result = base;
    const qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    const auto scaled = [&](qreal factor) { result.setPointSizeF(size * factor); };
    switch (style) {
    case TextStyle::largeTitle:
        scaled(2.0);
        break;
    case TextStyle::title2:
        scaled(1.3);
        break;
    case TextStyle::title3:
        scaled(1.15);
        break;
    case TextStyle::headline:
        result.setWeight(QFont::Bold);
        break;
    case TextStyle::body:
        break;
    case TextStyle::callout:
        scaled(0.95);
        break;
    }
    return result;
}

void setTextStyle(QWidget* widget, TextStyle style, std::optional<QFont::Weight> weight)
{
    QFont styled = font(style, widget->font());
    if (weight)
        styled.setWeight(*weight);
    widget->setFont(styled);
}

QColor secondaryColor(const QWidget* widget)
{
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(0.64);
    return color;
}

void setSecondary(QWidget* widget)
{
    paintText(widget, secondaryColor(widget));
    widget->setProperty(followsProperty, true);
    if (!widget->findChild<QObject*>(QLatin1String(followerName), Qt::FindDirectChildrenOnly))
        (new SecondaryFollower(widget))->setObjectName(QLatin1String(followerName));
}

void setTextColor(QWidget* widget, const QColor& color)
{
    paintText(widget, color);
    widget->setProperty(followsProperty, false);
}

QColor accentColor(const QWidget* widget)
{
    return widget->palette().color(QPalette::Highlight);
}

// Darker than the usual signal colours, so that text in them stays legible
// on a light window.
QColor green()
{
    return QColor(0x1f, 0x8a, 0x3b);
}

QColor orange()
{
    return QColor(0xc8, 0x64, 0x00);
}

QColor red()
{
    return QColor(0xc4, 0x26, 0x26);
}

QLocale locale()
{
    return QLocale(foundation::Locale::current().identifier());
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString plainToolTip(const QString& text)
{
    // A tooltip that Qt would not take for markup is shown as it stands.
    // Otherwise it is escaped and marked as rich text, so that the escapes
    // are read back; line breaks and runs of spaces are kept.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void showPlainTexts(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
    for (QLabel* label : box.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
}

QLabel* wrappingLabel(const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

QLabel* symbolLabel(QStringView symbol, int extent, std::optional<QColor> tint, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap = Symbols::icon(symbol).pixmap(QSize(extent, extent), ratio);
    if (tint && !pixmap.isNull()) {
        // Recolours the theme's single-colour icon; its shape stays the theme's.
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), *tint);
    }
    label->setPixmap(pixmap);
    label->setFixedSize(extent, extent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QFont tabularDigits(const QFont& font)
{
    // Asked for every amount shown, of a few fonts: whether a font's digits
    // line up is kept per font instead of measuring ten digits each time.
    // Kept by the font's key, not the font, so that no font outlives the
    // application in this cache.
    thread_local QHash<QString, bool> lineUp;
    const QString key = font.key();
    auto known = lineUp.constFind(key);
    if (known == lineUp.constEnd()) {
        if (lineUp.size() >= 64)
            lineUp.clear();
        const QFontMetricsF metrics(font);
        const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
        bool same = true;
        for (char digit = '1'; digit <= '9' && same; ++digit)
            same = qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), zero);
        known = lineUp.insert(key, same);
    }
    if (*known)
        return font;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(font.pointSizeF());
    fixed.setWeight(font.weight());
    return fixed;
}

QHBoxLayout* centredRow(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The widget's large stretch takes the row's width up to its maximum; the
    // two side stretches share what is left.
    row->addStretch(1);
    row->addWidget(widget, 10'000);
    row->addStretch(1);
    return row;
}

void makeDefault(QPushButton* button)
{
    button->setDefault(true);
    button->setProperty(prominentProperty, true);
    QPalette palette = button->palette();
    // A shade darker than the selection colour, so that the white title
    // stands out on the style's lighter gradient. The disabled colours stay
    // the style's own: a prominent button that cannot be pressed must not
    // look as if it could.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Button, palette.color(group, QPalette::Highlight).darker(125));
        palette.setColor(group, QPalette::ButtonText, palette.color(group, QPalette::HighlightedText));
    }
    button->setPalette(palette);
    // Outside a dialog nothing presses the default button; these shortcuts
    // belong to the button, so they act only while it is shown.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, button);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled())
                button->click();
        });
    }
}

bool isProminent(const QPushButton* button)
{
    return button->property(prominentProperty).toBool();
}

void setLargeControlSize(QAbstractButton* button, int minimumLabelWidth)
{
    const int padding = 24;
    button->setMinimumHeight(qMax(32, button->sizeHint().height() + 6));
    button->setMinimumWidth(qMax(minimumLabelWidth + padding, button->sizeHint().width() + padding / 2));
}

} // namespace qb::ui::ScreenStyle
