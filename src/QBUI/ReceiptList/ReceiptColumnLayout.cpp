#include "ReceiptColumnLayout.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Settings/ColumnLayouts.h"
#include "QBCore/Vocabulary/DocumentTypes.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

namespace qb::ui {

namespace {

const QString sharedAcrossBooksKey = QStringLiteral("ColumnsSharedAcrossBooks33");

} // namespace

ReceiptColumnLayout::ReceiptColumnLayout(LibraryModel& model, QObject* parent)
    : QObject(parent)
    , m_model(model)
{
    connect(&m_model, &LibraryModel::scopeChanged, this, &ReceiptColumnLayout::scopeDidChange);
    connect(&m_model, &LibraryModel::columnRequestChanged, this,
            &ReceiptColumnLayout::columnRequestDidChange);
}

QString ReceiptColumnLayout::area() const
{
    return m_columnsArea.value_or(core::ColumnLayouts::areaKey(m_model.scope()));
}

void ReceiptColumnLayout::show(const core::ColumnCustomization& layout)
{
    if (layout == m_columns)
        return;
    m_columns = layout;
    Q_EMIT columnsChanged();
}

void ReceiptColumnLayout::setColumns(const core::ColumnCustomization& layout)
{
    show(layout);
    // saveArea stores nothing for a layout that does not encode.
    core::ColumnLayouts::saveArea(m_columns, area(), m_model.defaultsSuffix(), m_model.defaults());
}

void ReceiptColumnLayout::loadColumns(bool force)
{
    const QString scopeArea = core::ColumnLayouts::areaKey(m_model.scope());
    if (!force && m_columnsArea == scopeArea)
        return;
    const bool areaChanged = m_columnsArea != scopeArea;
    m_columnsArea = scopeArea;
    show(core::ColumnLayouts::customization(scopeArea, m_model.defaultsSuffix(), columnsBook(),
                                            m_model.defaults()));
    if (areaChanged)
        Q_EMIT columnsAreaChanged();
}

std::optional<QUuid> ReceiptColumnLayout::columnsBook() const
{
    const auto& scope = m_model.scope();
    if (scope.kind() != core::ReceiptFilter::Scope::Kind::book)
        return std::nullopt;
    auto books = m_model.mainContext().fetch<core::Book>(
        objectstore::FetchDescriptor::of<core::Book>(core::Book::idPredicate(scope.id())));
    if (!books.ok() || books->isEmpty())
        return std::nullopt;
    if (!core::DocumentTypes::defaultTypeOfBook(books->first()))
        return std::nullopt;
    return scope.id();
}

void ReceiptColumnLayout::performColumnRequest(const core::ColumnRequest& request)
{
    using Kind = core::ColumnRequest::Kind;
    const QString suffix = m_model.defaultsSuffix();
    auto& defaults = m_model.defaults();
    switch (request.kind) {
    case Kind::saveSetup:
        core::ColumnLayouts::saveSetup(m_columns, request.name, suffix, defaults);
        m_model.setColumnSetupsChanged(m_model.columnSetupsChanged() + 1);
        return;
    case Kind::useSetup:
        if (const auto setup = core::ColumnLayouts::setupNamed(request.name, suffix, defaults))
            setColumns(*setup);
        return;
    case Kind::deleteSetup:
        core::ColumnLayouts::deleteSetup(request.name, suffix, defaults);
        m_model.setColumnSetupsChanged(m_model.columnSetupsChanged() + 1);
        return;
    case Kind::useEverywhere:
        core::ColumnLayouts::useEverywhere(m_columns, suffix, defaults);
        return;
    case Kind::reset:
        core::ColumnLayouts::resetArea(area(), suffix, columnsBook(), defaults);
        loadColumns(true);
        return;
    case Kind::showColumn:
    case Kind::hideColumn:
        Q_EMIT columnShownRequested(request.name, request.kind == Kind::showColumn);
        return;
    }
}

bool ReceiptColumnLayout::shareColumnsAcrossBooks()
{
    auto& defaults = m_model.defaults();
    if (defaults.boolean(sharedAcrossBooksKey).value_or(false))
        return false;
    // Set before the work: it runs at most once, whatever happens next.
    defaults.setValue(sharedAcrossBooksKey, true);
    auto books = m_model.mainContext().fetch<core::Book>(objectstore::FetchDescriptor::of<core::Book>());
    if (!books.ok())
        return false;
    QList<QByteArray> collected;
    for (const auto& book : *books) {
        if (core::DocumentTypes::defaultTypeOfBook(book))
            continue;
        const auto bytes = defaults.bytes(core::ColumnLayouts::bookKeyPrefix.toString() +
                                          foundation::uuid::toString(book->id()));
        if (bytes)
            collected.append(*bytes);
    }
    if (collected.isEmpty())
        return false;
    const QString libraryWide = core::ColumnLayouts::columnsKey.toString();
    if (defaults.bytes(libraryWide) && collected.size() > 1)
        return false;
    defaults.setValue(libraryWide, collected.first());
    return true;
}

void ReceiptColumnLayout::tableShown()
{
    m_tableShown = true;
    if (m_model.defaultsSuffix().isEmpty())
        shareColumnsAcrossBooks();
    loadColumns(false);
}

void ReceiptColumnLayout::tableHidden()
{
    m_tableShown = false;
}

void ReceiptColumnLayout::scopeDidChange()
{
    // A table not shown loads its area's layout when it is shown again.
    if (!m_tableShown)
        return;
    if (m_endEditing)
        m_endEditing();
    loadColumns(false);
}

void ReceiptColumnLayout::columnRequestDidChange()
{
    if (!m_tableShown)
        return;
    const auto request = m_model.columnRequest();
    if (!request)
        return;
    // Carried out once: the model's request is taken off first.
    m_model.setColumnRequest(std::nullopt);
    performColumnRequest(*request);
}

} // namespace qb::ui
