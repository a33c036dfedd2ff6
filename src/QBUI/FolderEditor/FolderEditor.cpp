/*
 * Moves a folder between the library and a sheet of widgets by way of a plain value. load() turns
 * a mode into Values, the constructor builds the widgets and fills them with setValues(), and
 * values() reads them back. confirm() passes that result to save() and closes the sheet only when
 * a folder comes back. load() and save() are static and touch no widget, so they also work without
 * a sheet. For a new folder, save() ends by pointing the window at it.
 */
#include "FolderEditor.h"

#include "QBUI/Shared/ColorFromHex.h"
#include "QBUI/Shared/ColorSwatchRow.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/Shared/SymbolGrid.h"
#include "QBUI/SmartFolderRules/SmartFolderRulesEditor.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Folder.h"
#include "QBCore/Settings/LibraryDefaults.h"
#include "QBCore/Vocabulary/Folders.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace qb::ui {

using core::Folder;
using core::ReceiptFilter;

namespace {

constexpr int folderWidth = 440;
constexpr int smartFolderWidth = 680;

QString idText(const QUuid& id)
{
    // expandAncestors() compares these texts with the entries of a stored list, so the spelling
    // must stay the same: with another case or with braces, a folder already listed would be added
    // a second time.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::shared_ptr<Folder> folderWithID(LibraryModel& model, const std::optional<QUuid>& id)
{
    // Without an id the result is nullptr, which save() hands to create() as "no parent".
    return id ? SheetSupport::fetchByID<Folder>(model.mainContext(), *id) : nullptr;
}

} // namespace

QString FolderEditor::Mode::id() const
{
    switch (kind) {
    case Kind::newFolder:
        return QStringLiteral("new-") + (parentID ? idText(*parentID) : QStringLiteral("top"));
    case Kind::newSmart:
        return QStringLiteral("smart-") + (parentID ? idText(*parentID) : QStringLiteral("top"));
    case Kind::edit:
        return idText(folderID);
    }
    return {};
}

const QStringList& FolderEditor::symbolChoices()
{
    // Built on the first call and kept, so the returned reference stays valid. The first two
    // entries are the symbols a new folder and a new smart folder start with.
    static const QStringList symbols{
        QStringLiteral("folder"),
        QStringLiteral("folder.badge.gearshape"),
        QStringLiteral("tray.full"),
        QStringLiteral("archivebox"),
        QStringLiteral("shippingbox"),
        QStringLiteral("cart"),
        QStringLiteral("bag"),
        QStringLiteral("creditcard"),
        QStringLiteral("dollarsign.circle"),
        QStringLiteral("doc.text"),
        QStringLiteral("calendar"),
        QStringLiteral("house"),
        QStringLiteral("car"),
        QStringLiteral("airplane"),
        QStringLiteral("cross.case"),
        QStringLiteral("stethoscope"),
        QStringLiteral("pills"),
        QStringLiteral("heart"),
        QStringLiteral("briefcase"),
        QStringLiteral("building.2"),
        QStringLiteral("gift"),
        QStringLiteral("wrench.and.screwdriver"),
        QStringLiteral("fork.knife"),
        QStringLiteral("fuelpump"),
        QStringLiteral("pawprint"),
        QStringLiteral("graduationcap"),
        QStringLiteral("bolt"),
        QStringLiteral("leaf"),
        QStringLiteral("arrow.uturn.backward"),
        QStringLiteral("person"),
        QStringLiteral("star"),
        QStringLiteral("flag"),
        QStringLiteral("bookmark"),
        QStringLiteral("tag"),
        QStringLiteral("sportscourt"),
        QStringLiteral("book.closed"),
    };
    return symbols;
}

FolderEditor::FolderEditor(LibraryModel& model, Mode mode, QWidget* parent)
    : QDialog(parent)
    , model_(&model)
    , mode_(std::move(mode))
{
    // Comes before any widget, because isSmart_ decides the title, the width and whether there is
    // a rules editor. An edited folder counts as smart only if its filter() gives a value.
    const Values start = load(model, mode_);
    isSmart_ = start.isSmart;
    setWindowModality(Qt::WindowModal);
    const bool editing = mode_.kind == Mode::Kind::edit;
    const QString title = editing ? (isSmart_ ? tr("Edit Smart Folder") : tr("Edit Folder"))
                                  : (isSmart_ ? tr("New Smart Folder") : tr("New Folder"));
    setWindowTitle(title);
    setFixedWidth(isSmart_ ? smartFolderWidth : folderWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    QLabel* header = ScreenStyle::plainLabel(title, this);
    ScreenStyle::setTextStyle(header, ScreenStyle::TextStyle::headline);
    column->addWidget(header);

    auto* group = new QFrame(this);
    group->setFrameShape(QFrame::StyledPanel);
    auto* form = new QFormLayout(group);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // A row too wide beside its label (the colours, in a folder sheet) goes
    // under it, so that it shows whole.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    column->addWidget(group);

    name_ = new QLineEdit(group);
    name_->setAccessibleName(tr("Name"));
    form->addRow(ScreenStyle::plainLabel(tr("Name"), group), name_);

    symbols_ = new SymbolGrid(symbolChoices(), group);
    form->addRow(ScreenStyle::plainLabel(tr("Icon"), group), symbols_);
    colors_ = new ColorSwatchRow(group);
    form->addRow(ScreenStyle::plainLabel(tr("Color"), group), colors_);
    // The grid draws its symbols in the chosen colour.
    connect(colors_, &ColorSwatchRow::picked, this, [this] { paintChoices(); });

    notes_ = new QPlainTextEdit(group);
    notes_->setAccessibleName(tr("Description"));
    // Tab moves on to the next control; otherwise it would type a tab into the text and hold the
    // keyboard focus here.
    notes_->setTabChangesFocus(true);
    const int line = notes_->fontMetrics().lineSpacing();
    // Frame and document margin lie both above and below the text, hence the factor of two. With a
    // frame of 1, a margin of 4 and lines of 16 pixels this is 10, and the field may be 42 to 90
    // pixels high, two to five lines.
    const int frame = 2 * (notes_->frameWidth() + int(notes_->document()->documentMargin()));
    notes_->setMinimumHeight(2 * line + frame);
    notes_->setMaximumHeight(5 * line + frame);
    form->addRow(ScreenStyle::plainLabel(tr("Description"), group), notes_);

    if (isSmart_) {
        // rules_ stays null in the sheet of a plain folder, so setValues() and values() test it
        // before use.
        rules_ = new SmartFolderRulesEditor(model, this);
        column->addWidget(rules_);
    }

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(tr("Cancel"));
    confirm_ = buttons->addButton(editing ? QDialogButtonBox::Save : QDialogButtonBox::Ok);
    confirm_->setText(editing ? tr("Save") : tr("Create"));
    confirm_->setDefault(true);
    column->addWidget(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The click goes to confirm() and not straight to accept(), because saving can fail and the
    // sheet must then stay open.
    connect(confirm_, &QPushButton::clicked, this, &FolderEditor::confirm);
    connect(name_, &QLineEdit::textChanged, this, &FolderEditor::update);

    // Comes last, since it writes into all the widgets made above.
    setValues(start);
}

FolderEditor::Values FolderEditor::load(LibraryModel& model, const Mode& mode)
{
    Values values;
    switch (mode.kind) {
    case Mode::Kind::edit: {
        const auto folder = folderWithID(model, mode.folderID);
        // A folder that is not found leaves the default values. Their name is empty, so the sheet
        // starts with its confirm button disabled.
        if (!folder)
            break;
        values.name = folder->name();
        values.symbol = folder->symbolName();
        values.colorHex = folder->colorHex();
        values.notes = folder->descriptionText().value_or(QString());
        if (const auto filter = folder->filter()) {
            values.isSmart = true;
            values.rules = SmartRule::rulesFromFilter(*filter);
        }
        break;
    }
    case Mode::Kind::newSmart:
        values.isSmart = true;
        // A filter with the text "coffee" proposes "coffee" as the name; one without text proposes
        // "Smart Folder".
        values.name = mode.filter.text.isEmpty() ? tr("Smart Folder") : mode.filter.text;
        values.symbol = QStringLiteral("folder.badge.gearshape");
        values.rules = SmartRule::rulesFromFilter(mode.filter);
        // A filter that yields no rules still starts with one new rule, so the editor is not
        // handed an empty list.
        if (values.rules.rules.isEmpty())
            values.rules.rules.append(SmartRule::newRule());
        break;
    case Mode::Kind::newFolder:
        values.name = tr("New Folder");
        break;
    }
    return values;
}

void FolderEditor::setValues(const Values& values)
{
    name_->setText(values.name);
    symbols_->setSymbol(values.symbol);
    colors_->setColorHex(values.colorHex);
    notes_->setPlainText(values.notes);
    if (rules_)
        rules_->setEditing(values.rules);
    // Reads the colour back from the swatch row, so it has to follow setColorHex().
    paintChoices();
    // Called directly because setText() sends no textChanged when the text stays the same: an
    // empty name put into the still empty field would leave the button enabled.
    update();
}

FolderEditor::Values FolderEditor::values() const
{
    Values values;
    // Name and description are taken as typed; save() trims them.
    values.name = name_->text();
    values.symbol = symbols_->symbol();
    values.colorHex = colors_->colorHex();
    values.notes = notes_->toPlainText();
    values.isSmart = isSmart_;
    if (rules_)
        values.rules = rules_->editing();
    return values;
}

void FolderEditor::update()
{
    confirm_->setEnabled(!name_->text().trimmed().isEmpty());
}

void FolderEditor::paintChoices()
{
    const std::optional<QString>& hex = colors_->colorHex();
    // Without a colour, or with a text that gives none, the symbols are drawn in the window's text
    // colour.
    const std::optional<QColor> tint = hex ? colorFromHex(*hex) : std::nullopt;
    symbols_->setTint(tint.value_or(palette().color(QPalette::WindowText)));
}

void FolderEditor::confirm()
{
    // model_ becomes null when the model is destroyed while the sheet is open. The name is tested
    // again because confirm() is public and can be called while the button is disabled.
    if (!model_ || name_->text().trimmed().isEmpty())
        return;
    // On failure the sheet stays open and keeps what was typed.
    if (!save(*model_, mode_, values()))
        return;
    accept();
}

// Each early return comes before the first setter call, so an edit that fails leaves the folder as
// it was. Keep new steps that can fail above the setters.
std::shared_ptr<Folder> FolderEditor::save(LibraryModel& model, const Mode& mode, const Values& values)
{
    auto& context = model.mainContext();
    std::shared_ptr<Folder> folder;
    switch (mode.kind) {
    case Mode::Kind::newFolder:
    case Mode::Kind::newSmart: {
        std::optional<ReceiptFilter> filter;
        if (mode.kind == Mode::Kind::newSmart)
            filter =
                SmartRule::filterFromRules(values.rules.rules, values.rules.matchAny, values.rules.scope);
        // Symbol, colour and description are not passed here; the setters below write them for new
        // and edited folders alike. For a plain folder the filter is empty, which is what tells
        // the two kinds apart.
        auto made =
            core::Folders::create(values.name.trimmed(), folderWithID(model, mode.parentID), filter, context);
        if (!made.ok())
            return nullptr;
        folder = *made;
        break;
    }
    case Mode::Kind::edit: {
        folder = folderWithID(model, mode.folderID);
        if (!folder)
            return nullptr;
        // Only a filter the sheet could read is written again: one it could
        // not read stays as it is stored.
        if (values.isSmart && folder->filter()) {
            // The filter is built anew from the rules and stamped before it is encoded, so the
            // stored bytes carry the version. They are set only once the encoding has succeeded.
            const ReceiptFilter filter =
                SmartRule::filterFromRules(values.rules.rules, values.rules.matchAny, values.rules.scope)
                    .stampedWithVersion();
            auto bytes = filter.encoded();
            if (!bytes.ok())
                return nullptr;
            folder->setFilterData(*bytes);
        }
        break;
    }
    }
    folder->setName(values.name.trimmed());
    folder->setSymbolName(values.symbol);
    folder->setColorHex(values.colorHex);
    // A blank description is stored as none rather than as an empty text; load() turns none back
    // into an empty text.
    const QString notes = values.notes.trimmed();
    folder->setDescriptionText(notes.isEmpty() ? std::nullopt : std::optional<QString>(notes));
    (void)model.saveNow();
    // An edit only reloads: the window keeps its scope, search text and destination.
    if (mode.kind == Mode::Kind::edit) {
        model.reloadAfterChange();
        return folder;
    }
    // A new folder is shown at once: choosing its scope reloads the list.
    if (mode.kind == Mode::Kind::newSmart) {
        // Search text and tokens left in place would narrow the new folder's list beyond its own
        // rules.
        model.setSearchText(QString());
        model.setTokens({});
    }
    // Done before the scope moves, so that the stored list already holds the ancestors when the
    // new folder is chosen.
    expandAncestors(model, *folder);
    if (model.destination() != Destination::receipts)
        model.setDestination(Destination::receipts);
    // The scope is set last: that reloads the list, and by then the destination, the search and
    // the saved search are already in place.
    model.setActiveSavedSearch(std::nullopt);
    model.setScope(ReceiptFilter::Scope::folder(folder->id()));
    return folder;
}

void FolderEditor::expandAncestors(LibraryModel& model, const Folder& folder)
{
    // The sidebar's own record of the folders it shows open.
    core::LibraryDefault stored(core::LibraryDefaults::sidebarOpenFoldersKey.toString(),
                                model.defaultsSuffix(), model.defaults());
    // The value is a list of ids separated by commas. Skipping empty parts makes an empty value an
    // empty list instead of one blank entry.
    QStringList open = stored.value().split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Starting with the folder's own id ends the walk if the chain of parents ever leads back to
    // it. The folder itself is not added: for C inside B inside A, the loop adds B and then A.
    QSet<QUuid> seen{folder.id()};
    for (auto parent = folder.parent(); parent && !seen.contains(parent->id()); parent = parent->parent()) {
        seen.insert(parent->id());
        const QString id = idText(parent->id());
        if (!open.contains(id))
            open.append(id);
    }
    stored.setValue(open.join(QLatin1Char(',')));
}

} // namespace qb::ui
