/*
 * Builds the form that edits one document type, filling each control from the type before
 * connecting it, so that filling writes nothing back. From then on every edit takes the same path:
 * the handler writes the new value to the type, then saves through the context. Name, icon and
 * color go on to emit identityChanged, by which time a listener already reads the new value;
 * category and book save without that signal. The static members supply the icon choices and a
 * tinted icon for code that has no form open.
 */
#include "TypeIdentity.h"

#include "CustomFieldEditor.h"

#include "QBUI/Managers/ManagerPieces.h"
#include "QBUI/Shared/ColorFromHex.h"
#include "QBUI/Shared/ColorSwatchRow.h"
#include "QBUI/Shared/GroupedForm.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/Shared/SymbolGrid.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/ReceiptCategory.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qb::ui {

namespace {

// A failed fetch gives an empty list instead of an error, so the picker built from it then offers
// only None.
template <typename Model>
QList<std::shared_ptr<Model>> unarchived(objectstore::ModelContext& context)
{
    auto found = context.fetch<Model>(SheetSupport::sidebarQuery<Model>());
    return found.ok() ? *found : QList<std::shared_ptr<Model>>();
}

} // namespace

// Built once, on the first call, and shared by reference afterwards; the grid is handed the
// symbols in this order.
const QStringList& TypeIdentity::symbolChoices()
{
    static const QStringList symbols{
        QStringLiteral("doc.text"),      QStringLiteral("doc.plaintext"),
        QStringLiteral("receipt"),       QStringLiteral("list.bullet.rectangle"),
        QStringLiteral("envelope"),      QStringLiteral("building.columns"),
        QStringLiteral("cross.case"),    QStringLiteral("stethoscope"),
        QStringLiteral("pills"),         QStringLiteral("house"),
        QStringLiteral("car"),           QStringLiteral("bolt"),
        QStringLiteral("phone"),         QStringLiteral("creditcard"),
        QStringLiteral("shield"),        QStringLiteral("briefcase"),
        QStringLiteral("graduationcap"), QStringLiteral("gift"),
    };
    return symbols;
}

// A type without a color and one whose hex text can't be read both end with the accent color. The
// widget is used on each call, since the accent is worked out even when the type's own color wins.
QIcon TypeIdentity::documentTypeIcon(const core::DocumentType& type, const QWidget* widget)
{
    const auto color = type.colorHex() ? colorFromHex(*type.colorHex()) : std::nullopt;
    return SymbolGrid::tinted(type.symbolName(), color.value_or(ScreenStyle::accentColor(widget)), 16);
}

// The type must not be null, as it is read at once. The context is kept by reference and used by
// the handlers, so it must outlive this widget.
TypeIdentity::TypeIdentity(std::shared_ptr<core::DocumentType> type, objectstore::ModelContext& context,
                           QWidget* parent)
    : QWidget(parent)
    , type_(std::move(type))
    , context_(context)
{
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    name_ = new QLineEdit(type_->name());
    name_->setMinimumWidth(220);
    name_->setCursorPosition(0);
    GroupedForm::addLabelled(*rows, tr("Name"), name_);
    // The binding holds its own share of the type, not a pointer to this widget.
    const auto writeName =
        savingBinding<QString>(context_, [type = type_](const QString& text) { type->setName(text); });
    // textEdited comes only from the person's typing, not from setText, so setting the field from
    // code stores nothing.
    connect(name_, &QLineEdit::textEdited, this, [this, writeName](const QString& text) {
        writeName(text);
        Q_EMIT identityChanged();
    });

    symbols_ = new SymbolGrid(symbolChoices());
    symbols_->setSymbol(type_->symbolName());
    // The grid and the swatches stand under their labels: the pane's detail
    // side is too narrow for them beside one.
    rows->addWidget(ScreenStyle::plainLabel(tr("Icon"), this), 0, Qt::AlignLeading);
    rows->addWidget(symbols_, 0, Qt::AlignLeading);
    connect(symbols_, &SymbolGrid::picked, this, [this](const QString& symbol) {
        type_->setSymbolName(symbol);
        saveLibrary(context_);
        Q_EMIT identityChanged();
    });

    colors_ = new ColorSwatchRow;
    colors_->setColorHex(type_->colorHex());
    rows->addWidget(ScreenStyle::plainLabel(tr("Color"), this), 0, Qt::AlignLeading);
    rows->addWidget(colors_, 0, Qt::AlignLeading);
    // No value means the color was cleared. The type must be changed before tint(), which reads
    // the color back from it.
    connect(colors_, &ColorSwatchRow::picked, this, [this](const std::optional<QString>& hex) {
        type_->setColorHex(hex);
        saveLibrary(context_);
        tint();
        Q_EMIT identityChanged();
    });
    // The grid needs its first tint here, because the handler above runs only after a pick.
    tint();

    category_ = new QComboBox;
    // The width follows a fixed 14 characters and not the longest name, so a long category can't
    // widen the form.
    category_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    category_->setMinimumContentsLength(14);
    // This entry carries no data. Its invalid QVariant is what the handler below turns into no
    // category.
    category_->addItem(tr("None", "no category"));
    for (const auto& category : unarchived<core::ReceiptCategory>(context_))
        category_->addItem(category->name(), category->id());
    // findData gives -1 when the type's category is not among those listed, and max turns that
    // into 0, so None is shown. The type keeps its category all the same until the person picks an
    // entry.
    if (const auto chosen = type_->defaultCategory())
        category_->setCurrentIndex(std::max(0, category_->findData(chosen->id())));
    GroupedForm::addLabelled(*rows, tr("Default category"), category_);
    // activated comes only from the person's choice, even when the same entry is picked again. The
    // category is fetched anew by its id, so the list holds ids and no model objects.
    connect(category_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = category_->itemData(index);
        type_->setDefaultCategory(
            id.isValid() ? SheetSupport::fetchByID<core::ReceiptCategory>(context_, id.toUuid()) : nullptr);
        saveLibrary(context_);
    });

    book_ = new QComboBox;
    book_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    book_->setMinimumContentsLength(14);
    book_->addItem(tr("None"));
    for (const auto& book : unarchived<core::Book>(context_))
        book_->addItem(book->name(), book->id());
    // As with the category, a book that is not listed shows as None and stays on the type until a
    // pick.
    if (const auto chosen = type_->defaultBook())
        book_->setCurrentIndex(std::max(0, book_->findData(chosen->id())));
    GroupedForm::addLabelled(*rows, tr("Default book"), book_);
    connect(book_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = book_->itemData(index);
        type_->setDefaultBook(id.isValid() ? SheetSupport::fetchByID<core::Book>(context_, id.toUuid())
                                           : nullptr);
        saveLibrary(context_);
    });

    // The number is read once, when the form is built; nothing in this class refreshes it later.
    count_ = ScreenStyle::plainLabel(ScreenStyle::locale().toString(type_->receipts().size()));
    count_->setFont(ScreenStyle::tabularDigits(count_->font()));
    ScreenStyle::setSecondary(count_);
    GroupedForm::addLabelled(*rows, tr("Receipts of this type"), count_);

    // A type still bearing the default name gets the focus here, so that typing replaces that
    // name. The test is on the translated text, so a type the person named that way is treated the
    // same.
    if (type_->name() == tr("New Type"))
        CustomFieldEditor::focusAndSelectAll(name_);
}

// Without a readable color the grid takes the normal text color, unlike documentTypeIcon, which
// falls back to the accent.
void TypeIdentity::tint()
{
    const auto color = type_->colorHex() ? colorFromHex(*type_->colorHex()) : std::nullopt;
    symbols_->setTint(color.value_or(palette().color(QPalette::WindowText)));
}

} // namespace qb::ui
