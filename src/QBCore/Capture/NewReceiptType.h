#pragma once

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QStringView>

namespace qb::objectstore {
class ModelContext;
}

namespace qb::core {

class Receipt;

// Gives a new receipt its document type: the default type of the receipt's
// book when its book is some type's default book, otherwise the type named
// by the library's "newReceiptTypeID" setting (the key followed by
// `defaultsSuffix`). The type brings its default category and book
// (DocumentTypes::assignType), but a receipt made in a book stays in that
// book: a type's default book only fills a receipt that had none.
//
// Call once, after making the receipt and giving it its book (and that
// book's default category) where it has one. Never fails outward: an
// unreadable setting, an id that names no type or a failed fetch leaves the
// receipt's type unchanged. Does not save. On the thread of `context`, which
// holds `receipt`.
void assignNewReceiptType(Receipt& receipt, objectstore::ModelContext& context, QStringView defaultsSuffix,
                          const foundation::Defaults& defaults = foundation::Defaults::standard());

} // namespace qb::core
