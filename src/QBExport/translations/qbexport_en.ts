<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>PDFReport</name>
    <message numerus="yes">
            <source>%1 receipts, %2</source>
            <translation>
                <numerusform>%1 receipt, %2</numerusform>
                <numerusform>%1 receipts, %2</numerusform>
            </translation>
        </message>
    <message numerus="yes">
            <source>%1 receipts in other currencies are not in the yearly totals above (they are in the list).</source>
            <translation>
                <numerusform>%1 receipt in another currency is not in the yearly totals above (it is in the list).</numerusform>
                <numerusform>%1 receipts in other currencies are not in the yearly totals above (they are in the list).</numerusform>
            </translation>
        </message>
</context>
<context>
    <name>ReceiptWorkbook</name>
    <message numerus="yes">
            <source>%n receipts in other currencies are not included here (they are on the receipts sheet).</source>
            <translation>
                <numerusform>%n receipt in another currency is not included here (it is on the receipts sheet).</numerusform>
                <numerusform>%n receipts in other currencies are not included here (they are on the receipts sheet).</numerusform>
            </translation>
        </message>
</context>
</TS>
