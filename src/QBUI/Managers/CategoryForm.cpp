/*
 * Edits one category in place. The constructor builds a row per field and connects each control to
 * a signal that fires on the person's action, so a write goes straight to the category and the
 * library is saved. In the other direction showValues reads the category back into the controls,
 * first at the end of the constructor and then after a symbol, colour or tax line is chosen.
 * Because filling the controls from code does not raise those signals, the two directions do not
 * feed each other.
 */
#include "CategoryForm.h"

#include "ManagerPieces.h"

#include "QBUI/Shared/ColorFromHex.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Swatches.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/Shared/TaxLineTitles.h"

#include "QBCore/Model/ReceiptCategory.h"

#include "Platform/Foundation/NumberText.h"
#include "Platform/Foundation/RawEnum.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace qb::ui {

using core::TaxLine;

namespace {

// A swatch: a circle of 18 points in the colour, ringed in the text colour
// when it is the category's.
QIcon swatchIcon(const QString& hex, bool chosen, const QColor& ring)
{
    // Twice the pixels with a device pixel ratio of 2 keeps the circle sharp on dense displays:
    // the picture is 44 by 44 pixels, while the painter works in 22 by 22 points.
    QPixmap picture(QSize(22, 22) * 2);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Text that does not read as a colour falls back to a grey, so the button still shows a disc
    // to click.
    painter.setBrush(colorFromHex(hex).value_or(QColor(0x8E, 0x8E, 0x93)));
    const QRectF circle(2, 2, 18, 18);
    painter.drawEllipse(circle);
    if (chosen) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ring, 2));
        // The pen is 2 points wide and centred on its path, so the path is drawn 1 point inside
        // the disc. The disc runs from 2 to 20, the path from 3 to 19, and the ring's outer edge
        // meets the disc's edge.
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    return QIcon(picture);
}

} // namespace

// Built on the first call and shared afterwards. The order is also the order of the buttons:
// showValues matches a button to its symbol by index alone.
const QStringList& CategoryForm::categorySymbols()
{
    static const QStringList symbols{QStringLiteral("tag"),          QStringLiteral("fuelpump"),
                                     QStringLiteral("car"),          QStringLiteral("fork.knife"),
                                     QStringLiteral("cart"),         QStringLiteral("cross.case"),
                                     QStringLiteral("bolt"),         QStringLiteral("house"),
                                     QStringLiteral("building.2"),   QStringLiteral("airplane"),
                                     QStringLiteral("briefcase"),    QStringLiteral("paperclip"),
                                     QStringLiteral("shippingbox"),  QStringLiteral("megaphone"),
                                     QStringLiteral("app.badge"),    QStringLiteral("wrench.and.screwdriver"),
                                     QStringLiteral("tshirt"),       QStringLiteral("graduationcap"),
                                     QStringLiteral("theatermasks"), QStringLiteral("heart"),
                                     QStringLiteral("gift"),         QStringLiteral("pawprint"),
                                     QStringLiteral("phone"),        QStringLiteral("wifi"),
                                     QStringLiteral("tray")};
    return symbols;
}

// The deductible field starts without a parent because the row that holds it does not exist yet;
// makeDeductibleRow adopts it.
CategoryForm::CategoryForm(std::shared_ptr<core::ReceiptCategory> category,
                           objectstore::ModelContext& context, QWidget* parent)
    : QWidget(parent)
    , category_(std::move(category))
    , context_(context)
    , name_(new QLineEdit(this))
    , taxLine_(new QComboBox(this))
    , deductible_(new QLineEdit)
    , archived_(new QCheckBox(tr("Archived (hidden from the sidebar and pickers)"), this))
{
    auto* form = new QFormLayout(this);
    form->setContentsMargins(20, 20, 20, 20);
    form->setVerticalSpacing(12);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

    form->addRow(ScreenStyle::plainLabel(tr("Name"), this), name_);
    // textEdited is raised by typing and not by setText, so showValues can refill the field
    // without causing another save.
    connect(name_, &QLineEdit::textEdited, this,
            savingBinding<QString>(context_, [this](const QString& text) { category_->setName(text); }));

    QWidget* symbolBox = makeSymbolPicker();
    form->addRow(ScreenStyle::plainLabel(tr("Symbol"), this), symbolBox);

    QWidget* colorBox = makeColorPicker();
    form->addRow(ScreenStyle::plainLabel(tr("Color"), this), colorBox);

    // "None" carries no item data. chooseTaxLine therefore reads an empty string for it and stores
    // no line, and showValues relies on it being at index 0.
    taxLine_->addItem(tr("None"));
    for (const TaxLine line : foundation::allCases<TaxLine>())
        taxLine_->addItem(titleText(line), foundation::rawValue(line));
    // The width follows a minimum of 20 characters, so a long tax line title does not widen the
    // form.
    taxLine_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    taxLine_->setMinimumContentsLength(20);
    connect(taxLine_, &QComboBox::activated, this, &CategoryForm::chooseTaxLine);
    form->addRow(ScreenStyle::plainLabel(tr("Tax form line"), this), taxLine_);

    makeDeductibleRow();
    deductibleLabel_ = ScreenStyle::plainLabel(tr("Deductible"), this);
    form->addRow(deductibleLabel_, deductibleRow_);
    // Committed on Return or when the field loses focus, so a half-typed number is not stored.
    connect(deductible_, &QLineEdit::editingFinished, this, &CategoryForm::commitDeductible);

    form->addRow(QString(), archived_);
    // clicked comes from the person only, unlike toggled, which setChecked in showValues would
    // raise as well.
    connect(archived_, &QCheckBox::clicked, this,
            savingBinding<bool>(context_, [this](const bool& on) { category_->setIsArchived(on); }));

    // Must come last: showValues uses the deductible row and its label, which are null until the
    // rows above are built.
    showValues();
}

// Fills the grid left to right, so symbol 24, the last of 25, lands in row 2, column 6 (24 / 9 and
// 24 % 9). Buttons are appended to symbols_ in list order, which showValues depends on.
QWidget* CategoryForm::makeSymbolPicker()
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(6);
    const QStringList& symbols = categorySymbols();
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        // A click toggles the button by itself, so clicking the symbol already chosen would
        // uncheck it; the showValues call in chooseSymbol checks it again.
        button->setCheckable(true);
        button->setIcon(Symbols::icon(symbols[i]));
        button->setIconSize(QSize(18, 18));
        button->setFixedSize(26, 26);
        button->setAccessibleName(symbols[i]);
        button->setToolTip(symbols[i]);
        connect(button, &QToolButton::clicked, this, [this, symbol = symbols[i]] { chooseSymbol(symbol); });
        symbols_.append(button);
        grid->addWidget(button, static_cast<int>(i / 9), static_cast<int>(i % 9));
    }
    auto* symbolBox = new QWidget(this);
    auto* symbolRow = new QHBoxLayout(symbolBox);
    symbolRow->setContentsMargins(0, 0, 0, 0);
    symbolRow->addLayout(grid);
    // The stretch takes the spare width, so the buttons stay together at the left.
    symbolRow->addStretch(1);
    return symbolBox;
}

// These buttons are not checkable and get no icon here. showValues draws the icons, since the ring
// around the chosen colour is part of the picture.
QWidget* CategoryForm::makeColorPicker()
{
    auto* colorBox = new QWidget(this);
    auto* colorRow = new QHBoxLayout(colorBox);
    colorRow->setContentsMargins(0, 0, 0, 0);
    colorRow->setSpacing(6);
    for (const QString& color : swatchColors()) {
        auto* button = new QToolButton(colorBox);
        button->setAutoRaise(true);
        button->setIconSize(QSize(22, 22));
        button->setFixedSize(26, 26);
        button->setAccessibleName(color);
        connect(button, &QToolButton::clicked, this, [this, color] { chooseColor(color); });
        colors_.append(button);
        colorRow->addWidget(button);
    }
    colorRow->addStretch(1);
    return colorBox;
}

// Field and percent sign share one widget, so a single setVisible hides both. It has to run before
// the constructor adds deductibleRow_ to the form.
void CategoryForm::makeDeductibleRow()
{
    deductibleRow_ = new QWidget(this);
    auto* deductibleLayout = new QHBoxLayout(deductibleRow_);
    deductibleLayout->setContentsMargins(0, 0, 0, 0);
    deductible_->setParent(deductibleRow_);
    deductible_->setFixedWidth(60);
    deductible_->setAlignment(Qt::AlignRight);
    deductible_->setAccessibleName(tr("Deductible"));
    deductibleLayout->addWidget(deductible_);
    QLabel* percent = ScreenStyle::plainLabel(QStringLiteral("%"), deductibleRow_);
    ScreenStyle::setSecondary(percent);
    deductibleLayout->addWidget(percent);
    deductibleLayout->addStretch(1);
}

bool CategoryForm::showsDeductible() const
{
    // isVisibleTo asks whether the row would show if the form did, so the answer is right even
    // while the form itself is not on screen.
    return deductibleRow_->isVisibleTo(this);
}

void CategoryForm::chooseSymbol(const QString& symbol)
{
    category_->setSymbolName(symbol);
    saveLibrary(context_);
    // Moves the check mark: the buttons form no exclusive group, so the old one has to be
    // unchecked here.
    showValues();
}

void CategoryForm::chooseColor(const QString& color)
{
    category_->setColorHex(color);
    saveLibrary(context_);
    // Redraws the swatches, as the ring has to leave the old colour and appear on the new one.
    showValues();
}

// Turns the picker's index into the stored raw value: index 0 has no data and becomes no value, a
// later index gives its line's raw text.
void CategoryForm::chooseTaxLine(int index)
{
    if (index < 0)
        return;
    const QString raw = taxLine_->itemData(index).toString();
    // Only the line: the deductible share keeps its value for later.
    savingBinding<std::optional<QString>>(context_, [this](const std::optional<QString>& value) {
        category_->setTaxLineRaw(value);
    })(raw.isEmpty() ? std::nullopt : std::optional<QString>(raw));
    // The new line may show or hide the deductible row.
    showValues();
}

// Saves only when the text gives a number that differs from the stored one, so leaving an
// untouched field costs no save.
void CategoryForm::commitDeductible()
{
    const auto value =
        foundation::parseDecimalNumberLeniently(deductible_->text().trimmed(), foundation::Locale::current());
    if (value && !(*value == category_->deductiblePercent())) {
        category_->setDeductiblePercent(*value);
        saveLibrary(context_);
    }
    // Runs in each case: text that gave no number is replaced by the stored value, and an accepted
    // number is shown in the locale's form.
    deductible_->setText(
        foundation::formatDecimalNumber(category_->deductiblePercent(), foundation::Locale::current()));
}

void CategoryForm::showValues()
{
    // setText would send the cursor to the end, so the field is left alone when it already holds
    // the name, as it does while the person types.
    if (name_->text() != category_->name()) {
        name_->setText(category_->name());
        // A long name shows from its start.
        name_->setCursorPosition(0);
    }
    // Read anew on each call, so the ring takes the text colour of the palette in force at that
    // moment.
    const QColor ring = palette().color(QPalette::WindowText);
    const QStringList& symbols = categorySymbols();
    // A stored symbol that is not among those offered leaves every button unchecked.
    for (qsizetype i = 0; i < symbols_.size(); ++i)
        symbols_[i]->setChecked(symbols[i] == category_->symbolName());
    const QStringList& colors = swatchColors();
    for (qsizetype i = 0; i < colors_.size(); ++i)
        colors_[i]->setIcon(swatchIcon(colors[i], colors[i] == category_->colorHex(), ring));
    const std::optional<QString> raw = category_->taxLineRaw();
    // findData gives -1 for a raw value no item holds, and setCurrentIndex(-1) clears the picker;
    // index 0 is "None".
    taxLine_->setCurrentIndex(raw ? taxLine_->findData(*raw) : 0);
    // A line that names no known line shows no choice and no deductible row.
    const std::optional<TaxLine> line = category_->taxLine();
    // The raw value's prefix decides: a known line shows the row unless it starts with
    // "personal.".
    const bool deductible = line && !foundation::rawValue(*line).startsWith(QLatin1String("personal."));
    deductibleRow_->setVisible(deductible);
    deductibleLabel_->setVisible(deductible);
    // While the field has the focus its text may be an unfinished entry, which commitDeductible
    // will read later.
    if (!deductible_->hasFocus())
        deductible_->setText(
            foundation::formatDecimalNumber(category_->deductiblePercent(), foundation::Locale::current()));
    archived_->setChecked(category_->isArchived());
}

} // namespace qb::ui
