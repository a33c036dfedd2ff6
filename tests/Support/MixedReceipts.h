#pragma once

// A library where every key of every receipt sort comes in several values,
// with ties, absences and related objects shared between receipts: for the
// tests that compare one way of ordering receipts with another.

#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <random>

namespace qb::testsupport {

// Adds `count` receipts through `add` (given a label for each, in order) and
// fills their fields from a fixed seed: merchants, dates, return, pay-by and
// warranty days, totals, taxes and tips, notes, categories, books, document
// types, payment methods and card digits ("1234" and "5678" among them),
// tags and attachments with file names. The related objects are inserted
// into `context`; nothing is saved.
inline void fillMixedReceipts(objectstore::ModelContext& context, int count,
                              const std::function<std::shared_ptr<core::Receipt>(const char*)>& add)
{
    using foundation::Decimal;
    const auto at = [](const char* iso) {
        return foundation::Date::fromDateTime(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate));
    };
    std::mt19937 rng(11);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    QList<std::shared_ptr<core::ReceiptCategory>> categories;
    for (const char* name : {"Food", "fuel", "Office 10", "office 9", ""}) {
        categories << core::ReceiptCategory::make(QString::fromUtf8(name), QStringLiteral("tag"),
                                                  QStringLiteral("#123456"));
        context.insert(categories.back());
    }
    QList<std::shared_ptr<core::Book>> books;
    for (const char* name : {"Home", "Shop", "Éclair"}) {
        books << core::Book::make(QString::fromUtf8(name), std::nullopt);
        context.insert(books.back());
    }
    QList<std::shared_ptr<core::DocumentType>> types;
    for (const char* name : {"Invoice", "Bill"}) {
        types << core::DocumentType::make(QString::fromUtf8(name), QStringLiteral("doc.text"));
        context.insert(types.back());
    }
    QList<std::shared_ptr<core::ReceiptTag>> tags;
    for (const char* name : {"trip", "Gift", "tax 2", "tax 10", ""}) {
        tags << core::ReceiptTag::make(QString::fromUtf8(name));
        context.insert(tags.back());
    }
    const char* methods[] = {"card", "cash", "bankTransfer", "other", "unknown"};
    const char* digits[] = {"1234", "5678", "99", "**** 4321"};
    for (int i = 0; i < count; ++i) {
        auto r = add(QStringLiteral("r%1").arg(i).toLatin1().constData());
        if (pick(5))
            r->setMerchantName(QStringLiteral("Shop %1").arg(pick(7)));
        if (pick(4))
            r->setPurchaseDate(at("2026-02-01T10:00:00Z").addingSeconds(3600.0 * 5 * pick(40)));
        if (pick(3) == 0)
            r->setReturnBy(at("2026-03-01T10:00:00Z").addingSeconds(86400.0 * pick(5)));
        if (pick(3) == 0)
            r->setPayBy(at("2026-04-01T10:00:00Z").addingSeconds(86400.0 * pick(5)));
        if (pick(3) == 0)
            r->setWarrantyUntil(at("2027-04-01T10:00:00Z").addingSeconds(86400.0 * pick(5)));
        r->setTotal(Decimal(pick(6)) + *Decimal::fromString(QStringLiteral("0.25")));
        switch (pick(4)) {
        case 0:
            r->setTaxAmountEntered(Decimal(pick(3)));
            break;
        case 1:
            r->setTaxRate(Decimal(24));
            if (pick(2))
                r->setTipAmount(Decimal(1));
            break;
        default:
            break;
        }
        if (pick(2))
            r->setNotes(QStringLiteral("Note %1").arg(pick(12)));
        if (pick(4))
            r->setCategory(categories[pick(static_cast<int>(categories.size()))]);
        if (pick(3))
            r->setBook(books[pick(static_cast<int>(books.size()))]);
        if (pick(3) == 0)
            r->setDocumentType(types[pick(static_cast<int>(types.size()))]);
        r->setPaymentMethodRaw(QString::fromLatin1(methods[pick(5)]));
        if (pick(3))
            r->setCardLastFour(QString::fromLatin1(digits[pick(4)]));
        QList<std::shared_ptr<core::ReceiptTag>> held;
        for (int t = pick(3); t > 0; --t)
            held << tags[pick(static_cast<int>(tags.size()))];
        r->setTags(held);
        QList<std::shared_ptr<core::ReceiptAttachment>> files;
        for (int f = pick(3); f > 0; --f) {
            auto a = core::ReceiptAttachment::make(
                QStringLiteral("com.adobe.pdf"),
                pick(5) ? std::optional(QStringLiteral("Scan %1.pdf").arg(pick(15))) : std::nullopt);
            a->setSortOrder(pick(2));
            a->setCreatedAt(at("2026-01-01T00:00:00Z").addingSeconds(60.0 * pick(3)));
            context.insert(a);
            files << a;
        }
        r->setAttachments(files);
    }
}

} // namespace qb::testsupport
