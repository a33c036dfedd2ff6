#pragma once

#include "QBCore/Insights/InsightsReport.h"
#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Model/ReturnState.h"
#include "QBCore/Model/TaxLine.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <utility>

namespace qb::exporting {

struct ExportReceipt;

// The words the PDF report and the workbook both print for return states,
// payment methods, tax lines and the notes under a tax summary, in one
// place. Each is looked up in the current locale at every call (the
// English text is the key); the two empty words are plain empty texts.
// Any thread.
class ExportLabels {
    Q_DECLARE_TR_FUNCTIONS(ExportLabels)

public:
    // Empty for none; "Awaiting Refund" for returned.
    static QString returnState(core::ReturnState state);
    // Empty for unknown.
    static QString paymentMethod(core::PaymentMethod method);
    // The line's name, without its Schedule C number.
    static QString taxLine(core::TaxLine line);
    // The three groups a tax summary leaves out, always all three in the
    // same order, each with its note.
    static QList<std::pair<core::InsightsReport::Excluded, QString>>
    exclusionNotes(const core::InsightsReport::TaxSummary& summary);
    // See ExportReceipt::paidWith.
    static QString paidWith(const ExportReceipt& receipt);
};

} // namespace qb::exporting
