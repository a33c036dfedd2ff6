#pragma once

#include "PaperlessImport.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace qb::app {

// The confirmation of a Paperless import, laid out as an alert: its
// question and text, then "Import into:" (this library or a new one) and,
// when the library has text fields, "Merchant from:". Shows its input and
// gathers the choice; imports nothing. GUI thread only.
class PaperlessConfirmSheet : public QDialog {
    Q_OBJECT

public:
    explicit PaperlessConfirmSheet(const PaperlessConfirmation& confirmation, QWidget* parent = nullptr);

    PaperlessChoice choice() const;

    QComboBox* target() const { return target_; }
    // Absent without text fields.
    QComboBox* merchant() const { return merchant_; }
    QPushButton* importButton() const { return import_; }

private:
    QComboBox* target_ = nullptr;
    QComboBox* merchant_ = nullptr;
    QPushButton* import_ = nullptr;
};

} // namespace qb::app
