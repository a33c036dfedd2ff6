/*
 * Builds the confirmation as a dialog shaped like an alert and turns its pop-ups into a
 * PaperlessChoice. The constructor fills the rows from the confirmation, and choice() later reads
 * them by position, so the order of entries here and the indexes there must change together. The
 * dialog itself only accepts or rejects: its caller checks the result of exec() and then asks for
 * the choice.
 */
#include "PaperlessConfirmSheet.h"

#include "QBUI/Shared/ScreenStyle.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace qb::app {

using namespace ui::ScreenStyle;

PaperlessConfirmSheet::PaperlessConfirmSheet(const PaperlessConfirmation& confirmation, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Import Paperless Library"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 16);
    outer->setSpacing(16);
    auto* icon = new QLabel(this);
    // The style gives both size and picture, so the icon matches the platform's own question
    // boxes.
    const int extent = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(extent, extent));
    outer->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    outer->addLayout(column, 1);
    QLabel* message = plainLabel(confirmation.message, this);
    message->setWordWrap(true);
    setTextStyle(message, TextStyle::headline, QFont::DemiBold);
    column->addWidget(message);
    QLabel* informative = wrappingLabel(confirmation.informative, this);
    // Limits the line length, so that long text wraps instead of stretching the dialog.
    informative->setMaximumWidth(420);
    column->addWidget(informative);

    // The rows: a label and a pop-up each, 360 wide, 32 high.
    auto* rows = new QFormLayout;
    rows->setHorizontalSpacing(8);
    rows->setVerticalSpacing(6);
    rows->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    const auto popUp = [this] {
        auto* box = new QComboBox(this);
        box->setMinimumHeight(28);
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return box;
    };
    target_ = popUp();
    // Entry 0 is this library and entry 1 the new one; choice() relies on it.
    target_->addItem(tr("This library (“%1”)").arg(confirmation.thisLibrary));
    target_->addItem(tr("A new library named “%1”").arg(confirmation.newLibrary));
    rows->addRow(plainLabel(tr("Import into:"), this), target_);
    if (!confirmation.textFields.isEmpty()) {
        merchant_ = popUp();
        merchant_->addItem(tr("Paperless’s Merchant"));
        // The separator takes index 1, so the text fields start at 2; without it the first field
        // would be read as no field chosen.
        merchant_->insertSeparator(1);
        merchant_->addItems(confirmation.textFields);
        rows->addRow(plainLabel(tr("Merchant from:"), this), merchant_);
    }
    auto* rowsBox = new QWidget(this);
    rowsBox->setLayout(rows);
    rowsBox->setMinimumWidth(360);
    rows->setContentsMargins(0, 4, 0, 4);
    column->addWidget(rowsBox, 0, Qt::AlignLeading);

    auto* buttons = new QDialogButtonBox(this);
    import_ = buttons->addButton(tr("Import"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    import_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addSpacing(6);
    column->addWidget(buttons);
}

// With text fields Store and Shop, picking Shop gives index 3 and merchantField Shop; index 0, or
// no merchant pop-up at all, leaves merchantField as it was made.
PaperlessChoice PaperlessConfirmSheet::choice() const
{
    PaperlessChoice choice;
    choice.intoNewLibrary = target_->currentIndex() == 1;
    // Above the first entry and the separator: a text field.
    if (merchant_ && merchant_->currentIndex() > 1)
        choice.merchantField = merchant_->currentText();
    return choice;
}

} // namespace qb::app
