#pragma once

#include <QByteArrayView>
#include <QImage>

#include <optional>

namespace qb::core {
class ReceiptAttachment;
} // namespace qb::core

namespace qb::exporting {

// How the export turns an attachment into a picture. The application fills
// it in with the taking-in module's own rules (the kind of the bytes, the
// picture with the attachment's turns and crop), which this module does not
// know. Called on the export reader's thread, one call at a time.
class AttachmentRendering {
public:
    virtual ~AttachmentRendering() = default;

    // Whether the bytes are a PDF document, judged by their content alone.
    virtual bool isPdf(QByteArrayView bytes) const = 0;
    // The attachment as shown, turned and cropped, its longer side at most
    // `maxPixelSize` pixels; none when it has no bytes or they cannot be
    // drawn. Runs on the thread of the attachment's context.
    virtual std::optional<QImage> picture(const core::ReceiptAttachment& attachment,
                                          int maxPixelSize) const = 0;
};

} // namespace qb::exporting
