#pragma once

#include "ReceiptFieldWidget.h"

#include "QBUI/ReceiptEditing/TypingUndo.h"

#include "QBCore/Model/RegionProfile.h"

#include <optional>

class QLabel;
class QLineEdit;

namespace qb::ui {

// The merchant's tax identifier, stored as typed on every edit (blank text
// stores none). Below it, a Greek tax number (AFM) that fails its check
// digit is pointed out; nothing else is ever questioned or refused.
class TaxIDField : public ReceiptFieldWidget {
    Q_OBJECT

public:
    TaxIDField(LibraryModel& model, QWidget* parent = nullptr);

    // The library's region: in Greece every identifier is tried as an AFM.
    void setRegion(core::RegionProfile region);

    QLineEdit* textField() const { return text_; }
    QLabel* warning() const { return warning_; }

    // The warning for a stored identifier in a region, if any.
    static std::optional<QString> checkMessage(const std::optional<QString>& taxID,
                                               core::RegionProfile region);

protected:
    void show(const core::Receipt& receipt) override;

private:
    QLineEdit* text_;
    QLabel* warning_;
    // What is typed until the editing finishes is one undo step.
    TypingUndo typing_{text_};
    core::RegionProfile region_ = core::RegionProfile::unitedStates;
};

} // namespace qb::ui
