#pragma once

#include "QBCore/Model/RegionProfile.h"

#include <QString>
#include <QStringList>

namespace qb::extraction {

// The decimal separator one document writes its amounts with.
struct AmountFormat {
    QString decimalSeparator; // "." or ","

    static AmountFormat point() { return {QStringLiteral(".")}; }
    static AmountFormat comma() { return {QStringLiteral(",")}; }

    // Counts two-decimal numbers written with either separator; a tie goes
    // to the region's habit.
    static AmountFormat detect(const QStringList& rows, core::RegionProfile region);

    friend bool operator==(const AmountFormat&, const AmountFormat&) = default;
};

} // namespace qb::extraction
