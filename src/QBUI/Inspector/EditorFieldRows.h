#pragma once

#include "FieldArrangement.h"
#include "FieldLayout.h"
#include "ShownReceipt.h"

#include "QBCore/Model/ExtractedReceipt.h"
#include "QBCore/Model/RegionProfile.h"

#include "Platform/Foundation/Locale.h"

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFormLayout;
class QLabel;

namespace qb::core {
class Receipt;
} // namespace qb::core

namespace qb::ui {

class LibraryModel;
class ListCellCommits;

// What a field row needs from the editor that places it.
struct FieldRowContext {
    LibraryModel& model;
    ListCellCommits& commits;
    // Another receipt of the same layout may take its place (a refresh
    // then shows that one).
    ShownReceipt receipt;
    FieldArrangement arrangement;
    QString labelStyle; // the setting "inspectorFieldNames"
    bool compact = true;
    foundation::Locale locale;
    // The library's region and base currency, as the editor last read them.
    core::RegionProfile region = core::RegionProfile::unitedStates;
    QString baseCurrency;
    std::function<bool(core::ExtractedReceipt::Field)> isUncertain;
    // Called after a row wrote the receipt, so the editor shows the change.
    std::function<void()> changed;
};

// The rows of one field in the form: re-reading the receipt (or showing the
// one the form was pointed at since, what was typed for the last one
// dropped), and committing what is typed but not yet committed (before
// Confirm and Next, and before the form shows another receipt).
struct FieldRow {
    QString key;
    std::function<void()> refresh;
    std::function<void()> commit;
};

// The rows each field of the receipt editor becomes, one function per
// field, so that a specialised control can replace a simple one. Every row
// hands its edits to ReceiptEdits, which stores them in the model's main
// context by each field's rule and saves as the rule says. GUI thread.
class EditorFieldRows {
    Q_DECLARE_TR_FUNCTIONS(qb::ui::EditorFieldRows)

public:
    // Adds the rows of `entry` to `form`; none for a divider, the image and
    // a custom field the library no longer has.
    static std::optional<FieldRow> add(QFormLayout& form, const InspectorField& entry,
                                       const FieldRowContext& context);

    // A field's label, the person's name when given, in the label style.
    static QLabel* fieldLabel(const FieldRowContext& context, const QString& defaultText, ReceiptField field);
    // A fixed sub-label in the label style.
    static QLabel* styledName(const FieldRowContext& context, const QString& text);

    // Notes box heights: compact (in a labelled row) and standard (under its label).
    static constexpr int compactNotesHeight = 72;
    static constexpr int standardNotesHeight = 96;

private:
    static FieldRow documentType(QFormLayout& form, const FieldRowContext& context);
    static FieldRow merchant(QFormLayout& form, const FieldRowContext& context);
    static FieldRow date(QFormLayout& form, const FieldRowContext& context);
    static FieldRow total(QFormLayout& form, const FieldRowContext& context);
    static FieldRow tip(QFormLayout& form, const FieldRowContext& context);
    static FieldRow tax(QFormLayout& form, const FieldRowContext& context);
    static FieldRow category(QFormLayout& form, const FieldRowContext& context);
    static FieldRow book(QFormLayout& form, const FieldRowContext& context);
    static FieldRow business(QFormLayout& form, const FieldRowContext& context);
    static FieldRow paidWith(QFormLayout& form, const FieldRowContext& context);
    static FieldRow reimbursement(QFormLayout& form, const FieldRowContext& context);
    static FieldRow returns(QFormLayout& form, const FieldRowContext& context);
    static FieldRow receiptNumber(QFormLayout& form, const FieldRowContext& context);
    static FieldRow taxID(QFormLayout& form, const FieldRowContext& context);
    static FieldRow notes(QFormLayout& form, const FieldRowContext& context);
    static FieldRow tags(QFormLayout& form, const FieldRowContext& context);
    static FieldRow warranty(QFormLayout& form, const FieldRowContext& context);
    static FieldRow payBy(QFormLayout& form, const FieldRowContext& context);
    static std::optional<FieldRow> custom(QFormLayout& form, const QUuid& id, const FieldRowContext& context);
};

} // namespace qb::ui
