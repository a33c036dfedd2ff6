<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name>BillMenu</name>
    <message>
        <source>Expect Every Month</source>
        <translation>Esperar cada mes</translation>
    </message>
    <message>
        <source>Count as Bill From</source>
        <translation>Contar como factura desde</translation>
    </message>
</context>
<context>
    <name>CSVImportSheet</name>
    <message>
        <source>Import finished</source>
        <translation>Importación terminada</translation>
    </message>
    <message>
        <source>Import failed</source>
        <translation>La importación ha fallado</translation>
    </message>
    <message>
        <source>Nothing was imported.</source>
        <translation>No se ha importado nada.</translation>
    </message>
</context>
<context>
    <name>CategoryMenu</name>
    <message>
        <source>Category</source>
        <translation>Categoría</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Ninguna</translation>
    </message>
</context>
<context>
    <name>EditorFieldRows</name>
    <message>
        <source>Add Date</source>
        <translation>Añadir fecha</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Fecha</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Borrar</translation>
    </message>
</context>
<context>
    <name>LibraryPrinting</name>
    <message>
        <source>Receipt Report</source>
        <translation>Informe de recibos</translation>
    </message>
    <message>
        <source>Selected receipts (%1)</source>
        <translation>Recibos seleccionados (%1)</translation>
    </message>
    <message>
        <source>Book: %1</source>
        <translation>Libro: %1</translation>
    </message>
    <message>
        <source>Category: %1</source>
        <translation>Categoría: %1</translation>
    </message>
    <message>
        <source>Tag: %1</source>
        <translation>Etiqueta: %1</translation>
    </message>
    <message>
        <source>Folder: %1</source>
        <translation>Carpeta: %1</translation>
    </message>
    <message>
        <source>All receipts</source>
        <translation>Todos los recibos</translation>
    </message>
    <message>
        <source>Needs Review</source>
        <translation>Por revisar</translation>
    </message>
    <message>
        <source>To Be Reimbursed</source>
        <translation>Por reembolsar</translation>
    </message>
    <message>
        <source>Missing Attachment</source>
        <translation>Sin archivo adjunto</translation>
    </message>
    <message>
        <source>Warranties</source>
        <translation>Garantías</translation>
    </message>
    <message>
        <source>Returns</source>
        <translation>Devoluciones</translation>
    </message>
    <message>
        <source>Recently Deleted</source>
        <translation>Eliminados recientemente</translation>
    </message>
    <message>
        <source>Uncategorized</source>
        <translation>Sin categoría</translation>
    </message>
    <message>
        <source>matching “%1”</source>
        <translation>que coinciden con «%1»</translation>
    </message>
    <message>
        <source>with search filters</source>
        <translation>con filtros de búsqueda</translation>
    </message>
    <message>
        <source>Receipt</source>
        <translation>Recibo</translation>
    </message>
</context>
<context>
    <name>MerchantSource</name>
    <message>
        <source>Your rules</source>
        <translation>Sus reglas</translation>
    </message>
    <message>
        <source>A known merchant in the file name</source>
        <translation>Un comercio conocido en el nombre del archivo</translation>
    </message>
    <message>
        <source>The file name as written</source>
        <translation>El nombre del archivo tal como está</translation>
    </message>
    <message>
        <source>A known merchant at the top of the receipt</source>
        <translation>Un comercio conocido en la parte superior del recibo</translation>
    </message>
    <message>
        <source>A rule on the receipt’s text or its file’s name, from Settings &gt; Rules. Off, no rule runs, so rules don’t set a category or book either.</source>
        <translation>Una regla sobre el texto del recibo o el nombre de su archivo, de Ajustes &gt; Reglas. Desactivado, no se aplica ninguna regla, así que las reglas tampoco asignan categoría ni libro.</translation>
    </message>
    <message>
        <source>“Costco (8893).png” is Costco, when Costco is one of your merchants.</source>
        <translation>«Costco (8893).png» es Costco, si Costco es uno de sus comercios.</translation>
    </message>
    <message>
        <source>“Costco (8893).png” is “Costco (8893)”. Names a camera, scanner or screenshot app gives, such as IMG_1234, are skipped.</source>
        <translation>«Costco (8893).png» es «Costco (8893)». Los nombres que asignan una cámara, un escáner o una aplicación de capturas, como IMG_1234, se omiten.</translation>
    </message>
    <message>
        <source>One of your merchants, found in the first lines of the receipt, such as COSTCO under the store’s address.</source>
        <translation>Uno de sus comercios, encontrado en las primeras líneas del recibo, como COSTCO bajo la dirección de la tienda.</translation>
    </message>
</context>
<context>
    <name>MoveToBookMenu</name>
    <message>
        <source>Move to Book</source>
        <translation>Mover al libro</translation>
    </message>
</context>
<context>
    <name>NameForm</name>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>OpenFailureAlert</name>
    <message>
        <source>The file could not be opened</source>
        <translation>No se ha podido abrir el archivo</translation>
    </message>
    <message>
        <source>Tallyworth opens “%1” with xdg-open, which is not installed on this computer. Install the package xdg-utils, then try again.</source>
        <translation>Tallyworth abre «%1» con xdg-open, que no está instalado en este ordenador. Instale el paquete xdg-utils y vuelva a intentarlo.</translation>
    </message>
    <message>
        <source>No program on this computer could open “%1”. Install a program that opens this kind of file, then try again. The file is kept in your library.</source>
        <translation>Ningún programa de este ordenador ha podido abrir «%1». Instale un programa que abra este tipo de archivo y vuelva a intentarlo. El archivo se conserva en su biblioteca.</translation>
    </message>
    <message>
        <source>“%1” could not be handed to another program. The file is kept in your library.</source>
        <translation>No se ha podido pasar «%1» a otro programa. El archivo se conserva en su biblioteca.</translation>
    </message>
    <message>
        <source>The folder could not be shown</source>
        <translation>No se ha podido mostrar la carpeta</translation>
    </message>
    <message>
        <source>No file manager could be started to show it. Install xdg-utils and a file manager, or open this folder by hand:
%1</source>
        <translation>No se ha podido iniciar ningún gestor de archivos para mostrarla. Instale xdg-utils y un gestor de archivos, o abra esta carpeta a mano:
%1</translation>
    </message>
</context>
<context>
    <name>ReceiptField</name>
    <message>
        <source>Type</source>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>Merchant</source>
        <translation>Comercio</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Fecha</translation>
    </message>
    <message>
        <source>Total and currency</source>
        <translation>Total y moneda</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>Tip</source>
        <translation>Propina</translation>
    </message>
    <message>
        <source>Tax and tax rate</source>
        <translation>Impuesto y tipo impositivo</translation>
    </message>
    <message>
        <source>Tax</source>
        <translation>Impuesto</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Categoría</translation>
    </message>
    <message>
        <source>Book</source>
        <translation>Libro</translation>
    </message>
    <message>
        <source>Business expense</source>
        <translation>Gasto profesional</translation>
    </message>
    <message>
        <source>Paid with and card digits</source>
        <translation>Pagado con y dígitos de la tarjeta</translation>
    </message>
    <message>
        <source>Paid with</source>
        <translation>Pagado con</translation>
    </message>
    <message>
        <source>Reimbursement</source>
        <translation>Reembolso</translation>
    </message>
    <message>
        <source>Return</source>
        <translation>Devolución</translation>
    </message>
    <message>
        <source>Receipt number</source>
        <translation>Número de recibo</translation>
    </message>
    <message>
        <source>Tax ID</source>
        <translation>NIF</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notas</translation>
    </message>
    <message>
        <source>Tags</source>
        <translation>Etiquetas</translation>
    </message>
    <message>
        <source>Warranty</source>
        <translation>Garantía</translation>
    </message>
    <message>
        <source>Pay by and paid</source>
        <translation>Pagar antes del y pagado</translation>
    </message>
    <message>
        <source>To pay</source>
        <translation>Por pagar</translation>
    </message>
    <message>
        <source>Receipt image</source>
        <translation>Imagen del recibo</translation>
    </message>
</context>
<context>
    <name>ReceiptGridMenu</name>
    <message>
        <source>View Receipt</source>
        <translation>Ver recibo</translation>
    </message>
    <message>
        <source>Quick Look</source>
        <translation>Vista rápida</translation>
    </message>
    <message numerus="yes">
        <source>Combine %1 Receipts</source>
        <translation>
            <numerusform>Combinar %1 recibo</numerusform>
            <numerusform>Combinar %1 recibos</numerusform>
        </translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Duplicar</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurar</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
</context>
<context>
    <name>ReceiptList</name>
    <message>
        <source>Merchant</source>
        <translation>Comercio</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Fecha</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Categoría</translation>
    </message>
    <message>
        <source>Book</source>
        <translation>Libro</translation>
    </message>
    <message>
        <source>Warranty Until</source>
        <translation>Garantía hasta</translation>
    </message>
    <message>
        <source>Paid With</source>
        <translation>Pagado con</translation>
    </message>
    <message>
        <source>Tax</source>
        <translation>Impuesto</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notas</translation>
    </message>
    <message>
        <source>Tags</source>
        <translation>Etiquetas</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>Nombre del archivo</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>Return By</source>
        <translation>Devolver antes del</translation>
    </message>
    <message>
        <source>Pay By</source>
        <translation>Pagar antes del</translation>
    </message>
    <message>
        <source>Date Added</source>
        <translation>Fecha de alta</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Total</translation>
    </message>
</context>
<context>
    <name>ReceiptListMenu</name>
    <message>
        <source>Open Attachment</source>
        <translation>Abrir archivo adjunto</translation>
    </message>
    <message>
        <source>Open in Another Program</source>
        <translation>Abrir en otro programa</translation>
    </message>
    <message>
        <source>Revert to Original…</source>
        <translation>Volver al original…</translation>
    </message>
    <message>
        <source>Quick Look</source>
        <translation>Vista rápida</translation>
    </message>
    <message>
        <source>Add to Folder</source>
        <translation>Añadir a la carpeta</translation>
    </message>
    <message>
        <source>Mark as Paid</source>
        <translation>Marcar como pagado</translation>
    </message>
    <message>
        <source>Mark as Not Paid</source>
        <translation>Marcar como no pagado</translation>
    </message>
    <message>
        <source>Move to</source>
        <translation>Mover a</translation>
    </message>
    <message>
        <source>Copy to</source>
        <translation>Copiar a</translation>
    </message>
    <message>
        <source>Mark as Reviewed</source>
        <translation>Marcar como revisado</translation>
    </message>
    <message>
        <source>Remove from Folder</source>
        <translation>Quitar de la carpeta</translation>
    </message>
    <message numerus="yes">
        <source>Combine %1 Receipts</source>
        <translation>
            <numerusform>Combinar %1 recibo</numerusform>
            <numerusform>Combinar %1 recibos</numerusform>
        </translation>
    </message>
    <message>
        <source>The receipt highest in the list keeps its details and gets the others’ files; the others go to Recently Deleted.</source>
        <translation>El recibo más alto de la lista conserva sus datos y recibe los archivos de los demás; los demás van a Eliminados recientemente.</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Duplicar</translation>
    </message>
    <message>
        <source>View Receipt</source>
        <translation>Ver recibo</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurar</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Delete Immediately…</source>
        <translation>Eliminar inmediatamente…</translation>
    </message>
</context>
<context>
    <name>ScannerFolder</name>
    <message>
        <source>Choose the folder your scanner’s app saves scans to (in ScanSnap Home, the profile’s Save to folder).</source>
        <translation>Elija la carpeta en la que la aplicación de su escáner guarda los escaneos (en ScanSnap Home, la carpeta «Guardar en» del perfil).</translation>
    </message>
    <message>
        <source>Choose</source>
        <translation>Elegir</translation>
    </message>
</context>
<context>
    <name>SheetSupport</name>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>SidebarActions</name>
    <message numerus="yes">
        <source>It is taken off %1 receipts. The receipts themselves stay as they are.</source>
        <translation>
            <numerusform>Se quita de %1 recibo. El recibo en sí queda como está.</numerusform>
            <numerusform>Se quita de %1 recibos. Los recibos en sí quedan como están.</numerusform>
        </translation>
    </message>
    <message>
        <source>No receipts have this tag.</source>
        <translation>Ningún recibo tiene esta etiqueta.</translation>
    </message>
    <message>
        <source>Delete the tag “%1”?</source>
        <translation>¿Eliminar la etiqueta «%1»?</translation>
    </message>
    <message>
        <source>Delete Tag</source>
        <translation>Eliminar etiqueta</translation>
    </message>
</context>
<context>
    <name>qb::ui::AgentCommands</name>
    <message numerus="yes">
        <source>Add %n Receipts</source>
        <translation>
            <numerusform>Nuevo recibo</numerusform>
            <numerusform>Añadir %n recibos</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Edit %n Receipts</source>
        <translation>
            <numerusform>Editar recibo</numerusform>
            <numerusform>Editar %n recibos</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Receipts</source>
        <translation>
            <numerusform>Eliminar recibo</numerusform>
            <numerusform>Eliminar %n recibos</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Restore %n Receipts</source>
        <translation>
            <numerusform>Restaurar recibo</numerusform>
            <numerusform>Restaurar %n recibos</numerusform>
        </translation>
    </message>
    <message>
        <source>Rename Book</source>
        <translation>Cambiar nombre del libro</translation>
    </message>
    <message>
        <source>New Book</source>
        <translation>Nuevo libro</translation>
    </message>
    <message>
        <source>Rename Category</source>
        <translation>Cambiar nombre de la categoría</translation>
    </message>
    <message>
        <source>New Category</source>
        <translation>Nueva categoría</translation>
    </message>
    <message>
        <source>Rename Tag</source>
        <translation>Cambiar nombre de la etiqueta</translation>
    </message>
    <message>
        <source>New Tag</source>
        <translation>Nueva etiqueta</translation>
    </message>
    <message>
        <source>Rename Folder</source>
        <translation>Cambiar nombre de la carpeta</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>Nueva carpeta</translation>
    </message>
</context>
<context>
    <name>qb::ui::AgentSettingsView</name>
    <message>
        <source>Do Nothing (Off)</source>
        <translation>No hacer nada (desactivado)</translation>
    </message>
    <message>
        <source>Only Read the Library</source>
        <translation>Solo leer la biblioteca</translation>
    </message>
    <message>
        <source>Read and Change the Library</source>
        <translation>Leer y cambiar la biblioteca</translation>
    </message>
    <message>
        <source>AI Agents Can</source>
        <translation>Los agentes de IA pueden</translation>
    </message>
    <message>
        <source>An agent works through Tallyworth, on this computer only, so each command is one Undo step. It can move receipts to Recently Deleted, but it can never delete anything for good.</source>
        <translation>Un agente trabaja a través de Tallyworth, solo en este ordenador, así que cada orden es un paso de Deshacer. Puede mover recibos a Eliminados recientemente, pero nunca puede eliminar nada definitivamente.</translation>
    </message>
    <message>
        <source>Set Up an Agent</source>
        <translation>Configurar un agente</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copiar</translation>
    </message>
</context>
<context>
    <name>qb::ui::AgentSetup</name>
    <message>
        <source>Claude Code</source>
        <translation>Claude Code</translation>
    </message>
    <message>
        <source>Paste in Terminal.</source>
        <translation>Péguelo en Terminal.</translation>
    </message>
    <message>
        <source>Codex</source>
        <translation>Codex</translation>
    </message>
    <message>
        <source>Other MCP Apps</source>
        <translation>Otras aplicaciones MCP</translation>
    </message>
    <message>
        <source>Add to the app&apos;s MCP settings.</source>
        <translation>Añádalo a los ajustes MCP de la aplicación.</translation>
    </message>
    <message>
        <source>Command Line</source>
        <translation>Línea de órdenes</translation>
    </message>
    <message>
        <source>Paste in Terminal, then run tallyworth help.</source>
        <translation>Péguelo en Terminal y ejecute tallyworth help.</translation>
    </message>
</context>
<context>
    <name>qb::ui::AmountStrip</name>
    <message numerus="yes">
        <source>+%1 more</source>
        <translation>
            <numerusform>+%1 más</numerusform>
            <numerusform>+%1 más</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::AttachmentPreview</name>
    <message>
        <source>Receipt image</source>
        <translation>Imagen del recibo</translation>
    </message>
    <message>
        <source>Open Attachment</source>
        <translation>Abrir archivo adjunto</translation>
    </message>
    <message>
        <source>No attachment</source>
        <translation>Sin archivo adjunto</translation>
    </message>
</context>
<context>
    <name>qb::ui::AttachmentStrip</name>
    <message>
        <source>Add Attachment…</source>
        <translation>Añadir archivo adjunto…</translation>
    </message>
    <message>
        <source>Move Left</source>
        <translation>Mover a la izquierda</translation>
    </message>
    <message>
        <source>Move Right</source>
        <translation>Mover a la derecha</translation>
    </message>
    <message>
        <source>Remove Attachment</source>
        <translation>Quitar archivo adjunto</translation>
    </message>
    <message>
        <source>Images and PDF Documents (*.pdf *.jpg *.jpeg *.png *.tif *.tiff *.heic *.heif *.gif)</source>
        <translation>Imágenes y documentos PDF (*.pdf *.jpg *.jpeg *.png *.tif *.tiff *.heic *.heif *.gif)</translation>
    </message>
</context>
<context>
    <name>qb::ui::AttachmentThumbnail</name>
    <message>
        <source>Attachment %1 of %2</source>
        <translation>Archivo adjunto %1 de %2</translation>
    </message>
</context>
<context>
    <name>qb::ui::BookEditor</name>
    <message>
        <source>Edit Book</source>
        <translation>Editar libro</translation>
    </message>
    <message>
        <source>New Book</source>
        <translation>Nuevo libro</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Optional: a person or business</source>
        <translation>Opcional: una persona o empresa</translation>
    </message>
    <message>
        <source>Owner</source>
        <translation>Titular</translation>
    </message>
    <message>
        <source>Tax year</source>
        <translation>Ejercicio fiscal</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>Objetivo</translation>
    </message>
    <message>
        <source>All receipts</source>
        <translation>Todos los recibos</translation>
    </message>
    <message>
        <source>Card and bank payments only</source>
        <translation>Solo pagos con tarjeta y bancarios</translation>
    </message>
    <message>
        <source>Target counts</source>
        <translation>El objetivo cuenta</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Ninguna</translation>
    </message>
    <message>
        <source>Default category</source>
        <translation>Categoría predeterminada</translation>
    </message>
    <message>
        <source>Type for new receipts</source>
        <translation>Tipo de los recibos nuevos</translation>
    </message>
    <message>
        <source>Receipts added while this book is open get this type, and receipts given this type are filed in this book.</source>
        <translation>Los recibos añadidos con este libro abierto reciben este tipo, y los recibos de este tipo se archivan en este libro.</translation>
    </message>
    <message>
        <source>Remind me how long to keep these records</source>
        <translation>Recordarme cuánto tiempo conservar estos registros</translation>
    </message>
    <message>
        <source>Keep until</source>
        <translation>Conservar hasta</translation>
    </message>
    <message>
        <source>Archived (hidden from the sidebar)</source>
        <translation>Archivado (oculto en la barra lateral)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Crear</translation>
    </message>
    <message>
        <source>None</source>
        <comment>no document type</comment>
        <translation>Ninguno</translation>
    </message>
</context>
<context>
    <name>qb::ui::BookField</name>
    <message>
        <source>None</source>
        <translation>Ninguno</translation>
    </message>
    <message>
        <source>Book</source>
        <translation>Libro</translation>
    </message>
</context>
<context>
    <name>qb::ui::BookHeader</name>
    <message>
        <source>Target reached</source>
        <translation>Objetivo alcanzado</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 de %2</translation>
    </message>
    <message>
        <source>At this pace: %1 by the end of %2</source>
        <translation>A este ritmo: %1 a finales de %2</translation>
    </message>
    <message>
        <source>%1 to go</source>
        <translation>Faltan %1</translation>
    </message>
</context>
<context>
    <name>qb::ui::BusinessField</name>
    <message>
        <source>Business expense</source>
        <translation>Gasto profesional</translation>
    </message>
</context>
<context>
    <name>qb::ui::CSVColumnStrip</name>
    <message>
        <source>Ignore</source>
        <translation>Ignorar</translation>
    </message>
</context>
<context>
    <name>qb::ui::CSVImportSheet</name>
    <message>
        <source>Windows Latin (1252)</source>
        <translation>Windows latino (1252)</translation>
    </message>
    <message>
        <source>Windows Greek (1253)</source>
        <translation>Windows griego (1253)</translation>
    </message>
    <message>
        <source>Mac Roman</source>
        <translation>Mac Roman</translation>
    </message>
    <message>
        <source>03/12/2025 (month first)</source>
        <translation>03/12/2025 (primero el mes)</translation>
    </message>
    <message>
        <source>12/03/2025 (day first)</source>
        <translation>12/03/2025 (primero el día)</translation>
    </message>
    <message>
        <source>Import CSV</source>
        <translation>Importar CSV</translation>
    </message>
    <message>
        <source>Import %1</source>
        <translation>Importar %1</translation>
    </message>
    <message>
        <source>Most totals in this file are negative: it may have been exported with negative amounts. The receipts are imported with the totals as written.</source>
        <translation>La mayoría de los totales de este archivo son negativos: puede que se exportara con importes negativos. Los recibos se importan con los totales tal como están.</translation>
    </message>
    <message>
        <source>Add to book</source>
        <translation>Añadir al libro</translation>
    </message>
    <message>
        <source>Text encoding</source>
        <translation>Codificación del texto</translation>
    </message>
    <message>
        <source>Dates</source>
        <translation>Fechas</translation>
    </message>
    <message>
        <source>Amounts</source>
        <translation>Importes</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Fecha</translation>
    </message>
    <message>
        <source>Merchant</source>
        <translation>Comercio</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Categoría</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>No Book</source>
        <translation>Sin libro</translation>
    </message>
    <message>
        <source>The values of “%1” are written as %2; Amounts stays at %3 as you chose.</source>
        <translation>Los valores de «%1» están escritos como %2; Importes se queda en %3, como ha elegido.</translation>
    </message>
    <message>
        <source>The values of “%1” are written as %2, so Amounts is set to %2.</source>
        <translation>Los valores de «%1» están escritos como %2, así que Importes pasa a %2.</translation>
    </message>
    <message>
        <source>No column title of this file was recognized. Below, choose what each column holds: a receipt needs at least its Total and its Date.</source>
        <translation>No se ha reconocido ningún título de columna de este archivo. Elija abajo qué contiene cada columna: un recibo necesita al menos su Total y su Fecha.</translation>
    </message>
    <message>
        <source>A receipt needs its Total and its Date: below, choose the columns that hold them.</source>
        <translation>Un recibo necesita su Total y su Fecha: elija abajo las columnas que los contienen.</translation>
    </message>
    <message numerus="yes">
        <source>%n rows with problems will be skipped.</source>
        <translation>
            <numerusform>Se omitirá %n fila con problemas.</numerusform>
            <numerusform>Se omitirán %n filas con problemas.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n receipts ready to import.</source>
        <translation>
            <numerusform>%n recibo listo para importar.</numerusform>
            <numerusform>%n recibos listos para importar.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Import %n Receipts</source>
        <translation>
            <numerusform>Importar %n recibo</numerusform>
            <numerusform>Importar %n recibos</numerusform>
        </translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Import finished</source>
        <translation>Importación terminada</translation>
    </message>
    <message>
        <source>Import failed</source>
        <translation>La importación ha fallado</translation>
    </message>
    <message>
        <source>Nothing was imported.</source>
        <translation>No se ha importado nada.</translation>
    </message>
    <message>
        <source>A Tallyworth export. Every field is imported; receipts already in the library are skipped.</source>
        <translation>Una exportación de Tallyworth. Se importan todos los campos; los recibos que ya están en la biblioteca se omiten.</translation>
    </message>
    <message>
        <source>A Quillbin 2 export: tax ID, number, merchant, date, notes, amount and category.</source>
        <translation>Una exportación de Quillbin 2: NIF, número, comercio, fecha, notas, importe y categoría.</translation>
    </message>
    <message>
        <source>A spreadsheet file. Check what each column holds.</source>
        <translation>Un archivo de hoja de cálculo. Compruebe qué contiene cada columna.</translation>
    </message>
    <message numerus="yes">
        <source>%n receipts imported.</source>
        <translation>
            <numerusform>%n recibo importado.</numerusform>
            <numerusform>%n recibos importados.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n were already in the library.</source>
        <translation>
            <numerusform>%n ya estaba en la biblioteca.</numerusform>
            <numerusform>%n ya estaban en la biblioteca.</numerusform>
        </translation>
    </message>
    <message>
        <source>New categories: %1</source>
        <translation>Categorías nuevas: %1</translation>
    </message>
    <message>
        <source>New books: %1</source>
        <translation>Libros nuevos: %1</translation>
    </message>
    <message>
        <source>New document types: %1</source>
        <translation>Tipos de documento nuevos: %1</translation>
    </message>
    <message>
        <source>New folders: %1</source>
        <translation>Carpetas nuevas: %1</translation>
    </message>
    <message>
        <source>New custom fields: %1</source>
        <translation>Campos personalizados nuevos: %1</translation>
    </message>
    <message>
        <source>%1 “%2” is not an amount</source>
        <translation>%1 «%2» no es un importe</translation>
    </message>
    <message>
        <source>%1 “%2” is not a date</source>
        <translation>%1 «%2» no es una fecha</translation>
    </message>
    <message>
        <source>%1 “%2” is not recognized</source>
        <translation>%1 «%2» no se reconoce</translation>
    </message>
    <message numerus="yes">
        <source>%n columns instead of 7</source>
        <translation>
            <numerusform>%n columna en lugar de 7</numerusform>
            <numerusform>%n columnas en lugar de 7</numerusform>
        </translation>
    </message>
    <message>
        <source>no amount</source>
        <translation>sin importe</translation>
    </message>
    <message>
        <source>no date</source>
        <translation>sin fecha</translation>
    </message>
    <message>
        <source>%1 is too long: %L2 characters, more than the %L3 a field holds</source>
        <translation>%1 es demasiado largo: %L2 caracteres, más de los %L3 que admite un campo</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n control characters removed</source>
        <translation>
            <numerusform>%1: %n carácter de control eliminado</numerusform>
            <numerusform>%1: %n caracteres de control eliminados</numerusform>
        </translation>
    </message>
    <message>
        <source>Line %1: %2</source>
        <translation>Línea %1: %2</translation>
    </message>
</context>
<context>
    <name>qb::ui::CaptureCoordinator</name>
    <message>
        <source>Item %1</source>
        <translation>Elemento %1</translation>
    </message>
    <message>
        <source>“%1” couldn’t be written: %2</source>
        <translation>No se ha podido escribir «%1»: %2</translation>
    </message>
    <message>
        <source>%1. Tallyworth keeps trying to save it</source>
        <translation>%1. Tallyworth sigue intentando guardarlo</translation>
    </message>
    <message>
        <source>%1 files couldn’t be saved yet (%2). Tallyworth keeps trying to save them</source>
        <translation>Aún no se han podido guardar %1 archivos (%2). Tallyworth sigue intentando guardarlos</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Correo electrónico</translation>
    </message>
    <message>
        <source>no renderer is available</source>
        <translation>no hay ningún motor de representación disponible</translation>
    </message>
</context>
<context>
    <name>qb::ui::CardForm</name>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Numbers</source>
        <translation>Números</translation>
    </message>
    <message>
        <source>Last 4 digits</source>
        <translation>Últimos 4 dígitos</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Añadir</translation>
    </message>
    <message>
        <source>Add a number</source>
        <translation>Añadir un número</translation>
    </message>
    <message>
        <source>The last 4 digits printed on the card, and for Apple Pay the last 4 digits of the Device Account Number on each iPhone and Apple Watch. Wallet shows that number in the card&apos;s details. A number can belong to one card only.</source>
        <translation>Los últimos 4 dígitos impresos en la tarjeta y, para Apple Pay, los últimos 4 dígitos del número de cuenta del dispositivo de cada iPhone y Apple Watch. Wallet muestra ese número en los datos de la tarjeta. Un número solo puede pertenecer a una tarjeta.</translation>
    </message>
    <message>
        <source>Remove this number</source>
        <translation>Quitar este número</translation>
    </message>
</context>
<context>
    <name>qb::ui::CardManager</name>
    <message>
        <source>New Card</source>
        <translation>Nueva tarjeta</translation>
    </message>
    <message>
        <source>Delete Card</source>
        <translation>Eliminar tarjeta</translation>
    </message>
    <message>
        <source>Cards</source>
        <translation>Tarjetas</translation>
    </message>
    <message>
        <source>Give a card a name and add every number it shows up under. Apple Pay uses a different number on each iPhone and Apple Watch, so one card often has several. Receipts then show the card&apos;s name, and so do exports. Click + to add one.</source>
        <translation>Dé un nombre a cada tarjeta y añada todos los números con los que aparece. Apple Pay usa un número distinto en cada iPhone y Apple Watch, así que una tarjeta suele tener varios. Los recibos muestran entonces el nombre de la tarjeta, y las exportaciones también. Haga clic en + para añadir una.</translation>
    </message>
    <message numerus="yes">
        <source>%n cards selected</source>
        <translation>
            <numerusform>%n tarjeta seleccionada</numerusform>
            <numerusform>%n tarjetas seleccionadas</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Cards…</source>
        <translation>
            <numerusform>Eliminar %n tarjeta…</numerusform>
            <numerusform>Eliminar %n tarjetas…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n cards?</source>
        <translation>
            <numerusform>¿Eliminar %n tarjeta?</numerusform>
            <numerusform>¿Eliminar %n tarjetas?</numerusform>
        </translation>
    </message>
    <message>
        <source>Receipts keep their card numbers. Only the names of the cards go.</source>
        <translation>Los recibos conservan sus números de tarjeta. Solo se quitan los nombres de las tarjetas.</translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Cards</source>
        <translation>
            <numerusform>Eliminar %n tarjeta</numerusform>
            <numerusform>Eliminar %n tarjetas</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::CategoryField</name>
    <message>
        <source>None</source>
        <translation>Ninguna</translation>
    </message>
    <message>
        <source>New Category…</source>
        <translation>Nueva categoría…</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Categoría</translation>
    </message>
</context>
<context>
    <name>qb::ui::CategoryForm</name>
    <message>
        <source>Archived (hidden from the sidebar and pickers)</source>
        <translation>Archivada (oculta en la barra lateral y los selectores)</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Symbol</source>
        <translation>Símbolo</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Ninguna</translation>
    </message>
    <message>
        <source>Tax form line</source>
        <translation>Línea del formulario fiscal</translation>
    </message>
    <message>
        <source>Deductible</source>
        <translation>Deducible</translation>
    </message>
</context>
<context>
    <name>qb::ui::CategoryManager</name>
    <message>
        <source>New Category</source>
        <translation>Nueva categoría</translation>
    </message>
    <message>
        <source>Delete Category</source>
        <translation>Eliminar categoría</translation>
    </message>
    <message>
        <source>Sort A to Z</source>
        <translation>Ordenar de la A a la Z</translation>
    </message>
    <message>
        <source>Put the categories in alphabetical order. Drag a category to move it.</source>
        <translation>Poner las categorías en orden alfabético. Arrastre una categoría para moverla.</translation>
    </message>
    <message>
        <source>Select a category</source>
        <translation>Seleccione una categoría</translation>
    </message>
    <message numerus="yes">
        <source>%n categories selected</source>
        <translation>
            <numerusform>%n categoría seleccionada</numerusform>
            <numerusform>%n categorías seleccionadas</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Categories…</source>
        <translation>
            <numerusform>Eliminar %n categoría…</numerusform>
            <numerusform>Eliminar %n categorías…</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::ColorSwatchRow</name>
    <message>
        <source>No Color</source>
        <translation>Sin color</translation>
    </message>
</context>
<context>
    <name>qb::ui::DayField</name>
    <message>
        <source>Calendar</source>
        <translation>Calendario</translation>
    </message>
</context>
<context>
    <name>qb::ui::DeleteBookDialog</name>
    <message>
        <source>Delete Book</source>
        <translation>Eliminar libro</translation>
    </message>
    <message>
        <source>Delete “%1”?</source>
        <translation>¿Eliminar «%1»?</translation>
    </message>
    <message numerus="yes">
        <source>%1 receipts are in this book.</source>
        <translation>
            <numerusform>Hay %1 recibo en este libro.</numerusform>
            <numerusform>Hay %1 recibos en este libro.</numerusform>
        </translation>
    </message>
    <message>
        <source>Move them to Recently Deleted</source>
        <translation>Moverlos a Eliminados recientemente</translation>
    </message>
    <message>
        <source>Move them to “%1”</source>
        <translation>Moverlos a «%1»</translation>
    </message>
</context>
<context>
    <name>qb::ui::DeleteCategoryDialog</name>
    <message>
        <source>Delete Category</source>
        <translation>Eliminar categoría</translation>
    </message>
    <message numerus="yes">
        <source>Delete %1 categories?</source>
        <translation>
            <numerusform>¿Eliminar %1 categoría?</numerusform>
            <numerusform>¿Eliminar %1 categorías?</numerusform>
        </translation>
    </message>
    <message>
        <source>Delete “%1”?</source>
        <translation>¿Eliminar «%1»?</translation>
    </message>
    <message numerus="yes">
        <source>Move their %1 receipts to</source>
        <translation>
            <numerusform>Mover su %1 recibo a</numerusform>
            <numerusform>Mover sus %1 recibos a</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Move its %1 receipts to</source>
        <translation>
            <numerusform>Mover su %1 recibo a</numerusform>
            <numerusform>Mover sus %1 recibos a</numerusform>
        </translation>
    </message>
    <message>
        <source>Leave them without a category</source>
        <translation>Dejarlos sin categoría</translation>
    </message>
    <message>
        <source>No receipts use them.</source>
        <translation>Ningún recibo las usa.</translation>
    </message>
    <message>
        <source>No receipts use it.</source>
        <translation>Ningún recibo la usa.</translation>
    </message>
    <message numerus="yes">
        <source>Delete %1 Categories</source>
        <translation>
            <numerusform>Eliminar %1 categoría</numerusform>
            <numerusform>Eliminar %1 categorías</numerusform>
        </translation>
    </message>
    <message>
        <source>They keep everything else and show up under “uncategorized”.</source>
        <translation>Conservan todo lo demás y aparecen en «sin categoría».</translation>
    </message>
    <message>
        <source>Books, merchants, recurring bills and rules that use these categories move with them.</source>
        <translation>Los libros, comercios, facturas recurrentes y reglas que usan estas categorías se mueven con ellos.</translation>
    </message>
    <message>
        <source>Books, merchants, recurring bills and rules that use this category move with them.</source>
        <translation>Los libros, comercios, facturas recurrentes y reglas que usan esta categoría se mueven con ellos.</translation>
    </message>
</context>
<context>
    <name>qb::ui::DeleteForeverDialog</name>
    <message numerus="yes">
        <source>Delete %1 receipts immediately?</source>
        <translation>
            <numerusform>¿Eliminar %1 recibo inmediatamente?</numerusform>
            <numerusform>¿Eliminar %1 recibos inmediatamente?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 receipts could not be deleted and are still in Recently Deleted. (%2)</source>
        <translation>
            <numerusform>%1 recibo no se ha podido eliminar y sigue en Eliminados recientemente. (%2)</numerusform>
            <numerusform>%1 recibos no se han podido eliminar y siguen en Eliminados recientemente. (%2)</numerusform>
        </translation>
    </message>
    <message>
        <source>Delete Immediately</source>
        <translation>Eliminar inmediatamente</translation>
    </message>
    <message>
        <source>They and their files are removed for good. This can’t be undone.</source>
        <translation>Se eliminan definitivamente junto con sus archivos. Esto no se puede deshacer.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Some receipts couldn’t be deleted</source>
        <translation>Algunos recibos no se han podido eliminar</translation>
    </message>
</context>
<context>
    <name>qb::ui::DocumentTypeField</name>
    <message>
        <source>Default</source>
        <translation>Predeterminado</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Tipo</translation>
    </message>
</context>
<context>
    <name>qb::ui::EditorFieldRows</name>
    <message>
        <source>Type</source>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>Merchant</source>
        <translation>Comercio</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Fecha</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>Tip</source>
        <translation>Propina</translation>
    </message>
    <message>
        <source>Tax</source>
        <translation>Impuesto</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Categoría</translation>
    </message>
    <message>
        <source>Book</source>
        <translation>Libro</translation>
    </message>
    <message>
        <source>Business expense</source>
        <translation>Gasto profesional</translation>
    </message>
    <message>
        <source>Paid with</source>
        <translation>Pagado con</translation>
    </message>
    <message>
        <source>Reimbursement</source>
        <translation>Reembolso</translation>
    </message>
    <message>
        <source>Return</source>
        <translation>Devolución</translation>
    </message>
    <message>
        <source>Receipt number</source>
        <translation>Número de recibo</translation>
    </message>
    <message>
        <source>Tax ID</source>
        <translation>NIF</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notas</translation>
    </message>
    <message>
        <source>Tags</source>
        <translation>Etiquetas</translation>
    </message>
    <message>
        <source>Warranty</source>
        <translation>Garantía</translation>
    </message>
    <message>
        <source>To pay</source>
        <translation>Por pagar</translation>
    </message>
</context>
<context>
    <name>qb::ui::ExportMenu</name>
    <message>
        <source>Export</source>
        <translation>Exportar</translation>
    </message>
    <message>
        <source>Excel Workbook…</source>
        <translation>Libro de Excel…</translation>
    </message>
    <message>
        <source>CSV…</source>
        <translation>CSV…</translation>
    </message>
    <message>
        <source>PDF Report…</source>
        <translation>Informe PDF…</translation>
    </message>
    <message>
        <source>Original Files…</source>
        <translation>Archivos originales…</translation>
    </message>
</context>
<context>
    <name>qb::ui::FolderEditor</name>
    <message>
        <source>Edit Smart Folder</source>
        <translation>Editar carpeta inteligente</translation>
    </message>
    <message>
        <source>Edit Folder</source>
        <translation>Editar carpeta</translation>
    </message>
    <message>
        <source>New Smart Folder</source>
        <translation>Nueva carpeta inteligente</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>Nueva carpeta</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Icon</source>
        <translation>Icono</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Descripción</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Crear</translation>
    </message>
    <message>
        <source>Smart Folder</source>
        <translation>Carpeta inteligente</translation>
    </message>
</context>
<context>
    <name>qb::ui::LibraryModel</name>
    <message>
        <source>This file is too large to import</source>
        <translation>Este archivo es demasiado grande para importarlo</translation>
    </message>
    <message>
        <source>Tallyworth imports CSV files of up to 200 MB. Split the file into smaller ones in your spreadsheet app and import them one by one.</source>
        <translation>Tallyworth importa archivos CSV de hasta 200 MB. Divida el archivo en otros más pequeños en su aplicación de hojas de cálculo e impórtelos uno a uno.</translation>
    </message>
    <message>
        <source>This file could not be opened</source>
        <translation>No se ha podido abrir este archivo</translation>
    </message>
    <message>
        <source>Nothing was imported. %1</source>
        <translation>No se ha importado nada. %1</translation>
    </message>
    <message>
        <source>This file could not be read as CSV</source>
        <translation>Este archivo no se ha podido leer como CSV</translation>
    </message>
    <message>
        <source>Save it from your spreadsheet app as CSV (comma or semicolon separated) and try again.</source>
        <translation>Guárdelo desde su aplicación de hojas de cálculo como CSV (separado por comas o por punto y coma) y vuelva a intentarlo.</translation>
    </message>
</context>
<context>
    <name>qb::ui::LibrarySidebar</name>
    <message>
        <source>Move to Top</source>
        <translation>Mover arriba del todo</translation>
    </message>
    <message>
        <source>Move Up</source>
        <translation>Subir</translation>
    </message>
    <message>
        <source>Move Down</source>
        <translation>Bajar</translation>
    </message>
    <message>
        <source>Move to Bottom</source>
        <translation>Mover abajo del todo</translation>
    </message>
    <message>
        <source>Edit Book…</source>
        <translation>Editar libro…</translation>
    </message>
    <message>
        <source>Delete Book…</source>
        <translation>Eliminar libro…</translation>
    </message>
    <message>
        <source>Rename…</source>
        <translation>Cambiar nombre…</translation>
    </message>
    <message>
        <source>Delete…</source>
        <translation>Eliminar…</translation>
    </message>
    <message>
        <source>Empty Recently Deleted…</source>
        <translation>Vaciar Eliminados recientemente…</translation>
    </message>
    <message>
        <source>Sort All Folders A to Z</source>
        <translation>Ordenar todas las carpetas de la A a la Z</translation>
    </message>
    <message>
        <source>New Folder Inside</source>
        <translation>Nueva carpeta dentro</translation>
    </message>
    <message>
        <source>New Smart Folder Inside</source>
        <translation>Nueva carpeta inteligente dentro</translation>
    </message>
    <message>
        <source>Edit Folder…</source>
        <translation>Editar carpeta…</translation>
    </message>
    <message>
        <source>Move To</source>
        <translation>Mover a</translation>
    </message>
    <message>
        <source>Top Level</source>
        <translation>Nivel superior</translation>
    </message>
    <message>
        <source>Sort A to Z</source>
        <translation>Ordenar de la A a la Z</translation>
    </message>
    <message>
        <source>Sort Folders Inside A to Z</source>
        <translation>Ordenar las carpetas interiores de la A a la Z</translation>
    </message>
    <message>
        <source>Delete “%1”?</source>
        <translation>¿Eliminar «%1»?</translation>
    </message>
    <message>
        <source>The folders inside it are deleted too. Receipts stay in your library and in their books.</source>
        <translation>También se eliminan las carpetas que contiene. Los recibos se quedan en su biblioteca y en sus libros.</translation>
    </message>
    <message>
        <source>Delete Folder</source>
        <translation>Eliminar carpeta</translation>
    </message>
</context>
<context>
    <name>qb::ui::LibraryToolbar</name>
    <message>
        <source>New Receipt</source>
        <translation>Nuevo recibo</translation>
    </message>
    <message>
        <source>New from Template</source>
        <translation>Nuevo a partir de plantilla</translation>
    </message>
    <message>
        <source>New receipt from a recurring bill or template</source>
        <translation>Nuevo recibo a partir de una factura recurrente o una plantilla</translation>
    </message>
    <message>
        <source>List</source>
        <translation>Lista</translation>
    </message>
    <message>
        <source>Grid</source>
        <translation>Cuadrícula</translation>
    </message>
    <message>
        <source>Show receipts as a list or a grid</source>
        <translation>Mostrar los recibos como lista o como cuadrícula</translation>
    </message>
    <message>
        <source>Show the receipts of one period</source>
        <translation>Mostrar los recibos de un periodo</translation>
    </message>
    <message>
        <source>Sort By</source>
        <translation>Ordenar por</translation>
    </message>
    <message>
        <source>Sort receipts</source>
        <translation>Ordenar los recibos</translation>
    </message>
    <message>
        <source>Save Search…</source>
        <translation>Guardar búsqueda…</translation>
    </message>
    <message>
        <source>Keep this search as a smart folder in the sidebar</source>
        <translation>Guardar esta búsqueda como carpeta inteligente en la barra lateral</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vista previa</translation>
    </message>
    <message>
        <source>Show or hide the selected receipt&apos;s file below the list</source>
        <translation>Mostrar u ocultar el archivo del recibo seleccionado bajo la lista</translation>
    </message>
    <message>
        <source>Inspector</source>
        <translation>Inspector</translation>
    </message>
    <message>
        <source>Show or hide the inspector</source>
        <translation>Mostrar u ocultar el inspector</translation>
    </message>
</context>
<context>
    <name>qb::ui::LibraryWindow</name>
    <message>
        <source>Library</source>
        <translation>Biblioteca</translation>
    </message>
    <message>
        <source>Only photos, PDFs and emails up to 100 MB can be imported: %1</source>
        <translation>Solo se pueden importar fotos, PDF y correos de hasta 100 MB: %1</translation>
    </message>
    <message>
        <source>Larger than 100 MB: %1</source>
        <translation>Más de 100 MB: %1</translation>
    </message>
    <message>
        <source>Not a file (a folder, a pipe or a device): %1</source>
        <translation>No es un archivo (es una carpeta, una tubería o un dispositivo): %1</translation>
    </message>
    <message>
        <source>Couldn’t be read: %1</source>
        <translation>No se ha podido leer: %1</translation>
    </message>
    <message>
        <source>Not a readable email message: %1</source>
        <translation>No es un mensaje de correo legible: %1</translation>
    </message>
    <message>
        <source>Email couldn’t be made into a PDF: %1</source>
        <translation>No se ha podido convertir el correo en PDF: %1</translation>
    </message>
    <message>
        <source>Emails become receipts of their own and can’t be added to one: %1</source>
        <translation>Los correos se convierten en recibos propios y no se pueden añadir a otro: %1</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <comment>a file&apos;s name and why</comment>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Some files were not imported</source>
        <translation>Algunos archivos no se han importado</translation>
    </message>
    <message>
        <source>Your latest changes are kept in this window but not saved yet. Make sure the disk has free space, then try again. (%1)</source>
        <translation>Sus últimos cambios se conservan en esta ventana, pero aún no se han guardado. Compruebe que el disco tiene espacio libre y vuelva a intentarlo. (%1)</translation>
    </message>
    <message>
        <source>Tallyworth couldn’t save your changes</source>
        <translation>Tallyworth no ha podido guardar sus cambios</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Reintentar</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>Ahora no</translation>
    </message>
</context>
<context>
    <name>qb::ui::ListFooter</name>
    <message numerus="yes">
        <source>%1 receipts</source>
        <translation>
            <numerusform>%1 recibo</numerusform>
            <numerusform>%1 recibos</numerusform>
        </translation>
    </message>
    <message>
        <source>Searching…</source>
        <translation>Buscando…</translation>
    </message>
    <message>
        <source>Reading %1</source>
        <translation>Leyendo %1</translation>
    </message>
    <message>
        <source>Importing %1 of %2</source>
        <translation>Importando %1 de %2</translation>
    </message>
    <message numerus="yes">
        <source>%1 selected</source>
        <translation>
            <numerusform>%1 seleccionado</numerusform>
            <numerusform>%1 seleccionados</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::MerchantField</name>
    <message>
        <source>Merchant</source>
        <translation>Comercio</translation>
    </message>
</context>
<context>
    <name>qb::ui::MerchantForm</name>
    <message>
        <source>Is this a bill you pay regularly?</source>
        <translation>¿Es una factura que paga con regularidad?</translation>
    </message>
    <message>
        <source>It came from Quillbin 2 as a template. A bill is listed in Recurring Bills every time it is due; otherwise it stays an ordinary merchant, which still fills in its details when you type it.</source>
        <translation>Llegó de Quillbin 2 como plantilla. Una factura aparece en Facturas recurrentes cada vez que vence; si no, queda como un comercio normal, que sigue rellenando sus datos cuando lo escribe.</translation>
    </message>
    <message>
        <source>Every Month</source>
        <translation>Cada mes</translation>
    </message>
    <message>
        <source>Every 3 Months</source>
        <translation>Cada 3 meses</translation>
    </message>
    <message>
        <source>Every Year</source>
        <translation>Cada año</translation>
    </message>
    <message>
        <source>Not a Bill</source>
        <translation>No es una factura</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message numerus="yes">
        <source>Renaming also renames its %n receipts. The old name is kept, so receipts read under it still match.</source>
        <translation>
            <numerusform>Cambiar el nombre también cambia el de su %n recibo. El nombre anterior se conserva, así que los recibos leídos con él siguen coincidiendo.</numerusform>
            <numerusform>Cambiar el nombre también cambia el de sus %n recibos. El nombre anterior se conserva, así que los recibos leídos con él siguen coincidiendo.</numerusform>
        </translation>
    </message>
    <message>
        <source>Tax ID</source>
        <translation>NIF</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Ninguna</translation>
    </message>
    <message>
        <source>Default category</source>
        <translation>Categoría predeterminada</translation>
    </message>
    <message>
        <source>Default amount</source>
        <translation>Importe predeterminado</translation>
    </message>
    <message>
        <source>Default tax rate (%)</source>
        <translation>Tipo impositivo predeterminado (%)</translation>
    </message>
    <message>
        <source>Not set</source>
        <translation>Sin definir</translation>
    </message>
    <message>
        <source>Business</source>
        <translation>Profesional</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>Personal</translation>
    </message>
    <message>
        <source>Usually</source>
        <translation>Normalmente</translation>
    </message>
    <message>
        <source>Receipts</source>
        <translation>Recibos</translation>
    </message>
    <message>
        <source>Recurring bill</source>
        <translation>Factura recurrente</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Nunca</translation>
    </message>
    <message>
        <source>Every month</source>
        <translation>Cada mes</translation>
    </message>
    <message>
        <source>Every 3 months</source>
        <translation>Cada 3 meses</translation>
    </message>
    <message>
        <source>Every year</source>
        <translation>Cada año</translation>
    </message>
    <message>
        <source>Repeats</source>
        <translation>Se repite</translation>
    </message>
    <message>
        <source>First bill</source>
        <translation>Primera factura</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Terminada</translation>
    </message>
    <message>
        <source>Last bill</source>
        <translation>Última factura</translation>
    </message>
    <message>
        <source>End of the month</source>
        <translation>Fin de mes</translation>
    </message>
    <message>
        <source>Usually arrives by day</source>
        <translation>Suele llegar antes del día</translation>
    </message>
    <message>
        <source>Book</source>
        <translation>Libro</translation>
    </message>
    <message>
        <source>Names this merchant’s receipts are read under, separated by commas</source>
        <translation>Nombres con los que se leen los recibos de este comercio, separados por comas</translation>
    </message>
    <message>
        <source>Other names</source>
        <translation>Otros nombres</translation>
    </message>
    <message>
        <source>A recurring bill is listed in Recurring Bills every time it is due, so you can see when its receipt is missing.</source>
        <translation>Una factura recurrente aparece en Facturas recurrentes cada vez que vence, para que vea cuándo falta su recibo.</translation>
    </message>
    <message>
        <source>Merge into “%1”?</source>
        <translation>¿Fusionar con «%1»?</translation>
    </message>
    <message>
        <source>A merchant with this name already exists. Its receipts and the ones of “%1” become one merchant, which remembers both names.</source>
        <translation>Ya existe un comercio con este nombre. Sus recibos y los de «%1» pasan a ser un solo comercio, que recuerda los dos nombres.</translation>
    </message>
    <message>
        <source>Merge</source>
        <translation>Fusionar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Merge Merchants</source>
        <translation>Fusionar comercios</translation>
    </message>
    <message>
        <source>Rename Merchant</source>
        <translation>Cambiar nombre del comercio</translation>
    </message>
    <message>
        <source>None</source>
        <comment>no book</comment>
        <translation>Ninguno</translation>
    </message>
</context>
<context>
    <name>qb::ui::MerchantManager</name>
    <message>
        <source>Filter</source>
        <translation>Filtrar</translation>
    </message>
    <message>
        <source>Delete Merchant</source>
        <translation>Eliminar comercio</translation>
    </message>
    <message>
        <source>Recurring bill</source>
        <translation>Factura recurrente</translation>
    </message>
    <message>
        <source>Recurring bill: listed in Recurring Bills every time it is due</source>
        <translation>Factura recurrente: aparece en Facturas recurrentes cada vez que vence</translation>
    </message>
    <message>
        <source>Template</source>
        <translation>Plantilla</translation>
    </message>
    <message>
        <source>Template from Quillbin 2: select it to say whether it is a bill you pay regularly</source>
        <translation>Plantilla de Quillbin 2: selecciónela para indicar si es una factura que paga con regularidad</translation>
    </message>
    <message>
        <source>Select a merchant</source>
        <translation>Seleccione un comercio</translation>
    </message>
    <message>
        <source>Merchants are added as you enter receipts. Pin one to use it as a template.</source>
        <translation>Los comercios se añaden al introducir recibos. Fije uno para usarlo como plantilla.</translation>
    </message>
    <message numerus="yes">
        <source>%n merchants selected</source>
        <translation>
            <numerusform>%n comercio seleccionado</numerusform>
            <numerusform>%n comercios seleccionados</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Merchants…</source>
        <translation>
            <numerusform>Eliminar %n comercio…</numerusform>
            <numerusform>Eliminar %n comercios…</numerusform>
        </translation>
    </message>
    <message>
        <source>Delete “%1”?</source>
        <translation>¿Eliminar «%1»?</translation>
    </message>
    <message>
        <source>Its receipts keep the merchant name. What Tallyworth learned about it (usual category and details) is forgotten, and it is no longer a template.</source>
        <translation>Sus recibos conservan el nombre del comercio. Lo que Tallyworth aprendió de él (categoría y datos habituales) se olvida, y deja de ser una plantilla.</translation>
    </message>
    <message numerus="yes">
        <source>Delete %n merchants?</source>
        <translation>
            <numerusform>¿Eliminar %n comercio?</numerusform>
            <numerusform>¿Eliminar %n comercios?</numerusform>
        </translation>
    </message>
    <message>
        <source>Their receipts keep the merchant names. What Tallyworth learned about them (usual categories and details) is forgotten, and none of them is a template any more.</source>
        <translation>Sus recibos conservan los nombres de los comercios. Lo que Tallyworth aprendió de ellos (categorías y datos habituales) se olvida, y ninguno sigue siendo una plantilla.</translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Merchants</source>
        <translation>
            <numerusform>Eliminar %n comercio</numerusform>
            <numerusform>Eliminar %n comercios</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::NewCategorySheet</name>
    <message>
        <source>New Category</source>
        <translation>Nueva categoría</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Ninguna</translation>
    </message>
    <message>
        <source>Tax form line</source>
        <translation>Línea del formulario fiscal</translation>
    </message>
    <message>
        <source>Symbol, color and deductible percentage can be changed in Settings &gt; Categories.</source>
        <translation>El símbolo, el color y el porcentaje deducible se cambian en Ajustes &gt; Categorías.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Crear</translation>
    </message>
</context>
<context>
    <name>qb::ui::NewTagSheet</name>
    <message>
        <source>Create</source>
        <translation>Crear</translation>
    </message>
    <message>
        <source>New Tag</source>
        <translation>Nueva etiqueta</translation>
    </message>
</context>
<context>
    <name>qb::ui::NotesEditor</name>
    <message>
        <source>Notes</source>
        <translation>Notas</translation>
    </message>
</context>
<context>
    <name>qb::ui::OnboardingView</name>
    <message>
        <source>One question before you start</source>
        <translation>Una pregunta antes de empezar</translation>
    </message>
    <message>
        <source>You can change this at any time in Settings.</source>
        <translation>Puede cambiarlo en cualquier momento en Ajustes.</translation>
    </message>
    <message>
        <source>Do you get paid back for some expenses?</source>
        <translation>¿Le reembolsan algunos gastos?</translation>
    </message>
    <message>
        <source>For example expense reports for your employer, costs you bill to clients, or medical bills you pay yourself and claim from an HSA later. Tallyworth then lets you mark receipts as To Be Reimbursed and lists what you are still owed.</source>
        <translation>Por ejemplo, notas de gastos para su empresa, costes que factura a clientes o gastos médicos que paga usted y reclama después a una HSA. Tallyworth le permite entonces marcar recibos como Por reembolsar y lista lo que aún le deben.</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuar</translation>
    </message>
</context>
<context>
    <name>qb::ui::PaidWithField</name>
    <message>
        <source>Card ending in</source>
        <translation>Tarjeta terminada en</translation>
    </message>
    <message>
        <source>Paid with</source>
        <translation>Pagado con</translation>
    </message>
</context>
<context>
    <name>qb::ui::PayByField</name>
    <message>
        <source>To pay</source>
        <translation>Por pagar</translation>
    </message>
    <message>
        <source>The Pay By date has passed.</source>
        <translation>La fecha límite de pago ha pasado.</translation>
    </message>
    <message>
        <source>Pay by</source>
        <translation>Pagar antes del</translation>
    </message>
    <message>
        <source>Paid</source>
        <translation>Pagado</translation>
    </message>
    <message>
        <source>Paid on</source>
        <translation>Pagado el</translation>
    </message>
</context>
<context>
    <name>qb::ui::PeriodMenu</name>
    <message>
        <source>All Dates</source>
        <translation>Todas las fechas</translation>
    </message>
</context>
<context>
    <name>qb::ui::PrintJob</name>
    <message>
        <source>The receipts couldn’t be printed</source>
        <translation>No se han podido imprimir los recibos</translation>
    </message>
    <message>
        <source>They couldn’t be read from the library: %1</source>
        <translation>No se han podido leer de la biblioteca: %1</translation>
    </message>
    <message>
        <source>The printer or file chosen in the print dialog couldn’t be written to.</source>
        <translation>No se ha podido escribir en la impresora o el archivo elegidos en el diálogo de impresión.</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Imprimir</translation>
    </message>
</context>
<context>
    <name>qb::ui::PrintProgressSheet</name>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Reading the receipts to print…</source>
        <translation>Leyendo los recibos para imprimir…</translation>
    </message>
    <message numerus="yes">
        <source>Preparing %1 of %2 receipts…</source>
        <translation>
            <numerusform>Preparando %1 de %2 recibo…</numerusform>
            <numerusform>Preparando %1 de %2 recibos…</numerusform>
        </translation>
    </message>
    <message>
        <source>Printing page %1 of %2…</source>
        <translation>Imprimiendo la página %1 de %2…</translation>
    </message>
</context>
<context>
    <name>qb::ui::ProgressSheet</name>
    <message numerus="yes">
        <source>Deleting %1 of %2 receipts…</source>
        <translation>
            <numerusform>Eliminando %1 de %2 recibo…</numerusform>
            <numerusform>Eliminando %1 de %2 recibos…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Updating %1 of %2 receipts…</source>
        <translation>
            <numerusform>Actualizando %1 de %2 recibo…</numerusform>
            <numerusform>Actualizando %1 de %2 recibos…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Moving %1 of %2 receipts…</source>
        <translation>
            <numerusform>Moviendo %1 de %2 recibo…</numerusform>
            <numerusform>Moviendo %1 de %2 recibos…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Copying %1 of %2 receipts…</source>
        <translation>
            <numerusform>Copiando %1 de %2 recibo…</numerusform>
            <numerusform>Copiando %1 de %2 recibos…</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::PurchaseDateField</name>
    <message>
        <source>Date</source>
        <translation>Fecha</translation>
    </message>
</context>
<context>
    <name>qb::ui::ReceiptActions</name>
    <message numerus="yes">
        <source>Delete %n Receipts</source>
        <translation>
            <numerusform>Eliminar %n recibo</numerusform>
            <numerusform>Eliminar %n recibos</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Restore %n Receipts</source>
        <translation>
            <numerusform>Restaurar %n recibo</numerusform>
            <numerusform>Restaurar %n recibos</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Combine %n Receipts</source>
        <translation>
            <numerusform>Combinar %n recibo</numerusform>
            <numerusform>Combinar %n recibos</numerusform>
        </translation>
    </message>
    <message>
        <source>Too many receipts to drag</source>
        <translation>Demasiados recibos para arrastrar</translation>
    </message>
    <message>
        <source>A drag takes at most %1 receipts. Select fewer, or file them with the receipt menus.</source>
        <translation>Se pueden arrastrar como máximo %1 recibos a la vez. Seleccione menos o archívelos con los menús de recibos.</translation>
    </message>
    <message>
        <source>The receipts couldn’t be moved.</source>
        <translation>No se han podido mover los recibos.</translation>
    </message>
    <message>
        <source>Not all of their files could be copied. The receipts are still here.</source>
        <translation>No se han podido copiar todos sus archivos. Los recibos siguen aquí.</translation>
    </message>
    <message>
        <source>The receipts couldn’t be copied.</source>
        <translation>No se han podido copiar los recibos.</translation>
    </message>
    <message>
        <source>The library they were to go into couldn’t be saved. The receipts are still here. (%1)</source>
        <translation>No se ha podido guardar la biblioteca a la que iban. Los recibos siguen aquí. (%1)</translation>
    </message>
    <message numerus="yes">
        <source>Move %n Receipts to “%1”</source>
        <translation>
            <numerusform>Mover %n recibo a «%1»</numerusform>
            <numerusform>Mover %n recibos a «%1»</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Copy %n Receipts to “%1”</source>
        <translation>
            <numerusform>Copiar %n recibo a «%1»</numerusform>
            <numerusform>Copiar %n recibos a «%1»</numerusform>
        </translation>
    </message>
    <message>
        <source>The transfer couldn’t be undone.</source>
        <translation>No se ha podido deshacer el traslado.</translation>
    </message>
    <message>
        <source>The library the receipts came from couldn’t be opened, so their copies stay. Open both libraries, then choose Redo and Undo again.</source>
        <translation>No se ha podido abrir la biblioteca de la que venían los recibos, así que sus copias se quedan. Abra las dos bibliotecas y elija Rehacer y después Deshacer otra vez.</translation>
    </message>
    <message>
        <source>The library of the copies couldn’t be opened. Open both libraries, then choose Redo and Undo again.</source>
        <translation>No se ha podido abrir la biblioteca de las copias. Abra las dos bibliotecas y elija Rehacer y después Deshacer otra vez.</translation>
    </message>
    <message>
        <source>The library the receipts came from couldn’t be saved.</source>
        <translation>No se ha podido guardar la biblioteca de la que venían los recibos.</translation>
    </message>
    <message>
        <source>The transfer was undone in part.</source>
        <translation>El traslado se ha deshecho en parte.</translation>
    </message>
    <message>
        <source>The receipts are back, but their copies stay in the library that couldn’t be opened.</source>
        <translation>Los recibos han vuelto, pero sus copias se quedan en la biblioteca que no se ha podido abrir.</translation>
    </message>
    <message>
        <source>The transfer couldn’t be redone.</source>
        <translation>No se ha podido rehacer el traslado.</translation>
    </message>
    <message>
        <source>Its copies are still in the library that couldn’t be opened.</source>
        <translation>Sus copias siguen en la biblioteca que no se ha podido abrir.</translation>
    </message>
    <message>
        <source>Open both libraries and try again.</source>
        <translation>Abra las dos bibliotecas y vuelva a intentarlo.</translation>
    </message>
    <message>
        <source>The book couldn’t be deleted.</source>
        <translation>No se ha podido eliminar el libro.</translation>
    </message>
    <message>
        <source>The category couldn’t be deleted.</source>
        <translation>No se ha podido eliminar la categoría.</translation>
    </message>
    <message>
        <source>The categories couldn’t be deleted.</source>
        <translation>No se han podido eliminar las categorías.</translation>
    </message>
    <message>
        <source>The tag couldn’t be deleted.</source>
        <translation>No se ha podido eliminar la etiqueta.</translation>
    </message>
    <message numerus="yes">
        <source>%n receipts could not be changed and are still in the book, which was kept. (%1)</source>
        <translation>
            <numerusform>%n recibo no se ha podido cambiar y sigue en el libro, que se ha conservado. (%1)</numerusform>
            <numerusform>%n recibos no se han podido cambiar y siguen en el libro, que se ha conservado. (%1)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n receipts could not be changed and keep their category, which was kept. (%1)</source>
        <translation>
            <numerusform>%n recibo no se ha podido cambiar y conserva su categoría, que se ha conservado. (%1)</numerusform>
            <numerusform>%n recibos no se han podido cambiar y conservan su categoría, que se ha conservado. (%1)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n receipts could not be changed and still have the tag, which was kept. (%1)</source>
        <translation>
            <numerusform>%n recibo no se ha podido cambiar y sigue teniendo la etiqueta, que se ha conservado. (%1)</numerusform>
            <numerusform>%n recibos no se han podido cambiar y siguen teniendo la etiqueta, que se ha conservado. (%1)</numerusform>
        </translation>
    </message>
    <message>
        <source>The receipts could not be read.</source>
        <translation>No se han podido leer los recibos.</translation>
    </message>
</context>
<context>
    <name>qb::ui::ReceiptCardRow</name>
    <message>
        <source>Card</source>
        <translation>Tarjeta</translation>
    </message>
    <message>
        <source>New Card…</source>
        <translation>Nueva tarjeta…</translation>
    </message>
    <message>
        <source>Add to a Card</source>
        <translation>Añadir a una tarjeta</translation>
    </message>
    <message>
        <source>Choose a Card</source>
        <translation>Elegir una tarjeta</translation>
    </message>
    <message>
        <source>New Card</source>
        <translation>Nueva tarjeta</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Crear</translation>
    </message>
    <message>
        <source>A name for the card ending in %1, such as Chase Sapphire.</source>
        <translation>Un nombre para la tarjeta terminada en %1, como Chase Sapphire.</translation>
    </message>
</context>
<context>
    <name>qb::ui::ReceiptCells</name>
    <message>
        <source>Reading…</source>
        <translation>Leyendo…</translation>
    </message>
    <message>
        <source>No merchant</source>
        <translation>Sin comercio</translation>
    </message>
    <message>
        <source>Awaiting Refund</source>
        <translation>Esperando reembolso</translation>
    </message>
    <message>
        <source>The return deadline has passed</source>
        <translation>El plazo de devolución ha pasado</translation>
    </message>
    <message>
        <source>Paid</source>
        <translation>Pagado</translation>
    </message>
    <message>
        <source>Overdue</source>
        <translation>Vencido</translation>
    </message>
    <message>
        <source>Cash</source>
        <translation>Efectivo</translation>
    </message>
    <message>
        <source>Card</source>
        <translation>Tarjeta</translation>
    </message>
    <message>
        <source>Bank Transfer</source>
        <translation>Transferencia bancaria</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Otro</translation>
    </message>
</context>
<context>
    <name>qb::ui::ReceiptEditor</name>
    <message>
        <source>Needs Review</source>
        <translation>Por revisar</translation>
    </message>
    <message>
        <source>Confirm and Next</source>
        <translation>Confirmar y siguiente</translation>
    </message>
    <message>
        <source>Mark as reviewed and go to the next receipt to check (Ctrl+Return)</source>
        <translation>Marcar como revisado e ir al siguiente recibo por revisar (Ctrl+Intro)</translation>
    </message>
    <message>
        <source>Open the receipt’s QR link</source>
        <translation>Abrir el enlace QR del recibo</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Leer</translation>
    </message>
    <message>
        <source>Not read yet.</source>
        <translation>Aún no se ha leído.</translation>
    </message>
    <message>
        <source>Reading the receipt…</source>
        <translation>Leyendo el recibo…</translation>
    </message>
    <message>
        <source>Preparing text recognition. The first reading after installing or updating Tallyworth takes about a minute.</source>
        <translation>Preparando el reconocimiento de texto. La primera lectura después de instalar o actualizar Tallyworth tarda alrededor de un minuto.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>No amounts found. This may not be a receipt.</source>
        <translation>No se han encontrado importes. Puede que esto no sea un recibo.</translation>
    </message>
    <message>
        <source>Check the highlighted fields, then confirm.</source>
        <translation>Compruebe los campos resaltados y confirme.</translation>
    </message>
    <message>
        <source>Read automatically. Check the details, then confirm.</source>
        <translation>Leído automáticamente. Compruebe los datos y confirme.</translation>
    </message>
    <message>
        <source>Read Again</source>
        <translation>Volver a leer</translation>
    </message>
    <message>
        <source>Couldn’t read this receipt automatically.</source>
        <translation>No se ha podido leer este recibo automáticamente.</translation>
    </message>
    <message>
        <source>Show Both</source>
        <translation>Mostrar ambos</translation>
    </message>
    <message>
        <source>Show All %1</source>
        <translation>Mostrar los %1</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurar</translation>
    </message>
    <message>
        <source>Delete Immediately…</source>
        <translation>Eliminar inmediatamente…</translation>
    </message>
    <message>
        <source>No merchant</source>
        <translation>Sin comercio</translation>
    </message>
    <message>
        <source>Possibly a duplicate of “%1”: the same file.</source>
        <translation>Posible duplicado de «%1»: el mismo archivo.</translation>
    </message>
    <message>
        <source>Possibly a duplicate of “%1” and %2 more: the same file.</source>
        <translation>Posible duplicado de «%1» y %2 más: el mismo archivo.</translation>
    </message>
    <message>
        <source>Possibly a duplicate of “%1”: the same merchant, day and total.</source>
        <translation>Posible duplicado de «%1»: el mismo comercio, día y total.</translation>
    </message>
    <message>
        <source>Possibly a duplicate of “%1” and %2 more: the same merchant, day and total.</source>
        <translation>Posible duplicado de «%1» y %2 más: el mismo comercio, día y total.</translation>
    </message>
    <message>
        <source>In Recently Deleted. It will be removed for good on %1.</source>
        <translation>En Eliminados recientemente. Se eliminará definitivamente el %1.</translation>
    </message>
    <message>
        <source>No Category</source>
        <translation>Sin categoría</translation>
    </message>
    <message>
        <source>Confirm without a category?</source>
        <translation>¿Confirmar sin categoría?</translation>
    </message>
    <message>
        <source>It won’t appear in category totals or the tax summary until it has one.</source>
        <translation>No aparecerá en los totales por categoría ni en el resumen fiscal hasta que tenga una.</translation>
    </message>
    <message>
        <source>Confirm Anyway</source>
        <translation>Confirmar de todos modos</translation>
    </message>
    <message>
        <source>Confirm and Don’t Ask Again</source>
        <translation>Confirmar y no volver a preguntar</translation>
    </message>
    <message>
        <source>Choose a Category</source>
        <translation>Elegir una categoría</translation>
    </message>
</context>
<context>
    <name>qb::ui::ReceiptGrid</name>
    <message>
        <source>Reading…</source>
        <translation>Leyendo…</translation>
    </message>
    <message>
        <source>No merchant</source>
        <translation>Sin comercio</translation>
    </message>
    <message>
        <source>Receipts</source>
        <translation>Recibos</translation>
    </message>
    <message>
        <source>Reading the receipt</source>
        <translation>Leyendo el recibo</translation>
    </message>
    <message>
        <source>Needs review</source>
        <translation>Por revisar</translation>
    </message>
    <message>
        <source>Open Attachment</source>
        <translation>Abrir archivo adjunto</translation>
    </message>
</context>
<context>
    <name>qb::ui::ReceiptInspector</name>
    <message>
        <source>No Selection</source>
        <translation>Nada seleccionado</translation>
    </message>
    <message>
        <source>Select a receipt to see and edit it.</source>
        <translation>Seleccione un recibo para verlo y editarlo.</translation>
    </message>
</context>
<context>
    <name>qb::ui::ReceiptListEmptyState</name>
    <message>
        <source>No Results for “%1”</source>
        <translation>No hay resultados para «%1»</translation>
    </message>
    <message>
        <source>Check the spelling or try a new search.</source>
        <translation>Compruebe la ortografía o pruebe otra búsqueda.</translation>
    </message>
    <message>
        <source>No Results</source>
        <translation>No hay resultados</translation>
    </message>
    <message>
        <source>No receipts match these search filters.</source>
        <translation>Ningún recibo coincide con estos filtros de búsqueda.</translation>
    </message>
    <message>
        <source>Nothing in Recently Deleted</source>
        <translation>No hay nada en Eliminados recientemente</translation>
    </message>
    <message>
        <source>Deleted receipts stay here for 30 days.</source>
        <translation>Los recibos eliminados se quedan aquí 30 días.</translation>
    </message>
    <message>
        <source>No Receipts Yet</source>
        <translation>Aún no hay recibos</translation>
    </message>
    <message>
        <source>Drop photos or PDFs of receipts here, paste them, or import them (File &gt; Import Files…).</source>
        <translation>Suelte aquí fotos o PDF de recibos, péguelos o impórtelos (Archivo &gt; Importar archivos…).</translation>
    </message>
    <message>
        <source>All Caught Up</source>
        <translation>Todo al día</translation>
    </message>
    <message>
        <source>New receipts wait here until you check them.</source>
        <translation>Los recibos nuevos esperan aquí hasta que los revise.</translation>
    </message>
    <message>
        <source>Nothing Owed to You</source>
        <translation>No se le debe nada</translation>
    </message>
    <message>
        <source>Receipts marked To Be Reimbursed stay here until you are paid back.</source>
        <translation>Los recibos marcados Por reembolsar se quedan aquí hasta que le reembolsen.</translation>
    </message>
    <message>
        <source>Every Receipt Has Its File</source>
        <translation>Todos los recibos tienen su archivo</translation>
    </message>
    <message>
        <source>Receipts without a photo or PDF appear here.</source>
        <translation>Aquí aparecen los recibos sin foto ni PDF.</translation>
    </message>
    <message>
        <source>No Warranties</source>
        <translation>No hay garantías</translation>
    </message>
    <message>
        <source>Turn on Warranty for a receipt and set its date: it appears here.</source>
        <translation>Active Garantía en un recibo y ponga su fecha: aparecerá aquí.</translation>
    </message>
    <message>
        <source>Nothing to Return</source>
        <translation>Nada que devolver</translation>
    </message>
    <message>
        <source>Set a receipt’s Return to To Return: it stays here until the refund arrives.</source>
        <translation>Ponga la Devolución de un recibo en Por devolver: se quedará aquí hasta que llegue el reembolso.</translation>
    </message>
    <message>
        <source>Every Receipt Has a Category</source>
        <translation>Todos los recibos tienen categoría</translation>
    </message>
    <message>
        <source>Receipts without a category appear here.</source>
        <translation>Aquí aparecen los recibos sin categoría.</translation>
    </message>
    <message>
        <source>No Receipts Here Yet</source>
        <translation>Aún no hay recibos aquí</translation>
    </message>
    <message>
        <source>Drop photos or PDFs here, or drag receipts onto it in the sidebar.</source>
        <translation>Suelte aquí fotos o PDF, o arrastre recibos sobre ella en la barra lateral.</translation>
    </message>
    <message>
        <source>New Receipt</source>
        <translation>Nuevo recibo</translation>
    </message>
</context>
<context>
    <name>qb::ui::ReceiptTableModel</name>
    <message>
        <source>Reading the receipt</source>
        <translation>Leyendo el recibo</translation>
    </message>
    <message>
        <source>Needs review</source>
        <translation>Por revisar</translation>
    </message>
    <message>
        <source>Has attachment</source>
        <translation>Tiene archivo adjunto</translation>
    </message>
</context>
<context>
    <name>qb::ui::RefundLinkField</name>
    <message>
        <source>No merchant</source>
        <translation>Sin comercio</translation>
    </message>
    <message>
        <source>Refund for</source>
        <translation>Reembolso de</translation>
    </message>
    <message>
        <source>Unlink from Purchase</source>
        <translation>Desvincular de la compra</translation>
    </message>
    <message>
        <source>Choose Purchase</source>
        <translation>Elegir compra</translation>
    </message>
    <message>
        <source>Refund</source>
        <translation>Reembolso</translation>
    </message>
    <message>
        <source>%1 of %2, %3 kept</source>
        <translation>%1 de %2, %3 conservado</translation>
    </message>
    <message>
        <source>All of %1</source>
        <translation>Todo %1</translation>
    </message>
    <message>
        <source>Refunded</source>
        <translation>Reembolsado</translation>
    </message>
</context>
<context>
    <name>qb::ui::ReimbursementField</name>
    <message>
        <source>Reimbursement</source>
        <translation>Reembolso</translation>
    </message>
</context>
<context>
    <name>qb::ui::RenameSheet</name>
    <message>
        <source>Rename</source>
        <translation>Cambiar nombre</translation>
    </message>
    <message>
        <source>Another tag is called “%1”. The two become one tag, with the receipts of both.</source>
        <translation>Otra etiqueta se llama «%1». Las dos pasan a ser una sola etiqueta, con los recibos de ambas.</translation>
    </message>
    <message>
        <source>Merge</source>
        <translation>Fusionar</translation>
    </message>
</context>
<context>
    <name>qb::ui::ReturnField</name>
    <message>
        <source>The return deadline has passed.</source>
        <translation>El plazo de devolución ha pasado.</translation>
    </message>
    <message>
        <source>Return</source>
        <translation>Devolución</translation>
    </message>
    <message>
        <source>Return by</source>
        <translation>Devolver antes del</translation>
    </message>
    <message>
        <source>Returned on</source>
        <translation>Devuelto el</translation>
    </message>
    <message>
        <source>Refunded on</source>
        <translation>Reembolsado el</translation>
    </message>
</context>
<context>
    <name>qb::ui::RuleForm</name>
    <message>
        <source>On</source>
        <translation>Activada</translation>
    </message>
    <message>
        <source>Apply to Existing Receipts…</source>
        <translation>Aplicar a los recibos existentes…</translation>
    </message>
    <message>
        <source>The receipt’s text</source>
        <translation>El texto del recibo</translation>
    </message>
    <message>
        <source>The file’s name</source>
        <translation>El nombre del archivo</translation>
    </message>
    <message>
        <source>Look in</source>
        <translation>Buscar en</translation>
    </message>
    <message>
        <source>Set the merchant to</source>
        <translation>Poner como comercio</translation>
    </message>
    <message>
        <source>Don’t change</source>
        <translation>No cambiar</translation>
    </message>
    <message>
        <source>Set the category to</source>
        <translation>Poner como categoría</translation>
    </message>
    <message>
        <source>Put it in the book</source>
        <translation>Ponerlo en el libro</translation>
    </message>
    <message>
        <source>Upper and lower case and accents don’t matter. Rules run each time a receipt is read, and the merchant’s usual details are filled in too. Whether a rule’s merchant comes before a known merchant or the file’s name is set in Settings &gt; Reading. Rules never change what you typed.</source>
        <translation>Las mayúsculas, minúsculas y tildes no importan. Las reglas se aplican cada vez que se lee un recibo, y también se rellenan los datos habituales del comercio. Si el comercio de una regla va antes que un comercio conocido o que el nombre del archivo se decide en Ajustes &gt; Lectura. Las reglas nunca cambian lo que usted ha escrito.</translation>
    </message>
    <message>
        <source>When the file name contains</source>
        <translation>Cuando el nombre del archivo contiene</translation>
    </message>
    <message>
        <source>When the text contains</source>
        <translation>Cuando el texto contiene</translation>
    </message>
    <message numerus="yes">
        <source>Update %n receipts?</source>
        <translation>
            <numerusform>¿Actualizar %n recibo?</numerusform>
            <numerusform>¿Actualizar %n recibos?</numerusform>
        </translation>
    </message>
    <message>
        <source>Receipts whose file name contains “%1” get this rule’s merchant, category and book.</source>
        <translation>Los recibos cuyo nombre de archivo contiene «%1» reciben el comercio, la categoría y el libro de esta regla.</translation>
    </message>
    <message>
        <source>Receipts whose text contains “%1” get this rule’s merchant, category and book.</source>
        <translation>Los recibos cuyo texto contiene «%1» reciben el comercio, la categoría y el libro de esta regla.</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Actualizar</translation>
    </message>
    <message>
        <source>No receipts to change</source>
        <translation>No hay recibos que cambiar</translation>
    </message>
    <message>
        <source>No receipt contains this text, or they already have this merchant, category and book.</source>
        <translation>Ningún recibo contiene este texto, o ya tienen este comercio, esta categoría y este libro.</translation>
    </message>
    <message>
        <source>Apply Rule</source>
        <translation>Aplicar regla</translation>
    </message>
</context>
<context>
    <name>qb::ui::RuleManager</name>
    <message>
        <source>New Rule</source>
        <translation>Nueva regla</translation>
    </message>
    <message>
        <source>Delete Rule</source>
        <translation>Eliminar regla</translation>
    </message>
    <message>
        <source>File name: “%1”</source>
        <translation>Nombre del archivo: «%1»</translation>
    </message>
    <message>
        <source>Merchant: %1</source>
        <translation>Comercio: %1</translation>
    </message>
    <message>
        <source>Reading rules</source>
        <translation>Reglas de lectura</translation>
    </message>
    <message>
        <source>When a receipt&apos;s text or its file&apos;s name contains words you choose, a rule sets its merchant, and if you like its category and book. For example, “AMZN Mktp” is Amazon. Click + to add one.</source>
        <translation>Cuando el texto de un recibo o el nombre de su archivo contiene las palabras que usted elija, una regla asigna su comercio y, si lo desea, su categoría y su libro. Por ejemplo, «AMZN Mktp» es Amazon. Haga clic en + para añadir una.</translation>
    </message>
</context>
<context>
    <name>qb::ui::SaveStatus</name>
    <message>
        <source>The changes could not be written.</source>
        <translation>No se han podido escribir los cambios.</translation>
    </message>
</context>
<context>
    <name>qb::ui::SeveralSelected</name>
    <message>
        <source>Select just one to edit it.</source>
        <translation>Seleccione solo uno para editarlo.</translation>
    </message>
</context>
<context>
    <name>qb::ui::SidebarAddBar</name>
    <message>
        <source>Add a book, folder, category or tag</source>
        <translation>Añadir un libro, una carpeta, una categoría o una etiqueta</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Añadir</translation>
    </message>
    <message>
        <source>New Book…</source>
        <translation>Nuevo libro…</translation>
    </message>
    <message>
        <source>New Folder…</source>
        <translation>Nueva carpeta…</translation>
    </message>
    <message>
        <source>New Smart Folder…</source>
        <translation>Nueva carpeta inteligente…</translation>
    </message>
    <message>
        <source>New Category…</source>
        <translation>Nueva categoría…</translation>
    </message>
    <message>
        <source>New Tag…</source>
        <translation>Nueva etiqueta…</translation>
    </message>
</context>
<context>
    <name>qb::ui::SidebarModel</name>
    <message>
        <source>%1 of %2</source>
        <translation>%1 de %2</translation>
    </message>
    <message>
        <source>Library</source>
        <translation>Biblioteca</translation>
    </message>
    <message>
        <source>All Receipts</source>
        <translation>Todos los recibos</translation>
    </message>
    <message>
        <source>Needs Review</source>
        <translation>Por revisar</translation>
    </message>
    <message>
        <source>To Be Reimbursed</source>
        <translation>Por reembolsar</translation>
    </message>
    <message>
        <source>Returns</source>
        <translation>Devoluciones</translation>
    </message>
    <message>
        <source>Missing Attachment</source>
        <translation>Sin archivo adjunto</translation>
    </message>
    <message>
        <source>Warranties</source>
        <translation>Garantías</translation>
    </message>
    <message>
        <source>Insights</source>
        <translation>Estadísticas</translation>
    </message>
    <message>
        <source>Recurring Bills</source>
        <translation>Facturas recurrentes</translation>
    </message>
    <message>
        <source>Books</source>
        <translation>Libros</translation>
    </message>
    <message>
        <source>A book groups receipts: a tax year, a business, a person or an HSA. Drag receipts onto a book to file them.</source>
        <translation>Un libro agrupa recibos: un ejercicio fiscal, una empresa, una persona o una HSA. Arrastre recibos sobre un libro para archivarlos.</translation>
    </message>
    <message>
        <source>Click here or + at the bottom of the sidebar to add a book for a tax year, a business or a person.</source>
        <translation>Haga clic aquí o en + al pie de la barra lateral para añadir un libro para un ejercicio fiscal, una empresa o una persona.</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Carpetas</translation>
    </message>
    <message>
        <source>A receipt can be in any number of folders and stays in its book. A smart folder shows whatever matches the search it was made from.</source>
        <translation>Un recibo puede estar en cualquier número de carpetas y se queda en su libro. Una carpeta inteligente muestra todo lo que coincide con la búsqueda de la que se creó.</translation>
    </message>
    <message>
        <source>Categories</source>
        <translation>Categorías</translation>
    </message>
    <message>
        <source>Uncategorized</source>
        <translation>Sin categoría</translation>
    </message>
    <message>
        <source>Tags</source>
        <translation>Etiquetas</translation>
    </message>
    <message>
        <source>Recently Deleted</source>
        <translation>Eliminados recientemente</translation>
    </message>
    <message>
        <source>Made with a newer version of Tallyworth. Update Tallyworth on this computer to use it.</source>
        <translation>Creada con una versión más reciente de Tallyworth. Actualice Tallyworth en este ordenador para usarla.</translation>
    </message>
</context>
<context>
    <name>qb::ui::SortMenu</name>
    <message>
        <source>Sort By</source>
        <translation>Ordenar por</translation>
    </message>
    <message>
        <source>Then By</source>
        <translation>Después por</translation>
    </message>
    <message>
        <source>Date, Newest First</source>
        <translation>Fecha, más recientes primero</translation>
    </message>
    <message>
        <source>Date, Oldest First</source>
        <translation>Fecha, más antiguos primero</translation>
    </message>
    <message>
        <source>Merchant, A to Z</source>
        <translation>Comercio, de la A a la Z</translation>
    </message>
    <message>
        <source>Merchant, Z to A</source>
        <translation>Comercio, de la Z a la A</translation>
    </message>
    <message>
        <source>Amount, Highest First</source>
        <translation>Importe, más altos primero</translation>
    </message>
    <message>
        <source>Amount, Lowest First</source>
        <translation>Importe, más bajos primero</translation>
    </message>
    <message>
        <source>Recently Added</source>
        <translation>Añadidos recientemente</translation>
    </message>
    <message>
        <source>Added, Oldest First</source>
        <translation>Añadidos, más antiguos primero</translation>
    </message>
    <message>
        <source>Return By</source>
        <translation>Devolver antes del</translation>
    </message>
    <message>
        <source>Pay By</source>
        <translation>Pagar antes del</translation>
    </message>
    <message>
        <source>Card</source>
        <translation>Tarjeta</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notas</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Categoría</translation>
    </message>
    <message>
        <source>Book</source>
        <translation>Libro</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>Custom Field</source>
        <translation>Campo personalizado</translation>
    </message>
    <message>
        <source>Warranty Until</source>
        <translation>Garantía hasta</translation>
    </message>
    <message>
        <source>Tax</source>
        <translation>Impuesto</translation>
    </message>
    <message>
        <source>Tags</source>
        <translation>Etiquetas</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>Nombre del archivo</translation>
    </message>
</context>
<context>
    <name>qb::ui::StateTitles</name>
    <message>
        <source>Cash</source>
        <translation>Efectivo</translation>
    </message>
    <message>
        <source>Card</source>
        <translation>Tarjeta</translation>
    </message>
    <message>
        <source>Bank Transfer</source>
        <translation>Transferencia bancaria</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Otro</translation>
    </message>
    <message>
        <source>Not set</source>
        <translation>Sin definir</translation>
    </message>
    <message>
        <source>Deciding</source>
        <translation>Pendiente de decidir</translation>
    </message>
    <message>
        <source>To Return</source>
        <translation>Por devolver</translation>
    </message>
    <message>
        <source>Awaiting Refund</source>
        <translation>Esperando reembolso</translation>
    </message>
    <message>
        <source>Refunded</source>
        <translation>Reembolsado</translation>
    </message>
    <message>
        <source>Not Returning</source>
        <translation>No se devuelve</translation>
    </message>
    <message>
        <source>To Be Reimbursed</source>
        <translation>Por reembolsar</translation>
    </message>
    <message>
        <source>Reimbursed</source>
        <translation>Reembolsado</translation>
    </message>
    <message>
        <source>Not Reimbursable</source>
        <translation>No reembolsable</translation>
    </message>
</context>
<context>
    <name>qb::ui::TagForm</name>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Receipts</source>
        <translation>Recibos</translation>
    </message>
    <message>
        <source>A new name changes the tag on every receipt that has it. The name of another tag merges the two.</source>
        <translation>Un nombre nuevo cambia la etiqueta en todos los recibos que la tienen. El nombre de otra etiqueta fusiona las dos.</translation>
    </message>
    <message>
        <source>Choose a Tag</source>
        <translation>Elegir una etiqueta</translation>
    </message>
    <message>
        <source>Merge Into</source>
        <translation>Fusionar con</translation>
    </message>
</context>
<context>
    <name>qb::ui::TagManager</name>
    <message>
        <source>Filter</source>
        <translation>Filtrar</translation>
    </message>
    <message>
        <source>New Tag</source>
        <translation>Nueva etiqueta</translation>
    </message>
    <message>
        <source>Delete Tag</source>
        <translation>Eliminar etiqueta</translation>
    </message>
    <message>
        <source>No Tags</source>
        <translation>Sin etiquetas</translation>
    </message>
    <message>
        <source>Select a tag</source>
        <translation>Seleccione una etiqueta</translation>
    </message>
    <message>
        <source>Tags mark receipts with a client, a trip or anything else. Make one with + below, or type its name in a receipt&apos;s Tags in the inspector.</source>
        <translation>Las etiquetas marcan recibos con un cliente, un viaje o cualquier otra cosa. Cree una con + abajo, o escriba su nombre en las Etiquetas de un recibo en el inspector.</translation>
    </message>
    <message numerus="yes">
        <source>%n tags selected</source>
        <translation>
            <numerusform>%n etiqueta seleccionada</numerusform>
            <numerusform>%n etiquetas seleccionadas</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Tags…</source>
        <translation>
            <numerusform>Eliminar %n etiqueta…</numerusform>
            <numerusform>Eliminar %n etiquetas…</numerusform>
        </translation>
    </message>
    <message>
        <source>No receipts have these tags.</source>
        <translation>Ningún recibo tiene estas etiquetas.</translation>
    </message>
    <message numerus="yes">
        <source>They are taken off %n receipts. The receipts themselves stay as they are.</source>
        <translation>
            <numerusform>Se quitan de %n recibo. El recibo en sí queda como está.</numerusform>
            <numerusform>Se quitan de %n recibos. Los recibos en sí quedan como están.</numerusform>
        </translation>
    </message>
    <message>
        <source>Delete the tag “%1”?</source>
        <translation>¿Eliminar la etiqueta «%1»?</translation>
    </message>
    <message numerus="yes">
        <source>Delete %n tags?</source>
        <translation>
            <numerusform>¿Eliminar %n etiqueta?</numerusform>
            <numerusform>¿Eliminar %n etiquetas?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Tags</source>
        <translation>
            <numerusform>Eliminar %n etiqueta</numerusform>
            <numerusform>Eliminar %n etiquetas</numerusform>
        </translation>
    </message>
    <message>
        <source>Merge “%1” into “%2”?</source>
        <translation>¿Fusionar «%1» con «%2»?</translation>
    </message>
    <message>
        <source>Its receipts get “%1” instead, and smart folders that look for it look for that tag.</source>
        <translation>Sus recibos reciben «%1» en su lugar, y las carpetas inteligentes que la buscaban buscan esa etiqueta.</translation>
    </message>
    <message>
        <source>Merge</source>
        <translation>Fusionar</translation>
    </message>
    <message>
        <source>Merge Tags</source>
        <translation>Fusionar etiquetas</translation>
    </message>
    <message>
        <source>Merge Into</source>
        <translation>Fusionar con</translation>
    </message>
    <message>
        <source>Delete…</source>
        <translation>Eliminar…</translation>
    </message>
</context>
<context>
    <name>qb::ui::TagsField</name>
    <message>
        <source>Add a tag</source>
        <translation>Añadir una etiqueta</translation>
    </message>
    <message>
        <source>Remove tag %1</source>
        <translation>Quitar la etiqueta %1</translation>
    </message>
</context>
<context>
    <name>qb::ui::TaxField</name>
    <message>
        <source>Tax rate</source>
        <translation>Tipo impositivo</translation>
    </message>
    <message>
        <source>Tax</source>
        <translation>Impuesto</translation>
    </message>
    <message>
        <source>From the rate: %1</source>
        <translation>Según el tipo: %1</translation>
    </message>
</context>
<context>
    <name>qb::ui::TaxIDField</name>
    <message>
        <source>This AFM does not pass the check digit test.</source>
        <translation>Este AFM no supera la comprobación del dígito de control.</translation>
    </message>
    <message>
        <source>Tax ID</source>
        <translation>NIF</translation>
    </message>
</context>
<context>
    <name>qb::ui::TaxLineTitles</name>
    <message>
        <source>Advertising</source>
        <translation>Publicidad</translation>
    </message>
    <message>
        <source>Car and truck expenses</source>
        <translation>Gastos de coches y camiones</translation>
    </message>
    <message>
        <source>Commissions and fees</source>
        <translation>Comisiones y honorarios</translation>
    </message>
    <message>
        <source>Contract labor</source>
        <translation>Trabajo contratado</translation>
    </message>
    <message>
        <source>Depletion</source>
        <translation>Agotamiento</translation>
    </message>
    <message>
        <source>Depreciation</source>
        <translation>Amortización</translation>
    </message>
    <message>
        <source>Employee benefit programs</source>
        <translation>Programas de beneficios para empleados</translation>
    </message>
    <message>
        <source>Insurance (other than health)</source>
        <translation>Seguros (salvo de salud)</translation>
    </message>
    <message>
        <source>Mortgage interest</source>
        <translation>Intereses hipotecarios</translation>
    </message>
    <message>
        <source>Other interest</source>
        <translation>Otros intereses</translation>
    </message>
    <message>
        <source>Legal and professional services</source>
        <translation>Servicios jurídicos y profesionales</translation>
    </message>
    <message>
        <source>Office expense</source>
        <translation>Gastos de oficina</translation>
    </message>
    <message>
        <source>Pension and profit-sharing plans</source>
        <translation>Planes de pensiones y de participación en beneficios</translation>
    </message>
    <message>
        <source>Rent or lease: vehicles, machinery, equipment</source>
        <translation>Alquiler o arrendamiento: vehículos, maquinaria, equipos</translation>
    </message>
    <message>
        <source>Rent or lease: other business property</source>
        <translation>Alquiler o arrendamiento: otros bienes del negocio</translation>
    </message>
    <message>
        <source>Repairs and maintenance</source>
        <translation>Reparaciones y mantenimiento</translation>
    </message>
    <message>
        <source>Supplies</source>
        <translation>Suministros</translation>
    </message>
    <message>
        <source>Taxes and licenses</source>
        <translation>Impuestos y licencias</translation>
    </message>
    <message>
        <source>Travel</source>
        <translation>Viajes</translation>
    </message>
    <message>
        <source>Deductible meals</source>
        <translation>Comidas deducibles</translation>
    </message>
    <message>
        <source>Utilities</source>
        <translation>Servicios públicos</translation>
    </message>
    <message>
        <source>Wages</source>
        <translation>Salarios</translation>
    </message>
    <message>
        <source>Other expenses</source>
        <translation>Otros gastos</translation>
    </message>
    <message>
        <source>Business use of home</source>
        <translation>Uso profesional de la vivienda</translation>
    </message>
    <message>
        <source>Medical (personal)</source>
        <translation>Médicos (personal)</translation>
    </message>
</context>
<context>
    <name>qb::ui::TipCenter</name>
    <message>
        <source>Add your first receipt</source>
        <translation>Añada su primer recibo</translation>
    </message>
    <message>
        <source>Click + to type one in, then drop its photo or PDF on the attachment strip in the inspector.</source>
        <translation>Haga clic en + para escribir uno y suelte su foto o PDF en la tira de archivos adjuntos del inspector.</translation>
    </message>
    <message>
        <source>File receipts by dragging</source>
        <translation>Archive recibos arrastrándolos</translation>
    </message>
    <message>
        <source>Drag receipts onto a book, category or tag in the sidebar. Select several to move them together.</source>
        <translation>Arrastre recibos sobre un libro, una categoría o una etiqueta de la barra lateral. Seleccione varios para moverlos juntos.</translation>
    </message>
</context>
<context>
    <name>qb::ui::TipField</name>
    <message>
        <source>Tip</source>
        <translation>Propina</translation>
    </message>
</context>
<context>
    <name>qb::ui::TipView</name>
    <message>
        <source>Close Tip</source>
        <translation>Cerrar consejo</translation>
    </message>
</context>
<context>
    <name>qb::ui::TokenSearchField</name>
    <message>
        <source>Search</source>
        <translation>Buscar</translation>
    </message>
    <message>
        <source>Suggestions</source>
        <translation>Sugerencias</translation>
    </message>
    <message>
        <source>Search merchant, notes, number</source>
        <translation>Buscar comercio, notas, número</translation>
    </message>
</context>
<context>
    <name>qb::ui::TokenTitles</name>
    <message>
        <source>Deleted</source>
        <translation>Eliminado</translation>
    </message>
    <message>
        <source>Quarter %1, %2</source>
        <translation>Trimestre %1, %2</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Hoy</translation>
    </message>
    <message>
        <source>Last 12 Months</source>
        <translation>Últimos 12 meses</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Ayer</translation>
    </message>
    <message>
        <source>Business</source>
        <translation>Profesional</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>Personal</translation>
    </message>
    <message>
        <source>At least %1</source>
        <translation>Al menos %1</translation>
    </message>
    <message>
        <source>At most %1</source>
        <translation>Como máximo %1</translation>
    </message>
    <message>
        <source>Merchant contains “%1”</source>
        <translation>El comercio contiene «%1»</translation>
    </message>
    <message>
        <source>Category: %1</source>
        <translation>Categoría: %1</translation>
    </message>
    <message>
        <source>Book: %1</source>
        <translation>Libro: %1</translation>
    </message>
    <message>
        <source>Tag: %1</source>
        <translation>Etiqueta: %1</translation>
    </message>
    <message>
        <source>Type: %1</source>
        <translation>Tipo: %1</translation>
    </message>
    <message>
        <source>Card: %1</source>
        <translation>Tarjeta: %1</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>Possible Duplicates</source>
        <translation>Posibles duplicados</translation>
    </message>
    <message>
        <source>Uncategorized</source>
        <translation>Sin categoría</translation>
    </message>
    <message>
        <source>Return Overdue</source>
        <translation>Devolución vencida</translation>
    </message>
    <message>
        <source>To Pay</source>
        <translation>Por pagar</translation>
    </message>
    <message>
        <source>Payment Overdue</source>
        <translation>Pago vencido</translation>
    </message>
    <message>
        <source>Any text</source>
        <translation>Cualquier texto</translation>
    </message>
    <message>
        <source>Merchant</source>
        <translation>Comercio</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notas</translation>
    </message>
    <message>
        <source>Receipt number</source>
        <translation>Número de recibo</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Categoría</translation>
    </message>
    <message>
        <source>Book</source>
        <translation>Libro</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Etiqueta</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>Card</source>
        <translation>Tarjeta</translation>
    </message>
    <message>
        <source>Paid with</source>
        <translation>Pagado con</translation>
    </message>
    <message>
        <source>Return</source>
        <translation>Devolución</translation>
    </message>
    <message>
        <source>Reimbursement</source>
        <translation>Reembolso</translation>
    </message>
    <message>
        <source>Business expense</source>
        <translation>Gasto profesional</translation>
    </message>
    <message>
        <source>Needs review</source>
        <translation>Por revisar</translation>
    </message>
    <message>
        <source>Has an attachment</source>
        <translation>Tiene un archivo adjunto</translation>
    </message>
    <message>
        <source>Has a warranty</source>
        <translation>Tiene garantía</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>Tax</source>
        <translation>Impuesto</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Fecha</translation>
    </message>
    <message>
        <source>Date added</source>
        <translation>Fecha de alta</translation>
    </message>
    <message>
        <source>Pay by</source>
        <translation>Pagar antes del</translation>
    </message>
    <message>
        <source>To pay</source>
        <translation>Por pagar</translation>
    </message>
    <message>
        <source>Custom field</source>
        <translation>Campo personalizado</translation>
    </message>
    <message>
        <source>contains</source>
        <translation>contiene</translation>
    </message>
    <message>
        <source>does not contain</source>
        <translation>no contiene</translation>
    </message>
    <message>
        <source>is</source>
        <translation>es</translation>
    </message>
    <message>
        <source>is not</source>
        <translation>no es</translation>
    </message>
    <message>
        <source>is empty</source>
        <translation>está vacío</translation>
    </message>
    <message>
        <source>is not empty</source>
        <translation>no está vacío</translation>
    </message>
    <message>
        <source>is greater than</source>
        <translation>es mayor que</translation>
    </message>
    <message>
        <source>is less than</source>
        <translation>es menor que</translation>
    </message>
    <message>
        <source>is in the range</source>
        <translation>está en el intervalo</translation>
    </message>
    <message>
        <source>is before</source>
        <translation>es anterior a</translation>
    </message>
    <message>
        <source>is after</source>
        <translation>es posterior a</translation>
    </message>
    <message>
        <source>is in the last</source>
        <translation>está en los últimos</translation>
    </message>
    <message>
        <source>is yes</source>
        <translation>es sí</translation>
    </message>
    <message>
        <source>is no</source>
        <translation>es no</translation>
    </message>
    <message numerus="yes">
        <source>Last %1 Days</source>
        <translation>
            <numerusform>Último %1 día</numerusform>
            <numerusform>Últimos %1 días</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Any of %1 rules</source>
        <translation>
            <numerusform>Cualquiera de %1 regla</numerusform>
            <numerusform>Cualquiera de %1 reglas</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::TotalField</name>
    <message>
        <source>Total</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>Currency</source>
        <translation>Moneda</translation>
    </message>
</context>
<context>
    <name>qb::ui::UncertainHighlight</name>
    <message>
        <source>Check this value: it was read automatically and may be wrong.</source>
        <translation>Compruebe este valor: se ha leído automáticamente y puede ser incorrecto.</translation>
    </message>
</context>
<context>
    <name>qb::ui::WarrantyField</name>
    <message>
        <source>Warranty</source>
        <translation>Garantía</translation>
    </message>
    <message>
        <source>Warranty until</source>
        <translation>Garantía hasta</translation>
    </message>
</context>
<context>
    <name>qb::ui::WelcomeView</name>
    <message>
        <source>Reads your receipts</source>
        <translation>Lee sus recibos</translation>
    </message>
    <message>
        <source>Drop a PDF or a photo: the merchant, date, total and tax are filled in for you, on this computer.</source>
        <translation>Suelte un PDF o una foto: el comercio, la fecha, el total y el impuesto se rellenan solos, en este ordenador.</translation>
    </message>
    <message>
        <source>Needs Review</source>
        <translation>Por revisar</translation>
    </message>
    <message>
        <source>New receipts wait there until you check them, so nothing is filed by mistake.</source>
        <translation>Los recibos nuevos esperan ahí hasta que los revise, para que nada se archive por error.</translation>
    </message>
    <message>
        <source>Recurring Bills</source>
        <translation>Facturas recurrentes</translation>
    </message>
    <message>
        <source>See at a glance which monthly bills are still missing.</source>
        <translation>Vea de un vistazo qué facturas mensuales faltan todavía.</translation>
    </message>
    <message>
        <source>Insights and the tax summary</source>
        <translation>Estadísticas y resumen fiscal</translation>
    </message>
    <message>
        <source>Spending by month and category, a Schedule C summary, and exports to Excel, CSV and PDF.</source>
        <translation>Gasto por mes y categoría, un resumen del Schedule C y exportaciones a Excel, CSV y PDF.</translation>
    </message>
    <message>
        <source>Private</source>
        <translation>Privado</translation>
    </message>
    <message>
        <source>Your receipts stay on this computer and are never sent anywhere.</source>
        <translation>Sus recibos se quedan en este ordenador y nunca se envían a ninguna parte.</translation>
    </message>
    <message>
        <source>Next: your Quillbin 2 library comes along</source>
        <translation>A continuación: su biblioteca de Quillbin 2 le acompaña</translation>
    </message>
    <message>
        <source>Your accounts become books, and your categories, receipts, images and templates are brought over. Your old library is only read, never changed, and the totals of every book are checked against it when the import is done.</source>
        <translation>Sus cuentas pasan a ser libros, y se traen sus categorías, recibos, imágenes y plantillas. Su biblioteca anterior solo se lee, nunca se cambia, y los totales de cada libro se comprueban con ella al terminar la importación.</translation>
    </message>
    <message>
        <source>Welcome to Tallyworth</source>
        <translation>Bienvenido a Tallyworth</translation>
    </message>
    <message>
        <source>Quillbin is now Tallyworth, rebuilt for today’s computers.</source>
        <translation>Quillbin ahora es Tallyworth, rehecho para los ordenadores de hoy.</translation>
    </message>
    <message>
        <source>Your receipts, invoices and bills in one place on this computer.</source>
        <translation>Sus recibos, facturas y cuentas en un solo lugar en este ordenador.</translation>
    </message>
    <message>
        <source>Bring Over My Library</source>
        <translation>Traer mi biblioteca</translation>
    </message>
    <message>
        <source>Get Started</source>
        <translation>Empezar</translation>
    </message>
</context>
</TS>
