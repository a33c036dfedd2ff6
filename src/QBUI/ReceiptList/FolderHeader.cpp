/*
 * Builds a row of two labels from a folder: its symbol, then its description. The values are read
 * once in the constructor, so a changed folder needs a new header.
 */
#include "FolderHeader.h"

#include "QBUI/Shared/AccessibilityHidden.h"
#include "QBUI/Shared/ColorFromHex.h"
#include "QBUI/Shared/ScreenStyle.h"

#include "QBCore/Model/Folder.h"

#include <QHBoxLayout>
#include <QLabel>

namespace qb::ui {

FolderHeader::FolderHeader(const core::Folder& folder, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);

    const std::optional<QString> hex = folder.colorHex();
    // Without a stored colour, or with one colorFromHex() cannot read, the symbol takes the
    // secondary colour.
    const std::optional<QColor> color = hex ? colorFromHex(*hex) : std::nullopt;
    symbol_ = ScreenStyle::symbolLabel(folder.symbolName(), fontMetrics().height(),
                                       color.value_or(ScreenStyle::secondaryColor(this)), this);
    symbol_->setObjectName(QStringLiteral("folderSymbol"));
    hideFromAccessibility(symbol_);
    row->addWidget(symbol_, 0, Qt::AlignTop);

    description_ = ScreenStyle::wrappingLabel(folder.descriptionText().value_or(QString()), this);
    description_->setObjectName(QStringLiteral("folderDescription"));
    description_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    ScreenStyle::setSecondary(description_);
    // The stretch of 1 gives the description the spare width, while top alignment keeps the symbol
    // beside its first line.
    row->addWidget(description_, 1);
}

} // namespace qb::ui
