<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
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
        <translation>&amp;Ajustes</translation>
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
        <translation>Análisis</translation>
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
    <name>AppLanguage</name>
    <message>
        <source>Same as the system</source>
        <translation>Igual que el sistema</translation>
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
    <name>qb::app::LibraryChoice</name>
    <message>
        <source>Library</source>
        <translation>Biblioteca</translation>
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
        <translation>Nombre de los archivos que arrastras o exportas</translation>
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
        <translation>Primero se guardan tus cambios. El cambio también se aplica la próxima vez que abras Tallyworth.</translation>
    </message>
    <message>
        <source>Restart Now</source>
        <translation>Reiniciar ahora</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Más tarde</translation>
    </message>
</context>
</TS>
