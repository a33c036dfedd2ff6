/*
 * Answers whether bytes are a PDF and what picture an attachment makes by forwarding to the
 * capture library; one constant object, built on first use, serves the callers of shared().
 */
#include "ExportPictures.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/FileKind.h"

namespace qb::ui {

bool ExportPictures::isPdf(QByteArrayView bytes) const
{
    return capture::detect(bytes) == capture::FileKind::pdf;
}

std::optional<QImage> ExportPictures::picture(const core::ReceiptAttachment& attachment,
                                              int maxPixelSize) const
{
    return capture::AttachmentActions::previewImage(attachment, true, maxPixelSize);
}

const ExportPictures& ExportPictures::shared()
{
    static const ExportPictures pictures;
    return pictures;
}

} // namespace qb::ui
