#pragma once

#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/FileParser.h"
#include "QBCore/Model/Receipt.h"

#include "Platform/ObjectStore/ModelContext.h"

#include "InProcessFileParser.h"
#include "LibraryFixture.h"
#include "QBUI/Shared/BackgroundWork.h"

#include <QBuffer>
#include <QImageWriter>
#include <QThreadPool>

namespace qb::testsupport {

// A JPEG photo of one colour.
inline QByteArray solidPhoto(QColor colour, QSize size = QSize(300, 400))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    return bytes;
}

// A library and its window model for the grid and the preview pane, files
// parsed in this process.
class AttachmentDisplayFixture : public LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        ui::Symbols::installTheme();
        capture::FileParser::install(std::make_shared<InProcessFileParser>());
        model_ = makeModel();
        actions_ = makeActions(*model_);
    }

    void TearDown() override
    {
        settle();
        capture::FileParser::install(nullptr);
    }

    // Every picture made in the background and taken on the GUI thread.
    static void settle()
    {
        for (int round = 0; round < 4; ++round) {
            qb::ui::BackgroundWork::pool().waitForDone();
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    }

    // A receipt with the files attached as attaching makes them, saved
    // unless `save` is false.
    std::shared_ptr<core::Receipt> add(const std::optional<QString>& merchant,
                                       const QList<QByteArray>& files = {}, bool save = true)
    {
        auto receipt = core::Receipt::make(foundation::Decimal(12), QStringLiteral("USD"));
        receipt->setMerchantName(merchant);
        model_->mainContext().insert(receipt);
        for (const QByteArray& file : files)
            EXPECT_TRUE(capture::AttachmentActions::attachData(file, QStringLiteral("scan"), *receipt));
        if (save) {
            EXPECT_TRUE(model_->mainContext().save().ok());
        }
        return receipt;
    }

    std::unique_ptr<ui::LibraryModel> model_;
    std::unique_ptr<ui::ReceiptActions> actions_;
};

} // namespace qb::testsupport
