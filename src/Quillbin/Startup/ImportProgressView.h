#pragma once

#include "QBLegacyImport/Predecessor/LegacyImporter.h"

#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;

namespace qb::app {

// The window's content while the predecessor's library is being brought
// over: what the import is doing now, with a bar that fills while receipts
// are imported and runs without a value in every other phase. Shows its
// input and nothing else. GUI thread only.
class ImportProgressView : public QWidget {
    Q_OBJECT

public:
    explicit ImportProgressView(std::optional<legacyimport::LegacyImporter::Progress> progress,
                                QWidget* parent = nullptr);

    // Replaces what the bar and its line show at once.
    void setProgress(std::optional<legacyimport::LegacyImporter::Progress> progress);

    QProgressBar* bar() const { return bar_; }
    QLabel* statusLine() const { return line_; }

private:
    QProgressBar* bar_ = nullptr;
    QLabel* line_ = nullptr;
};

} // namespace qb::app
