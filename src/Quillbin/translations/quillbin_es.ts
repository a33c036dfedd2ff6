<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name>AppLanguage</name>
    <message>
        <source>Same as the system</source>
        <translation>Igual que el sistema</translation>
    </message>
</context>
<context>
    <name>LegacyImport</name>
    <message>
        <source>Unassigned</source>
        <extracomment>Book for imported receipts that had no account</extracomment>
        <translation>Sin asignar</translation>
    </message>
</context>
<context>
    <name>LibrariesWindow</name>
    <message>
        <source>Not found</source>
        <translation>No encontrada</translation>
    </message>
    <message>
        <source>On This Computer</source>
        <translation>En este ordenador</translation>
    </message>
    <message>
        <source>iCloud</source>
        <translation>iCloud</translation>
    </message>
</context>
<context>
    <name>LibraryBootstrap</name>
    <message>
        <source>The folder “%1” could not be made.</source>
        <translation>No se ha podido crear la carpeta «%1».</translation>
    </message>
    <message>
        <source>This version of Tallyworth cannot import libraries.</source>
        <translation>Esta versión de Tallyworth no puede importar bibliotecas.</translation>
    </message>
    <message>
        <source>The library could not be copied completely. Quit Quillbin 2 if it is open, then try again.</source>
        <translation>No se ha podido copiar la biblioteca entera. Cierre Quillbin 2 si está abierto y vuelva a intentarlo.</translation>
    </message>
    <message>
        <source>The Quillbin 2 library could not be opened.</source>
        <translation>No se ha podido abrir la biblioteca de Quillbin 2.</translation>
    </message>
    <message>
        <source>No Quillbin 2 library was found in that folder.</source>
        <translation>No se ha encontrado ninguna biblioteca de Quillbin 2 en esa carpeta.</translation>
    </message>
    <message>
        <source>That folder does not contain a Quillbin 2 library this version can read.</source>
        <translation>Esa carpeta no contiene una biblioteca de Quillbin 2 que esta versión pueda leer.</translation>
    </message>
    <message>
        <source>The Quillbin 2 library could not be copied (“%1”: %2).</source>
        <extracomment>%1 is a file or folder name, %2 the system&apos;s words for what went wrong</extracomment>
        <translation>No se ha podido copiar la biblioteca de Quillbin 2 («%1»: %2).</translation>
    </message>
</context>
<context>
    <name>OpenWithEntry</name>
    <message>
        <source>Move Tallyworth to a folder for programs first</source>
        <translation>Primero mueva Tallyworth a una carpeta de programas</translation>
    </message>
    <message>
        <source>Tallyworth is running from a temporary place (the Downloads folder or the Trash), so the Open With entry would lose it when it moves. Move Tallyworth to a folder for programs, open it from there, then add it again.</source>
        <translation>Tallyworth se está ejecutando desde un lugar temporal (la carpeta Descargas o la papelera), así que la entrada de Abrir con lo perdería al moverse. Mueva Tallyworth a una carpeta de programas, ábralo desde allí y vuelva a añadirlo.</translation>
    </message>
    <message>
        <source>Add Tallyworth to the Open With menu?</source>
        <translation>¿Añadir Tallyworth al menú Abrir con?</translation>
    </message>
    <message>
        <source>Your file manager then offers Tallyworth for PDF documents, pictures and e-mails, and opening one with it adds it as a receipt.</source>
        <translation>Así el gestor de archivos ofrece Tallyworth para documentos PDF, imágenes y correos, y abrir uno con él lo añade como recibo.</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Añadir</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Tallyworth could not be added to the Open With menu</source>
        <translation>No se ha podido añadir Tallyworth al menú Abrir con</translation>
    </message>
    <message>
        <source>Add Tallyworth to the Open With menu again?</source>
        <translation>¿Añadir de nuevo Tallyworth al menú Abrir con?</translation>
    </message>
    <message>
        <source>The Open With entry for PDF documents, pictures and e-mails still points at an older copy of the app, or at one that has moved, so files opened with it don&apos;t reach this Tallyworth. Add Tallyworth again.</source>
        <translation>La entrada de Abrir con para documentos PDF, imágenes y correos aún apunta a una copia anterior de la aplicación, o a una que se ha movido, así que los archivos abiertos con ella no llegan a este Tallyworth. Vuelva a añadir Tallyworth.</translation>
    </message>
    <message>
        <source>Add Again…</source>
        <translation>Añadir de nuevo…</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>Ahora no</translation>
    </message>
</context>
<context>
    <name>PaperlessImport</name>
    <message>
        <source>They go into a book named “%1”, with their documents, categories, tags, notes, document types and custom fields. Collections become folders. Items still in Paperless’s Inbox go to Needs Review, and items in its Trash are left out. The Paperless library itself is not changed.</source>
        <translation>Van a un libro llamado «%1», con sus documentos, categorías, etiquetas, notas, tipos de documento y campos personalizados. Las colecciones pasan a ser carpetas. Los elementos que siguen en la bandeja de entrada de Paperless van a Por revisar, y los de su papelera se dejan fuera. La biblioteca de Paperless no se modifica.</translation>
    </message>
    <message>
        <source>Folders made from collections: %1.</source>
        <translation>Carpetas creadas a partir de colecciones: %1.</translation>
    </message>
    <message>
        <source>Custom fields: %1.</source>
        <translation>Campos personalizados: %1.</translation>
    </message>
    <message>
        <source>Smart collections are not imported: make them again as smart folders (%1).</source>
        <translation>Las colecciones inteligentes no se importan: vuelva a crearlas como carpetas inteligentes (%1).</translation>
    </message>
    <message>
        <source>That is not a Paperless library. Choose the file ending in .paperless that Paperless opened.</source>
        <translation>Eso no es una biblioteca de Paperless. Elija el archivo terminado en .paperless que abría Paperless.</translation>
    </message>
    <message>
        <source>This library is encrypted. Open it in Paperless, choose Remove Encryption from Library…, then import it again.</source>
        <translation>Esta biblioteca está cifrada. Ábrala en Paperless, elija Remove Encryption from Library… y vuelva a importarla.</translation>
    </message>
    <message>
        <source>The Paperless library’s data could not be opened.</source>
        <translation>No se han podido abrir los datos de la biblioteca de Paperless.</translation>
    </message>
    <message>
        <source>The Paperless library’s data could not be read (%1).</source>
        <translation>No se han podido leer los datos de la biblioteca de Paperless (%1).</translation>
    </message>
    <message numerus="yes">
        <source>Import %1 items from “%2”?</source>
        <translation>
            <numerusform>¿Importar %1 elemento de «%2»?</numerusform>
            <numerusform>¿Importar %1 elementos de «%2»?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 items imported into “%2”</source>
        <translation>
            <numerusform>%1 elemento importado en «%2»</numerusform>
            <numerusform>%1 elementos importados en «%2»</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 were already imported.</source>
        <translation>
            <numerusform>%1 ya se había importado.</numerusform>
            <numerusform>%1 ya se habían importado.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 items had no document in the library and were imported without one.</source>
        <translation>
            <numerusform>%1 elemento no tenía documento en la biblioteca y se ha importado sin él.</numerusform>
            <numerusform>%1 elementos no tenían documento en la biblioteca y se han importado sin él.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SettingsPane</name>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Fields</source>
        <translation>Campos</translation>
    </message>
    <message>
        <source>Categories</source>
        <translation>Categorías</translation>
    </message>
    <message>
        <source>Merchants</source>
        <translation>Comercios</translation>
    </message>
    <message>
        <source>Tags</source>
        <translation>Etiquetas</translation>
    </message>
    <message>
        <source>Cards</source>
        <translation>Tarjetas</translation>
    </message>
    <message>
        <source>Reading</source>
        <translation>Lectura</translation>
    </message>
    <message>
        <source>Rules</source>
        <translation>Reglas</translation>
    </message>
    <message>
        <source>Watched Folder</source>
        <translation>Carpeta vigilada</translation>
    </message>
    <message>
        <source>Backups</source>
        <translation>Copias de seguridad</translation>
    </message>
    <message>
        <source>Agents</source>
        <translation>Agentes</translation>
    </message>
    <message>
        <source>Library</source>
        <translation>Biblioteca</translation>
    </message>
    <message>
        <source>App</source>
        <translation>Aplicación</translation>
    </message>
</context>
<context>
    <name>qb::app::AppDelegate</name>
    <message>
        <source>These files were not added, because the library folder is read-only.</source>
        <translation>Estos archivos no se han añadido porque la carpeta de la biblioteca es de solo lectura.</translation>
    </message>
    <message>
        <source>These files were not added, because the library could not be opened.</source>
        <translation>Estos archivos no se han añadido porque no se ha podido abrir la biblioteca.</translation>
    </message>
    <message>
        <source>These libraries could not be opened.</source>
        <translation>No se han podido abrir estas bibliotecas.</translation>
    </message>
    <message>
        <source>Your latest changes could not be saved</source>
        <translation>No se han podido guardar sus últimos cambios</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Reintentar</translation>
    </message>
    <message>
        <source>Quit Anyway</source>
        <translation>Salir de todos modos</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Quitting now loses them. Make sure the disk has free space, then try again. (%1)</source>
        <translation>Si sale ahora, se perderán. Compruebe que el disco tiene espacio libre y vuelva a intentarlo. (%1)</translation>
    </message>
</context>
<context>
    <name>qb::app::BackupsWindow</name>
    <message>
        <source>Backups of “%1”</source>
        <translation>Copias de seguridad de «%1»</translation>
    </message>
    <message>
        <source>Backups</source>
        <translation>Copias de seguridad</translation>
    </message>
</context>
<context>
    <name>qb::app::EditCommands</name>
    <message>
        <source>Cu&amp;t</source>
        <translation>Cor&amp;tar</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copiar</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Pegar</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Eliminar</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>Seleccionar t&amp;odo</translation>
    </message>
</context>
<context>
    <name>qb::app::FileLibraryWindow</name>
    <message>
        <source>This library can’t be opened</source>
        <translation>No se puede abrir esta biblioteca</translation>
    </message>
    <message>
        <source>Show Libraries</source>
        <translation>Mostrar bibliotecas</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurar</translation>
    </message>
    <message>
        <source>Your latest changes could not be saved</source>
        <translation>No se han podido guardar sus últimos cambios</translation>
    </message>
    <message>
        <source>Closing now loses them. Make sure the disk has free space, then try again. (%1)</source>
        <translation>Si cierra ahora, se perderán. Compruebe que el disco tiene espacio libre y vuelva a intentarlo. (%1)</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Reintentar</translation>
    </message>
    <message>
        <source>Close Anyway</source>
        <translation>Cerrar de todos modos</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>A library is being imported into “%1”</source>
        <translation>Se está importando una biblioteca en «%1»</translation>
    </message>
    <message>
        <source>Closing the window stops the import after the receipts it is saving now. What has come over stays, and importing the library again brings the rest.</source>
        <translation>Al cerrar la ventana, la importación se detiene tras los recibos que está guardando ahora. Lo que ya se ha traído se queda, y al importar de nuevo la biblioteca se trae el resto.</translation>
    </message>
    <message>
        <source>Stop Import and Close</source>
        <translation>Detener la importación y cerrar</translation>
    </message>
    <message>
        <source>Keep Open</source>
        <translation>Mantener abierta</translation>
    </message>
</context>
<context>
    <name>qb::app::ImportFailedView</name>
    <message>
        <source>The import did not finish</source>
        <translation>La importación no ha terminado</translation>
    </message>
    <message>
        <source>Start with an Empty Library</source>
        <translation>Empezar con una biblioteca vacía</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Reintentar</translation>
    </message>
</context>
<context>
    <name>qb::app::ImportProgressView</name>
    <message>
        <source>Welcome to Tallyworth</source>
        <translation>Bienvenido a Tallyworth</translation>
    </message>
    <message>
        <source>Bringing over your receipts from Quillbin 2. Your old library is not changed.</source>
        <translation>Trayendo sus recibos de Quillbin 2. Su biblioteca anterior no se modifica.</translation>
    </message>
    <message numerus="yes">
        <source>%1 of %2 receipts</source>
        <translation>
            <numerusform>%1 de %2 recibo</numerusform>
            <numerusform>%1 de %2 recibos</numerusform>
        </translation>
    </message>
    <message>
        <source>Making a safe copy</source>
        <translation>Haciendo una copia de seguridad</translation>
    </message>
    <message>
        <source>Reading your library</source>
        <translation>Leyendo su biblioteca</translation>
    </message>
    <message>
        <source>Setting up books, categories and merchants</source>
        <translation>Preparando libros, categorías y comercios</translation>
    </message>
    <message>
        <source>Importing receipts</source>
        <translation>Importando recibos</translation>
    </message>
    <message>
        <source>Checking that every total matches</source>
        <translation>Comprobando que todos los totales coinciden</translation>
    </message>
</context>
<context>
    <name>qb::app::ImportReportView</name>
    <message>
        <source>Import complete: everything matches</source>
        <translation>Importación completa: todo coincide</translation>
    </message>
    <message>
        <source>Import finished with differences</source>
        <translation>La importación ha terminado con diferencias</translation>
    </message>
    <message>
        <source>Book</source>
        <translation>Libro</translation>
    </message>
    <message>
        <source>Receipts</source>
        <translation>Recibos</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 de %2</translation>
    </message>
    <message>
        <source>Matches</source>
        <translation>Coincide</translation>
    </message>
    <message>
        <source>Does not match</source>
        <translation>No coincide</translation>
    </message>
    <message>
        <source>%1 and %2 imported.</source>
        <translation>%1 y %2 importados.</translation>
    </message>
    <message numerus="yes">
        <source>%1 receipts</source>
        <translation>
            <numerusform>%1 recibo</numerusform>
            <numerusform>%1 recibos</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 attachments</source>
        <translation>
            <numerusform>%1 archivo adjunto</numerusform>
            <numerusform>%1 archivos adjuntos</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 templates became pinned merchants.</source>
        <translation>
            <numerusform>%1 plantilla se ha convertido en comercio fijado.</numerusform>
            <numerusform>%1 plantillas se han convertido en comercios fijados.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 receipts had no book and are in “Unassigned”.</source>
        <translation>
            <numerusform>%1 recibo no tenía libro y está en «Sin asignar».</numerusform>
            <numerusform>%1 recibos no tenían libro y están en «Sin asignar».</numerusform>
        </translation>
    </message>
    <message>
        <source>Renamed to keep book names unique: %1</source>
        <translation>Renombrados para que los nombres de los libros no se repitan: %1</translation>
    </message>
    <message numerus="yes">
        <source>%1 attachments could not be found in the old library.</source>
        <translation>
            <numerusform>No se ha encontrado %1 archivo adjunto en la biblioteca anterior.</numerusform>
            <numerusform>No se han encontrado %1 archivos adjuntos en la biblioteca anterior.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 images in the old library were not attached to any receipt. They are still in the old library; you can also import them as new receipts to review.</source>
        <translation>
            <numerusform>%1 imagen de la biblioteca anterior no estaba adjunta a ningún recibo. Sigue en la biblioteca anterior; también puede importarla como recibo nuevo para revisarla.</numerusform>
            <numerusform>%1 imágenes de la biblioteca anterior no estaban adjuntas a ningún recibo. Siguen en la biblioteca anterior; también puede importarlas como recibos nuevos para revisarlos.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Import %1 Images to Needs Review</source>
        <translation>
            <numerusform>Importar %1 imagen a Por revisar</numerusform>
            <numerusform>Importar %1 imágenes a Por revisar</numerusform>
        </translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuar</translation>
    </message>
</context>
<context>
    <name>qb::app::LegacyImport</name>
    <message>
        <source>A library is being imported into this library</source>
        <translation>Se está importando una biblioteca en esta biblioteca</translation>
    </message>
    <message>
        <source>One import at a time: wait until it has finished, then import again.</source>
        <translation>Una importación cada vez: espere a que termine y vuelva a importar.</translation>
    </message>
    <message>
        <source>Import complete: everything matches</source>
        <translation>Importación completa: todo coincide</translation>
    </message>
    <message>
        <source>Import finished with differences</source>
        <translation>La importación ha terminado con diferencias</translation>
    </message>
    <message>
        <source>%1 imported, %2.</source>
        <translation>%1 importados, %2.</translation>
    </message>
    <message numerus="yes">
        <source>%1 receipts</source>
        <translation>
            <numerusform>%1 recibo</numerusform>
            <numerusform>%1 recibos</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 were already in this library</source>
        <translation>
            <numerusform>%1 ya estaba en esta biblioteca</numerusform>
            <numerusform>%1 ya estaban en esta biblioteca</numerusform>
        </translation>
    </message>
    <message>
        <source>The import was stopped</source>
        <translation>Se ha detenido la importación</translation>
    </message>
    <message>
        <source>The import did not finish</source>
        <translation>La importación no ha terminado</translation>
    </message>
    <message>
        <source>The receipts brought over so far stay.</source>
        <translation>Los recibos traídos hasta ahora se quedan.</translation>
    </message>
    <message>
        <source>Running the import again will complete it.</source>
        <translation>Si vuelve a ejecutar la importación, se completará.</translation>
    </message>
</context>
<context>
    <name>qb::app::LibrariesTableModel</name>
    <message>
        <source>Library</source>
        <translation>Biblioteca</translation>
    </message>
    <message>
        <source>Where</source>
        <translation>Dónde</translation>
    </message>
    <message>
        <source>Receipts</source>
        <translation>Recibos</translation>
    </message>
</context>
<context>
    <name>qb::app::LibrariesWindow</name>
    <message>
        <source>Libraries</source>
        <translation>Bibliotecas</translation>
    </message>
    <message>
        <source>New Library…</source>
        <translation>Nueva biblioteca…</translation>
    </message>
    <message>
        <source>Open Library…</source>
        <translation>Abrir biblioteca…</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Acciones</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Rename…</source>
        <translation>Renombrar…</translation>
    </message>
    <message>
        <source>Save a Copy…</source>
        <translation>Guardar una copia…</translation>
    </message>
    <message>
        <source>New Library from This Setup…</source>
        <translation>Nueva biblioteca con esta configuración…</translation>
    </message>
    <message>
        <source>Show in Files</source>
        <translation>Mostrar en Archivos</translation>
    </message>
    <message>
        <source>Remove from List</source>
        <translation>Quitar de la lista</translation>
    </message>
    <message>
        <source>Move to Trash…</source>
        <translation>Mover a la papelera…</translation>
    </message>
    <message>
        <source>Rename Library</source>
        <translation>Renombrar biblioteca</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Renombrar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Move “%1” to the Trash?</source>
        <translation>¿Mover «%1» a la papelera?</translation>
    </message>
    <message>
        <source>Its receipts and files go to the Trash with it. You can put it back from the Trash until you empty it.</source>
        <translation>Sus recibos y archivos van con ella a la papelera. Puede recuperarla de la papelera hasta que la vacíe.</translation>
    </message>
    <message numerus="yes">
        <source>Its %1 receipts and their files go to the Trash with it. You can put it back from the Trash until you empty it.</source>
        <translation>
            <numerusform>Su %1 recibo y sus archivos van con ella a la papelera. Puede recuperarla de la papelera hasta que la vacíe.</numerusform>
            <numerusform>Sus %1 recibos y sus archivos van con ella a la papelera. Puede recuperarla de la papelera hasta que la vacíe.</numerusform>
        </translation>
    </message>
    <message>
        <source>Move to Trash</source>
        <translation>Mover a la papelera</translation>
    </message>
</context>
<context>
    <name>qb::app::LibraryBootstrap</name>
    <message>
        <source>Tallyworth could not %1 “%2”: %3.</source>
        <translation>Tallyworth no ha podido %1 «%2»: %3.</translation>
    </message>
    <message>
        <source>The backup could not be read (%1).</source>
        <translation>No se ha podido leer la copia de seguridad (%1).</translation>
    </message>
    <message numerus="yes">
        <source>%1 files of the backup are missing.</source>
        <translation>
            <numerusform>Falta %1 archivo de la copia de seguridad.</numerusform>
            <numerusform>Faltan %1 archivos de la copia de seguridad.</numerusform>
        </translation>
    </message>
    <message>
        <source>The folder does not hold a library.</source>
        <translation>La carpeta no contiene ninguna biblioteca.</translation>
    </message>
    <message>
        <source>The copy of Tallyworth that asked for the restore is still open.</source>
        <translation>La copia de Tallyworth que pidió la restauración sigue abierta.</translation>
    </message>
    <message>
        <source>The restore was asked for too long ago.</source>
        <translation>La restauración se pidió hace demasiado tiempo.</translation>
    </message>
    <message>
        <source>The library was saved by a newer version of Tallyworth.</source>
        <translation>La biblioteca se guardó con una versión más reciente de Tallyworth.</translation>
    </message>
    <message>
        <source>“%1” is not a Tallyworth library.</source>
        <translation>«%1» no es una biblioteca de Tallyworth.</translation>
    </message>
    <message>
        <source>The library is damaged (%1).</source>
        <translation>La biblioteca está dañada (%1).</translation>
    </message>
    <message>
        <source>The library holds database triggers or views that Tallyworth doesn’t make. They could stop or change its saves, so it wasn’t opened (%1).</source>
        <translation>La biblioteca contiene disparadores o vistas de base de datos que Tallyworth no crea. Podrían impedir o alterar sus guardados, así que no se ha abierto (%1).</translation>
    </message>
    <message>
        <source>The library could not be opened (%1).</source>
        <translation>No se ha podido abrir la biblioteca (%1).</translation>
    </message>
    <message>
        <source>The library folder “%1” is read-only, so Tallyworth cannot keep receipts in it. Make the folder writable, then open Tallyworth again.</source>
        <translation>La carpeta de la biblioteca «%1» es de solo lectura, así que Tallyworth no puede guardar recibos en ella. Permita escribir en la carpeta y vuelva a abrir Tallyworth.</translation>
    </message>
    <message>
        <source>The library folder is not available.</source>
        <translation>La carpeta de la biblioteca no está disponible.</translation>
    </message>
    <message>
        <source>The backup was restored. The library as it was before is kept as the backup “%1”.</source>
        <translation>Se ha restaurado la copia de seguridad. La biblioteca tal como estaba antes se guarda como la copia de seguridad «%1».</translation>
    </message>
    <message>
        <source>The backup was restored. The library as it was before could not be checked, so it is kept unchanged as a folder in the backups folder.</source>
        <translation>Se ha restaurado la copia de seguridad. No se ha podido comprobar la biblioteca tal como estaba antes, así que se guarda sin cambios como carpeta en la carpeta de copias de seguridad.</translation>
    </message>
    <message>
        <source>The backup was not restored, because the copy of Tallyworth that asked for it was still open. The library was not changed. To restore the backup, choose it again in Settings &gt; Backups.</source>
        <translation>No se ha restaurado la copia de seguridad porque la copia de Tallyworth que la pidió seguía abierta. La biblioteca no se ha modificado. Para restaurar la copia de seguridad, vuelva a elegirla en Ajustes &gt; Copias de seguridad.</translation>
    </message>
    <message>
        <source>A restore asked for earlier was dropped, because a restore is carried out only right after you ask for it. The library was not changed. To restore the backup, choose it again in Settings &gt; Backups.</source>
        <translation>Se ha descartado una restauración pedida antes, porque una restauración solo se lleva a cabo justo después de pedirla. La biblioteca no se ha modificado. Para restaurar la copia de seguridad, vuelva a elegirla en Ajustes &gt; Copias de seguridad.</translation>
    </message>
    <message>
        <source>The data folder is not available.</source>
        <translation>La carpeta de datos no está disponible.</translation>
    </message>
    <message>
        <source>The imported totals did not match your Quillbin 2 library, so the import was not used. Your old data is unchanged.</source>
        <translation>Los totales importados no coincidían con su biblioteca de Quillbin 2, así que no se ha usado la importación. Sus datos anteriores no han cambiado.</translation>
    </message>
    <message>
        <source>The backup could not be restored, so the library was not changed. %1</source>
        <translation>No se ha podido restaurar la copia de seguridad, así que la biblioteca no se ha modificado. %1</translation>
    </message>
</context>
<context>
    <name>qb::app::LibraryChoice</name>
    <message>
        <source>Library</source>
        <translation>Biblioteca</translation>
    </message>
</context>
<context>
    <name>qb::app::LibraryCommands</name>
    <message>
        <source>New Receipt</source>
        <translation>Nuevo recibo</translation>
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
    <message>
        <source>Import Files…</source>
        <translation>Importar archivos…</translation>
    </message>
    <message>
        <source>Back Up Now</source>
        <translation>Hacer copia ahora</translation>
    </message>
    <message>
        <source>Print…</source>
        <translation>Imprimir…</translation>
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
        <source>Undo %1</source>
        <translation>Deshacer %1</translation>
    </message>
    <message>
        <source>Redo %1</source>
        <translation>Rehacer %1</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Duplicar</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Buscar</translation>
    </message>
    <message>
        <source>as List</source>
        <translation>como lista</translation>
    </message>
    <message>
        <source>as Grid</source>
        <translation>como cuadrícula</translation>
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
        <source>Returns</source>
        <translation>Devoluciones</translation>
    </message>
    <message>
        <source>Hide Inspector</source>
        <translation>Ocultar inspector</translation>
    </message>
    <message>
        <source>Show Inspector</source>
        <translation>Mostrar inspector</translation>
    </message>
    <message>
        <source>Tallyworth Help</source>
        <translation>Ayuda de Tallyworth</translation>
    </message>
    <message>
        <source>Copy Diagnostics</source>
        <translation>Copiar diagnóstico</translation>
    </message>
    <message>
        <source>Add to Folder</source>
        <translation>Añadir a carpeta</translation>
    </message>
    <message>
        <source>Import Files as One Receipt…</source>
        <translation>Importar archivos como un solo recibo…</translation>
    </message>
    <message>
        <source>Scan from Scanner…</source>
        <translation>Escanear desde el escáner…</translation>
    </message>
    <message>
        <source>Import CSV…</source>
        <translation>Importar CSV…</translation>
    </message>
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
    <message>
        <source>Empty Recently Deleted…</source>
        <translation>Vaciar Eliminados recientemente…</translation>
    </message>
    <message>
        <source>Import Quillbin 2 Library…</source>
        <translation>Importar biblioteca de Quillbin 2…</translation>
    </message>
    <message>
        <source>Import Paperless Library…</source>
        <translation>Importar biblioteca de Paperless…</translation>
    </message>
    <message>
        <source>Quick Look</source>
        <translation>Vista rápida</translation>
    </message>
    <message>
        <source>Confirm and Next</source>
        <translation>Confirmar y siguiente</translation>
    </message>
    <message>
        <source>Columns</source>
        <translation>Columnas</translation>
    </message>
    <message>
        <source>Show Preview Below List</source>
        <translation>Mostrar vista previa bajo la lista</translation>
    </message>
    <message>
        <source>What’s New in Tallyworth</source>
        <translation>Novedades de Tallyworth</translation>
    </message>
    <message>
        <source>Show Data Folder</source>
        <translation>Mostrar carpeta de datos</translation>
    </message>
    <message>
        <source>Hide Preview Below List</source>
        <translation>Ocultar vista previa bajo la lista</translation>
    </message>
    <message>
        <source>Save Columns As…</source>
        <translation>Guardar columnas como…</translation>
    </message>
    <message>
        <source>Delete Saved Columns</source>
        <translation>Eliminar columnas guardadas</translation>
    </message>
    <message>
        <source>Use These Columns Everywhere…</source>
        <translation>Usar estas columnas en todas partes…</translation>
    </message>
    <message>
        <source>Reset to All Receipts’ Columns</source>
        <translation>Volver a las columnas de Todos los recibos</translation>
    </message>
    <message>
        <source>Save Columns As</source>
        <translation>Guardar columnas como</translation>
    </message>
    <message>
        <source>Give these columns a name. Then choose it in View &gt; Columns to use them in another list.</source>
        <translation>Dé un nombre a estas columnas. Después elíjalo en Ver &gt; Columnas para usarlas en otra lista.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Use these columns in every list?</source>
        <translation>¿Usar estas columnas en todas las listas?</translation>
    </message>
    <message>
        <source>Every list in this library shows these columns, and the columns other lists had are replaced. Saved column setups stay.</source>
        <translation>Todas las listas de esta biblioteca muestran estas columnas, y se sustituyen las columnas que tenían las demás listas. Las configuraciones de columnas guardadas se mantienen.</translation>
    </message>
    <message>
        <source>Use Everywhere</source>
        <translation>Usar en todas partes</translation>
    </message>
    <message>
        <source>This version of Tallyworth cannot do this yet.</source>
        <translation>Esta versión de Tallyworth aún no puede hacer esto.</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importar</translation>
    </message>
    <message>
        <source>Import Files</source>
        <translation>Importar archivos</translation>
    </message>
    <message>
        <source>Photos, PDF documents and e-mail messages (*.jpg *.jpeg *.png *.heic *.heif *.tif *.tiff *.gif *.pdf *.eml)</source>
        <translation>Fotos, documentos PDF y mensajes de correo (*.jpg *.jpeg *.png *.heic *.heif *.tif *.tiff *.gif *.pdf *.eml)</translation>
    </message>
    <message>
        <source>Importing CSV files is not available</source>
        <translation>La importación de archivos CSV no está disponible</translation>
    </message>
    <message>
        <source>Import CSV</source>
        <translation>Importar CSV</translation>
    </message>
    <message>
        <source>Comma-separated, tab-separated or plain text (*.csv *.tsv *.tab *.txt)</source>
        <translation>Separado por comas, por tabulaciones o texto sin formato (*.csv *.tsv *.tab *.txt)</translation>
    </message>
    <message>
        <source>This file could not be read as CSV</source>
        <translation>No se ha podido leer este archivo como CSV</translation>
    </message>
    <message>
        <source>Save it from your spreadsheet app as CSV (comma or semicolon separated) and try again.</source>
        <translation>Guárdelo desde su hoja de cálculo como CSV (separado por comas o por punto y coma) y vuelva a intentarlo.</translation>
    </message>
    <message>
        <source>Importing Quillbin 2 libraries is not available</source>
        <translation>La importación de bibliotecas de Quillbin 2 no está disponible</translation>
    </message>
    <message>
        <source>Choose a Quillbin 2 library folder (the folder that contains “QuillbinData”).</source>
        <translation>Elija la carpeta de una biblioteca de Quillbin 2 (la carpeta que contiene «QuillbinData»).</translation>
    </message>
    <message>
        <source>Importing Paperless libraries is not available</source>
        <translation>La importación de bibliotecas de Paperless no está disponible</translation>
    </message>
</context>
<context>
    <name>qb::app::LibraryFailedView</name>
    <message>
        <source>Tallyworth could not open its library</source>
        <translation>Tallyworth no ha podido abrir su biblioteca</translation>
    </message>
    <message>
        <source>The library may be damaged, or saved by a newer version of Tallyworth. Nothing has been changed.</source>
        <translation>Puede que la biblioteca esté dañada o que se guardara con una versión más reciente de Tallyworth. No se ha modificado nada.</translation>
    </message>
    <message>
        <source>The library may be damaged, or saved by a newer version of Tallyworth. You can restore a backup: the library as it is now is kept as a backup too, so nothing is lost.</source>
        <translation>Puede que la biblioteca esté dañada o que se guardara con una versión más reciente de Tallyworth. Puede restaurar una copia de seguridad: la biblioteca tal como está ahora también se guarda como copia de seguridad, así que no se pierde nada.</translation>
    </message>
    <message>
        <source>Restoring turns iCloud sync off on this computer. Turn it back on in Settings &gt; General when you are sure the library is right.</source>
        <translation>Al restaurar se desactiva la sincronización con iCloud en este ordenador. Vuelva a activarla en Ajustes &gt; General cuando esté seguro de que la biblioteca está bien.</translation>
    </message>
    <message numerus="yes">
        <source>Restore Backup of %1 (%2 receipts)</source>
        <translation>
            <numerusform>Restaurar la copia de seguridad del %1 (%2 recibo)</numerusform>
            <numerusform>Restaurar la copia de seguridad del %1 (%2 recibos)</numerusform>
        </translation>
    </message>
    <message>
        <source>Other Backups</source>
        <translation>Otras copias de seguridad</translation>
    </message>
    <message numerus="yes">
        <source>%1, %2 receipts, before a restore</source>
        <translation>
            <numerusform>%1, %2 recibo, antes de una restauración</numerusform>
            <numerusform>%1, %2 recibos, antes de una restauración</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1, %2 receipts</source>
        <translation>
            <numerusform>%1, %2 recibo</numerusform>
            <numerusform>%1, %2 recibos</numerusform>
        </translation>
    </message>
    <message>
        <source>Show Library in Files</source>
        <translation>Mostrar biblioteca en Archivos</translation>
    </message>
</context>
<context>
    <name>qb::app::LibraryFileCommands</name>
    <message>
        <source>New Library…</source>
        <translation>Nueva biblioteca…</translation>
    </message>
    <message>
        <source>Open Library…</source>
        <translation>Abrir biblioteca…</translation>
    </message>
    <message>
        <source>Open Recent Library</source>
        <translation>Abrir biblioteca reciente</translation>
    </message>
    <message>
        <source>Libraries…</source>
        <translation>Bibliotecas…</translation>
    </message>
    <message>
        <source>Save a Copy of Library…</source>
        <translation>Guardar una copia de la biblioteca…</translation>
    </message>
    <message>
        <source>New Library from This Setup…</source>
        <translation>Nueva biblioteca con esta configuración…</translation>
    </message>
</context>
<context>
    <name>qb::app::LibraryRegistry</name>
    <message>
        <source>The library couldn’t be opened.</source>
        <translation>No se ha podido abrir la biblioteca.</translation>
    </message>
    <message>
        <source>“%1” can’t be opened.</source>
        <translation>No se puede abrir «%1».</translation>
    </message>
    <message>
        <source>Open Library</source>
        <translation>Abrir biblioteca</translation>
    </message>
    <message>
        <source>New Library</source>
        <translation>Nueva biblioteca</translation>
    </message>
    <message>
        <source>New libraries are kept on this computer.</source>
        <translation>Las bibliotecas nuevas se guardan en este ordenador.</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Crear</translation>
    </message>
    <message>
        <source>The library can’t be kept there.</source>
        <translation>La biblioteca no se puede guardar ahí.</translation>
    </message>
    <message>
        <source>The library couldn’t be created.</source>
        <translation>No se ha podido crear la biblioteca.</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>New Library from the Setup of “%1”</source>
        <translation>Nueva biblioteca con la configuración de «%1»</translation>
    </message>
    <message>
        <source>Save a Copy of “%1”</source>
        <translation>Guardar una copia de «%1»</translation>
    </message>
    <message>
        <source>The copy couldn’t be made.</source>
        <translation>No se ha podido hacer la copia.</translation>
    </message>
    <message>
        <source>The library couldn’t be renamed.</source>
        <translation>No se ha podido renombrar la biblioteca.</translation>
    </message>
    <message>
        <source>The library couldn’t be moved to the Trash.</source>
        <translation>No se ha podido mover la biblioteca a la papelera.</translation>
    </message>
    <message>
        <source>Use Show in Files and move it to the Trash there. (%1)</source>
        <translation>Use Mostrar en Archivos y muévala allí a la papelera. (%1)</translation>
    </message>
    <message>
        <source>This library is no longer in the Libraries list. Open it again with File &gt; Open Library.</source>
        <translation>Esta biblioteca ya no está en la lista de bibliotecas. Vuelva a abrirla con Archivo &gt; Abrir biblioteca.</translation>
    </message>
    <message>
        <source>Tallyworth can’t find this library. It may have been moved or deleted, or be on a drive that isn’t connected.</source>
        <translation>Tallyworth no encuentra esta biblioteca. Puede que se haya movido o eliminado, o que esté en una unidad que no está conectada.</translation>
    </message>
    <message>
        <source>The backup was not restored, because the copy of Tallyworth that asked for it was still open. The library was not changed. To restore the backup, choose it again in Settings &gt; Backups.</source>
        <translation>No se ha restaurado la copia de seguridad porque la copia de Tallyworth que la pidió seguía abierta. La biblioteca no se ha modificado. Para restaurar la copia de seguridad, vuelva a elegirla en Ajustes &gt; Copias de seguridad.</translation>
    </message>
    <message>
        <source>A restore asked for earlier was dropped, because a restore is carried out only right after you ask for it. The library was not changed. To restore the backup, choose it again in Settings &gt; Backups.</source>
        <translation>Se ha descartado una restauración pedida antes, porque una restauración solo se lleva a cabo justo después de pedirla. La biblioteca no se ha modificado. Para restaurar la copia de seguridad, vuelva a elegirla en Ajustes &gt; Copias de seguridad.</translation>
    </message>
    <message>
        <source>The backup was restored. The library as it was before is kept as the backup “%1”.</source>
        <translation>Se ha restaurado la copia de seguridad. La biblioteca tal como estaba antes se guarda como la copia de seguridad «%1».</translation>
    </message>
    <message>
        <source>Libraries can’t be kept on a network drive. Copy it to this computer first.</source>
        <translation>Las bibliotecas no se pueden guardar en una unidad de red. Cópiela antes a este ordenador.</translation>
    </message>
    <message>
        <source>This library is in a folder that syncs to other devices</source>
        <translation>Esta biblioteca está en una carpeta que se sincroniza con otros dispositivos</translation>
    </message>
    <message>
        <source>Don’t open it on two computers at the same time. A library that changes on two computers at once can be damaged.</source>
        <translation>No la abra en dos ordenadores a la vez. Una biblioteca que cambia en dos ordenadores a la vez puede dañarse.</translation>
    </message>
    <message>
        <source>It was made by a newer version of Tallyworth. Update Tallyworth to open it.</source>
        <translation>Se creó con una versión más reciente de Tallyworth. Actualice Tallyworth para abrirla.</translation>
    </message>
    <message>
        <source>It isn’t a Tallyworth library, or it is damaged.</source>
        <translation>No es una biblioteca de Tallyworth, o está dañada.</translation>
    </message>
    <message>
        <source>%1 copy</source>
        <translation>%1 copia</translation>
    </message>
    <message>
        <source>The backup could not be restored, so the library was not changed. %1</source>
        <translation>No se ha podido restaurar la copia de seguridad, así que la biblioteca no se ha modificado. %1</translation>
    </message>
</context>
<context>
    <name>qb::app::LibrarySettingsForm</name>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Apariencia</translation>
    </message>
    <message>
        <source>Same as the system</source>
        <translation>Igual que el sistema</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Clara</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Oscura</translation>
    </message>
    <message>
        <source>At launch, open</source>
        <translation>Al abrir, mostrar</translation>
    </message>
    <message>
        <source>The libraries that were open</source>
        <translation>Las bibliotecas que estaban abiertas</translation>
    </message>
    <message>
        <source>Only the main library</source>
        <translation>Solo la biblioteca principal</translation>
    </message>
    <message>
        <source>Library</source>
        <translation>Biblioteca</translation>
    </message>
    <message>
        <source>Region</source>
        <translation>Región</translation>
    </message>
    <message>
        <source>United States</source>
        <translation>Estados Unidos</translation>
    </message>
    <message>
        <source>Greece</source>
        <translation>Grecia</translation>
    </message>
    <message>
        <source>Spain</source>
        <translation>España</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Otra</translation>
    </message>
    <message>
        <source>Currency for new receipts</source>
        <translation>Moneda de los recibos nuevos</translation>
    </message>
    <message>
        <source>Type for new receipts</source>
        <translation>Tipo de los recibos nuevos</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Predeterminado</translation>
    </message>
    <message>
        <source>Region decides which fields appear (for example the Greek tax ID). Book targets count receipts in this currency.</source>
        <translation>La región decide qué campos aparecen (por ejemplo, el NIF griego). Los objetivos de los libros cuentan los recibos en esta moneda.</translation>
    </message>
    <message>
        <source>Receipt List</source>
        <translation>Lista de recibos</translation>
    </message>
    <message>
        <source>Dates</source>
        <translation>Fechas</translation>
    </message>
    <message>
        <source>Show a paperclip beside receipts with files</source>
        <translation>Mostrar un clip junto a los recibos con archivos</translation>
    </message>
    <message>
        <source>Show how many receipts each book and folder holds</source>
        <translation>Mostrar cuántos recibos tiene cada libro y carpeta</translation>
    </message>
    <message>
        <source>Compact sidebar</source>
        <translation>Barra lateral compacta</translation>
    </message>
    <message>
        <source>Compact list rows</source>
        <translation>Filas de lista compactas</translation>
    </message>
    <message>
        <source>Name files you drag out or export</source>
        <translation>Nombre de los archivos que arrastre o exporte</translation>
    </message>
    <message>
        <source>Date, merchant and total</source>
        <translation>Fecha, comercio y total</translation>
    </message>
    <message>
        <source>Merchant only</source>
        <translation>Solo el comercio</translation>
    </message>
    <message>
        <source>Their original names</source>
        <translation>Sus nombres originales</translation>
    </message>
    <message>
        <source>Open files in another program</source>
        <translation>Abrir archivos en otro programa</translation>
    </message>
    <message>
        <source>Inspector</source>
        <translation>Inspector</translation>
    </message>
    <message>
        <source>Compact rows</source>
        <translation>Filas compactas</translation>
    </message>
    <message>
        <source>Field names</source>
        <translation>Nombres de los campos</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Estándar</translation>
    </message>
    <message>
        <source>Grey</source>
        <translation>Gris</translation>
    </message>
    <message>
        <source>Bold</source>
        <translation>Negrita</translation>
    </message>
    <message>
        <source>Track reimbursements</source>
        <translation>Seguir reembolsos</translation>
    </message>
    <message>
        <source>Track returns</source>
        <translation>Seguir devoluciones</translation>
    </message>
    <message>
        <source>Show book targets</source>
        <translation>Mostrar objetivos de los libros</translation>
    </message>
    <message>
        <source>Open With</source>
        <translation>Abrir con</translation>
    </message>
    <message>
        <source>Tallyworth in the Open With menu</source>
        <translation>Tallyworth en el menú Abrir con</translation>
    </message>
    <message>
        <source>Add Again…</source>
        <translation>Añadir de nuevo…</translation>
    </message>
    <message>
        <source>Add to Open With Menu…</source>
        <translation>Añadir al menú Abrir con…</translation>
    </message>
    <message>
        <source>Emails</source>
        <translation>Correos</translation>
    </message>
    <message>
        <source>Load pictures from the web in emails</source>
        <translation>Cargar imágenes de la web en los correos</translation>
    </message>
    <message>
        <source>Desktop Search</source>
        <translation>Búsqueda del escritorio</translation>
    </message>
    <message>
        <source>Show receipts in the desktop’s search</source>
        <translation>Mostrar recibos en la búsqueda del escritorio</translation>
    </message>
    <message>
        <source>Restart Tallyworth to use the new language?</source>
        <translation>¿Reiniciar Tallyworth para usar el nuevo idioma?</translation>
    </message>
    <message>
        <source>Your changes are saved first. The change also takes effect the next time you open Tallyworth.</source>
        <translation>Primero se guardan sus cambios. El cambio también se aplica la próxima vez que abra Tallyworth.</translation>
    </message>
    <message>
        <source>Restart Now</source>
        <translation>Reiniciar ahora</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Más tarde</translation>
    </message>
    <message>
        <source>“%1” is kept on this computer. To use it on another computer, choose File &gt; Save a Copy of Library.</source>
        <translation>«%1» se guarda en este ordenador. Para usarla en otro ordenador, elija Archivo &gt; Guardar una copia de la biblioteca.</translation>
    </message>
    <message>
        <source>iCloud</source>
        <translation>iCloud</translation>
    </message>
    <message>
        <source>Sync this library with iCloud</source>
        <translation>Sincronizar esta biblioteca con iCloud</translation>
    </message>
    <message>
        <source>Receipts, their files and your categories, books, merchants and rules are kept in your private iCloud database, which only you can see. Turn it on on each Mac that should share the library; duplicates two Macs created on their own (default categories, a Quillbin 2 import done on both) are merged. Restoring a backup turns it off on that Mac.</source>
        <translation>Los recibos, sus archivos y sus categorías, libros, comercios y reglas se guardan en su base de datos privada de iCloud, que solo usted puede ver. Actívelo en cada Mac que deba compartir la biblioteca; los duplicados que dos Mac crearon por su cuenta (categorías predeterminadas, una importación de Quillbin 2 hecha en ambos) se combinan. Al restaurar una copia de seguridad se desactiva en ese Mac.</translation>
    </message>
    <message>
        <source>Smaller rows in the sidebar, so more books, folders and categories fit without scrolling.</source>
        <translation>Filas más pequeñas en la barra lateral, para que quepan más libros, carpetas y categorías sin desplazarse.</translation>
    </message>
    <message>
        <source>Shorter rows in the receipt list, so more receipts fit without scrolling.</source>
        <translation>Filas más bajas en la lista de recibos, para que quepan más recibos sin desplazarse.</translation>
    </message>
    <message>
        <source>When you drag a receipt to the file manager or an e-mail, save a copy of its file, look at it with Quick Look or export one receipt with File &gt; Export &gt; Original Files. “2026-07-01 Home Depot 20.62.pdf”, the merchant alone (“Home Depot.pdf”), or the name the file had when it was added, such as “Home Depot (1216).pdf”. If the receipt has no merchant, or the file had no name, the date, merchant and total are used.</source>
        <translation>Al arrastrar un recibo al gestor de archivos o a un correo, guardar una copia de su archivo, verlo con Vista rápida o exportar un recibo con Archivo &gt; Exportar &gt; Archivos originales. «2026-07-01 Home Depot 20.62.pdf», solo el comercio («Home Depot.pdf»), o el nombre que tenía el archivo al añadirlo, como «Home Depot (1216).pdf». Si el recibo no tiene comercio o el archivo no tenía nombre, se usan la fecha, el comercio y el total.</translation>
    </message>
    <message>
        <source>A double-click in the grid or on the inspector’s picture, and Open Attachment in the right-click menu, open a receipt’s file for editing. Mark it up and save: Tallyworth keeps the marked-up file, and the original too, so Revert to Original in the right-click menu brings it back.</source>
        <translation>Un doble clic en la cuadrícula o en la imagen del inspector, y Abrir archivo adjunto en el menú contextual, abren el archivo de un recibo para editarlo. Anótelo y guárdelo: Tallyworth conserva el archivo anotado y también el original, así que Volver al original en el menú contextual lo recupera.</translation>
    </message>
    <message>
        <source>Compact rows put each field’s name beside its value in tight rows, so more fit without scrolling.</source>
        <translation>Las filas compactas ponen el nombre de cada campo junto a su valor en filas estrechas, para que quepan más sin desplazarse.</translation>
    </message>
    <message>
        <source>For expenses you get paid back for: expense reports, costs billed to clients, HSA claims. Adds To Be Reimbursed to the sidebar and a Reimbursement field to receipts.</source>
        <translation>Para gastos que le reembolsan: notas de gastos, costes facturados a clientes, reclamaciones a una HSA. Añade Por reembolsar a la barra lateral y un campo Reembolso a los recibos.</translation>
    </message>
    <message>
        <source>For purchases you take back to the store or send back. Adds Returns to the sidebar, with each return deadline, and a Return field to receipts. A refund can be linked to its purchase.</source>
        <translation>Para compras que devuelve en la tienda o envía de vuelta. Añade Devoluciones a la barra lateral, con cada plazo de devolución, y un campo Devolución a los recibos. Un reembolso puede vincularse a su compra.</translation>
    </message>
    <message>
        <source>A target is an amount you want a book&apos;s receipts to reach, such as a spending goal. It shows as a ring in the sidebar, above the receipts and in Insights.</source>
        <translation>Un objetivo es un importe que quiere que alcancen los recibos de un libro, como una meta de gasto. Se muestra como un anillo en la barra lateral, encima de los recibos y en Estadísticas.</translation>
    </message>
    <message>
        <source>Scanner</source>
        <translation>Escáner</translation>
    </message>
    <message>
        <source>Move imported scans to the Trash</source>
        <translation>Mover los escaneos importados a la papelera</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>Receipt emails often show the shop’s logo and product pictures from the internet. Off, an email keeps only the pictures it carries itself, and the sender never learns you opened it. On, those pictures are downloaded when the email is added, so the sender can tell it was opened, and from which network.</source>
        <translation>Los correos de recibos suelen mostrar el logotipo de la tienda e imágenes de productos de internet. Desactivado, un correo conserva solo las imágenes que lleva consigo y el remitente nunca sabe que lo abrió. Activado, esas imágenes se descargan al añadir el correo, así que el remitente puede saber que se abrió y desde qué red.</translation>
    </message>
    <message>
        <source>Search for a merchant, an amount, a note or any word on a receipt in the desktop’s search, and choose the receipt to open it in Tallyworth. What the search knows stays on this computer.</source>
        <translation>Busque un comercio, un importe, una nota o cualquier palabra de un recibo en la búsqueda del escritorio, y elija el recibo para abrirlo en Tallyworth. Lo que sabe la búsqueda se queda en este ordenador.</translation>
    </message>
    <message>
        <source>For a scanner app that sends each scan to Tallyworth. Choose the folder it saves scans to, and each scan sent from there goes to the Trash once it is a receipt, so it isn’t kept twice. Files you open or drop from anywhere else are never moved.</source>
        <translation>Para una aplicación de escáner que envía cada escaneo a Tallyworth. Elija la carpeta donde guarda los escaneos, y cada escaneo enviado desde allí va a la papelera una vez convertido en recibo, para que no se guarde dos veces. Los archivos que abra o suelte desde cualquier otro sitio nunca se mueven.</translation>
    </message>
    <message>
        <source>Change…</source>
        <translation>Cambiar…</translation>
    </message>
    <message>
        <source>Choose Folder…</source>
        <translation>Elegir carpeta…</translation>
    </message>
    <message>
        <source>The Open With entry points at an older or moved copy of Tallyworth, so files opened with it don’t reach this one. Click Add Again to fix it.</source>
        <translation>La entrada de Abrir con apunta a una copia anterior o movida de Tallyworth, así que los archivos abiertos con ella no llegan a esta. Haga clic en Añadir de nuevo para arreglarlo.</translation>
    </message>
    <message>
        <source>Added. In the file manager, open a PDF document, picture or e-mail with Tallyworth to keep it as a receipt.</source>
        <translation>Añadido. En el gestor de archivos, abra un documento PDF, una imagen o un correo con Tallyworth para guardarlo como recibo.</translation>
    </message>
    <message>
        <source>Keep a file as a receipt from the file manager: open it with Tallyworth. Add Tallyworth to that menu once.</source>
        <translation>Guarde un archivo como recibo desde el gestor de archivos: ábralo con Tallyworth. Añada Tallyworth a ese menú una vez.</translation>
    </message>
    <message>
        <source>Restart Tallyworth to start syncing?</source>
        <translation>¿Reiniciar Tallyworth para empezar a sincronizar?</translation>
    </message>
    <message>
        <source>Restart Tallyworth to stop syncing?</source>
        <translation>¿Reiniciar Tallyworth para dejar de sincronizar?</translation>
    </message>
</context>
<context>
    <name>qb::app::LibraryWindows</name>
    <message>
        <source>iCloud</source>
        <translation>iCloud</translation>
    </message>
    <message>
        <source>On This Computer</source>
        <translation>En este ordenador</translation>
    </message>
</context>
<context>
    <name>qb::app::PaperlessConfirmSheet</name>
    <message>
        <source>Import Paperless Library</source>
        <translation>Importar biblioteca de Paperless</translation>
    </message>
    <message>
        <source>This library (“%1”)</source>
        <translation>Esta biblioteca («%1»)</translation>
    </message>
    <message>
        <source>A new library named “%1”</source>
        <translation>Una biblioteca nueva llamada «%1»</translation>
    </message>
    <message>
        <source>Import into:</source>
        <translation>Importar en:</translation>
    </message>
    <message>
        <source>Paperless’s Merchant</source>
        <translation>El comercio de Paperless</translation>
    </message>
    <message>
        <source>Merchant from:</source>
        <translation>Comercio de:</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importar</translation>
    </message>
</context>
<context>
    <name>qb::app::PaperlessImport</name>
    <message>
        <source>Import</source>
        <translation>Importar</translation>
    </message>
    <message>
        <source>Choose a Paperless library (a file ending in .paperless, usually in Documents).</source>
        <translation>Elija una biblioteca de Paperless (un archivo terminado en .paperless, normalmente en Documentos).</translation>
    </message>
    <message>
        <source>The import stopped unexpectedly.</source>
        <translation>La importación se ha detenido inesperadamente.</translation>
    </message>
    <message>
        <source>The Paperless library could not be imported</source>
        <translation>No se ha podido importar la biblioteca de Paperless</translation>
    </message>
</context>
<context>
    <name>qb::app::QuillbinApp</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Archivo</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Editar</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ver</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>A&amp;justes</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Ay&amp;uda</translation>
    </message>
    <message>
        <source>&amp;Quit Tallyworth</source>
        <translation>&amp;Salir de Tallyworth</translation>
    </message>
    <message>
        <source>About Tallyworth</source>
        <translation>Acerca de Tallyworth</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>Buscar actualizaciones…</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>Tallyworth</source>
        <translation>Tallyworth</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurar</translation>
    </message>
    <message>
        <source>Attachment</source>
        <translation>Archivo adjunto</translation>
    </message>
    <message>
        <source>Library</source>
        <translation>Biblioteca</translation>
    </message>
    <message>
        <source>Libraries</source>
        <translation>Bibliotecas</translation>
    </message>
    <message>
        <source>Scan from Scanner</source>
        <translation>Escanear desde el escáner</translation>
    </message>
    <message>
        <source>“%1” isn’t open. Open it, then scan again.</source>
        <translation>«%1» no está abierta. Ábrala y vuelva a escanear.</translation>
    </message>
    <message>
        <source>Tallyworth Help</source>
        <translation>Ayuda de Tallyworth</translation>
    </message>
    <message>
        <source>Tallyworth could not start again</source>
        <translation>Tallyworth no ha podido volver a iniciarse</translation>
    </message>
    <message>
        <source>Quit Tallyworth and open it again to finish.</source>
        <translation>Salga de Tallyworth y vuelva a abrirlo para terminar.</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>Buscar actualizaciones</translation>
    </message>
    <message>
        <source>Tallyworth %1</source>
        <translation>Tallyworth %1</translation>
    </message>
    <message>
        <source>A library of your receipts, invoices, bills and refunds.</source>
        <translation>Una biblioteca de sus recibos, facturas, cuentas y reembolsos.</translation>
    </message>
</context>
<context>
    <name>qb::app::SettingsMenu</name>
    <message>
        <source>Settings…</source>
        <translation>Ajustes…</translation>
    </message>
    <message>
        <source>Track reimbursements</source>
        <translation>Seguir reembolsos</translation>
    </message>
    <message>
        <source>Track returns</source>
        <translation>Seguir devoluciones</translation>
    </message>
    <message>
        <source>Receipt List</source>
        <translation>Lista de recibos</translation>
    </message>
    <message>
        <source>Open files in another program</source>
        <translation>Abrir archivos en otro programa</translation>
    </message>
    <message>
        <source>Inspector</source>
        <translation>Inspector</translation>
    </message>
    <message>
        <source>Compact rows</source>
        <translation>Filas compactas</translation>
    </message>
    <message>
        <source>Backups…</source>
        <translation>Copias de seguridad…</translation>
    </message>
</context>
<context>
    <name>qb::app::SettingsView</name>
    <message>
        <source>Settings are available once the library is open.</source>
        <translation>Los ajustes están disponibles cuando la biblioteca está abierta.</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Deshacer</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Rehacer</translation>
    </message>
</context>
<context>
    <name>qb::app::SettingsWindow</name>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
</context>
<context>
    <name>qb::app::SyncCheckView</name>
    <message>
        <source>Check iCloud Sync</source>
        <translation>Comprobar la sincronización con iCloud</translation>
    </message>
    <message>
        <source>Restart Sync</source>
        <translation>Reiniciar la sincronización</translation>
    </message>
    <message>
        <source>If sync isn&apos;t working, choose Help &gt; Copy Diagnostics and paste it into an email to support. It includes this check and the recent sync history, never the contents of your receipts.</source>
        <translation>Si la sincronización no funciona, elija Ayuda &gt; Copiar diagnóstico y péguelo en un correo al servicio de asistencia. Incluye esta comprobación y el historial reciente de sincronización, nunca el contenido de sus recibos.</translation>
    </message>
    <message>
        <source>Restarts Tallyworth, which starts a fresh sync with iCloud. Your changes are saved first.</source>
        <translation>Reinicia Tallyworth, que empieza una sincronización nueva con iCloud. Primero se guardan sus cambios.</translation>
    </message>
    <message>
        <source>Checking iCloud…</source>
        <translation>Comprobando iCloud…</translation>
    </message>
</context>
<context>
    <name>qb::app::SyncStatusView</name>
    <message>
        <source>just now</source>
        <translation>ahora mismo</translation>
    </message>
    <message numerus="yes">
        <source>%n minutes ago</source>
        <translation>
            <numerusform>hace %n minuto</numerusform>
            <numerusform>hace %n minutos</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hours ago</source>
        <translation>
            <numerusform>hace %n hora</numerusform>
            <numerusform>hace %n horas</numerusform>
        </translation>
    </message>
    <message>
        <source>yesterday</source>
        <translation>ayer</translation>
    </message>
    <message numerus="yes">
        <source>%n days ago</source>
        <translation>
            <numerusform>hace %n día</numerusform>
            <numerusform>hace %n días</numerusform>
        </translation>
    </message>
    <message>
        <source>Sign in to iCloud in System Settings to sync.</source>
        <translation>Inicie sesión en iCloud en los ajustes del sistema para sincronizar.</translation>
    </message>
    <message>
        <source>Syncing has made no progress for a few minutes. If it stays this way, try another network, such as a phone hotspot, or choose Restart Sync.</source>
        <translation>La sincronización no ha avanzado en unos minutos. Si sigue así, pruebe con otra red, como la conexión compartida de un teléfono, o elija Reiniciar la sincronización.</translation>
    </message>
    <message>
        <source>Syncing…</source>
        <translation>Sincronizando…</translation>
    </message>
    <message>
        <source>Waiting for iCloud…</source>
        <translation>Esperando a iCloud…</translation>
    </message>
    <message>
        <source>Last synced %1</source>
        <translation>Última sincronización: %1</translation>
    </message>
</context>
<context>
    <name>qb::app::Updater</name>
    <message>
        <source>Tallyworth is updated by your system’s package manager, with the rest of your software. Use your software updates (for example “sudo apt upgrade”) to install a newer version.</source>
        <translation>Tallyworth se actualiza con el gestor de paquetes de su sistema, junto con el resto de su software. Use las actualizaciones de software (por ejemplo «sudo apt upgrade») para instalar una versión más reciente.</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>Buscar actualizaciones</translation>
    </message>
    <message>
        <source>Install it with your other software updates.</source>
        <translation>Instálela con las demás actualizaciones de software.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Más tarde</translation>
    </message>
    <message>
        <source>Open Software Center</source>
        <translation>Abrir el centro de software</translation>
    </message>
    <message>
        <source>Tallyworth %1 is available.</source>
        <translation>Tallyworth %1 está disponible.</translation>
    </message>
    <message>
        <source>Tallyworth couldn’t check for updates.</source>
        <translation>Tallyworth no ha podido buscar actualizaciones.</translation>
    </message>
    <message>
        <source>Tallyworth is up to date.</source>
        <translation>Tallyworth está actualizado.</translation>
    </message>
    <message>
        <source>The package manager did not finish the check. Try again later.</source>
        <translation>El gestor de paquetes no terminó la comprobación. Vuelva a intentarlo más tarde.</translation>
    </message>
    <message>
        <source>Your software center installs it with your other updates.</source>
        <translation>Su centro de software la instala con las demás actualizaciones.</translation>
    </message>
    <message>
        <source>Your software sources offer no newer version.</source>
        <translation>Sus fuentes de software no ofrecen ninguna versión más reciente.</translation>
    </message>
</context>
</TS>
