<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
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
        <source>Select a category</source>
        <translation>Seleccione una categoría</translation>
    </message>
</context>
<context>
    <name>qb::ui::CategoryForm</name>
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
        <source>Tax form line</source>
        <translation>Línea del formulario fiscal</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Ninguna</translation>
    </message>
    <message>
        <source>Deductible</source>
        <translation>Deducible</translation>
    </message>
    <message>
        <source>Archived (hidden from the sidebar and pickers)</source>
        <translation>Archivada (oculta en la barra lateral y los selectores)</translation>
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
        <source>Select a merchant</source>
        <translation>Seleccione un comercio</translation>
    </message>
    <message>
        <source>Merchants are added as you enter receipts. Pin one to use it as a template.</source>
        <translation>Los comercios se añaden al introducir recibos. Fije uno para usarlo como plantilla.</translation>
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
        <source>Select a tag</source>
        <translation>Seleccione una etiqueta</translation>
    </message>
    <message>
        <source>No Tags</source>
        <translation>Sin etiquetas</translation>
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
        <source>Reading rules</source>
        <translation>Reglas de lectura</translation>
    </message>
</context>
<context>
    <name>qb::ui::ReadingSettings</name>
    <message>
        <source>Read new receipts automatically</source>
        <translation>Leer los recibos nuevos automáticamente</translation>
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
        <source>Always</source>
        <translation>Siempre</translation>
    </message>
</context>
<context>
    <name>qb::ui::SeveralSelected</name>
    <message>
        <source>Select just one to edit it.</source>
        <translation>Seleccione solo uno para editarlo.</translation>
    </message>
</context>
</TS>
