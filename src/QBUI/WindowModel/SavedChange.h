#pragma once

#include "QBUI/WindowModel/LibraryModel.h"

namespace qb::objectstore {
struct SaveInfo;
}

namespace qb::ui {

// What a save of the library touched, as the window model tells it with
// dataVersionChanged(): only receipts, only receipts and their files, or
// more. Shared by those that must judge a save as the model does.
LibraryModel::DataChange savedChange(const objectstore::SaveInfo& info);

} // namespace qb::ui
