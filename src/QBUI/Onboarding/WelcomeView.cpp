/*
 * Builds the welcome page: an icon and greeting, a list of features, an extra panel for people who
 * are upgrading, and one button that runs a callback. The constructor assembles the page inside a
 * scroll area, using the helpers above it for the icon, each feature row and the upgrade panel.
 * The feature texts live in a constant table and are translated only when a row is built. The
 * upgrading flag chooses the subtitle, the panel and the button's label, but the same callback
 * runs in both cases.
 */
#include "WelcomeView.h"

#include "QBUI/Shared/RoundedPanel.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace qb::ui {

namespace {

using namespace ScreenStyle;

// The feature list and the upgrade panel never grow wider than this.
constexpr int contentWidth = 500;

// One row of the feature list. The title and detail are untranslated source strings:
// QT_TRANSLATE_NOOP only marks them for extraction, and featureRow looks them up. The context
// given in the table must stay the class's full name, or WelcomeView::tr would not find the
// translations.
struct Feature {
    const char16_t* symbol;
    const char* title;
    const char* detail;
};

// clang-format off
const Feature features[] = {
    {u"text.viewfinder", QT_TRANSLATE_NOOP("qb::ui::WelcomeView", "Reads your receipts"),
     QT_TRANSLATE_NOOP("qb::ui::WelcomeView", "Drop a PDF or a photo: the merchant, date, total and tax are filled in for you, on this computer.")},
    {u"checkmark.circle.badge.questionmark", QT_TRANSLATE_NOOP("qb::ui::WelcomeView", "Needs Review"),
     QT_TRANSLATE_NOOP("qb::ui::WelcomeView", "New receipts wait there until you check them, so nothing is filed by mistake.")},
    {u"calendar.badge.clock", QT_TRANSLATE_NOOP("qb::ui::WelcomeView", "Recurring Bills"),
     QT_TRANSLATE_NOOP("qb::ui::WelcomeView", "See at a glance which monthly bills are still missing.")},
    {u"chart.bar.xaxis", QT_TRANSLATE_NOOP("qb::ui::WelcomeView", "Insights and the tax summary"),
     QT_TRANSLATE_NOOP("qb::ui::WelcomeView", "Spending by month and category, a Schedule C summary, and exports to Excel, CSV and PDF.")},
    {u"lock", QT_TRANSLATE_NOOP("qb::ui::WelcomeView", "Private"),
     QT_TRANSLATE_NOOP("qb::ui::WelcomeView", "Your receipts stay on this computer and are never sent anywhere.")},
};
// clang-format on

QLabel* applicationIcon(QWidget* parent)
{
    // In device-independent pixels, used for the pixmap and the label alike.
    constexpr int extent = 96;
    QIcon icon = QApplication::windowIcon();
    // A scalable icon lists no sizes and has no theme name, yet draws: only
    // an icon that draws nothing (a build run without one) gives way.
    if (icon.pixmap(QSize(extent, extent)).isNull())
        icon = Symbols::icon(u"app.icon");
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    // Passing the pixel ratio asks for a sharp image: at a ratio of 2 the icon is requested at 192
    // by 192 device pixels and still covers 96 by 96 on the page.
    label->setPixmap(icon.pixmap(QSize(extent, extent), label->devicePixelRatioF()));
    // Fixed so that the header keeps its layout even if the icon supplies a smaller pixmap, which
    // is then centred.
    label->setFixedSize(extent, extent);
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(QString());
    return label;
}

// Builds one feature as a symbol beside a title and a wrapping detail text. Everything is parented
// to the row, so deleting the row removes it all.
QWidget* featureRow(const Feature& feature, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    // This is a free function with no tr of its own, so it borrows the class's and with it the
    // translation context used in the table.
    const QString title = WelcomeView::tr(feature.title);
    const QString detail = WelcomeView::tr(feature.detail);
    // The symbol sits in a box 32 wide, as tall as a title-2 line and never
    // below the theme's own size for such icons, which stay sharp there.
    const int symbolExtent = qMax(22, QFontMetrics(font(TextStyle::title2, row->font())).height());
    QLabel* symbol = symbolLabel(feature.symbol, symbolExtent, accentColor(row), row);
    auto* symbolBox = new QWidget(row);
    // The same width in every row lines up the texts: they start 46 from the row's leading edge,
    // 32 for the box plus 14 of spacing, however wide each symbol is drawn.
    symbolBox->setFixedWidth(32);
    auto* boxLayout = new QVBoxLayout(symbolBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(symbol, 0, Qt::AlignHCenter | Qt::AlignTop);
    // Aligned to the top so that the symbol stays beside the title when the detail wraps onto
    // several lines.
    layout->addWidget(symbolBox, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* titleLabel = plainLabel(title, row);
    setTextStyle(titleLabel, TextStyle::headline);
    QLabel* detailLabel = wrappingLabel(detail, row);
    setSecondary(detailLabel);
    texts->addWidget(titleLabel);
    texts->addWidget(detailLabel);
    layout->addLayout(texts, 1);

    // One element for assistive tools: the title and the detail together.
    row->setAccessibleName(title);
    row->setAccessibleDescription(detail);
    return row;
}

// Tells people who are upgrading what the import will do. It is text only; it neither starts nor
// checks an import.
QWidget* upgradePanel(QWidget* parent)
{
    auto* panel = new RoundedPanel(12, parent);
    panel->setMaximumWidth(contentWidth);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    QLabel* title = plainLabel(WelcomeView::tr("Next: your Quillbin 2 library comes along"), panel);
    setTextStyle(title, TextStyle::headline);
    // Measured after setTextStyle, so that the symbol matches the height of the headline font and
    // not that of the label's default font.
    const int extent = QFontMetrics(title->font()).height();
    heading->addWidget(symbolLabel(u"shippingbox.and.arrow.backward", extent, accentColor(panel), panel));
    // The title takes the spare width, which keeps the symbol right next to it.
    heading->addWidget(title, 1);
    layout->addLayout(heading);

    QLabel* text = wrappingLabel(
        WelcomeView::tr("Your accounts become books, and your categories, receipts, images and templates are "
                        "brought over. Your old library is only read, never changed, and the totals of every "
                        "book are checked against it when the import is done."),
        panel);
    setSecondary(text);
    layout->addWidget(text);
    return panel;
}

} // namespace

WelcomeView::WelcomeView(bool upgrading, std::function<void()> onContinue, QWidget* parent)
    : QWidget(parent)
    , upgrading_(upgrading)
    , onContinue_(std::move(onContinue))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the width of the viewport, so wrapping labels reflow instead of
    // running past the edge. With the horizontal bar switched off, a short window scrolls
    // vertically only.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    // Created without a parent because setWidget hands it to the scroll area, which then owns and
    // deletes it.
    auto* content = new QWidget;
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(48, 48, 48, 48);
    column->setSpacing(28);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(12);
    header->addWidget(applicationIcon(content), 0, Qt::AlignHCenter);
    QLabel* title = plainLabel(tr("Welcome to Tallyworth"), content);
    title->setAlignment(Qt::AlignHCenter);
    setTextStyle(title, TextStyle::largeTitle, QFont::DemiBold);
    header->addWidget(title);
    QLabel* subtitle =
        wrappingLabel(upgrading ? tr("Quillbin is now Tallyworth, rebuilt for today’s computers.")
                                : tr("Your receipts, invoices and bills in one place on this computer."),
                      content);
    subtitle->setAlignment(Qt::AlignHCenter);
    setTextStyle(subtitle, TextStyle::title3);
    setSecondary(subtitle);
    header->addWidget(subtitle);
    column->addLayout(header);

    // Features.
    auto* list = new QWidget(content);
    // A limit and not a fixed width, so the list can still shrink in a narrow window.
    list->setMaximumWidth(contentWidth);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(18);
    // Rows appear in the order of the table, so adding or moving a feature is a change to the
    // table alone.
    for (const Feature& feature : features)
        rows->addWidget(featureRow(feature, list));
    column->addLayout(centredRow(list));

    // For a new user the panel is never created, and the button follows the feature list directly.
    if (upgrading)
        column->addLayout(centredRow(upgradePanel(content)));

    button_ = new QPushButton(upgrading ? tr("Bring Over My Library") : tr("Get Started"), content);
    setLargeControlSize(button_, 180);
    makeDefault(button_);
    connect(button_, &QPushButton::clicked, this, [this] {
        // The callback may be empty, and calling an empty std::function would throw.
        if (onContinue_)
            onContinue_();
    });
    column->addWidget(button_, 0, Qt::AlignHCenter);
    // The only stretch in the column: in a tall window the content stays at the top and the spare
    // height gathers below the button.
    column->addStretch(1);
}

} // namespace qb::ui
