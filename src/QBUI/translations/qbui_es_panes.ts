<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name>BulkEditor</name>
    <message>
        <source>Keep</source>
        <translation>Mantener</translation>
    </message>
    <message>
        <source>Add to Notes</source>
        <translation>Añadir a las notas</translation>
    </message>
    <message>
        <source>Replace Notes</source>
        <translation>Sustituir las notas</translation>
    </message>
    <message>
        <source>Change Text in Notes</source>
        <translation>Cambiar texto de las notas</translation>
    </message>
    <message>
        <source>Clear Notes</source>
        <translation>Borrar las notas</translation>
    </message>
</context>
<context>
    <name>ExportChoices</name>
    <message>
        <source>All receipts shown</source>
        <translation>Todos los recibos mostrados</translation>
    </message>
    <message>
        <source>This month</source>
        <translation>Este mes</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>El mes pasado</translation>
    </message>
    <message>
        <source>This year</source>
        <translation>Este año</translation>
    </message>
    <message>
        <source>Last year</source>
        <translation>El año pasado</translation>
    </message>
    <message>
        <source>Export to Excel</source>
        <translation>Exportar a Excel</translation>
    </message>
    <message>
        <source>Export to CSV</source>
        <translation>Exportar a CSV</translation>
    </message>
    <message>
        <source>Export PDF Report</source>
        <translation>Exportar informe PDF</translation>
    </message>
    <message>
        <source>Export Original Files</source>
        <translation>Exportar archivos originales</translation>
    </message>
    <message>
        <source>Excel Workbook (*.xlsx)</source>
        <translation>Libro de Excel (*.xlsx)</translation>
    </message>
    <message>
        <source>CSV File (*.csv)</source>
        <translation>Archivo CSV (*.csv)</translation>
    </message>
    <message>
        <source>PDF Document (*.pdf)</source>
        <translation>Documento PDF (*.pdf)</translation>
    </message>
    <message>
        <source>ZIP Archive (*.zip)</source>
        <translation>Archivo ZIP (*.zip)</translation>
    </message>
    <message>
        <source>Files are named by date, merchant and amount, e.g. 2025-03-12 %1 54.20.jpg, as set in Settings &gt; General.</source>
        <translation>Los archivos se nombran por fecha, comercio e importe, p. ej. 2025-03-12 %1 54.20.jpg, según Ajustes &gt; General.</translation>
    </message>
    <message>
        <source>Starbucks</source>
        <comment>a sample merchant</comment>
        <translation>Starbucks</translation>
    </message>
    <message>
        <source>Files keep the names they had when they were added, as set in Settings &gt; General.</source>
        <translation>Los archivos conservan el nombre que tenían al añadirse, según Ajustes &gt; General.</translation>
    </message>
    <message>
        <source>Files are named after the merchant, as set in Settings &gt; General.</source>
        <translation>Los archivos llevan el nombre del comercio, según Ajustes &gt; General.</translation>
    </message>
    <message>
        <source>Receipts %1</source>
        <translation>Recibos %1</translation>
    </message>
</context>
<context>
    <name>ExportRun</name>
    <message>
        <source>The receipts could not be read from the library (%1).</source>
        <translation>No se pudieron leer los recibos de la biblioteca (%1).</translation>
    </message>
    <message>
        <source>The file could not be written: %1.</source>
        <translation>No se pudo escribir el archivo: %1.</translation>
    </message>
    <message>
        <source>The file couldn’t be opened because it doesn’t exist.</source>
        <translation>No se pudo abrir el archivo porque no existe.</translation>
    </message>
    <message>
        <source>These files are too large for one ZIP archive (over 4 GB or 65,535 files). Choose Folder instead.</source>
        <translation>Estos archivos son demasiado grandes para un solo archivo ZIP (más de 4 GB o 65.535 archivos). Elija Carpeta en su lugar.</translation>
    </message>
    <message>
        <source>These receipts don’t fit on one sheet of a workbook (at most 1,048,576 rows). Choose One sheet per book, or a shorter period.</source>
        <translation>Estos recibos no caben en una sola hoja de un libro de Excel (como máximo 1.048.576 filas). Elija Una hoja por libro o un periodo más corto.</translation>
    </message>
    <message>
        <source>The workbook is too large for one file.</source>
        <translation>El libro de Excel es demasiado grande para un solo archivo.</translation>
    </message>
    <message>
        <source>The PDF document could not be made.</source>
        <translation>No se pudo crear el documento PDF.</translation>
    </message>
</context>
<context>
    <name>FieldKindTitle</name>
    <message>
        <source>Text</source>
        <translation>Texto</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Número</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Importe</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Fecha</translation>
    </message>
    <message>
        <source>Checkbox</source>
        <translation>Casilla</translation>
    </message>
    <message>
        <source>Choice List</source>
        <translation>Lista de opciones</translation>
    </message>
</context>
<context>
    <name>HelpShortcut</name>
    <message>
        <source>Double-click</source>
        <translation>Doble clic</translation>
    </message>
    <message>
        <source>New receipt</source>
        <translation>Nuevo recibo</translation>
    </message>
    <message>
        <source>Import files, one receipt each</source>
        <translation>Importar archivos, un recibo por archivo</translation>
    </message>
    <message>
        <source>Import files as one receipt</source>
        <translation>Importar archivos como un solo recibo</translation>
    </message>
    <message>
        <source>Paste an image or PDF as a new receipt</source>
        <translation>Pegar una imagen o un PDF como recibo nuevo</translation>
    </message>
    <message>
        <source>Confirm and go to the next receipt to review</source>
        <translation>Confirmar y pasar al siguiente recibo por revisar</translation>
    </message>
    <message>
        <source>Delete the selected receipts (they go to Recently Deleted)</source>
        <translation>Eliminar los recibos seleccionados (pasan a Eliminados recientemente)</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Deshacer</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Rehacer</translation>
    </message>
    <message>
        <source>Cut or copy</source>
        <translation>Cortar o copiar</translation>
    </message>
    <message>
        <source>Select all receipts in the list, or all text in a field</source>
        <translation>Seleccionar todos los recibos de la lista o todo el texto de un campo</translation>
    </message>
    <message>
        <source>Duplicate the selected receipts</source>
        <translation>Duplicar los recibos seleccionados</translation>
    </message>
    <message>
        <source>Show receipts as a list</source>
        <translation>Mostrar los recibos como lista</translation>
    </message>
    <message>
        <source>Show receipts as a grid</source>
        <translation>Mostrar los recibos como cuadrícula</translation>
    </message>
    <message>
        <source>Show Insights</source>
        <translation>Mostrar Estadísticas</translation>
    </message>
    <message>
        <source>Show Recurring Bills</source>
        <translation>Mostrar Facturas recurrentes</translation>
    </message>
    <message>
        <source>Show Returns</source>
        <translation>Mostrar Devoluciones</translation>
    </message>
    <message>
        <source>New book</source>
        <translation>Nuevo libro</translation>
    </message>
    <message>
        <source>New folder</source>
        <translation>Nueva carpeta</translation>
    </message>
    <message>
        <source>New smart folder from the search in view</source>
        <translation>Nueva carpeta inteligente a partir de la búsqueda mostrada</translation>
    </message>
    <message>
        <source>Show or hide the inspector</source>
        <translation>Mostrar u ocultar el inspector</translation>
    </message>
    <message>
        <source>Show or hide the preview below the list</source>
        <translation>Mostrar u ocultar la vista previa bajo la lista</translation>
    </message>
    <message>
        <source>Show your libraries</source>
        <translation>Mostrar sus bibliotecas</translation>
    </message>
    <message>
        <source>Open the receipt&apos;s file (in the list)</source>
        <translation>Abrir el archivo del recibo (en la lista)</translation>
    </message>
    <message>
        <source>Edit the selected receipt&apos;s first cell (in the list)</source>
        <translation>Editar la primera celda del recibo seleccionado (en la lista)</translation>
    </message>
    <message>
        <source>Edit the cell clicked (in the list)</source>
        <translation>Editar la celda pulsada (en la lista)</translation>
    </message>
    <message>
        <source>Next or previous field in the inspector, or cell while you edit the list</source>
        <translation>Campo siguiente o anterior del inspector, o celda mientras edita la lista</translation>
    </message>
    <message>
        <source>In a menu with the keyboard on it, such as Category, choose the item that starts with the letters typed</source>
        <translation>En un menú con el foco del teclado, como Categoría, elegir el elemento que empieza por las letras escritas</translation>
    </message>
    <message>
        <source>Open a menu with the keyboard on it</source>
        <translation>Abrir un menú con el foco del teclado</translation>
    </message>
    <message>
        <source>Import a CSV file</source>
        <translation>Importar un archivo CSV</translation>
    </message>
    <message>
        <source>Export to Excel</source>
        <translation>Exportar a Excel</translation>
    </message>
    <message>
        <source>Quick Look the selected receipts’ files</source>
        <translation>Vista rápida de los archivos de los recibos seleccionados</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Imprimir</translation>
    </message>
    <message>
        <source>Search the receipts, or Help in the Help window</source>
        <translation>Buscar en los recibos, o en la Ayuda en la ventana de Ayuda</translation>
    </message>
    <message>
        <source>Open Tallyworth Help</source>
        <translation>Abrir la Ayuda de Tallyworth</translation>
    </message>
    <message>
        <source>Open Settings</source>
        <translation>Abrir Ajustes</translation>
    </message>
    <message>
        <source>Quit Tallyworth</source>
        <translation>Salir de Tallyworth</translation>
    </message>
    <message>
        <source>Previous or next page, then receipt (attachment viewer)</source>
        <translation>Página anterior o siguiente, y después recibo (visor de archivos adjuntos)</translation>
    </message>
    <message>
        <source>Rotate left or right (attachment viewer)</source>
        <translation>Girar a la izquierda o a la derecha (visor de archivos adjuntos)</translation>
    </message>
    <message>
        <source>Crop (attachment viewer)</source>
        <translation>Recortar (visor de archivos adjuntos)</translation>
    </message>
    <message>
        <source>Apply the crop (attachment viewer)</source>
        <translation>Aplicar el recorte (visor de archivos adjuntos)</translation>
    </message>
    <message>
        <source>Zoom in, out, or fit (attachment viewer)</source>
        <translation>Ampliar, reducir o ajustar (visor de archivos adjuntos)</translation>
    </message>
    <message>
        <source>Quick Look (attachment viewer)</source>
        <translation>Vista rápida (visor de archivos adjuntos)</translation>
    </message>
    <message>
        <source>Close (attachment viewer)</source>
        <translation>Cerrar (visor de archivos adjuntos)</translation>
    </message>
</context>
<context>
    <name>HelpTopic</name>
    <message>
        <source>Getting Started</source>
        <translation>Primeros pasos</translation>
    </message>
    <message>
        <source>Adding Receipts</source>
        <translation>Añadir recibos</translation>
    </message>
    <message>
        <source>Automatic Reading and Review</source>
        <translation>Lectura automática y revisión</translation>
    </message>
    <message>
        <source>Books and Targets</source>
        <translation>Libros y objetivos</translation>
    </message>
    <message>
        <source>Categories, Tags and Merchants</source>
        <translation>Categorías, etiquetas y comercios</translation>
    </message>
    <message>
        <source>Searching</source>
        <translation>Búsqueda</translation>
    </message>
    <message>
        <source>Insights and the Tax Summary</source>
        <translation>Estadísticas y resumen fiscal</translation>
    </message>
    <message>
        <source>Recurring Bills</source>
        <translation>Facturas recurrentes</translation>
    </message>
    <message>
        <source>Export, Import and Printing</source>
        <translation>Exportar, importar e imprimir</translation>
    </message>
    <message>
        <source>Backups</source>
        <translation>Copias de seguridad</translation>
    </message>
    <message>
        <source>Libraries</source>
        <translation>Bibliotecas</translation>
    </message>
    <message>
        <source>iCloud Sync</source>
        <translation>Sincronización con iCloud</translation>
    </message>
    <message>
        <source>Moving from Quillbin 2</source>
        <translation>Cambiar desde Quillbin 2</translation>
    </message>
    <message>
        <source>AI Agents</source>
        <translation>Agentes de IA</translation>
    </message>
    <message>
        <source>Privacy</source>
        <translation>Privacidad</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>Atajos de teclado</translation>
    </message>
</context>
<context>
    <name>MerchantOfferAlert</name>
    <message>
        <source>Use “%1” for future receipts from %2?</source>
        <translation>¿Usar «%1» en los próximos recibos de %2?</translation>
    </message>
    <message>
        <source>Future Receipts</source>
        <translation>Próximos recibos</translation>
    </message>
    <message>
        <source>New receipts from this merchant will get this category and business setting. You can change it in Settings &gt; Merchants.</source>
        <translation>Los recibos nuevos de este comercio tendrán esta categoría y este ajuste de gasto profesional. Puede cambiarlo en Ajustes &gt; Comercios.</translation>
    </message>
    <message>
        <source>Use for Future Receipts</source>
        <translation>Usar en los próximos recibos</translation>
    </message>
    <message>
        <source>Only This Receipt</source>
        <translation>Solo este recibo</translation>
    </message>
</context>
<context>
    <name>PreviewEditing</name>
    <message>
        <source>Receipt</source>
        <translation>Recibo</translation>
    </message>
</context>
<context>
    <name>ReceiptList</name>
    <message>
        <source>Merchant</source>
        <translation>Comercio</translation>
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
        <source>Type</source>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Fecha</translation>
    </message>
    <message>
        <source>Pay By</source>
        <translation>Pagar antes del</translation>
    </message>
    <message>
        <source>Warranty Until</source>
        <translation>Garantía hasta</translation>
    </message>
    <message>
        <source>Return By</source>
        <translation>Devolver antes del</translation>
    </message>
</context>
<context>
    <name>qb::ui::AddBillReceiptSheet</name>
    <message>
        <source>%1 bill</source>
        <translation>Factura de %1</translation>
    </message>
    <message>
        <source>Add Receipt for %1</source>
        <translation>Añadir recibo de %1</translation>
    </message>
    <message>
        <source>Drop the bill’s PDF or photo here</source>
        <translation>Suelte aquí el PDF o la foto de la factura</translation>
    </message>
    <message>
        <source>Choose File…</source>
        <translation>Elegir archivo…</translation>
    </message>
    <message>
        <source>It is read and filled in for you, then waits in Needs Review.</source>
        <translation>Se lee y se rellena automáticamente, y después espera en Por revisar.</translation>
    </message>
    <message>
        <source>Or type it in</source>
        <translation>O introdúzcalo a mano</translation>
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
        <source>Paid with</source>
        <translation>Pagado con</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notas</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Add Receipt</source>
        <translation>Añadir recibo</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Añadir</translation>
    </message>
    <message>
        <source>PDF documents and images (*.pdf *.png *.jpg *.jpeg *.tif *.tiff *.heic)</source>
        <translation>Documentos PDF e imágenes (*.pdf *.png *.jpg *.jpeg *.tif *.tiff *.heic)</translation>
    </message>
</context>
<context>
    <name>qb::ui::AttachmentOpeners</name>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Open in Another Program</source>
        <translation>Abrir en otro programa</translation>
    </message>
    <message>
        <source>Revert to Original…</source>
        <translation>Volver al original…</translation>
    </message>
</context>
<context>
    <name>qb::ui::AttachmentPreviewContent</name>
    <message>
        <source>Open Attachment</source>
        <translation>Abrir archivo adjunto</translation>
    </message>
    <message>
        <source>Receipt image</source>
        <translation>Imagen del recibo</translation>
    </message>
    <message>
        <source>Receipt PDF</source>
        <translation>PDF del recibo</translation>
    </message>
</context>
<context>
    <name>qb::ui::AttachmentViewer</name>
    <message>
        <source>Receipt image</source>
        <translation>Imagen del recibo</translation>
    </message>
    <message>
        <source>Attachment %lld of %lld</source>
        <translation>Archivo adjunto %lld de %lld</translation>
    </message>
    <message numerus="yes">
        <source>, %lld pages</source>
        <translation>
            <numerusform>, %lld página</numerusform>
            <numerusform>, %lld páginas</numerusform>
        </translation>
    </message>
    <message>
        <source>Receipt</source>
        <translation>Recibo</translation>
    </message>
    <message>
        <source>Attachment</source>
        <translation>Archivo adjunto</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Anterior</translation>
    </message>
    <message>
        <source>The previous page, or the receipt before this one in the list (Left Arrow)</source>
        <translation>La página anterior, o el recibo anterior de la lista (flecha izquierda)</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>The next page, or the receipt after this one in the list (Right Arrow)</source>
        <translation>La página siguiente, o el recibo siguiente de la lista (flecha derecha)</translation>
    </message>
    <message>
        <source>Reset Crop</source>
        <translation>Restablecer recorte</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Hecho</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Reducir</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>Ajustar</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Ampliar</translation>
    </message>
    <message>
        <source>Rotate Left</source>
        <translation>Girar a la izquierda</translation>
    </message>
    <message>
        <source>Rotate Right</source>
        <translation>Girar a la derecha</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Recortar</translation>
    </message>
    <message>
        <source>Quick Look</source>
        <translation>Vista rápida</translation>
    </message>
    <message>
        <source>Export Original…</source>
        <translation>Exportar original…</translation>
    </message>
    <message>
        <source>Add Attachment…</source>
        <translation>Añadir archivo adjunto…</translation>
    </message>
    <message>
        <source>Remove Attachment…</source>
        <translation>Quitar archivo adjunto…</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>More</source>
        <translation>Más</translation>
    </message>
    <message>
        <source>Attachment not found</source>
        <translation>No se encuentra el archivo adjunto</translation>
    </message>
    <message>
        <source>This file cannot be shown</source>
        <translation>Este archivo no se puede mostrar</translation>
    </message>
    <message>
        <source>The attachment has no file in the library.</source>
        <translation>El archivo adjunto no tiene ningún archivo en la biblioteca.</translation>
    </message>
    <message>
        <source>The file could not be exported</source>
        <translation>No se pudo exportar el archivo</translation>
    </message>
    <message>
        <source>“%1” could not be written: %2 Anything already there was left as it was. Choose another place and try again.</source>
        <translation>No se pudo escribir «%1»: %2 Lo que ya había allí se ha dejado como estaba. Elija otro lugar e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Images and PDF documents (*.pdf *.jpg *.jpeg *.png *.tif *.tiff *.heic *.heif *.gif *.bmp *.webp)</source>
        <translation>Imágenes y documentos PDF (*.pdf *.jpg *.jpeg *.png *.tif *.tiff *.heic *.heif *.gif *.bmp *.webp)</translation>
    </message>
    <message>
        <source>Remove this attachment?</source>
        <translation>¿Quitar este archivo adjunto?</translation>
    </message>
    <message>
        <source>The file is deleted from the library. Your other attachments are kept.</source>
        <translation>El archivo se elimina de la biblioteca. Sus otros archivos adjuntos se conservan.</translation>
    </message>
    <message>
        <source>Remove Attachment</source>
        <translation>Quitar archivo adjunto</translation>
    </message>
</context>
<context>
    <name>qb::ui::BackupCoordinator</name>
    <message>
        <source>The backup needs more room than the disk has left. Free some space on it, then back up again. (%1)</source>
        <translation>La copia de seguridad necesita más espacio del que queda en el disco. Libere espacio y vuelva a hacer la copia. (%1)</translation>
    </message>
    <message>
        <source>Tallyworth could not %1 “%2”: %3.</source>
        <translation>Tallyworth no pudo completar la operación «%1» con «%2»: %3.</translation>
    </message>
    <message>
        <source>The library’s database could not be copied or checked (%1).</source>
        <translation>No se pudo copiar o comprobar la base de datos de la biblioteca (%1).</translation>
    </message>
    <message numerus="yes">
        <source>%1 attachment files are missing.</source>
        <translation>
            <numerusform>Falta %1 archivo adjunto.</numerusform>
            <numerusform>Faltan %1 archivos adjuntos.</numerusform>
        </translation>
    </message>
    <message>
        <source>There is no library to back up.</source>
        <translation>No hay ninguna biblioteca de la que hacer copia de seguridad.</translation>
    </message>
    <message>
        <source>The folder does not hold a backup.</source>
        <translation>La carpeta no contiene ninguna copia de seguridad.</translation>
    </message>
    <message>
        <source>Tallyworth is still open in another process.</source>
        <translation>Tallyworth sigue abierto en otro proceso.</translation>
    </message>
    <message>
        <source>The restore was asked for too long ago.</source>
        <translation>La restauración se pidió hace demasiado tiempo.</translation>
    </message>
</context>
<context>
    <name>qb::ui::BackupsSettings</name>
    <message numerus="yes">
        <source>%1 receipts</source>
        <translation>
            <numerusform>%1 recibo</numerusform>
            <numerusform>%1 recibos</numerusform>
        </translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurar</translation>
    </message>
    <message>
        <source>Back up automatically every day</source>
        <translation>Hacer una copia de seguridad automática cada día</translation>
    </message>
    <message>
        <source>Backups stay on this computer: one for each of the last 7 days and each of the 4 weeks before. Backups you make yourself are kept until you delete them.</source>
        <translation>Las copias de seguridad se quedan en este ordenador: una por cada uno de los últimos 7 días y por cada una de las 4 semanas anteriores. Las copias que haga usted se conservan hasta que las elimine.</translation>
    </message>
    <message>
        <source>Backups</source>
        <translation>Copias de seguridad</translation>
    </message>
    <message>
        <source>No backups yet.</source>
        <translation>Aún no hay copias de seguridad.</translation>
    </message>
    <message>
        <source>Back Up Now</source>
        <translation>Hacer copia ahora</translation>
    </message>
    <message>
        <source>Show in Files</source>
        <translation>Mostrar en Archivos</translation>
    </message>
    <message>
        <source>Restore…</source>
        <translation>Restaurar…</translation>
    </message>
    <message>
        <source>Restore from File…</source>
        <translation>Restaurar desde archivo…</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automática</translation>
    </message>
    <message>
        <source>Made by you</source>
        <translation>Hecha por usted</translation>
    </message>
    <message>
        <source>Saved before a restore</source>
        <translation>Guardada antes de una restauración</translation>
    </message>
    <message numerus="yes">
        <source>Tallyworth will restart and replace the library with this backup (%1 receipts). The current library is backed up first.</source>
        <translation>
            <numerusform>Tallyworth se reiniciará y sustituirá la biblioteca por esta copia de seguridad (%1 recibo). Antes se hace una copia de la biblioteca actual.</numerusform>
            <numerusform>Tallyworth se reiniciará y sustituirá la biblioteca por esta copia de seguridad (%1 recibos). Antes se hace una copia de la biblioteca actual.</numerusform>
        </translation>
    </message>
    <message>
        <source>iCloud sync is turned off on this computer, so the restored library does not mix with what is in iCloud.</source>
        <translation>La sincronización con iCloud se desactiva en este ordenador, para que la biblioteca restaurada no se mezcle con lo que hay en iCloud.</translation>
    </message>
    <message>
        <source>Tallyworth will restart and replace the library with the backup “%1”. The current library is backed up first.</source>
        <translation>Tallyworth se reiniciará y sustituirá la biblioteca por la copia de seguridad «%1». Antes se hace una copia de la biblioteca actual.</translation>
    </message>
    <message>
        <source>Restore Backup</source>
        <translation>Restaurar copia de seguridad</translation>
    </message>
    <message>
        <source>Restore this backup?</source>
        <translation>¿Restaurar esta copia de seguridad?</translation>
    </message>
    <message>
        <source>Restore and Restart</source>
        <translation>Restaurar y reiniciar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>qb::ui::BillRow</name>
    <message>
        <source>Reading the bill</source>
        <translation>Leyendo la factura</translation>
    </message>
    <message>
        <source>Preparing text recognition. The first reading after installing or updating Tallyworth takes about a minute.</source>
        <translation>Preparando el reconocimiento de texto. La primera lectura tras instalar o actualizar Tallyworth tarda alrededor de un minuto.</translation>
    </message>
    <message>
        <source>Couldn’t read this bill automatically.</source>
        <translation>No se pudo leer esta factura automáticamente.</translation>
    </message>
    <message>
        <source>Read Again</source>
        <translation>Volver a leer</translation>
    </message>
    <message>
        <source>Read as “%1”. Count %1 as %2 from now on?</source>
        <translation>Leída como «%1». ¿Contar %1 como %2 a partir de ahora?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sí</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Add Receipt…</source>
        <translation>Añadir recibo…</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Omitir</translation>
    </message>
    <message>
        <source>No bill this time (for example a free month)</source>
        <translation>Sin factura esta vez (por ejemplo, un mes gratuito)</translation>
    </message>
    <message>
        <source>Undo Skip</source>
        <translation>Deshacer omisión</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Mostrar</translation>
    </message>
    <message>
        <source>Received</source>
        <translation>Recibida</translation>
    </message>
    <message>
        <source>Skipped</source>
        <translation>Omitida</translation>
    </message>
    <message>
        <source>Missing</source>
        <translation>Falta</translation>
    </message>
    <message>
        <source>Not due yet</source>
        <translation>Aún no vence</translation>
    </message>
    <message>
        <source>Reading the bill…</source>
        <translation>Leyendo la factura…</translation>
    </message>
    <message>
        <source>Usually by day %1</source>
        <translation>Suele llegar antes del día %1</translation>
    </message>
    <message>
        <source>about %1</source>
        <translation>unos %1</translation>
    </message>
    <message>
        <source>usually %1</source>
        <translation>normalmente %1</translation>
    </message>
    <message>
        <source>Show Receipt</source>
        <translation>Mostrar recibo</translation>
    </message>
    <message>
        <source>Stop After %1</source>
        <translation>Terminar después de %1</translation>
    </message>
    <message>
        <source>Remove from Recurring Bills…</source>
        <translation>Quitar de Facturas recurrentes…</translation>
    </message>
</context>
<context>
    <name>qb::ui::BookTargetCard</name>
    <message>
        <source>%1 of %2</source>
        <translation>%1 de %2</translation>
    </message>
    <message>
        <source>%1 to go</source>
        <translation>Faltan %1</translation>
    </message>
    <message>
        <source>Target reached</source>
        <translation>Objetivo alcanzado</translation>
    </message>
    <message>
        <source>At this pace: %1 by the end of %2</source>
        <translation>A este ritmo: %1 a finales de %2</translation>
    </message>
    <message>
        <source>Counts card and bank transfer payments only.</source>
        <translation>Solo cuenta los pagos con tarjeta y por transferencia bancaria.</translation>
    </message>
</context>
<context>
    <name>qb::ui::BulkCustomFieldRow</name>
    <message>
        <source>Keep</source>
        <translation>Mantener</translation>
    </message>
    <message>
        <source>Set Date</source>
        <translation>Fijar fecha</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sí</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Ninguno</translation>
    </message>
</context>
<context>
    <name>qb::ui::BulkEditor</name>
    <message numerus="yes">
        <source>%1 Receipts Selected</source>
        <translation>
            <numerusform>%1 recibo seleccionado</numerusform>
            <numerusform>%1 recibos seleccionados</numerusform>
        </translation>
    </message>
    <message>
        <source>Take the selected receipts out of Needs Review</source>
        <translation>Sacar los recibos seleccionados de Por revisar</translation>
    </message>
    <message>
        <source>Delete Immediately…</source>
        <translation>Eliminar inmediatamente…</translation>
    </message>
    <message numerus="yes">
        <source>Apply to %1 Receipts</source>
        <translation>
            <numerusform>Aplicar a %1 recibo</numerusform>
            <numerusform>Aplicar a %1 recibos</numerusform>
        </translation>
    </message>
    <message>
        <source>Mark %1 as Reviewed</source>
        <translation>Marcar como revisados (%1)</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurar</translation>
    </message>
    <message numerus="yes">
        <source>Delete %1 Receipts</source>
        <translation>
            <numerusform>Eliminar %1 recibo</numerusform>
            <numerusform>Eliminar %1 recibos</numerusform>
        </translation>
    </message>
    <message>
        <source>Delete Receipts</source>
        <translation>Eliminar recibos</translation>
    </message>
    <message numerus="yes">
        <source>Delete %1 receipts?</source>
        <translation>
            <numerusform>¿Eliminar %1 recibo?</numerusform>
            <numerusform>¿Eliminar %1 recibos?</numerusform>
        </translation>
    </message>
    <message>
        <source>They go to Recently Deleted, where you can put them back for 30 days.</source>
        <translation>Pasan a Eliminados recientemente, desde donde puede recuperarlos durante 30 días.</translation>
    </message>
    <message>
        <source>The Changes Could Not Be Applied</source>
        <translation>No se pudieron aplicar los cambios</translation>
    </message>
    <message>
        <source>No receipt was changed. %1</source>
        <translation>No se ha cambiado ningún recibo. %1</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Mantener</translation>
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
        <source>Card</source>
        <translation>Tarjeta</translation>
    </message>
    <message>
        <source>Reimbursement</source>
        <translation>Reembolso</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Ninguna</translation>
    </message>
    <message>
        <source>New Category…</source>
        <translation>Nueva categoría…</translation>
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
        <source>Tags</source>
        <translation>Etiquetas</translation>
    </message>
    <message>
        <source>Add Tag</source>
        <translation>Añadir etiqueta</translation>
    </message>
    <message>
        <source>Remove Tag</source>
        <translation>Quitar etiqueta</translation>
    </message>
    <message>
        <source>Add a new tag</source>
        <translation>Añadir una etiqueta nueva</translation>
    </message>
    <message>
        <source>Add “%1”</source>
        <translation>Añadir «%1»</translation>
    </message>
    <message>
        <source>Remove “%1”</source>
        <translation>Quitar «%1»</translation>
    </message>
    <message>
        <source>Set Date</source>
        <translation>Fijar fecha</translation>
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
        <source>Notes</source>
        <translation>Notas</translation>
    </message>
    <message>
        <source>Text to find</source>
        <translation>Texto que buscar</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Buscar</translation>
    </message>
    <message>
        <source>Leave empty to remove it</source>
        <translation>Déjelo vacío para quitarlo</translation>
    </message>
    <message>
        <source>Change to</source>
        <translation>Cambiar por</translation>
    </message>
    <message>
        <source>Changed in each receipt’s notes, whatever its case.</source>
        <translation>Se cambia en las notas de cada recibo, con independencia de mayúsculas y minúsculas.</translation>
    </message>
    <message>
        <source>The chosen receipts are in different currencies.</source>
        <translation>Los recibos elegidos están en monedas distintas.</translation>
    </message>
    <message>
        <source>Added on a new line</source>
        <translation>Se añade en una línea nueva</translation>
    </message>
</context>
<context>
    <name>qb::ui::BulkEditorAdditions</name>
    <message>
        <source>Return</source>
        <translation>Devolución</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>Custom Fields</source>
        <translation>Campos personalizados</translation>
    </message>
    <message>
        <source>A field left at Keep stays as it is on each receipt.</source>
        <translation>Un campo que se deja en Mantener queda como está en cada recibo.</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Carpetas</translation>
    </message>
    <message>
        <source>Add to Folder</source>
        <translation>Añadir a carpeta</translation>
    </message>
    <message>
        <source>Remove from Folder</source>
        <translation>Quitar de carpeta</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Predeterminado</translation>
    </message>
    <message>
        <source>Add to “%1”</source>
        <translation>Añadir a «%1»</translation>
    </message>
    <message>
        <source>Remove from “%1”</source>
        <translation>Quitar de «%1»</translation>
    </message>
</context>
<context>
    <name>qb::ui::CategoryDonut</name>
    <message>
        <source>Other</source>
        <translation>Otras</translation>
    </message>
    <message>
        <source>Uncategorized</source>
        <translation>Sin categoría</translation>
    </message>
    <message>
        <source>Spending by category</source>
        <translation>Gasto por categoría</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Total</translation>
    </message>
</context>
<context>
    <name>qb::ui::ChoiceRow</name>
    <message>
        <source>Choice</source>
        <translation>Opción</translation>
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
        <source>Remove this choice</source>
        <translation>Quitar esta opción</translation>
    </message>
</context>
<context>
    <name>qb::ui::CropEditor</name>
    <message>
        <source>Drag to choose the area to keep</source>
        <translation>Arrastre para elegir la zona que se conserva</translation>
    </message>
</context>
<context>
    <name>qb::ui::CustomFieldEditor</name>
    <message>
        <source>Delete Field and Values</source>
        <translation>Eliminar campo y valores</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Clase</translation>
    </message>
    <message>
        <source>Hide on Receipts</source>
        <translation>Ocultar en los recibos</translation>
    </message>
    <message>
        <source>Choices</source>
        <translation>Opciones</translation>
    </message>
    <message>
        <source>Choice</source>
        <translation>Opción</translation>
    </message>
    <message>
        <source>New choice</source>
        <translation>Nueva opción</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Añadir</translation>
    </message>
    <message>
        <source>Add a choice</source>
        <translation>Añadir una opción</translation>
    </message>
    <message>
        <source>Copy to Merchant…</source>
        <translation>Copiar a Comercio…</translation>
    </message>
    <message>
        <source>Use as Merchant</source>
        <translation>Usar como comercio</translation>
    </message>
    <message>
        <source>For a field that holds the merchant, such as a Vendor field from Paperless.</source>
        <translation>Para un campo que contiene el comercio, como un campo Vendor de Paperless.</translation>
    </message>
    <message>
        <source>Changing the kind keeps what was entered: a value shows again if you change it back. Right-click the list&apos;s column headers to show the field as a column.</source>
        <translation>Al cambiar la clase se conserva lo introducido: un valor vuelve a mostrarse si recupera la clase anterior. Haga clic con el botón derecho en los encabezados de columna de la lista para mostrar el campo como columna.</translation>
    </message>
    <message>
        <source>Delete Field…</source>
        <translation>Eliminar campo…</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Hecho</translation>
    </message>
    <message>
        <source>New Field</source>
        <translation>Nuevo campo</translation>
    </message>
    <message>
        <source>Receipts with a value in this field: %1</source>
        <translation>Recibos con un valor en este campo: %1</translation>
    </message>
    <message numerus="yes">
        <source>Replace Merchant on %n Receipts</source>
        <translation>
            <numerusform>Sustituir el comercio en %n recibo</numerusform>
            <numerusform>Sustituir el comercio en %n recibos</numerusform>
        </translation>
    </message>
    <message>
        <source>Only Where Merchant Is Empty (%1)</source>
        <translation>Solo donde el comercio está vacío (%1)</translation>
    </message>
    <message>
        <source>Receipts with a value in “%1”: %2. %3 have another merchant, %4 have none. The field keeps its values.</source>
        <translation>Recibos con un valor en «%1»: %2. Con otro comercio: %3; sin comercio: %4. El campo conserva sus valores.</translation>
    </message>
    <message>
        <source>Merchant already shows “%1” on every receipt that has it.</source>
        <translation>Comercio ya muestra «%1» en todos los recibos que lo tienen.</translation>
    </message>
    <message>
        <source>Copy “%1” to Merchant?</source>
        <translation>¿Copiar «%1» a Comercio?</translation>
    </message>
    <message numerus="yes">
        <source>Merchant updated on %n receipts. Delete “%1”?</source>
        <translation>
            <numerusform>Comercio actualizado en %n recibo. ¿Eliminar «%1»?</numerusform>
            <numerusform>Comercio actualizado en %n recibos. ¿Eliminar «%1»?</numerusform>
        </translation>
    </message>
    <message>
        <source>Its values are now in Merchant. Keep the field to compare, or to hide it with Hide on Receipts.</source>
        <translation>Sus valores ya están en Comercio. Conserve el campo para comparar, o para ocultarlo con Ocultar en los recibos.</translation>
    </message>
    <message>
        <source>Keep Field</source>
        <translation>Conservar campo</translation>
    </message>
    <message>
        <source>Delete “%1”?</source>
        <translation>¿Eliminar «%1»?</translation>
    </message>
    <message>
        <source>Receipts with a value in this field: %1. The values are deleted with it. To keep them but stop showing the field, turn on Hide on Receipts instead.</source>
        <translation>Recibos con un valor en este campo: %1. Los valores se eliminan con él. Para conservarlos pero dejar de mostrar el campo, active Ocultar en los recibos.</translation>
    </message>
</context>
<context>
    <name>qb::ui::DeleteFieldsSheet</name>
    <message>
        <source>Delete Fields</source>
        <translation>Eliminar campos</translation>
    </message>
    <message>
        <source>Tick the fields to delete. Their values on receipts are deleted with them. To keep the values but not show a field, turn its switch off instead.</source>
        <translation>Marque los campos que quiere eliminar. Sus valores en los recibos se eliminan con ellos. Para conservar los valores sin mostrar un campo, desactive su interruptor.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Receipts with a value in this field</source>
        <translation>Recibos con un valor en este campo</translation>
    </message>
    <message>
        <source>Select None</source>
        <translation>No seleccionar ninguno</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Seleccionar todos</translation>
    </message>
    <message>
        <source>Values deleted: %1</source>
        <translation>Valores eliminados: %1</translation>
    </message>
    <message>
        <source>Delete Field and Values</source>
        <translation>Eliminar campo y valores</translation>
    </message>
    <message>
        <source>Delete %1 Fields and Values</source>
        <translation>Eliminar campos y valores (%1)</translation>
    </message>
</context>
<context>
    <name>qb::ui::DiagnosticsCopy</name>
    <message>
        <source>Copy Diagnostics</source>
        <translation>Copiar diagnóstico</translation>
    </message>
    <message>
        <source>Gathering the diagnostics of the library…</source>
        <translation>Recopilando el diagnóstico de la biblioteca…</translation>
    </message>
</context>
<context>
    <name>qb::ui::ExportSheet</name>
    <message>
        <source>Export Here</source>
        <translation>Exportar aquí</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportar</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>Periodo</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Exportar…</translation>
    </message>
    <message>
        <source>One sheet per book</source>
        <translation>Una hoja por libro</translation>
    </message>
    <message>
        <source>Includes a category summary and the tax summary per year, as in Insights.</source>
        <translation>Incluye un resumen por categoría y el resumen fiscal de cada año, como en Estadísticas.</translation>
    </message>
    <message>
        <source>Every field, in a format Tallyworth can import again. Attachments are not included.</source>
        <translation>Todos los campos, en un formato que Tallyworth puede volver a importar. No incluye los archivos adjuntos.</translation>
    </message>
    <message>
        <source>Write amounts as negative numbers</source>
        <translation>Escribir los importes como números negativos</translation>
    </message>
    <message>
        <source>For finance apps such as Banktivity and Quicken, which show spending as negative. A refund entered as a negative amount is written as positive.</source>
        <translation>Para aplicaciones de finanzas como Banktivity y Quicken, que muestran el gasto en negativo. Un reembolso introducido como importe negativo se escribe en positivo.</translation>
    </message>
    <message>
        <source>ZIP archive</source>
        <translation>Archivo ZIP</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Carpeta</translation>
    </message>
    <message>
        <source>Save as</source>
        <translation>Guardar como</translation>
    </message>
    <message>
        <source>Export finished</source>
        <translation>Exportación terminada</translation>
    </message>
    <message numerus="yes">
        <source>%n files were not on this computer.</source>
        <translation>
            <numerusform>%n archivo no estaba en este ordenador.</numerusform>
            <numerusform>%n archivos no estaban en este ordenador.</numerusform>
        </translation>
    </message>
    <message>
        <source>Export failed</source>
        <translation>La exportación ha fallado</translation>
    </message>
    <message>
        <source>Receipts shown (%1)</source>
        <translation>Recibos mostrados (%1)</translation>
    </message>
    <message>
        <source>Selected receipts (%1)</source>
        <translation>Recibos seleccionados (%1)</translation>
    </message>
    <message numerus="yes">
        <source>Include %n receipts still in Needs Review</source>
        <translation>
            <numerusform>Incluir %n recibo que sigue en Por revisar</numerusform>
            <numerusform>Incluir %n recibos que siguen en Por revisar</numerusform>
        </translation>
    </message>
    <message>
        <source>Exporting %1 of %2 files…</source>
        <translation>Exportando %1 de %2 archivos…</translation>
    </message>
    <message>
        <source>Saved as one file: %1</source>
        <translation>Guardado como un solo archivo: %1</translation>
    </message>
</context>
<context>
    <name>qb::ui::FieldRenameSheet</name>
    <message>
        <source>Rename “%1”</source>
        <translation>Renombrar «%1»</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>The name receipts of this type show for it in the inspector, and in the list&apos;s headers when the list holds only this type. Searches and exports keep the standard name.</source>
        <translation>El nombre que muestran para él los recibos de este tipo en el inspector, y en los encabezados de la lista cuando solo contiene este tipo. Las búsquedas y exportaciones conservan el nombre estándar.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Use Standard Name</source>
        <translation>Usar el nombre estándar</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Renombrar</translation>
    </message>
</context>
<context>
    <name>qb::ui::FieldsSettings</name>
    <message>
        <source>New Document Type</source>
        <translation>Nuevo tipo de documento</translation>
    </message>
    <message>
        <source>Delete Document Type</source>
        <translation>Eliminar tipo de documento</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Predeterminado</translation>
    </message>
    <message>
        <source>Document Types</source>
        <translation>Tipos de documento</translation>
    </message>
    <message>
        <source>New Type</source>
        <translation>Nuevo tipo</translation>
    </message>
    <message numerus="yes">
        <source>%n document types selected</source>
        <translation>
            <numerusform>%n tipo de documento seleccionado</numerusform>
            <numerusform>%n tipos de documento seleccionados</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Document Types…</source>
        <translation>
            <numerusform>Eliminar %n tipo de documento…</numerusform>
            <numerusform>Eliminar %n tipos de documento…</numerusform>
        </translation>
    </message>
    <message>
        <source>Delete “%1”?</source>
        <translation>¿Eliminar «%1»?</translation>
    </message>
    <message numerus="yes">
        <source>Delete %n document types?</source>
        <translation>
            <numerusform>¿Eliminar %n tipo de documento?</numerusform>
            <numerusform>¿Eliminar %n tipos de documento?</numerusform>
        </translation>
    </message>
    <message>
        <source>Receipts of this type: %1. They keep their custom field values and show the Default fields.</source>
        <translation>Recibos de este tipo: %1. Conservan los valores de sus campos personalizados y muestran los campos de Predeterminado.</translation>
    </message>
    <message>
        <source>Receipts of these types: %1. They keep their custom field values and show the Default fields.</source>
        <translation>Recibos de estos tipos: %1. Conservan los valores de sus campos personalizados y muestran los campos de Predeterminado.</translation>
    </message>
    <message numerus="yes">
        <source>Delete %n Document Types</source>
        <translation>
            <numerusform>Eliminar %n tipo de documento</numerusform>
            <numerusform>Eliminar %n tipos de documento</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::FolderRow</name>
    <message>
        <source>Show in Files</source>
        <translation>Mostrar en Archivos</translation>
    </message>
</context>
<context>
    <name>qb::ui::HelpView</name>
    <message>
        <source>Search Help</source>
        <translation>Buscar en la Ayuda</translation>
    </message>
    <message>
        <source>No Results for “%1”</source>
        <translation>No hay resultados para «%1»</translation>
    </message>
    <message>
        <source>Check the spelling or try a new search.</source>
        <translation>Compruebe la ortografía o pruebe con otra búsqueda.</translation>
    </message>
</context>
<context>
    <name>qb::ui::InsightsView</name>
    <message>
        <source>Insights</source>
        <translation>Estadísticas</translation>
    </message>
    <message>
        <source>Include receipts still in Needs Review</source>
        <translation>Incluir los recibos que siguen en Por revisar</translation>
    </message>
    <message>
        <source>Book</source>
        <translation>Libro</translation>
    </message>
    <message>
        <source>Year</source>
        <translation>Año</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Todos</translation>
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
        <source>Show</source>
        <translation>Ver</translation>
    </message>
    <message>
        <source>All Books</source>
        <translation>Todos los libros</translation>
    </message>
    <message>
        <source>The year comes from the search</source>
        <translation>El año viene de la búsqueda</translation>
    </message>
    <message>
        <source>all books</source>
        <translation>todos los libros</translation>
    </message>
    <message>
        <source>business and personal</source>
        <translation>profesional y personal</translation>
    </message>
    <message>
        <source>business only</source>
        <translation>solo profesional</translation>
    </message>
    <message>
        <source>personal only</source>
        <translation>solo personal</translation>
    </message>
    <message numerus="yes">
        <source>%1, %2, %3: %n receipts in %4.</source>
        <translation>
            <numerusform>%1, %2, %3: %n recibo en %4.</numerusform>
            <numerusform>%1, %2, %3: %n recibos en %4.</numerusform>
        </translation>
    </message>
    <message>
        <source>Only receipts matching the search.</source>
        <translation>Solo los recibos que coinciden con la búsqueda.</translation>
    </message>
    <message numerus="yes">
        <source>%n receipts in other currencies (%1) are not included.</source>
        <translation>
            <numerusform>No se incluye %n recibo en otras monedas (%1).</numerusform>
            <numerusform>No se incluyen %n recibos en otras monedas (%1).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n receipts have no purchase date and use the day they were added.</source>
        <translation>
            <numerusform>%n recibo no tiene fecha de compra y usa el día en que se añadió.</numerusform>
            <numerusform>%n recibos no tienen fecha de compra y usan el día en que se añadieron.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Includes %n receipts still in Needs Review.</source>
        <translation>
            <numerusform>Incluye %n recibo que sigue en Por revisar.</numerusform>
            <numerusform>Incluye %n recibos que siguen en Por revisar.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n receipts still in Needs Review are not counted yet.</source>
        <translation>
            <numerusform>%n recibo que sigue en Por revisar aún no se cuenta.</numerusform>
            <numerusform>%n recibos que siguen en Por revisar aún no se cuentan.</numerusform>
        </translation>
    </message>
    <message>
        <source>Nothing counted in %1 yet</source>
        <translation>Aún no se ha contado nada en %1</translation>
    </message>
    <message>
        <source>No receipts in %1</source>
        <translation>No hay recibos en %1</translation>
    </message>
    <message>
        <source>Its receipts are still in Needs Review: include them above, or review them first.</source>
        <translation>Sus recibos siguen en Por revisar: inclúyalos arriba o revíselos primero.</translation>
    </message>
    <message>
        <source>Choose another year or book, or clear the search.</source>
        <translation>Elija otro año u otro libro, o borre la búsqueda.</translation>
    </message>
    <message>
        <source>By Month</source>
        <translation>Por mes</translation>
    </message>
    <message>
        <source>By Category</source>
        <translation>Por categoría</translation>
    </message>
    <message>
        <source>Top Merchants</source>
        <translation>Comercios principales</translation>
    </message>
    <message>
        <source>How You Paid</source>
        <translation>Cómo ha pagado</translation>
    </message>
    <message>
        <source>Tax Summary</source>
        <translation>Resumen fiscal</translation>
    </message>
    <message>
        <source>Spent</source>
        <translation>Gastado</translation>
    </message>
    <message>
        <source>Receipts</source>
        <translation>Recibos</translation>
    </message>
    <message>
        <source>vs. same period last year</source>
        <translation>respecto a hace un año</translation>
    </message>
    <message>
        <source>vs. %1</source>
        <translation>frente a %1</translation>
    </message>
    <message>
        <source>Business deductible</source>
        <translation>Deducible profesional</translation>
    </message>
    <message>
        <source>Sort</source>
        <translation>Ordenar</translation>
    </message>
    <message>
        <source>By Amount</source>
        <translation>Por importe</translation>
    </message>
    <message>
        <source>By Name</source>
        <translation>Por nombre</translation>
    </message>
    <message>
        <source>Uncategorized</source>
        <translation>Sin categoría</translation>
    </message>
    <message>
        <source>No merchant names yet.</source>
        <translation>Aún no hay nombres de comercio.</translation>
    </message>
</context>
<context>
    <name>qb::ui::ListCellCommits</name>
    <message>
        <source>None</source>
        <translation>Ninguno</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Predeterminado</translation>
    </message>
    <message>
        <source>None</source>
        <comment>no category</comment>
        <translation>Ninguna</translation>
    </message>
</context>
<context>
    <name>qb::ui::ListWithPreview</name>
    <message>
        <source>Preview divider</source>
        <translation>Separador de la vista previa</translation>
    </message>
    <message numerus="yes">
        <source>%1 points</source>
        <translation>
            <numerusform>%1 punto</numerusform>
            <numerusform>%1 puntos</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::ManualBackupFeedback</name>
    <message>
        <source>Backing up your library…</source>
        <translation>Haciendo copia de seguridad de su biblioteca…</translation>
    </message>
    <message>
        <source>Back Up Now</source>
        <translation>Hacer copia ahora</translation>
    </message>
    <message>
        <source>Backup made</source>
        <translation>Copia de seguridad hecha</translation>
    </message>
    <message>
        <source>The backup could not be made</source>
        <translation>No se pudo hacer la copia de seguridad</translation>
    </message>
    <message>
        <source>Backups you make yourself are kept until you delete them. They are listed in Settings &gt; Backups, where you can restore one.</source>
        <translation>Las copias de seguridad que haga usted se conservan hasta que las elimine. Aparecen en Ajustes &gt; Copias de seguridad, donde puede restaurar una.</translation>
    </message>
</context>
<context>
    <name>qb::ui::MerchantSourceRow</name>
    <message>
        <source>Move Up</source>
        <translation>Subir</translation>
    </message>
    <message>
        <source>Move Down</source>
        <translation>Bajar</translation>
    </message>
    <message>
        <source>Drag to change the order</source>
        <translation>Arrastre para cambiar el orden</translation>
    </message>
</context>
<context>
    <name>qb::ui::MonthlyChart</name>
    <message>
        <source>Spending by month</source>
        <translation>Gasto por mes</translation>
    </message>
</context>
<context>
    <name>qb::ui::PendingChangeRow</name>
    <message>
        <source>Keep</source>
        <translation>Mantener</translation>
    </message>
</context>
<context>
    <name>qb::ui::PreviewEditing</name>
    <message>
        <source>Revert to the original file?</source>
        <translation>¿Volver al archivo original?</translation>
    </message>
    <message>
        <source>The changes saved in another program are removed, and the file is as it was when it came into Tallyworth.</source>
        <translation>Se quitan los cambios guardados en otro programa y el archivo queda como estaba cuando llegó a Tallyworth.</translation>
    </message>
    <message>
        <source>Revert</source>
        <translation>Volver al original</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Copies to edit in another program are kept in a folder only you can reach, and “%1” cannot be used: another user owns it or may reach it. Remove it, or make a Downloads folder in your home folder, then try again.</source>
        <translation>Las copias para editar en otro programa se guardan en una carpeta a la que solo usted puede acceder, y «%1» no se puede usar: es de otro usuario o otro usuario puede acceder a ella. Elimínela, o cree una carpeta Descargas en su carpeta personal, y vuelva a intentarlo.</translation>
    </message>
    <message>
        <source>The copy could not be made</source>
        <translation>No se pudo hacer la copia</translation>
    </message>
</context>
<context>
    <name>qb::ui::ReadingSettings</name>
    <message>
        <source>Read new receipts automatically</source>
        <translation>Leer los recibos nuevos automáticamente</translation>
    </message>
    <message>
        <source>The merchant, date, total and the rest are filled in as soon as a receipt is added.</source>
        <translation>El comercio, la fecha, el total y lo demás se rellenan en cuanto se añade un recibo.</translation>
    </message>
    <message>
        <source>Use the language model when available</source>
        <translation>Usar el modelo de lenguaje cuando esté disponible</translation>
    </message>
    <message>
        <source>Reading happens on this computer. Nothing is sent anywhere.</source>
        <translation>La lectura se hace en este ordenador. No se envía nada a ninguna parte.</translation>
    </message>
    <message>
        <source>Where the Merchant’s Name Comes From</source>
        <translation>De dónde viene el nombre del comercio</translation>
    </message>
    <message>
        <source>What’s read from the page</source>
        <translation>Lo que se lee en la página</translation>
    </message>
    <message>
        <source>The name at the top of the receipt or in its logo, when none of the above finds one.</source>
        <translation>El nombre en la parte superior del recibo o en su logotipo, cuando ninguna de las anteriores encuentra uno.</translation>
    </message>
    <message>
        <source>Always</source>
        <translation>Siempre</translation>
    </message>
    <message>
        <source>The first one that finds a name wins. Drag them to change the order, or right-click one to move it. A name you typed is never changed.</source>
        <translation>Gana la primera que encuentra un nombre. Arrástrelas para cambiar el orden, o haga clic con el botón derecho en una para moverla. Un nombre que haya escrito usted nunca se cambia.</translation>
    </message>
    <message>
        <source>Fill in details from known merchants</source>
        <translation>Rellenar datos de comercios conocidos</translation>
    </message>
    <message>
        <source>A merchant you’ve used before fills in its usual category, business setting and tax rate on new receipts.</source>
        <translation>Un comercio que ya ha usado rellena en los recibos nuevos su categoría habitual, su ajuste de gasto profesional y su tipo de impuesto.</translation>
    </message>
    <message>
        <source>Fill in how it was paid</source>
        <translation>Rellenar cómo se pagó</translation>
    </message>
    <message>
        <source>Paid With and the card’s last four digits, read from the receipt. Off: they stay empty until you choose.</source>
        <translation>Pagado con y los cuatro últimos dígitos de la tarjeta, leídos del recibo. Desactivado: quedan vacíos hasta que los elija.</translation>
    </message>
    <message>
        <source>Dates and totals in file names</source>
        <translation>Fechas y totales en los nombres de archivo</translation>
    </message>
    <message>
        <source>A file named like “Home Depot 2026-09-15.pdf” or “2026-09-15 Home Depot 205.64.pdf” says what the receipt is. With the first choice, such a name wins over what is read from the page, and a name without a merchant only fills what the page doesn&apos;t show clearly.</source>
        <translation>Un archivo llamado, por ejemplo, «Home Depot 2026-09-15.pdf» o «2026-09-15 Home Depot 205.64.pdf» dice qué recibo es. Con la primera opción, ese nombre gana a lo que se lee en la página, y un nombre sin comercio solo rellena lo que la página no muestra con claridad.</translation>
    </message>
    <message>
        <source>Use when they give a date and merchant</source>
        <translation>Usar cuando den una fecha y un comercio</translation>
    </message>
    <message>
        <source>Always use what they give</source>
        <translation>Usar siempre lo que den</translation>
    </message>
    <message>
        <source>Don&apos;t use</source>
        <translation>No usar</translation>
    </message>
    <message>
        <source>Copy the file’s name into Notes</source>
        <translation>Copiar el nombre del archivo en Notas</translation>
    </message>
    <message>
        <source>A receipt made from “Costco (8893).png” gets “Costco (8893)” in its notes. Names a camera, scanner or screenshot app gives, such as IMG_1234, are skipped.</source>
        <translation>Un recibo creado a partir de «Costco (8893).png» recibe «Costco (8893)» en sus notas. Se omiten los nombres que ponen una cámara, un escáner o una aplicación de capturas, como IMG_1234.</translation>
    </message>
    <message>
        <source>Use what Paperless saved in PDFs</source>
        <translation>Usar lo que Paperless guardó en los PDF</translation>
    </message>
    <message>
        <source>A PDF from a Paperless library carries its vendor, amount, date, category and notes. On, they win over what is read from the page and the file&apos;s name.</source>
        <translation>Un PDF de una biblioteca de Paperless lleva su comercio, importe, fecha, categoría y notas. Activado, ganan a lo que se lee en la página y al nombre del archivo.</translation>
    </message>
</context>
<context>
    <name>qb::ui::ReceiptFolderSection</name>
    <message>
        <source>Keep Copies in a Folder</source>
        <translation>Guardar copias en una carpeta</translation>
    </message>
    <message>
        <source>Choose Folder…</source>
        <translation>Elegir carpeta…</translation>
    </message>
    <message>
        <source>Change Folder…</source>
        <translation>Cambiar carpeta…</translation>
    </message>
    <message>
        <source>Update Now</source>
        <translation>Actualizar ahora</translation>
    </message>
    <message>
        <source>Stop Keeping Copies</source>
        <translation>Dejar de guardar copias</translation>
    </message>
    <message>
        <source>Every receipt&apos;s photos and PDFs as ordinary files, in a folder for each year and named by date, merchant and amount, and Receipts.csv with every receipt&apos;s details, so your receipts never depend on Tallyworth. Files you add or change there are left alone, and a receipt&apos;s file goes only when the receipt is deleted for good.</source>
        <translation>Las fotos y los PDF de cada recibo como archivos normales, en una carpeta por año y con nombres por fecha, comercio e importe, y Receipts.csv con los datos de cada recibo, para que sus recibos nunca dependan de Tallyworth. Los archivos que añada o cambie allí no se tocan, y el archivo de un recibo solo desaparece cuando el recibo se elimina definitivamente.</translation>
    </message>
</context>
<context>
    <name>qb::ui::ReceiptFolderSync</name>
    <message>
        <source>Choose a folder on this computer for a copy of every receipt.</source>
        <translation>Elija una carpeta de este ordenador para guardar una copia de cada recibo.</translation>
    </message>
    <message>
        <source>Choose</source>
        <translation>Elegir</translation>
    </message>
    <message>
        <source>Choose another folder</source>
        <translation>Elija otra carpeta</translation>
    </message>
    <message>
        <source>Tallyworth already uses this folder, or a folder around or inside it, for the copies of your receipts, the library or its backups. Using it for both would add the same receipts again and again.</source>
        <translation>Tallyworth ya usa esta carpeta, o una carpeta que la contiene o que está dentro de ella, para las copias de sus recibos, la biblioteca o sus copias de seguridad. Usarla para ambas cosas añadiría los mismos recibos una y otra vez.</translation>
    </message>
    <message>
        <source>Updating…</source>
        <translation>Actualizando…</translation>
    </message>
    <message>
        <source>The folder can&apos;t be reached. Connect its drive, or choose another folder.</source>
        <translation>No se puede acceder a la carpeta. Conecte su unidad o elija otra carpeta.</translation>
    </message>
    <message>
        <source>Copies could not be updated</source>
        <translation>No se pudieron actualizar las copias</translation>
    </message>
    <message numerus="yes">
        <source>%1 files. Updated %2.</source>
        <translation>
            <numerusform>%1 archivo. Actualizado a las %2.</numerusform>
            <numerusform>%1 archivos. Actualizado a las %2.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 files, %2 could not be written. Updated %3.</source>
        <translation>
            <numerusform>%1 archivo; no se pudieron escribir %2. Actualizado a las %3.</numerusform>
            <numerusform>%1 archivos; no se pudieron escribir %2. Actualizado a las %3.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::ReceiptPreviewPane</name>
    <message>
        <source>Attachment</source>
        <translation>Archivo adjunto</translation>
    </message>
    <message>
        <source>Select a receipt to see its file here.</source>
        <translation>Seleccione un recibo para ver aquí su archivo.</translation>
    </message>
    <message numerus="yes">
        <source>%1 receipts selected</source>
        <translation>
            <numerusform>%1 recibo seleccionado</numerusform>
            <numerusform>%1 recibos seleccionados</numerusform>
        </translation>
    </message>
    <message>
        <source>No attachment</source>
        <translation>Sin archivo adjunto</translation>
    </message>
</context>
<context>
    <name>qb::ui::ReceiptSpotlight</name>
    <message>
        <source>Receipt</source>
        <translation>Recibo</translation>
    </message>
</context>
<context>
    <name>qb::ui::RecurringBillsView</name>
    <message>
        <source>Recurring Bills</source>
        <translation>Facturas recurrentes</translation>
    </message>
    <message>
        <source>%1 of %2 received</source>
        <translation>%1 de %2 recibidas</translation>
    </message>
    <message>
        <source>No Recurring Bills</source>
        <translation>No hay facturas recurrentes</translation>
    </message>
    <message>
        <source>Bills you pay every month, quarter or year, such as your phone, internet or insurance, are listed here, so you can see which receipts are still missing. Right-click a receipt from one and choose Expect Every Month, or set a merchant to repeat in Settings &gt; Merchants.</source>
        <translation>Aquí aparecen las facturas que paga cada mes, trimestre o año, como el teléfono, internet o el seguro, para que vea qué recibos faltan todavía. Haga clic con el botón derecho en un recibo de una de ellas y elija Esperar cada mes, o haga que un comercio se repita en Ajustes &gt; Comercios.</translation>
    </message>
    <message>
        <source>Reading %1</source>
        <translation>Leyendo %1</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Mes anterior</translation>
    </message>
    <message>
        <source>This Month</source>
        <translation>Este mes</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Mes siguiente</translation>
    </message>
    <message>
        <source>No bills due in %1</source>
        <translation>No hay facturas previstas en %1</translation>
    </message>
    <message>
        <source>Still missing (%1)</source>
        <translation>Faltan todavía (%1)</translation>
    </message>
    <message>
        <source>Expanded</source>
        <translation>Desplegado</translation>
    </message>
    <message>
        <source>Collapsed</source>
        <translation>Plegado</translation>
    </message>
    <message>
        <source>Skip All</source>
        <translation>Omitir todas</translation>
    </message>
    <message>
        <source>Mark every bill still missing from earlier months as skipped</source>
        <translation>Marcar como omitidas todas las facturas que faltan de meses anteriores</translation>
    </message>
    <message>
        <source>Skip %1 bills still missing from earlier months?</source>
        <translation>¿Omitir las facturas que faltan de meses anteriores (%1)?</translation>
    </message>
    <message>
        <source>They stop counting as missing. You can undo a skip from that month’s list.</source>
        <translation>Dejan de contar como pendientes. Puede deshacer una omisión desde la lista de ese mes.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ocultar</translation>
    </message>
    <message>
        <source>Show All</source>
        <translation>Mostrar todas</translation>
    </message>
    <message>
        <source>Drop a bill’s PDF or photo on its line to add it.</source>
        <translation>Suelte el PDF o la foto de una factura en su línea para añadirla.</translation>
    </message>
    <message>
        <source>Remove %1 from Recurring Bills?</source>
        <translation>¿Quitar %1 de Facturas recurrentes?</translation>
    </message>
    <message>
        <source>Its receipts stay in your library, and it stays a merchant that fills in its details. If you cancelled a bill you used to pay, choose Stop After instead, to keep its history here.</source>
        <translation>Sus recibos se quedan en la biblioteca, y sigue siendo un comercio que rellena sus datos. Si ha cancelado una factura que pagaba, elija Terminar después de, para conservar aquí su historial.</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Quitar</translation>
    </message>
</context>
<context>
    <name>qb::ui::ReportOptionsForm</name>
    <message>
        <source>Title</source>
        <translation>Título</translation>
    </message>
    <message>
        <source>Subtitle</source>
        <translation>Subtítulo</translation>
    </message>
    <message>
        <source>Columns</source>
        <translation>Columnas</translation>
    </message>
    <message>
        <source>No receipt images</source>
        <translation>Sin imágenes de recibos</translation>
    </message>
    <message>
        <source>One receipt per page</source>
        <translation>Un recibo por página</translation>
    </message>
    <message>
        <source>Four receipts per page</source>
        <translation>Cuatro recibos por página</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>Imágenes</translation>
    </message>
    <message>
        <source>Each receipt&apos;s page shows its picture with the chosen columns and its notes beside it.</source>
        <translation>La página de cada recibo muestra su imagen con las columnas elegidas y sus notas al lado.</translation>
    </message>
    <message>
        <source>A summary per year with category and tax totals, then the list of receipts.</source>
        <translation>Un resumen por año con los totales por categoría e impuestos, y después la lista de recibos.</translation>
    </message>
</context>
<context>
    <name>qb::ui::ScanFromScannerView</name>
    <message>
        <source>Choose a scanner, then Scan. Each scan becomes a receipt in Needs Review. For a receipt of several pages, choose PDF and Combine into single document.</source>
        <translation>Elija un escáner y pulse Escanear. Cada escaneo se convierte en un recibo en Por revisar. Para un recibo de varias páginas, elija PDF y Combinar en un solo documento.</translation>
    </message>
    <message>
        <source>Choose a scanner, then Scan. Each scan becomes a receipt in Needs Review of “%1”. For a receipt of several pages, choose PDF and Combine into single document.</source>
        <translation>Elija un escáner y pulse Escanear. Cada escaneo se convierte en un recibo en Por revisar de «%1». Para un recibo de varias páginas, elija PDF y Combinar en un solo documento.</translation>
    </message>
    <message numerus="yes">
        <source>%Ln scans added to Needs Review</source>
        <translation>
            <numerusform>%Ln escaneo añadido a Por revisar</numerusform>
            <numerusform>%Ln escaneos añadidos a Por revisar</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln scans added to Needs Review of “%1”</source>
        <translation>
            <numerusform>%Ln escaneo añadido a Por revisar de «%1»</numerusform>
            <numerusform>%Ln escaneos añadidos a Por revisar de «%1»</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qb::ui::ScannerControls</name>
    <message>
        <source>PDF</source>
        <translation>PDF</translation>
    </message>
    <message>
        <source>JPEG</source>
        <translation>JPEG</translation>
    </message>
    <message>
        <source>PNG</source>
        <translation>PNG</translation>
    </message>
    <message>
        <source>Combine into single document</source>
        <translation>Combinar en un solo documento</translation>
    </message>
    <message>
        <source>Source:</source>
        <translation>Origen:</translation>
    </message>
    <message>
        <source>Kind:</source>
        <translation>Modo:</translation>
    </message>
    <message>
        <source>Resolution:</source>
        <translation>Resolución:</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Formato:</translation>
    </message>
    <message>
        <source>Overview</source>
        <translation>Vista previa</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Escanear</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Scanning page %1…</source>
        <translation>Escaneando la página %1…</translation>
    </message>
    <message>
        <source>The scanner</source>
        <translation>El escáner</translation>
    </message>
    <message>
        <source>Scanners can’t be used here: the scanner library (SANE) did not start.</source>
        <translation>Aquí no se pueden usar escáneres: la biblioteca de escáneres (SANE) no se ha iniciado.</translation>
    </message>
    <message>
        <source>%1 isn’t available. Make sure it is connected and turned on, then choose it again.</source>
        <translation>%1 no está disponible. Compruebe que está conectado y encendido, y vuelva a elegirlo.</translation>
    </message>
    <message>
        <source>The scan was cancelled. The page being scanned was not added.</source>
        <translation>Se ha cancelado el escaneo. La página que se estaba escaneando no se ha añadido.</translation>
    </message>
    <message>
        <source>%1 is busy. Wait until it is free, then scan again.</source>
        <translation>%1 está ocupado. Espere a que quede libre y vuelva a escanear.</translation>
    </message>
    <message>
        <source>Paper is jammed in %1. Clear it, then scan again.</source>
        <translation>%1 tiene papel atascado. Retírelo y vuelva a escanear.</translation>
    </message>
    <message>
        <source>There are no pages in the document feeder. Put the pages in, then scan again.</source>
        <translation>No hay páginas en el alimentador de documentos. Coloque las páginas y vuelva a escanear.</translation>
    </message>
    <message>
        <source>The cover of %1 is open. Close it, then scan again.</source>
        <translation>%1 tiene la tapa abierta. Ciérrela y vuelva a escanear.</translation>
    </message>
    <message>
        <source>%1 stopped responding. Make sure it is connected and turned on, then scan again.</source>
        <translation>%1 ha dejado de responder. Compruebe que está conectado y encendido, y vuelva a escanear.</translation>
    </message>
    <message>
        <source>There wasn’t enough memory for this scan. Choose a lower resolution, then scan again.</source>
        <translation>No había memoria suficiente para este escaneo. Elija una resolución más baja y vuelva a escanear.</translation>
    </message>
    <message>
        <source>Tallyworth may not use %1. Check that you are allowed to use the scanner, then try again.</source>
        <translation>%1 no se puede usar desde Tallyworth. Compruebe que tiene permiso para usar el escáner e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>%1 reported a problem (%2). Try again.</source>
        <translation>%1 ha informado de un problema (%2). Inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>%1 dpi</source>
        <translation>%1 ppp</translation>
    </message>
    <message>
        <source>No scanner chosen</source>
        <translation>No se ha elegido ningún escáner</translation>
    </message>
    <message>
        <source>Opening “%1”…</source>
        <translation>Abriendo «%1»…</translation>
    </message>
    <message>
        <source>Overview shows what is on the scanner’s glass.</source>
        <translation>Vista previa muestra lo que hay en el cristal del escáner.</translation>
    </message>
    <message>
        <source>Looking at the glass…</source>
        <translation>Mirando el cristal…</translation>
    </message>
    <message>
        <source>Scanning…</source>
        <translation>Escaneando…</translation>
    </message>
    <message>
        <source>Click the overview to scan the whole glass.</source>
        <translation>Haga clic en la vista previa para escanear todo el cristal.</translation>
    </message>
    <message>
        <source>Drag across the overview to scan only part of the glass.</source>
        <translation>Arrastre sobre la vista previa para escanear solo una parte del cristal.</translation>
    </message>
    <message>
        <source>Scans the area chosen on the overview.</source>
        <translation>Escanea la zona elegida en la vista previa.</translation>
    </message>
    <message>
        <source>Scans the area chosen on the overview: %1 × %2 mm.</source>
        <translation>Escanea la zona elegida en la vista previa: %1 × %2 mm.</translation>
    </message>
</context>
<context>
    <name>qb::ui::ScannerPanel</name>
    <message>
        <source>Scanners</source>
        <translation>Escáneres</translation>
    </message>
    <message>
        <source>Look Again</source>
        <translation>Buscar de nuevo</translation>
    </message>
    <message>
        <source>No scanners found</source>
        <translation>No se han encontrado escáneres</translation>
    </message>
    <message>
        <source>Looking for scanners…</source>
        <translation>Buscando escáneres…</translation>
    </message>
</context>
<context>
    <name>qb::ui::SmartFolderRulesEditor</name>
    <message>
        <source>Rules</source>
        <translation>Reglas</translation>
    </message>
    <message>
        <source>Show receipts that match</source>
        <translation>Mostrar los recibos que cumplan</translation>
    </message>
    <message>
        <source>all rules</source>
        <translation>todas las reglas</translation>
    </message>
    <message>
        <source>any rule</source>
        <translation>alguna regla</translation>
    </message>
    <message>
        <source>Add Rule</source>
        <translation>Añadir regla</translation>
    </message>
    <message>
        <source>Search all receipts instead</source>
        <translation>Buscar en todos los recibos</translation>
    </message>
    <message>
        <source>The folder fills itself: receipts that match appear in it, and leave when they no longer do. A rule without a value yet matches every receipt.</source>
        <translation>La carpeta se llena sola: los recibos que cumplen las reglas aparecen en ella y salen cuando dejan de cumplirlas. Una regla que aún no tiene valor la cumplen todos los recibos.</translation>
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
        <source>Deleted</source>
        <translation>Eliminado</translation>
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
    <message>
        <source>Not Returning</source>
        <translation>No se devuelve</translation>
    </message>
    <message>
        <source>Deciding</source>
        <translation>Por decidir</translation>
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
        <source>Not Reimbursable</source>
        <translation>No reembolsable</translation>
    </message>
    <message>
        <source>Reimbursed</source>
        <translation>Reembolsado</translation>
    </message>
    <message>
        <source>Only receipts in %1</source>
        <translation>Solo los recibos de %1</translation>
    </message>
    <message>
        <source>Field</source>
        <translation>Campo</translation>
    </message>
    <message>
        <source>Operator</source>
        <translation>Operador</translation>
    </message>
    <message>
        <source>Remove this rule</source>
        <translation>Quitar esta regla</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Texto</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Valor</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Elegir…</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Importe</translation>
    </message>
    <message>
        <source>to</source>
        <translation>a</translation>
    </message>
    <message>
        <source>Days</source>
        <translation>Días</translation>
    </message>
    <message>
        <source>days</source>
        <translation>días</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Fecha</translation>
    </message>
</context>
<context>
    <name>qb::ui::SyncMonitor</name>
    <message>
        <source>Not connected to the internet. Tallyworth syncs when the connection is back.</source>
        <translation>Sin conexión a internet. Tallyworth sincronizará cuando vuelva la conexión.</translation>
    </message>
    <message>
        <source>Sign in to iCloud in System Settings to sync.</source>
        <translation>Inicie sesión en iCloud en los ajustes del sistema para sincronizar.</translation>
    </message>
    <message>
        <source>Your iCloud storage is full. Your receipts stay on this computer; free up iCloud storage or get more to keep syncing.</source>
        <translation>Su almacenamiento de iCloud está lleno. Sus recibos se quedan en este ordenador; libere espacio en iCloud o consiga más para seguir sincronizando.</translation>
    </message>
    <message>
        <source>A receipt is too large for iCloud and could not be synced. It stays on this computer.</source>
        <translation>Un recibo es demasiado grande para iCloud y no se pudo sincronizar. Se queda en este ordenador.</translation>
    </message>
</context>
<context>
    <name>qb::ui::TaxSummaryTable</name>
    <message>
        <source>No receipts in categories with a tax line. Set tax lines in Settings &gt; Categories.</source>
        <translation>No hay recibos en categorías con línea fiscal. Asigne líneas fiscales en Ajustes &gt; Categorías.</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Línea</translation>
    </message>
    <message>
        <source>Receipts</source>
        <translation>Recibos</translation>
    </message>
    <message>
        <source>Spent</source>
        <translation>Gastado</translation>
    </message>
    <message>
        <source>Deductible %</source>
        <translation>% deducible</translation>
    </message>
    <message>
        <source>Deductible</source>
        <translation>Deducible</translation>
    </message>
    <message>
        <source>mixed</source>
        <translation>mixto</translation>
    </message>
    <message>
        <source>Schedule C total</source>
        <translation>Total del Schedule C</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>Personal</translation>
    </message>
    <message>
        <source>Medical spending is shown, not a deduction: medical costs count only above 7.5% of your adjusted gross income if you itemize (Schedule A), and costs paid from an HSA are not deductible.</source>
        <translation>El gasto médico se muestra, pero no es una deducción: los gastos médicos solo cuentan por encima del 7,5 % de sus ingresos brutos ajustados si detalla las deducciones (Schedule A), y los gastos pagados desde una HSA no son deducibles.</translation>
    </message>
    <message numerus="yes">
        <source>%n business receipts (%1) are in categories without a tax line and are not included. Set tax lines in Settings &gt; Categories.</source>
        <translation>
            <numerusform>%n recibo profesional (%1) está en una categoría sin línea fiscal y no se incluye. Asigne líneas fiscales en Ajustes &gt; Categorías.</numerusform>
            <numerusform>%n recibos profesionales (%1) están en categorías sin línea fiscal y no se incluyen. Asigne líneas fiscales en Ajustes &gt; Categorías.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n personal receipts (%1) are in categories with a Schedule C line and are not included. If they were business expenses, turn on Business expense for them.</source>
        <translation>
            <numerusform>%n recibo personal (%1) está en una categoría con línea del Schedule C y no se incluye. Si era un gasto profesional, active Gasto profesional en él.</numerusform>
            <numerusform>%n recibos personales (%1) están en categorías con línea del Schedule C y no se incluyen. Si eran gastos profesionales, active Gasto profesional en ellos.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n business receipts (%1) are in a personal category such as medical and are not included. Check their category or turn off Business expense.</source>
        <translation>
            <numerusform>%n recibo profesional (%1) está en una categoría personal, como la médica, y no se incluye. Revise su categoría o desactive Gasto profesional.</numerusform>
            <numerusform>%n recibos profesionales (%1) están en una categoría personal, como la médica, y no se incluyen. Revise su categoría o desactive Gasto profesional.</numerusform>
        </translation>
    </message>
    <message>
        <source>Business receipts count toward Schedule C lines, personal receipts toward personal lines. Each line is rounded once to the cent. A summary for your records, not tax advice.</source>
        <translation>Los recibos profesionales cuentan para las líneas del Schedule C y los personales para las líneas personales. Cada línea se redondea una sola vez al céntimo. Es un resumen para sus registros, no asesoramiento fiscal.</translation>
    </message>
</context>
<context>
    <name>qb::ui::TemplatesPanel</name>
    <message>
        <source>Your templates from Quillbin 2</source>
        <translation>Sus plantillas de Quillbin 2</translation>
    </message>
    <message>
        <source>Tick the ones that are bills you pay regularly: they become recurring bills from this month. The others stay as merchants, which still fill in their details when you type them.</source>
        <translation>Marque las que sean facturas que paga con regularidad: se convierten en facturas recurrentes a partir de este mes. Las demás se quedan como comercios, que siguen rellenando sus datos cuando los escribe.</translation>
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
        <source>Later</source>
        <translation>Más tarde</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Hecho</translation>
    </message>
</context>
<context>
    <name>qb::ui::TypeFieldsForm</name>
    <message>
        <source>Merging keeps one of each, with all of their values and document types.</source>
        <translation>Al combinarlos se conserva uno de cada, con todos sus valores y tipos de documento.</translation>
    </message>
    <message>
        <source>Merge</source>
        <translation>Combinar</translation>
    </message>
    <message>
        <source>Fields, in the order the inspector shows them</source>
        <translation>Campos, en el orden en que los muestra el inspector</translation>
    </message>
    <message>
        <source>For receipts of this type.</source>
        <translation>Para los recibos de este tipo.</translation>
    </message>
    <message>
        <source>For receipts whose type is Default. Choose a receipt&apos;s type in the inspector. A new type starts with this order and these fields.</source>
        <translation>Para los recibos de tipo Predeterminado. Elija el tipo de un recibo en el inspector. Un tipo nuevo empieza con este orden y estos campos.</translation>
    </message>
    <message>
        <source>Drag a field to move it, or right-click it. The pencil gives a field another name on these receipts, and − takes it off: a field taken off is still read from receipts, kept, searched and exported, and comes back with its values when you show it again with +. A divider starts a new group in the inspector.</source>
        <translation>Arrastre un campo para moverlo, o haga clic en él con el botón derecho. El lápiz da a un campo otro nombre en estos recibos, y − lo retira: un campo retirado se sigue leyendo de los recibos, conservando, buscando y exportando, y vuelve con sus valores cuando lo muestra de nuevo con +. Un separador empieza un grupo nuevo en el inspector.</translation>
    </message>
    <message>
        <source>Restore the Standard Order</source>
        <translation>Restablecer el orden estándar</translation>
    </message>
    <message>
        <source>Delete Fields…</source>
        <translation>Eliminar campos…</translation>
    </message>
    <message>
        <source>Divider</source>
        <translation>Separador</translation>
    </message>
    <message>
        <source>New Field</source>
        <translation>Nuevo campo</translation>
    </message>
    <message>
        <source>Show Field</source>
        <translation>Mostrar campo</translation>
    </message>
    <message>
        <source>Move to Top</source>
        <translation>Mover al principio</translation>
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
        <translation>Mover al final</translation>
    </message>
    <message>
        <source>Remove Divider</source>
        <translation>Quitar separador</translation>
    </message>
    <message>
        <source>Rename…</source>
        <translation>Renombrar…</translation>
    </message>
    <message>
        <source>Take Off</source>
        <translation>Retirar</translation>
    </message>
    <message>
        <source>Edit Field…</source>
        <translation>Editar campo…</translation>
    </message>
    <message numerus="yes">
        <source>%n fields have the same name as another field.</source>
        <translation>
            <numerusform>%n campo tiene el mismo nombre que otro campo.</numerusform>
            <numerusform>%n campos tienen el mismo nombre que otro campo.</numerusform>
        </translation>
    </message>
    <message>
        <source>New Field or Divider</source>
        <translation>Nuevo campo o separador</translation>
    </message>
</context>
<context>
    <name>qb::ui::TypeIdentity</name>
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
        <source>None</source>
        <translation>Ninguno</translation>
    </message>
    <message>
        <source>Default category</source>
        <translation>Categoría predeterminada</translation>
    </message>
    <message>
        <source>Default book</source>
        <translation>Libro predeterminado</translation>
    </message>
    <message>
        <source>Receipts of this type</source>
        <translation>Recibos de este tipo</translation>
    </message>
    <message>
        <source>New Type</source>
        <translation>Nuevo tipo</translation>
    </message>
    <message>
        <source>None</source>
        <comment>no category</comment>
        <translation>Ninguna</translation>
    </message>
</context>
<context>
    <name>qb::ui::WatchedFolder</name>
    <message>
        <source>Choose the folder your scanner saves to. Files in it become receipts.</source>
        <translation>Elija la carpeta en la que guarda su escáner. Sus archivos se convierten en recibos.</translation>
    </message>
    <message>
        <source>Choose</source>
        <translation>Elegir</translation>
    </message>
    <message>
        <source>Choose another folder</source>
        <translation>Elija otra carpeta</translation>
    </message>
    <message>
        <source>“%1” already watches this folder, or a folder around or inside it. Each folder adds its files to one library.</source>
        <translation>«%1» ya vigila esta carpeta, o una carpeta que la contiene o que está dentro de ella. Cada carpeta añade sus archivos a una sola biblioteca.</translation>
    </message>
    <message>
        <source>Watching for new files.</source>
        <translation>Vigilando si hay archivos nuevos.</translation>
    </message>
    <message>
        <source>Watching. %1 added, the last at %2.</source>
        <translation>Vigilando. Añadidos: %1; el último a las %2.</translation>
    </message>
    <message>
        <source>Paused: new receipts can&apos;t be added. Files wait in the folder.</source>
        <translation>En pausa: no se pueden añadir recibos nuevos. Los archivos esperan en la carpeta.</translation>
    </message>
    <message>
        <source>The folder can&apos;t be reached. Connect its drive, or choose another folder.</source>
        <translation>No se puede acceder a la carpeta. Conecte su unidad o elija otra carpeta.</translation>
    </message>
</context>
<context>
    <name>qb::ui::WatchedFolderSettings</name>
    <message>
        <source>Watched Folder</source>
        <translation>Carpeta vigilada</translation>
    </message>
    <message>
        <source>Choose Folder…</source>
        <translation>Elegir carpeta…</translation>
    </message>
    <message>
        <source>Change Folder…</source>
        <translation>Cambiar carpeta…</translation>
    </message>
    <message>
        <source>Stop Watching</source>
        <translation>Dejar de vigilar</translation>
    </message>
    <message>
        <source>Files saved to this folder, by your scanner&apos;s app for example, become receipts and are read. Each file then moves into the folder&apos;s Imported folder, and files that aren&apos;t photos, PDFs or emails into Not Imported. Nothing is deleted.</source>
        <translation>Los archivos guardados en esta carpeta, por ejemplo por la aplicación de su escáner, se convierten en recibos y se leen. Después, cada archivo pasa a la carpeta Imported de la carpeta, y los que no son fotos, PDF ni correos electrónicos, a Not Imported. No se elimina nada.</translation>
    </message>
    <message>
        <source>Add to Book</source>
        <translation>Añadir al libro</translation>
    </message>
    <message>
        <source>File Types</source>
        <translation>Tipos de archivo</translation>
    </message>
    <message>
        <source>PDFs</source>
        <translation>PDF</translation>
    </message>
    <message>
        <source>Photos (JPEG, PNG, HEIC, TIFF)</source>
        <translation>Fotos (JPEG, PNG, HEIC, TIFF)</translation>
    </message>
    <message>
        <source>Emails (.eml)</source>
        <translation>Correos electrónicos (.eml)</translation>
    </message>
    <message>
        <source>Files of a type that is off stay in the folder, untouched.</source>
        <translation>Los archivos de un tipo desactivado se quedan en la carpeta, sin tocar.</translation>
    </message>
    <message>
        <source>Open Tallyworth at Login</source>
        <translation>Abrir Tallyworth al iniciar sesión</translation>
    </message>
    <message>
        <source>Tallyworth watches the folder while “%1” is open. Files saved while it&apos;s closed are added the next time you open it.</source>
        <translation>Tallyworth vigila la carpeta mientras «%1» está abierta. Los archivos guardados mientras está cerrada se añaden la próxima vez que la abra.</translation>
    </message>
    <message>
        <source>Tallyworth watches the folder while it&apos;s open. Files saved while it&apos;s closed are added the next time it opens.</source>
        <translation>Tallyworth vigila la carpeta mientras está abierto. Los archivos guardados mientras está cerrado se añaden la próxima vez que se abra.</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Ninguno</translation>
    </message>
</context>
<context>
    <name>qb::ui::WhatsNewView</name>
    <message>
        <source>Quillbin is now Tallyworth</source>
        <translation>Quillbin ahora es Tallyworth</translation>
    </message>
    <message>
        <source>Same app, with a new name and icon. Your receipts and settings are all here, and there’s nothing you need to do.</source>
        <translation>La misma aplicación, con un nombre y un icono nuevos. Sus recibos y ajustes están todos aquí, y no tiene que hacer nada.</translation>
    </message>
    <message>
        <source>Libraries</source>
        <translation>Bibliotecas</translation>
    </message>
    <message>
        <source>Keep other paperwork apart, like medical bills or a second business, in a library of its own (File &gt; New Library…). Each library opens in its own window, and you can drag receipts from one to another.</source>
        <translation>Guarde aparte otros papeles, como facturas médicas o un segundo negocio, en una biblioteca propia (Archivo &gt; Nueva biblioteca…). Cada biblioteca se abre en su propia ventana, y puede arrastrar recibos de una a otra.</translation>
    </message>
    <message>
        <source>Moving from Mariner Paperless?</source>
        <translation>¿Viene de Mariner Paperless?</translation>
    </message>
    <message>
        <source>Choose File &gt; Import Paperless Library… to bring your documents over with their details, tags, notes, document types and custom fields. Paperless doesn’t need to be installed.</source>
        <translation>Elija Archivo &gt; Importar biblioteca de Paperless… para traer sus documentos con sus datos, etiquetas, notas, tipos de documento y campos personalizados. No hace falta tener Paperless instalado.</translation>
    </message>
    <message>
        <source>Folders and smart folders</source>
        <translation>Carpetas y carpetas inteligentes</translation>
    </message>
    <message>
        <source>Folders can hold other folders, and smart folders fill themselves from rules you set. Your saved searches are now smart folders.</source>
        <translation>Las carpetas pueden contener otras carpetas, y las carpetas inteligentes se llenan solas según las reglas que usted fije. Sus búsquedas guardadas ahora son carpetas inteligentes.</translation>
    </message>
    <message>
        <source>Document types and custom fields</source>
        <translation>Tipos de documento y campos personalizados</translation>
    </message>
    <message>
        <source>Add your own fields (dates, amounts, text or choices) and choose which ones each type of document shows.</source>
        <translation>Añada sus propios campos (fechas, importes, texto u opciones) y elija cuáles muestra cada tipo de documento.</translation>
    </message>
    <message>
        <source>Returns</source>
        <translation>Devoluciones</translation>
    </message>
    <message>
        <source>Mark a purchase to take back, with a return-by date, and follow it until the refund arrives. Bills get a Pay By date.</source>
        <translation>Marque una compra para devolverla, con una fecha límite de devolución, y sígala hasta que llegue el reembolso. Las facturas tienen una fecha Pagar antes del.</translation>
    </message>
    <message>
        <source>Also new</source>
        <translation>Otras novedades</translation>
    </message>
    <message>
        <source>Notes, Tags and the original file name can be shown as columns. A file named like “Home Depot 9-15-26 205.64.pdf” fills in its store, date and amount. Drag a receipt to your file manager or into an email, and it becomes its file.</source>
        <translation>Notas, Etiquetas y el nombre original del archivo pueden mostrarse como columnas. Un archivo llamado, por ejemplo, «Home Depot 9-15-26 205.64.pdf» rellena su comercio, fecha e importe. Arrastre un recibo a su gestor de archivos o a un correo electrónico y se convierte en su archivo.</translation>
    </message>
    <message>
        <source>What’s New in Tallyworth</source>
        <translation>Novedades de Tallyworth</translation>
    </message>
    <message>
        <source>Welcome to Tallyworth</source>
        <translation>Le damos la bienvenida a Tallyworth</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuar</translation>
    </message>
</context>
</TS>
