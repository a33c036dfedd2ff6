#pragma once

#include "MerchantDefaultOffer.h"

#include <QCoreApplication>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace qb::core {
class Receipt;
} // namespace qb::core

namespace qb::ui {

class LibraryModel;

// The alert that offers to keep a receipt's new category for its merchant's
// future receipts. "Use for Future Receipts" (the default) remembers the
// merchant's defaults and saves at once; "Only This Receipt" (also Escape)
// changes nothing. GUI thread only.
class MerchantOfferAlert {
    Q_DECLARE_TR_FUNCTIONS(MerchantOfferAlert)

public:
    static QString title(const MerchantDefaultOffer& offer);

    // The alert, opened window-modal on `parent`; `closed` runs once however
    // it closes (the list then drops its offer). Deletes itself when closed.
    static QMessageBox* present(LibraryModel& model, std::shared_ptr<core::Receipt> receipt,
                                const MerchantDefaultOffer& offer, QWidget* parent,
                                std::function<void()> closed);
};

} // namespace qb::ui
