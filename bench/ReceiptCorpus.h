#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

namespace qb::bench {

// 50 receipts made once, outside any timing: each as a photo of 2,000 ×
// 3,000 pixels (a receipt on a grey table, a little askew, JPEG) and as a
// text PDF. Also makes the process a GUI application on the offscreen
// platform and points it at the reader process.
struct ReceiptCorpus {
    QTemporaryDir dir;
    QStringList photos; // JPEG files
    QList<QByteArray> photoBytes;
    QList<QByteArray> pdfs;

    ReceiptCorpus();
};

const ReceiptCorpus& receiptCorpus();

} // namespace qb::bench
