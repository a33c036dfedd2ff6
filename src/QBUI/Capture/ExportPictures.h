#pragma once

#include "QBExport/Records/AttachmentRendering.h"

namespace qb::ui {

// The export's pictures of attachments, as taking files in makes them: the
// kind of the bytes by their content, and the picture with the
// attachment's quarter turns and crop. Stateless; any thread, each call on
// the thread of the attachment's context.
class ExportPictures : public exporting::AttachmentRendering {
public:
    bool isPdf(QByteArrayView bytes) const override;
    std::optional<QImage> picture(const core::ReceiptAttachment& attachment, int maxPixelSize) const override;

    // The one every export run and printout uses.
    static const ExportPictures& shared();
};

} // namespace qb::ui
