/*
 * Builds the receipts, links and pictures that the export's tests run on. Receipts, categories,
 * books and custom fields go into the main context as soon as they are made, while attachments and
 * custom values are just added to the lists of their receipt. The helpers hand back the object, so
 * a test can go on changing it. Tests with a reader call save before they read, since the reader
 * has a context of its own; tests that flatten a receipt directly do without it.
 */
#pragma once

// A library in a temporary folder for the export's tests, with helpers that
// make receipts and what they link to, and the taking-in module's pictures
// for the export reader.

#include "QBExport/Records/AttachmentRendering.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/FileKind.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SchemaV4.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QDateTime>
#include <QTimeZone>

#include "DecimalText.h"
#include "GuiApplication.h"
#include "StoreTest.h"

namespace qb::exporting::testing {

// What the application gives the reader: the kind of the bytes and the
// attachment's picture, as the taking-in module makes them.
class CaptureRendering : public AttachmentRendering {
public:
    bool isPdf(QByteArrayView bytes) const override
    {
        // Goes by the bytes and not by the content type of the attachment, so a damaged document
        // that still starts like a PDF counts as one in the reader's tests.
        return capture::detect(bytes) == capture::FileKind::pdf;
    }
    std::optional<QImage> picture(const core::ReceiptAttachment& attachment, int maxPixelSize) const override
    {
        return capture::AttachmentActions::previewImage(attachment, true, maxPixelSize);
    }
};

// Noon of a day in the test's time zone (the process runs in UTC).
inline foundation::Date noon(int year, int month, int day)
{
    return foundation::Date::fromDateTime(QDateTime(QDate(year, month, day), QTime(12, 0), QTimeZone::utc()));
}

class ExportStoreTest : public testsupport::StoreTest<&core::SchemaV4::schema> {
protected:
    // This override takes the place of the base's SetUp, so that one has to be called here by
    // hand. The application object is asked for first.
    void SetUp() override
    {
        testsupport::guiApplication();
        StoreTest::SetUp();
    }

    objectstore::ModelContext& context() { return container_->mainContext(); }

    // The total is text, so that a decimal such as 12.50 does not pass through a binary fraction.
    // Without a purchase date the receipt counts by the day it was added, so a test that checks
    // dates has to set that day itself.
    std::shared_ptr<core::Receipt> receipt(const char* total, const char* currency = "USD",
                                           std::optional<foundation::Date> purchased = std::nullopt,
                                           const char* merchant = nullptr)
    {
        auto made = core::Receipt::make(testsupport::dec(total), QString::fromLatin1(currency));
        made->setPurchaseDate(purchased);
        if (merchant)
            made->setMerchantName(QString::fromUtf8(merchant));
        context().insert(made);
        return made;
    }

    std::shared_ptr<core::ReceiptCategory> category(const char* name, std::optional<core::TaxLine> line = {},
                                                    const char* percent = "100")
    {
        auto made = core::ReceiptCategory::make(QString::fromUtf8(name), QStringLiteral("tag"),
                                                QStringLiteral("#8E8E93"));
        made->setTaxLine(line);
        made->setDeductiblePercent(testsupport::dec(percent));
        context().insert(made);
        return made;
    }

    std::shared_ptr<core::Book> book(const char* name)
    {
        auto made = core::Book::make(QString::fromUtf8(name), std::nullopt);
        context().insert(made);
        return made;
    }

    // The bytes are not checked against the content type, so a test can pair them freely. The sort
    // order is independent of the place in the list, which lets tests list attachments out of
    // order.
    std::shared_ptr<core::ReceiptAttachment> attach(core::Receipt& receipt, const QByteArray& bytes,
                                                    const char* contentType, qint64 sortOrder,
                                                    const char* originalName = nullptr)
    {
        auto attachment = core::ReceiptAttachment::make(
            QString::fromLatin1(contentType),
            originalName ? std::optional<QString>(QString::fromUtf8(originalName)) : std::nullopt);
        attachment->setSortOrder(sortOrder);
        attachment->setBlob(core::AttachmentBlob::make(bytes));
        // This is a copy of the list, so it has to be set again for the receipt to get the new
        // attachment.
        auto list = receipt.attachments();
        list.append(attachment);
        receipt.setAttachments(list);
        return attachment;
    }

    std::shared_ptr<core::CustomField> field(const char* name, core::CustomFieldKind kind,
                                             qint64 sortOrder = 0)
    {
        auto made = core::CustomField::make(QString::fromUtf8(name), kind);
        made->setSortOrder(sortOrder);
        context().insert(made);
        return made;
    }

    // The value comes back without content: the caller sets a text, number or flag to suit the
    // field's kind, or leaves it unset to test that. The modification date is what settles which
    // of two values for one field counts.
    std::shared_ptr<core::CustomFieldValue>
    value(core::Receipt& receipt, const std::shared_ptr<core::CustomField>& of, foundation::Date modified)
    {
        auto made = core::CustomFieldValue::make();
        made->setField(of);
        made->setModifiedAt(modified);
        auto list = receipt.customValues();
        list.append(made);
        receipt.setCustomValues(list);
        return made;
    }

    // A failed assertion ends this function but not the test that called it; the test is still
    // marked as failed.
    void save()
    {
        const auto saved = context().save();
        ASSERT_TRUE(saved.ok());
    }
};

} // namespace qb::exporting::testing
