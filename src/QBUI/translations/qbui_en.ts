<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>qb::ui::ScanFromScannerView</name>
    <message numerus="yes">
        <source>%Ln scans added to Needs Review</source>
        <translation>
            <numerusform>%Ln scan added to Needs Review</numerusform>
            <numerusform>%Ln scans added to Needs Review</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln scans added to Needs Review of “%1”</source>
        <translation>
            <numerusform>%Ln scan added to Needs Review of “%1”</numerusform>
            <numerusform>%Ln scans added to Needs Review of “%1”</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::CSVImportSheet</name>
    <message numerus="yes">
        <source>%n rows with problems will be skipped.</source>
        <translation>
            <numerusform>%n row with problems will be skipped.</numerusform>
            <numerusform>%n rows with problems will be skipped.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: %n control characters removed</source>
        <translation>
            <numerusform>%1: %n control character removed</numerusform>
            <numerusform>%1: %n control characters removed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n receipts ready to import.</source>
        <translation>
            <numerusform>%n receipt ready to import.</numerusform>
            <numerusform>%n receipts ready to import.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Import %n Receipts</source>
        <translation>
            <numerusform>Import %n Receipt</numerusform>
            <numerusform>Import %n Receipts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n receipts imported.</source>
        <translation>
            <numerusform>%n receipt imported.</numerusform>
            <numerusform>%n receipts imported.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n were already in the library.</source>
        <translation>
            <numerusform>%n was already in the library.</numerusform>
            <numerusform>%n were already in the library.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n columns instead of 7</source>
        <translation>
            <numerusform>%n column instead of 7</numerusform>
            <numerusform>%n columns instead of 7</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>LibraryPrinting</name>
    <message numerus="yes">
        <source>%1 receipts, %2</source>
        <translation>
            <numerusform>%1 receipt, %2</numerusform>
            <numerusform>%1 receipts, %2</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ReceiptGridMenu</name>
    <message numerus="yes">
        <source>Combine %1 Receipts</source>
        <translation>
            <numerusform>Combine %1 Receipt</numerusform>
            <numerusform>Combine %1 Receipts</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ReceiptListMenu</name>
    <message numerus="yes">
        <source>Combine %1 Receipts</source>
        <translation>
            <numerusform>Combine %1 Receipt</numerusform>
            <numerusform>Combine %1 Receipts</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SidebarActions</name>
    <message numerus="yes">
        <source>It is taken off %1 receipts. The receipts themselves stay as they are.</source>
        <translation>
            <numerusform>It is taken off %1 receipt. The receipt itself stays as it is.</numerusform>
            <numerusform>It is taken off %1 receipts. The receipts themselves stay as they are.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::TokenTitles</name>
    <message numerus="yes">
        <source>Last %1 Days</source>
        <translation>
            <numerusform>Last %1 Day</numerusform>
            <numerusform>Last %1 Days</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Any of %1 rules</source>
        <translation>
            <numerusform>Any of %1 rule</numerusform>
            <numerusform>Any of %1 rules</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::AttachmentViewer</name>
    <message numerus="yes">
        <source>, %lld pages</source>
        <translation>
            <numerusform>, %lld page</numerusform>
            <numerusform>, %lld pages</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::BackupCoordinator</name>
    <message numerus="yes">
        <source>%1 attachment files are missing.</source>
        <translation>
            <numerusform>%1 attachment file is missing.</numerusform>
            <numerusform>%1 attachment files are missing.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::BackupsSettings</name>
    <message numerus="yes">
        <source>%1 receipts</source>
        <translation>
            <numerusform>%1 receipt</numerusform>
            <numerusform>%1 receipts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Tallyworth will restart and replace the library with this backup (%1 receipts). The current library is backed up first.</source>
        <translation>
            <numerusform>Tallyworth will restart and replace the library with this backup (%1 receipt). The current library is backed up first.</numerusform>
            <numerusform>Tallyworth will restart and replace the library with this backup (%1 receipts). The current library is backed up first.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::BulkEditor</name>
    <message numerus="yes">
        <source>%1 Receipts Selected</source>
        <translation>
            <numerusform>%1 Receipt Selected</numerusform>
            <numerusform>%1 Receipts Selected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Apply to %1 Receipts</source>
        <translation>
            <numerusform>Apply to %1 Receipt</numerusform>
            <numerusform>Apply to %1 Receipts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %1 Receipts</source>
        <translation>
            <numerusform>Delete %1 Receipt</numerusform>
            <numerusform>Delete %1 Receipts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %1 receipts?</source>
        <translation>
            <numerusform>Delete %1 receipt?</numerusform>
            <numerusform>Delete %1 receipts?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::DeleteBookDialog</name>
    <message numerus="yes">
        <source>%1 receipts are in this book.</source>
        <translation>
            <numerusform>%1 receipt is in this book.</numerusform>
            <numerusform>%1 receipts are in this book.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::DeleteCategoryDialog</name>
    <message numerus="yes">
        <source>Delete %1 categories?</source>
        <translation>
            <numerusform>Delete %1 category?</numerusform>
            <numerusform>Delete %1 categories?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Move their %1 receipts to</source>
        <translation>
            <numerusform>Move their %1 receipt to</numerusform>
            <numerusform>Move their %1 receipts to</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Move its %1 receipts to</source>
        <translation>
            <numerusform>Move its %1 receipt to</numerusform>
            <numerusform>Move its %1 receipts to</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %1 Categories</source>
        <translation>
            <numerusform>Delete %1 Category</numerusform>
            <numerusform>Delete %1 Categories</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::DeleteForeverDialog</name>
    <message numerus="yes">
        <source>Delete %1 receipts immediately?</source>
        <translation>
            <numerusform>Delete %1 receipt immediately?</numerusform>
            <numerusform>Delete %1 receipts immediately?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 receipts could not be deleted and are still in Recently Deleted. (%2)</source>
        <translation>
            <numerusform>%1 receipt could not be deleted and is still in Recently Deleted. (%2)</numerusform>
            <numerusform>%1 receipts could not be deleted and are still in Recently Deleted. (%2)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::ExportSheet</name>
    <message numerus="yes">
        <source>%n files were not on this computer.</source>
        <translation>
            <numerusform>%n file was not on this computer.</numerusform>
            <numerusform>%n files were not on this computer.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Include %n receipts still in Needs Review</source>
        <translation>
            <numerusform>Include %n receipt still in Needs Review</numerusform>
            <numerusform>Include %n receipts still in Needs Review</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::ListFooter</name>
    <message numerus="yes">
        <source>%1 receipts</source>
        <translation>
            <numerusform>%1 receipt</numerusform>
            <numerusform>%1 receipts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 selected</source>
        <translation>
            <numerusform>%1 selected</numerusform>
            <numerusform>%1 selected</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::ListWithPreview</name>
    <message numerus="yes">
        <source>%1 points</source>
        <translation>
            <numerusform>%1 point</numerusform>
            <numerusform>%1 points</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::PrintProgressSheet</name>
    <message numerus="yes">
        <source>Preparing %1 of %2 receipts…</source>
        <translation>
            <numerusform>Preparing %1 of %2 receipt…</numerusform>
            <numerusform>Preparing %1 of %2 receipts…</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::ReceiptFolderSync</name>
    <message numerus="yes">
        <source>%1 files. Updated %2.</source>
        <translation>
            <numerusform>%1 file. Updated %2.</numerusform>
            <numerusform>%1 files. Updated %2.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 files, %2 could not be written. Updated %3.</source>
        <translation>
            <numerusform>%1 file, %2 could not be written. Updated %3.</numerusform>
            <numerusform>%1 files, %2 could not be written. Updated %3.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::ReceiptPreviewPane</name>
    <message numerus="yes">
        <source>%1 receipts selected</source>
        <translation>
            <numerusform>%1 receipt selected</numerusform>
            <numerusform>%1 receipts selected</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::CategoryManager</name>
    <message numerus="yes">
        <source>%n categories selected</source>
        <translation>
            <numerusform>%n category selected</numerusform>
            <numerusform>%n categories selected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Categories…</source>
        <translation>
            <numerusform>Delete %n Category…</numerusform>
            <numerusform>Delete %n Categories…</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::MerchantManager</name>
    <message numerus="yes">
        <source>%n merchants selected</source>
        <translation>
            <numerusform>%n merchant selected</numerusform>
            <numerusform>%n merchants selected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Merchants…</source>
        <translation>
            <numerusform>Delete %n Merchant…</numerusform>
            <numerusform>Delete %n Merchants…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n merchants?</source>
        <translation>
            <numerusform>Delete %n merchant?</numerusform>
            <numerusform>Delete %n merchants?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Merchants</source>
        <translation>
            <numerusform>Delete %n Merchant</numerusform>
            <numerusform>Delete %n Merchants</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::MerchantForm</name>
    <message numerus="yes">
        <source>Renaming also renames its %n receipts. The old name is kept, so receipts read under it still match.</source>
        <translation>
            <numerusform>Renaming also renames its %n receipt. The old name is kept, so receipts read under it still match.</numerusform>
            <numerusform>Renaming also renames its %n receipts. The old name is kept, so receipts read under it still match.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::TagManager</name>
    <message numerus="yes">
        <source>%n tags selected</source>
        <translation>
            <numerusform>%n tag selected</numerusform>
            <numerusform>%n tags selected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Tags…</source>
        <translation>
            <numerusform>Delete %n Tag…</numerusform>
            <numerusform>Delete %n Tags…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n tags?</source>
        <translation>
            <numerusform>Delete %n tag?</numerusform>
            <numerusform>Delete %n tags?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Tags</source>
        <translation>
            <numerusform>Delete %n Tag</numerusform>
            <numerusform>Delete %n Tags</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>They are taken off %n receipts. The receipts themselves stay as they are.</source>
        <translation>
            <numerusform>They are taken off %n receipt. The receipt itself stays as it is.</numerusform>
            <numerusform>They are taken off %n receipts. The receipts themselves stay as they are.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::RuleForm</name>
    <message numerus="yes">
        <source>Update %n receipts?</source>
        <translation>
            <numerusform>Update %n receipt?</numerusform>
            <numerusform>Update %n receipts?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::ProgressSheet</name>
    <message numerus="yes">
        <source>Copying %1 of %2 receipts…</source>
        <translation>
            <numerusform>Copying %1 of %2 receipt…</numerusform>
            <numerusform>Copying %1 of %2 receipts…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Deleting %1 of %2 receipts…</source>
        <translation>
            <numerusform>Deleting %1 of %2 receipt…</numerusform>
            <numerusform>Deleting %1 of %2 receipts…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Moving %1 of %2 receipts…</source>
        <translation>
            <numerusform>Moving %1 of %2 receipt…</numerusform>
            <numerusform>Moving %1 of %2 receipts…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Updating %1 of %2 receipts…</source>
        <translation>
            <numerusform>Updating %1 of %2 receipt…</numerusform>
            <numerusform>Updating %1 of %2 receipts…</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::ReceiptActions</name>
    <message numerus="yes">
        <source>%n receipts could not be changed and are still in the book, which was kept. (%1)</source>
        <translation>
            <numerusform>%n receipt could not be changed and is still in the book, which was kept. (%1)</numerusform>
            <numerusform>%n receipts could not be changed and are still in the book, which was kept. (%1)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n receipts could not be changed and keep their category, which was kept. (%1)</source>
        <translation>
            <numerusform>%n receipt could not be changed and keeps its category, which was kept. (%1)</numerusform>
            <numerusform>%n receipts could not be changed and keep their category, which was kept. (%1)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n receipts could not be changed and still have the tag, which was kept. (%1)</source>
        <translation>
            <numerusform>%n receipt could not be changed and still has the tag, which was kept. (%1)</numerusform>
            <numerusform>%n receipts could not be changed and still have the tag, which was kept. (%1)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Receipts</source>
        <translation>
            <numerusform>Delete %n Receipt</numerusform>
            <numerusform>Delete %n Receipts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Restore %n Receipts</source>
        <translation>
            <numerusform>Restore %n Receipt</numerusform>
            <numerusform>Restore %n Receipts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Combine %n Receipts</source>
        <translation>
            <numerusform>Combine %n Receipt</numerusform>
            <numerusform>Combine %n Receipts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Move %n Receipts to “%1”</source>
        <translation>
            <numerusform>Move %n Receipt to “%1”</numerusform>
            <numerusform>Move %n Receipts to “%1”</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Copy %n Receipts to “%1”</source>
        <translation>
            <numerusform>Copy %n Receipt to “%1”</numerusform>
            <numerusform>Copy %n Receipts to “%1”</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::CardManager</name>
    <message numerus="yes">
        <source>%n cards selected</source>
        <translation>
            <numerusform>%n card selected</numerusform>
            <numerusform>%n cards selected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Cards…</source>
        <translation>
            <numerusform>Delete %n Card…</numerusform>
            <numerusform>Delete %n Cards…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n cards?</source>
        <translation>
            <numerusform>Delete %n card?</numerusform>
            <numerusform>Delete %n cards?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Cards</source>
        <translation>
            <numerusform>Delete %n Card</numerusform>
            <numerusform>Delete %n Cards</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::TypeFieldsForm</name>
    <message numerus="yes">
        <source>%n fields have the same name as another field.</source>
        <translation>
            <numerusform>%n field has the same name as another field.</numerusform>
            <numerusform>%n fields have the same name as another field.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::FieldsSettings</name>
    <message numerus="yes">
        <source>%n document types selected</source>
        <translation>
            <numerusform>%n document type selected</numerusform>
            <numerusform>%n document types selected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Document Types…</source>
        <translation>
            <numerusform>Delete %n Document Type…</numerusform>
            <numerusform>Delete %n Document Types…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n document types?</source>
        <translation>
            <numerusform>Delete %n document type?</numerusform>
            <numerusform>Delete %n document types?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Document Types</source>
        <translation>
            <numerusform>Delete %n Document Type</numerusform>
            <numerusform>Delete %n Document Types</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::CustomFieldEditor</name>
    <message numerus="yes">
        <source>Replace Merchant on %n Receipts</source>
        <translation>
            <numerusform>Replace Merchant on %n Receipt</numerusform>
            <numerusform>Replace Merchant on %n Receipts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Merchant updated on %n receipts. Delete “%1”?</source>
        <translation>
            <numerusform>Merchant updated on %n receipt. Delete “%1”?</numerusform>
            <numerusform>Merchant updated on %n receipts. Delete “%1”?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::TaxSummaryTable</name>
    <message numerus="yes">
        <source>%n business receipts (%1) are in categories without a tax line and are not included. Set tax lines in Settings &gt; Categories.</source>
        <translation>
            <numerusform>%n business receipt (%1) is in a category without a tax line and is not included. Set tax lines in Settings &gt; Categories.</numerusform>
            <numerusform>%n business receipts (%1) are in categories without a tax line and are not included. Set tax lines in Settings &gt; Categories.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n personal receipts (%1) are in categories with a Schedule C line and are not included. If they were business expenses, turn on Business expense for them.</source>
        <translation>
            <numerusform>%n personal receipt (%1) is in a category with a Schedule C line and is not included. If it was a business expense, turn on Business expense for it.</numerusform>
            <numerusform>%n personal receipts (%1) are in categories with a Schedule C line and are not included. If they were business expenses, turn on Business expense for them.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n business receipts (%1) are in a personal category such as medical and are not included. Check their category or turn off Business expense.</source>
        <translation>
            <numerusform>%n business receipt (%1) is in a personal category such as medical and is not included. Check its category or turn off Business expense.</numerusform>
            <numerusform>%n business receipts (%1) are in a personal category such as medical and are not included. Check their category or turn off Business expense.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::InsightsView</name>
    <message numerus="yes">
        <source>%1, %2, %3: %n receipts in %4.</source>
        <translation>
            <numerusform>%1, %2, %3: %n receipt in %4.</numerusform>
            <numerusform>%1, %2, %3: %n receipts in %4.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n receipts in other currencies (%1) are not included.</source>
        <translation>
            <numerusform>%n receipt in another currency (%1) is not included.</numerusform>
            <numerusform>%n receipts in other currencies (%1) are not included.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n receipts have no purchase date and use the day they were added.</source>
        <translation>
            <numerusform>%n receipt has no purchase date and uses the day it was added.</numerusform>
            <numerusform>%n receipts have no purchase date and use the day they were added.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Includes %n receipts still in Needs Review.</source>
        <translation>
            <numerusform>Includes %n receipt still in Needs Review.</numerusform>
            <numerusform>Includes %n receipts still in Needs Review.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n receipts still in Needs Review are not counted yet.</source>
        <translation>
            <numerusform>%n receipt still in Needs Review is not counted yet.</numerusform>
            <numerusform>%n receipts still in Needs Review are not counted yet.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::AgentCommands</name>
    <message numerus="yes">
        <source>Add %n Receipts</source>
        <translation>
            <numerusform>New Receipt</numerusform>
            <numerusform>Add %n Receipts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Edit %n Receipts</source>
        <translation>
            <numerusform>Edit Receipt</numerusform>
            <numerusform>Edit %n Receipts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Receipts</source>
        <translation>
            <numerusform>Delete Receipt</numerusform>
            <numerusform>Delete %n Receipts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Restore %n Receipts</source>
        <translation>
            <numerusform>Restore Receipt</numerusform>
            <numerusform>Restore %n Receipts</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::AmountStrip</name>
    <message numerus="yes">
        <source>+%1 more</source>
        <translation>
            <numerusform>+%1 more</numerusform>
            <numerusform>+%1 more</numerusform>
        </translation>
    </message>
</context>
</TS>
