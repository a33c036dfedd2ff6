// Whole receipts through the rule-based reader: the rows of a document in,
// every field with its confidence and the notes out.

#include "QBExtraction/Reading/ReceiptRules.h"

#include <gtest/gtest.h>

#include "QtPrinting.h"

#include <QDateTime>
#include <QTimeZone>

#include <thread>
#include <vector>

namespace qb::extraction {
namespace {

using core::ExtractedReceipt;
using core::RegionProfile;

// Decodes each literal as UTF-8, because the tables below hold Greek letters, euro signs and
// bullets. The order of the literals is kept, which matters both for the rows of a document and
// for the expected lines.
QStringList strings(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts) {
        list.append(QString::fromUtf8(text));
    }
    return list;
}

// Noon on 15 June 2025, local time: every date below lies before it.
foundation::Date referenceDate()
{
    // A fixed date instead of today's keeps the expected results the same on whatever day the
    // tests run.
    return foundation::Date::fromDateTime(QDateTime(QDate(2025, 6, 15), QTime(12, 0)));
}

// "field=text@confidence" per field in field order, then "note: ..." lines.
QStringList described(const ExtractedReceipt& result)
{
    QStringList lines;
    // The lines come out in the container's own iteration order, and the expected lists below rely
    // on it: merchant, date, the amounts, payment method, card digits or tax ID, then currency.
    for (const auto& [field, value] : result.fields) {
        // The source is not part of the text built below, so it is checked here for each field. A
        // mismatch is recorded as a failure with the field's name, and the loop goes on.
        EXPECT_EQ(value.source, ExtractedReceipt::Source::rules) << foundation::rawValue(field).toStdString();
        lines.append(
            QStringLiteral("%1=%2@%3").arg(foundation::rawValue(field), value.text).arg(value.confidence));
    }
    for (const QString& note : result.notes) {
        lines.append(QStringLiteral("note: ") + note);
    }
    return lines;
}

// One test document with its expected outcome. The two lists don't own their elements: they refer
// to arrays that live as long as the Receipt they were written in, which for the table below is
// the whole program. A copy taken from a local Receipt would outlive its texts.
struct Receipt {
    const char* name;
    // Decides how an ambiguous document is expected to be read: 06/12/2025 is 12 June for
    // unitedStates, while 12/06/2025 is 12 June for greece. It brings no currency by itself; the
    // taverna bill shows no symbol or code, so no currency is expected there.
    RegionProfile region;
    std::initializer_list<const char*> rows;
    // Lines in the form that described() produces, amounts in plain decimal text: a printed 43.50
    // is expected as 43.5 and 0.00 as 0. A field that must not be found is simply left out.
    std::initializer_list<const char*> expected;
};

const Receipt receipts[] = {
    {"US grocery",
     RegionProfile::unitedStates,
     {
         "SAFEWAY",
         "Store 1234  123 MAIN ST",
         "PLEASANTON, CA 94566",
         "(925) 555-0134",
         "06/12/2025  14:32",
         "BANANAS  1.29",
         "MILK 2% GAL  4.99",
         "BREAD  3.49",
         "SUBTOTAL  9.77",
         "SALES TAX  0.00",
         "TOTAL  $9.77",
         "VISA  XXXXXXXXXXXX4821",
         "CHANGE DUE  0.00",
         "THANK YOU FOR SHOPPING AT SAFEWAY",
     },
     {
         "merchant=Safeway@0.75",
         "date=2025-06-12@0.9",
         "subtotal=9.77@0.95",
         "tax=0@0.95",
         "total=9.77@0.95",
         "paymentMethod=card@0.75",
         "cardLastFour=4821@0.8",
         "currency=USD@0.85",
     }},
    {"US restaurant bill with tip",
     RegionProfile::unitedStates,
     {
         "The Blue Door Bistro",
         "455 Harbor Blvd",
         "Santa Cruz, CA 95060",
         "Server: Maria  Table 12",
         "Date: 05/30/2025 8:12 PM",
         "2 Burger  $31.00",
         "1 Caesar Salad  $12.50",
         "Subtotal  $43.50",
         "Tax  $3.81",
         "Tip  $8.70",
         "Total  $56.01",
         "Mastercard **** 7730",
         "Suggested tip: 18% $7.83  20% $8.70",
     },
     {
         "merchant=The Blue Door Bistro@0.5",
         "date=2025-05-30@0.9",
         "subtotal=43.5@0.95",
         "tax=3.81@0.95",
         "tip=8.7@0.95",
         "total=56.01@0.95",
         "paymentMethod=card@0.75",
         "cardLastFour=7730@0.8",
         "currency=USD@0.85",
     }},
    {"Greek supermarket receipt",
     RegionProfile::greece,
     {
         "ΑΒ ΒΑΣΙΛΟΠΟΥΛΟΣ Α.Ε.",
         "ΛΕΩΦ. ΚΗΦΙΣΙΑΣ 120, ΑΘΗΝΑ",
         "ΑΦΜ: 094014201  ΔΟΥ: ΦΑΕ ΑΘΗΝΩΝ",
         "ΑΠΟΔΕΙΞΗ ΛΙΑΝΙΚΗΣ ΠΩΛΗΣΗΣ",
         "12/06/2025  18:45",
         "ΓΑΛΑ ΦΡΕΣΚΟ 1L  1,89",
         "ΨΩΜΙ ΤΟΣΤ  2,15",
         "ΚΑΦΕΣ 250G  4,50",
         "ΚΑΘΑΡΗ ΑΞΙΑ  7,56",
         "ΦΠΑ 13%  0,98",
         "ΣΥΝΟΛΟ  8,54 €",
         "ΚΑΡΤΑ  8,54",
         "ΕΥΧΑΡΙΣΤΟΥΜΕ",
     },
     {
         "merchant=ΑΒ ΒΑΣΙΛΟΠΟΥΛΟΣ Α.Ε.@0.7",
         "date=2025-06-12@0.9",
         "subtotal=7.56@0.95",
         "tax=0.98@0.95",
         "total=8.54@0.95",
         "paymentMethod=card@0.75",
         "taxID=094014201@0.9",
         "currency=EUR@0.85",
     }},
    {"Greek taverna bill paid in cash",
     RegionProfile::greece,
     {
         "ΤΑΒΕΡΝΑ Ο ΜΙΧΑΛΗΣ",
         "ΠΛΑΤΕΙΑ ΑΓΟΡΑΣ 5, ΝΑΞΟΣ",
         "800123456  ΔΟΥ ΝΑΞΟΥ",
         "ΗΜ/ΝΙΑ 10-06-2025",
         "ΧΩΡΙΑΤΙΚΗ  8,50",
         "ΜΟΥΣΑΚΑΣ  12,00",
         "ΚΡΑΣΙ 1/2  6,00",
         "ΠΛΗΡΩΤΕΟ  26,50",
         "ΜΕΤΡΗΤΑ  30,00",
         "Φ.Π.Α. 13% ΕΠΙ 23,45  3,05",
     },
     {
         "merchant=ΤΑΒΕΡΝΑ Ο ΜΙΧΑΛΗΣ@0.5",
         "date=2025-06-10@0.9",
         "tax=3.05@0.75",
         "total=26.5@0.85",
         "paymentMethod=cash@0.7",
         "taxID=800123456@0.6",
     }},
    {"Spanish ticket with an IVA table",
     RegionProfile::spain,
     {
         "MERCADONA, S.A.",
         "A-46103834",
         "C/ Mayor 12, 28013 Madrid",
         "TELÉFONO: 912 345 678",
         "14/06/2025 10:21  OP: 123456",
         "FACTURA SIMPLIFICADA: 2025-001234",
         "LECHE ENTERA  0,95",
         "PAN DE MOLDE  1,45",
         "ACEITE OLIVA  8,60",
         "TOTAL (€)  11,00",
         "TARJETA BANCARIA  11,00",
         "IVA  BASE IMPONIBLE (€)  CUOTA (€)",
         "4%  0,91  0,04",
         "10%  9,14  0,91",
     },
     {
         "merchant=MERCADONA, S.A.@0.7",
         "date=2025-06-14@0.9",
         "subtotal=10.05@0.95",
         "tax=0.95@0.95",
         "total=11@0.95",
         "paymentMethod=card@0.75",
         "currency=EUR@0.85",
     }},
    {"Canarian ticket with base, IGIC and total on one row",
     RegionProfile::spain,
     {
         "HIPERDINO LAS PALMAS",
         "C.I.F. B35032608",
         "FECHA: 02/06/2025  HORA: 19:05",
         "AGUA 1,5L  0,65",
         "PLATANOS  2,30",
         "QUESO  5,40",
         "BASE  IGIC  TOTAL",
         "TOTAL  7,80  0,55  8,35",
         "EFECTIVO  10,00",
         "CAMBIO  1,65",
     },
     {
         "merchant=Hiperdino Las Palmas@0.5",
         "date=2025-06-02@0.85",
         "subtotal=7.8@0.95",
         "tax=0.55@0.95",
         "total=8.35@0.95",
         "paymentMethod=cash@0.7",
     }},
    {"French ticket with TVA and TTC",
     RegionProfile::generic,
     {
         "CARREFOUR MARKET",
         "12 RUE DE LA PAIX",
         "75002 PARIS",
         "TEL 01 42 00 00 00",
         "LE 13/06/2025 A 09:41",
         "BAGUETTE  1,10",
         "CAMEMBERT  2,80",
         "VIN ROUGE  6,50",
         "TOTAL HT  8,75",
         "TVA 20,00%  1,65",
         "TOTAL TTC  10,40 €",
         "CB  10,40",
         "MERCI DE VOTRE VISITE",
     },
     {
         "merchant=Carrefour Market@0.5",
         "date=2025-06-13@0.9",
         "subtotal=8.75@0.95",
         "tax=1.65@0.95",
         "total=10.4@0.95",
         "paymentMethod=card@0.75",
         "currency=EUR@0.85",
     }},
    {"printed e-mail receipt",
     RegionProfile::unitedStates,
     {
         "Monday, June 9, 2025 at 3:14 PM",
         "From: Blue Bottle Coffee <receipts@bluebottlecoffee.com>",
         "Subject: Your receipt from Blue Bottle Coffee",
         "Date: June 8, 2025 at 9:02:11 AM PDT",
         "To: alex@example.com",
         "Receipt #2291-4410",
         "Cappuccino  $5.50",
         "Croissant  $4.25",
         "Subtotal  $9.75",
         "Tax  $0.90",
         "Total  $10.65",
         "Apple Pay  Visa •••• 3321",
     },
     {
         "merchant=Blue Bottle Coffee@0.8",
         "date=2025-06-08@0.9",
         "subtotal=9.75@0.95",
         "tax=0.9@0.95",
         "total=10.65@0.95",
         "paymentMethod=card@0.75",
         "cardLastFour=3321@0.8",
         "currency=USD@0.85",
     }},
    {"online order paid by card, with an order date and a return date",
     RegionProfile::unitedStates,
     {
         "Order Confirmation",
         "Thank you for your order!",
         "Order #112-5550192-3318",
         "Shipped: 05/01/2025",
         "Order Date: 04/28/2025",
         "Items  42.97",
         "Shipping  5.99",
         "Estimated tax  3.44",
         "Amount Paid  $52.40",
         "Paid with Discover ending in 6011",
         "Return by 05/31/2025",
         "Sold by: Amazon.com Services LLC",
     },
     {
         "merchant=Amazon@0.65",
         "date=2025-04-28@0.9",
         "tax=3.44@0.75",
         "total=52.4@0.85",
         "paymentMethod=card@0.75",
         "cardLastFour=6011@0.8",
         "currency=USD@0.7",
     }},
    {"corner store with an ambiguous date and a bare dollar sign",
     RegionProfile::generic,
     {
         "JOE'S CORNER STORE",
         "03/04/2025",
         "SODA  1.99",
         "CHIPS  2.49",
         "TOTAL  $4.48",
         "CASH  $5.00",
         "CHANGE  $0.52",
     },
     {
         "merchant=Joe's Corner Store@0.5",
         "date=2025-04-03@0.5",
         "total=4.48@0.85",
         "paymentMethod=cash@0.7",
         "currency=USD@0.5",
         "note: date order ambiguous",
     }},
    {"hotel invoice with a company name and an ISO currency code",
     RegionProfile::generic,
     {
         "HARBOUR VIEW HOTEL LTD",
         "Invoice date: 2025-06-01",
         "Room 2 nights  240.00",
         "VAT 20%  48.00",
         "TOTAL DUE  288.00 GBP",
         "Paid by Mastercard XXXX XXXX XXXX 5100",
     },
     {
         "merchant=HARBOUR VIEW HOTEL LTD@0.7",
         "date=2025-06-01@0.95",
         "tax=48@0.75",
         "total=288@0.85",
         "paymentMethod=card@0.75",
         "cardLastFour=5100@0.8",
         "currency=GBP@0.85",
     }},
    {"text bill with a dated total in euros",
     RegionProfile::unitedStates,
     {
         "Stadtwerke Musterstadt GmbH",
         "Rechnung Nr. 2026-0117",
         "Rechnungsdatum 31.01.2025",
         "Gesamtbetrag: 75,51 EUR",
     },
     {
         "merchant=Stadtwerke Musterstadt GmbH@0.7",
         "date=2025-01-31@0.85",
         "total=75.51@0.4",
         "currency=EUR@0.7",
     }},
    {"kiosk slip without keywords",
     RegionProfile::generic,
     {
         "KIOSK 24",
         "2x WATER 1.00  2.00",
         "1x GUM  0.80",
         "Thank you",
     },
     {
         "merchant=Kiosk 24@0.5",
         "total=2@0.4",
     }},
};

TEST(ReceiptRulesRead, readsWholeReceipts)
{
    for (const Receipt& receipt : receipts) {
        const ExtractedReceipt result =
            ReceiptRules::read(strings(receipt.rows), receipt.region, referenceDate());
        // Comparing the complete lists makes a missing, extra or changed field or note fail, not
        // just a wrong value. The check doesn't stop the loop, so one failing receipt doesn't hide
        // the others, and the name tells which one it was.
        EXPECT_EQ(described(result), strings(receipt.expected)) << receipt.name;
    }
}

TEST(ReceiptRulesRead, noRowsGiveAnEmptyResult)
{
    // Runs through each region, so that a regional default can't slip into the result of an empty
    // document.
    for (const RegionProfile region : foundation::allCases<RegionProfile>()) {
        // Compares the objects themselves rather than their described() lines, so a
        // default-constructed result is the exact expectation.
        EXPECT_EQ(ReceiptRules::read({}, region, referenceDate()), ExtractedReceipt());
        // Rows that are empty or hold only spaces must count as no rows at all.
        EXPECT_EQ(ReceiptRules::read(strings({"", "   "}), region, referenceDate()), ExtractedReceipt());
    }
}

TEST(ReceiptRulesRead, callsForDifferentDocumentsMayRunAtTheSameTime)
{
    // Results from a single thread, taken before any other thread starts. The threads are compared
    // with these and not with the table, so a difference here points to the concurrent calls and
    // not to a wrong reading rule.
    std::vector<QStringList> expected;
    for (const Receipt& receipt : receipts) {
        expected.push_back(
            described(ReceiptRules::read(strings(receipt.rows), receipt.region, referenceDate())));
    }
    constexpr int threadCount = 6;
    // One counter per thread, allocated up front. Each thread writes only its own element, so no
    // lock is needed.
    std::vector<int> differences(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The index t is captured by value because the loop changes it while the threads run. The
        // rest is captured by reference and stays valid, since the threads are joined before the
        // test returns.
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < std::size(receipts); ++i) {
                // Each thread starts at a different receipt and wraps round, so different
                // documents are read side by side and each thread still covers them all. With 13
                // receipts, thread 5 at i = 10 reads index 15 % 13 = 2.
                const Receipt& receipt = receipts[(i + t) % std::size(receipts)];
                const ExtractedReceipt result =
                    ReceiptRules::read(strings(receipt.rows), receipt.region, referenceDate());
                // The index must be the same shifted one as above, or a result would be compared
                // with another receipt's.
                if (described(result) != expected[(i + t) % std::size(receipts)]) {
                    ++differences[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        // Joining comes before the counters are read, which makes the threads' writes visible
        // here. A std::thread destroyed while still joinable would end the program.
        thread.join();
    }
    for (int t = 0; t < threadCount; ++t) {
        // The value is the number of receipts that this thread read differently, so a failure
        // shows how widespread the differences were.
        EXPECT_EQ(differences[t], 0) << "thread " << t;
    }
}

} // namespace
} // namespace qb::extraction
