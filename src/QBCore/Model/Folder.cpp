/*
 * Builds folders and turns a folder's stored filter bytes into a ReceiptFilter, decoding them anew
 * on each filter() call.
 */
#include "Folder.h"

#include "QBCore/Model/Receipt.h"

namespace qb::core {

QB_MODEL_FIELD_DEFINITIONS(Folder, QB_FOLDER_FIELDS)

std::shared_ptr<Folder> Folder::make(const QString& name)
{
    std::shared_ptr<Folder> object(new Folder());
    object->setName(name);
    return object;
}

std::optional<ReceiptFilter> Folder::filter() const
{
    return ReceiptFilter::fromStoredData(filterData());
}

} // namespace qb::core
