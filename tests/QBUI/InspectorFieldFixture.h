#pragma once

// A library with its window model for the tests of the inspector's field
// rows: receipts made in the main context, typing into a field, and the
// dates as days in the person's calendar.

#include "QBUI/Inspector/ReceiptInspector.h"

#include "QBCore/Model/Receipt.h"

#include "Platform/Foundation/Calendar.h"

#include "SheetFixture.h"

#include <QLineEdit>
#include <QTest>

namespace qb::testsupport {

class InspectorFieldFixture : public SheetFixture {
protected:
    std::shared_ptr<core::Receipt> made(const QString& total, const QString& currency = QStringLiteral("USD"))
    {
        auto receipt = core::Receipt::make(*foundation::Decimal::fromString(total), currency);
        context().insert(receipt);
        return receipt;
    }

    // The inspector on screen with `receipt` alone selected.
    std::unique_ptr<ui::ReceiptInspector> inspecting(const std::shared_ptr<core::Receipt>& receipt)
    {
        model().reload();
        auto inspector = std::make_unique<ui::ReceiptInspector>(model(), actions(), nullptr);
        inspector->resize(380, 900);
        inspector->show();
        model().setSelection({receipt->id()});
        settle();
        return inspector;
    }

    // Types `text` over what the field holds and presses Return.
    static void commit(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    static foundation::Date day(int year, int month, int dayOfMonth, int hour = 12)
    {
        return foundation::Date(
            foundation::Calendar::current().date(year, month, dayOfMonth)->timeIntervalSinceReferenceDate() +
            hour * 3600.0);
    }

    static QString dayText(const std::optional<foundation::Date>& date)
    {
        if (!date)
            return QStringLiteral("-");
        return date->toDateTime()
            .toTimeZone(foundation::Calendar::current().timeZone())
            .toString(QStringLiteral("yyyy-MM-dd"));
    }

    static QString decimalText(const std::optional<foundation::Decimal>& value)
    {
        return value ? value->toString() : QStringLiteral("-");
    }

    static QString sqlID(const core::Receipt& receipt)
    {
        return QString::fromLatin1(receipt.id().toRfc4122().toHex().toUpper());
    }

    // The receipt's column in the saved store, "-" for NULL.
    QString stored(const core::Receipt& receipt, const QString& column)
    {
        return sql(QStringLiteral("SELECT IFNULL(CAST(%1 AS TEXT), '-') FROM ZRECEIPT WHERE hex(ZID) = '%2'")
                       .arg(column, sqlID(receipt)));
    }
};

} // namespace qb::testsupport
