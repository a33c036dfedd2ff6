#pragma once

#include <QByteArray>

namespace qb::testsupport {

// A statement as a German bank exports it: UTF-8 with a byte-order mark,
// semicolons, quoted cells, decimal commas with points grouping thousands,
// dates day first, CR LF, and a purpose that holds a semicolon. None of
// its titles is one of ours. The amounts, in order: -45.67, -1234.56,
// 3200.00, -7.50 and -12345.67; the dates 2 to 12 January 2024.
inline QByteArray germanBankExport()
{
    return "\xEF\xBB\xBF"
           "\"Buchungstag\";\"Valuta\";\"Empf\xC3\xA4nger\";\"Verwendungszweck\";\"Betrag\";"
           "\"W\xC3\xA4hrung\"\r\n"
           "\"02.01.2024\";\"02.01.2024\";\"B\xC3\xA4"
           "ckerei M\xC3\xBCller\";\"Kartenzahlung\";\"-45,67\";"
           "\"EUR\"\r\n"
           "\"03.01.2024\";\"03.01.2024\";\"Stadtwerke K\xC3\xB6ln\";\"Abschlag; Strom "
           "Januar\";\"-1.234,56\";"
           "\"EUR\"\r\n"
           "\"05.01.2024\";\"05.01.2024\";\"Muster GmbH\";\"Gehalt Januar\";\"3.200,00\";\"EUR\"\r\n"
           "\"08.01.2024\";\"08.01.2024\";\"Kiosk am Markt\";\"Zeitung\";\"-7,50\";\"EUR\"\r\n"
           "\"12.01.2024\";\"12.01.2024\";\"Autohaus S\xC3\xBC"
           "d\";\"Reparatur\";\"-12.345,67\";\"EUR\"\r\n";
}

// The column positions of that statement.
inline constexpr int kGermanBankDate = 0;
inline constexpr int kGermanBankPayee = 2;
inline constexpr int kGermanBankAmount = 4;
inline constexpr int kGermanBankCurrency = 5;

} // namespace qb::testsupport
