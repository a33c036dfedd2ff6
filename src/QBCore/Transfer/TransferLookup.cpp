/*
 * Finds the library's counterpart of a source row by its folded name, or makes one and copies
 * chosen values into it. makeLookup has to run first: it reads the existing rows into indexes, and
 * the match functions then work from these without fetching again. A row that is made goes into
 * both the context and its index, so a later source row of the same name meets it instead of
 * creating another. A row that is found keeps its own values, except that a choice field may gain
 * a choice.
 */
#include "TransferLookup.h"

#include "Platform/Foundation/Text.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <algorithm>

namespace qb::core::LibraryTransfer {

namespace {

namespace text = foundation::text;

// The first row with a key is the one kept. The check is needed because inserting an existing key
// into a QHash replaces its value, which would let the last row win.
template <typename Model>
QHash<QString, std::shared_ptr<Model>> indexed(const QList<std::shared_ptr<Model>>& list)
{
    QHash<QString, std::shared_ptr<Model>> index;
    index.reserve(list.size());
    for (const std::shared_ptr<Model>& each : list) {
        const QString key = nameKey(each->name());
        if (!index.contains(key))
            index.insert(key, each);
    }
    return index;
}

// One above the largest `sortOrder`, 0 for none.
template <typename Model>
qint64 nextOrder(const QList<std::shared_ptr<Model>>& list)
{
    if (list.isEmpty())
        return 0;
    // Starts from a real row rather than 0, so that negative orders count too: -5 and -3 give -2,
    // while 0, 4 and 2 give 5.
    qint64 largest = list.first()->sortOrder();
    for (const std::shared_ptr<Model>& each : list)
        largest = std::max(largest, each->sortOrder());
    return largest + 1;
}

// The model occurs only in the return type and cannot be deduced, so callers name it, as in
// fetchAll<Book>(context).
template <typename Model>
objectstore::StoreResult<QList<std::shared_ptr<Model>>> fetchAll(objectstore::ModelContext& context)
{
    return context.fetch<Model>(objectstore::FetchDescriptor::of<Model>());
}

} // namespace

// " Café " and "CAFE" give the same key, since outer white space, case and accents are ignored. A
// name of blanks alone gets the key of an empty name, so such rows match one another.
QString nameKey(QStringView name)
{
    return text::fold(text::trimmedWhiteSpace(name),
                      text::FoldOption::caseInsensitive | text::FoldOption::diacriticInsensitive);
}

QHash<QString, std::shared_ptr<ReceiptCategory>>
indexByName(const QList<std::shared_ptr<ReceiptCategory>>& list)
{
    return indexed(list);
}

QHash<QString, std::shared_ptr<Book>> indexByName(const QList<std::shared_ptr<Book>>& list)
{
    return indexed(list);
}

QHash<QString, std::shared_ptr<Merchant>> indexByName(const QList<std::shared_ptr<Merchant>>& list)
{
    return indexed(list);
}

QHash<QString, std::shared_ptr<ReceiptTag>> indexByName(const QList<std::shared_ptr<ReceiptTag>>& list)
{
    return indexed(list);
}

QHash<QString, std::shared_ptr<DocumentType>> indexByName(const QList<std::shared_ptr<DocumentType>>& list)
{
    return indexed(list);
}

// Indexes whatever it is given; keeping folders with a filter out is up to makeLookup.
QHash<QString, std::shared_ptr<Folder>> indexByName(const QList<std::shared_ptr<Folder>>& list)
{
    return indexed(list);
}

// The kind is part of the key, so two fields of one name but different kinds stay separate. Only
// the name is folded; the raw kind must match exactly.
QString fieldKey(const CustomField& field)
{
    return nameKey(field.name()) + u'|' + field.kindRaw();
}

// Everything is fetched before the lookup is filled, and the first failure is returned, so a
// caller never receives a partly filled lookup. The lookup keeps a plain pointer to the context,
// which must therefore outlive it.
objectstore::StoreResult<Lookup> makeLookup(objectstore::ModelContext& context)
{
    auto categories = fetchAll<ReceiptCategory>(context);
    if (!categories)
        return categories.error();
    auto books = fetchAll<Book>(context);
    if (!books)
        return books.error();
    auto folders = fetchAll<Folder>(context);
    if (!folders)
        return folders.error();
    auto merchants = fetchAll<Merchant>(context);
    if (!merchants)
        return merchants.error();
    auto tags = fetchAll<ReceiptTag>(context);
    if (!tags)
        return tags.error();
    auto types = fetchAll<DocumentType>(context);
    if (!types)
        return types.error();
    auto fields = fetchAll<CustomField>(context);
    if (!fields)
        return fields.error();

    // Folders with a stored filter are left out, so a source folder never matches one by name.
    // They do not count towards the next folder order either.
    QList<std::shared_ptr<Folder>> plainFolders;
    for (const std::shared_ptr<Folder>& folder : *folders) {
        if (!folder->filterData())
            plainFolders.append(folder);
    }

    Lookup lookup;
    lookup.context = &context;
    lookup.categories = indexByName(*categories);
    lookup.books = indexByName(*books);
    lookup.merchants = indexByName(*merchants);
    lookup.tags = indexByName(*tags);
    lookup.types = indexByName(*types);
    lookup.folders = indexByName(plainFolders);
    // Filled by hand because the shared helper keys by name alone, while fields also need their
    // kind. The first field with a key wins here too.
    for (const std::shared_ptr<CustomField>& field : *fields) {
        const QString key = fieldKey(*field);
        if (!lookup.fields.contains(key))
            lookup.fields.insert(key, field);
    }
    // Taken from the full lists, not the indexes, which drop rows of a repeated name: with two
    // rows called "Food" at orders 3 and 7 the next order is 8, even if only the first is indexed.
    lookup.nextCategoryOrder = nextOrder(*categories);
    lookup.nextBookOrder = nextOrder(*books);
    lookup.nextFolderOrder = nextOrder(plainFolders);
    return lookup;
}

// A category that is found is returned as it stands; the source's symbol, colour, tax line and
// percentage are used only for a new one.
std::shared_ptr<ReceiptCategory> matchCategory(const ReceiptCategory& source, Report& report, Lookup& lookup)
{
    const QString key = nameKey(source.name());
    if (const auto found = lookup.categories.constFind(key); found != lookup.categories.constEnd())
        return *found;
    auto made = ReceiptCategory::make(source.name(), source.symbolName(), source.colorHex());
    made->setTaxLineRaw(source.taxLineRaw());
    made->setDeductiblePercent(source.deductiblePercent());
    // The counter moves on with each category made, so several new ones get consecutive orders in
    // the sequence they were first met.
    made->setSortOrder(lookup.nextCategoryOrder++);
    lookup.context->insert(made);
    lookup.categories.insert(key, made);
    report.madeCategories.append(source.name());
    return made;
}

// Only the name decides a match. The year is not compared, so a source book of another year is
// still taken for the library's book of that name.
std::shared_ptr<Book> matchBook(const Book& source, Report& report, Lookup& lookup)
{
    const QString key = nameKey(source.name());
    if (const auto found = lookup.books.constFind(key); found != lookup.books.constEnd())
        return *found;
    auto made = Book::make(source.name(), source.year());
    made->setOwnerName(source.ownerName());
    made->setNotes(source.notes());
    made->setSortOrder(lookup.nextBookOrder++);
    lookup.context->insert(made);
    lookup.books.insert(key, made);
    report.madeBooks.append(source.name());
    return made;
}

// Takes no report, so merchants made here are not listed anywhere for the caller, unlike the other
// kinds.
std::shared_ptr<Merchant> matchMerchant(const Merchant& source, Lookup& lookup)
{
    const QString key = nameKey(source.name());
    if (const auto found = lookup.merchants.constFind(key); found != lookup.merchants.constEnd())
        return *found;
    auto made = Merchant::make(source.name());
    made->setTaxID(source.taxID());
    made->setOtherNames(source.otherNames());
    lookup.context->insert(made);
    lookup.merchants.insert(key, made);
    return made;
}

std::shared_ptr<ReceiptTag> matchTag(const ReceiptTag& source, Report& report, Lookup& lookup)
{
    const QString key = nameKey(source.name());
    if (const auto found = lookup.tags.constFind(key); found != lookup.tags.constEnd())
        return *found;
    auto made = ReceiptTag::make(source.name());
    made->setColorHex(source.colorHex());
    lookup.context->insert(made);
    // Indexed under the key that was searched for, so the next receipt with this tag finds it.
    lookup.tags.insert(key, made);
    report.madeTags.append(source.name());
    return made;
}

// Fields are attached only to a type made here. A type that is found returns early, and its fields
// are neither compared nor extended.
std::shared_ptr<DocumentType> matchDocumentType(const DocumentType& source, Report& report, Lookup& lookup)
{
    const QString key = nameKey(source.name());
    if (const auto found = lookup.types.constFind(key); found != lookup.types.constEnd())
        return *found;
    auto made = DocumentType::make(source.name(), source.symbolName());
    made->setColorHex(source.colorHex());
    // The size is read before the new type is indexed: with four names known, the new type gets
    // order 4.
    made->setSortOrder(lookup.types.size());
    lookup.context->insert(made);
    lookup.types.insert(key, made);
    report.madeTypes.append(source.name());

    QList<std::shared_ptr<CustomField>> fields = made->fields();
    for (const std::shared_ptr<CustomField>& sourceField : source.fields()) {
        // No value text is passed, so this call only finds or makes the field and adds no choice
        // to it.
        std::shared_ptr<CustomField> field = matchField(*sourceField, std::nullopt, report, lookup);
        // Two source fields whose keys are equal resolve to the same library field, which must be
        // linked once only.
        const bool held =
            std::any_of(fields.cbegin(), fields.cend(),
                        [&](const std::shared_ptr<CustomField>& each) { return each->id() == field->id(); });
        if (!held)
            fields.append(std::move(field));
    }
    if (!fields.isEmpty())
        made->setFields(fields);
    return made;
}

// Neither a parent nor a filter is copied, so a folder made here is a plain one and its place in a
// hierarchy is not rebuilt by this function.
std::shared_ptr<Folder> matchFolder(const Folder& source, Report& report, Lookup& lookup)
{
    const QString key = nameKey(source.name());
    if (const auto found = lookup.folders.constFind(key); found != lookup.folders.constEnd())
        return *found;
    auto made = Folder::make(source.name());
    made->setSymbolName(source.symbolName());
    made->setColorHex(source.colorHex());
    made->setDescriptionText(source.descriptionText());
    made->setSortOrder(lookup.nextFolderOrder++);
    lookup.context->insert(made);
    lookup.folders.insert(key, made);
    report.madeFolders.append(source.name());
    return made;
}

// Serves both the linking of a type's fields, without a text, and the matching of a field together
// with a value's text.
std::shared_ptr<CustomField> matchField(const CustomField& source, const std::optional<QString>& text,
                                        Report& report, Lookup& lookup)
{
    const QString key = fieldKey(source);
    // Gives a null pointer for an unknown key, which is what the test below relies on.
    std::shared_ptr<CustomField> field = lookup.fields.value(key);
    if (!field) {
        field = CustomField::make(source.name(), source.kind());
        field->setChoices(source.choices());
        field->setIsArchived(source.isArchived());
        field->setShowsWithoutType(source.showsWithoutType());
        field->setSortOrder(lookup.fields.size());
        lookup.context->insert(field);
        lookup.fields.insert(key, field);
        report.madeFields.append(source.name());
    }
    // Applies to found and new fields alike, so that the passed text is among the field's choices
    // afterwards. The comparison is exact: with "Blue" present, "blue" is added as a second
    // choice. The source's other choices are not merged into a field that was found.
    if (field->kind() == CustomFieldKind::choice && text && !text->isEmpty()) {
        QStringList choices = field->choices();
        if (!choices.contains(*text)) {
            choices.append(*text);
            field->setChoices(choices);
        }
    }
    return field;
}

} // namespace qb::core::LibraryTransfer
