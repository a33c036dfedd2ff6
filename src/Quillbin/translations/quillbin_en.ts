<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>PaperlessImport</name>
    <message numerus="yes">
            <source>Import %1 items from “%2”?</source>
            <translation>
                <numerusform>Import %1 item from “%2”?</numerusform>
                <numerusform>Import %1 items from “%2”?</numerusform>
            </translation>
        </message>
    <message numerus="yes">
            <source>%1 items imported into “%2”</source>
            <translation>
                <numerusform>%1 item imported into “%2”</numerusform>
                <numerusform>%1 items imported into “%2”</numerusform>
            </translation>
        </message>
    <message numerus="yes">
            <source>%1 were already imported.</source>
            <translation>
                <numerusform>%1 was already imported.</numerusform>
                <numerusform>%1 were already imported.</numerusform>
            </translation>
        </message>
    <message numerus="yes">
            <source>%1 items had no document in the library and were imported without one.</source>
            <translation>
                <numerusform>%1 item had no document in the library and was imported without one.</numerusform>
                <numerusform>%1 items had no document in the library and were imported without one.</numerusform>
            </translation>
        </message>
</context>
<context>
    <name>qb::app::ImportProgressView</name>
    <message numerus="yes">
            <source>%1 of %2 receipts</source>
            <translation>
                <numerusform>%1 of %2 receipt</numerusform>
                <numerusform>%1 of %2 receipts</numerusform>
            </translation>
        </message>
</context>
<context>
    <name>qb::app::ImportReportView</name>
    <message numerus="yes">
            <source>%1 receipts</source>
            <translation>
                <numerusform>%1 receipt</numerusform>
                <numerusform>%1 receipts</numerusform>
            </translation>
        </message>
    <message numerus="yes">
            <source>%1 attachments</source>
            <translation>
                <numerusform>%1 attachment</numerusform>
                <numerusform>%1 attachments</numerusform>
            </translation>
        </message>
    <message numerus="yes">
            <source>%1 templates became pinned merchants.</source>
            <translation>
                <numerusform>%1 template became a pinned merchant.</numerusform>
                <numerusform>%1 templates became pinned merchants.</numerusform>
            </translation>
        </message>
    <message numerus="yes">
            <source>%1 receipts had no book and are in “Unassigned”.</source>
            <translation>
                <numerusform>%1 receipt had no book and is in “Unassigned”.</numerusform>
                <numerusform>%1 receipts had no book and are in “Unassigned”.</numerusform>
            </translation>
        </message>
    <message numerus="yes">
            <source>%1 attachments could not be found in the old library.</source>
            <translation>
                <numerusform>%1 attachment could not be found in the old library.</numerusform>
                <numerusform>%1 attachments could not be found in the old library.</numerusform>
            </translation>
        </message>
    <message numerus="yes">
            <source>%1 images in the old library were not attached to any receipt. They are still in the old library; you can also import them as new receipts to review.</source>
            <translation>
                <numerusform>%1 image in the old library was not attached to any receipt. It is still in the old library; you can also import it as a new receipt to review.</numerusform>
                <numerusform>%1 images in the old library were not attached to any receipt. They are still in the old library; you can also import them as new receipts to review.</numerusform>
            </translation>
        </message>
    <message numerus="yes">
            <source>Import %1 Images to Needs Review</source>
            <translation>
                <numerusform>Import %1 Image to Needs Review</numerusform>
                <numerusform>Import %1 Images to Needs Review</numerusform>
            </translation>
        </message>
</context>
<context>
    <name>qb::app::LegacyImport</name>
    <message numerus="yes">
            <source>%1 receipts</source>
            <translation>
                <numerusform>%1 receipt</numerusform>
                <numerusform>%1 receipts</numerusform>
            </translation>
        </message>
    <message numerus="yes">
            <source>%1 were already in this library</source>
            <translation>
                <numerusform>%1 was already in this library</numerusform>
                <numerusform>%1 were already in this library</numerusform>
            </translation>
        </message>
</context>
<context>
    <name>qb::app::LibrariesWindow</name>
    <message numerus="yes">
            <source>Its %1 receipts and their files go to the Trash with it. You can put it back from the Trash until you empty it.</source>
            <translation>
                <numerusform>Its %1 receipt and its files go to the Trash with it. You can put it back from the Trash until you empty it.</numerusform>
                <numerusform>Its %1 receipts and their files go to the Trash with it. You can put it back from the Trash until you empty it.</numerusform>
            </translation>
        </message>
</context>
<context>
    <name>qb::app::LibraryBootstrap</name>
    <message numerus="yes">
            <source>%1 files of the backup are missing.</source>
            <translation>
                <numerusform>%1 file of the backup is missing.</numerusform>
                <numerusform>%1 files of the backup are missing.</numerusform>
            </translation>
        </message>
</context>
<context>
    <name>qb::app::LibraryFailedView</name>
    <message numerus="yes">
            <source>Restore Backup of %1 (%2 receipts)</source>
            <translation>
                <numerusform>Restore Backup of %1 (%2 receipt)</numerusform>
                <numerusform>Restore Backup of %1 (%2 receipts)</numerusform>
            </translation>
        </message>
    <message numerus="yes">
            <source>%1, %2 receipts, before a restore</source>
            <translation>
                <numerusform>%1, %2 receipt, before a restore</numerusform>
                <numerusform>%1, %2 receipts, before a restore</numerusform>
            </translation>
        </message>
    <message numerus="yes">
            <source>%1, %2 receipts</source>
            <translation>
                <numerusform>%1, %2 receipt</numerusform>
                <numerusform>%1, %2 receipts</numerusform>
            </translation>
        </message>
</context>
<context>
    <name>qb::app::SyncStatusView</name>
    <message numerus="yes">
            <source>%n minutes ago</source>
            <translation>
                <numerusform>%n minute ago</numerusform>
                <numerusform>%n minutes ago</numerusform>
            </translation>
        </message>
    <message numerus="yes">
            <source>%n hours ago</source>
            <translation>
                <numerusform>%n hour ago</numerusform>
                <numerusform>%n hours ago</numerusform>
            </translation>
        </message>
    <message numerus="yes">
            <source>%n days ago</source>
            <translation>
                <numerusform>%n day ago</numerusform>
                <numerusform>%n days ago</numerusform>
            </translation>
        </message>
</context>
</TS>
