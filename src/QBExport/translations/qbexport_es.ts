<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name>ExportLabels</name>
    <message>
            <source>Deciding</source>
            <translation>Decidiendo</translation>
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
            <source>Advertising</source>
            <translation>Publicidad</translation>
        </message>
    <message>
            <source>Car and truck expenses</source>
            <translation>Gastos de coche y camión</translation>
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
            <translation>Uso de la vivienda para el negocio</translation>
        </message>
    <message>
            <source>Medical (personal)</source>
            <translation>Médicos (personales)</translation>
        </message>
    <message>
            <source>Business receipts in categories without a tax line (not included above)</source>
            <translation>Recibos del negocio en categorías sin línea fiscal (no incluidos arriba)</translation>
        </message>
    <message>
            <source>Personal receipts in Schedule C categories (not included above; turn on Business expense if they were for your business)</source>
            <translation>Recibos personales en categorías del Schedule C (no incluidos arriba; active Gasto del negocio si eran para su negocio)</translation>
        </message>
    <message>
            <source>Business receipts in a personal category such as medical (not included above)</source>
            <translation>Recibos del negocio en una categoría personal, como la médica (no incluidos arriba)</translation>
        </message>
</context>
<context>
    <name>PDFReport</name>
    <message>
            <source>Year %1</source>
            <translation>Año %1</translation>
        </message>
    <message>
            <source>Category</source>
            <translation>Categoría</translation>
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
            <source>Uncategorized</source>
            <translation>Sin categoría</translation>
        </message>
    <message>
            <source>Tax summary</source>
            <translation>Resumen fiscal</translation>
        </message>
    <message>
            <source>Line</source>
            <translation>Línea</translation>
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
            <source>Schedule C total</source>
            <translation>Total del Schedule C</translation>
        </message>
    <message>
            <source>Medical spending is shown, not a deduction: medical costs count only above 7.5% of your adjusted gross income if you itemize (Schedule A), and costs paid from an HSA are not deductible.</source>
            <translation>El gasto médico se muestra, pero no es una deducción: los gastos médicos solo cuentan por encima del 7,5 % de su ingreso bruto ajustado si detalla las deducciones (Schedule A), y los gastos pagados con una HSA no son deducibles.</translation>
        </message>
    <message>
            <source>Made on %1</source>
            <translation>Creado el %1</translation>
        </message>
    <message numerus="yes">
            <source>%1 receipts, %2</source>
            <translation>
                <numerusform>%1 recibo, %2</numerusform>
                <numerusform>%1 recibos, %2</numerusform>
            </translation>
        </message>
    <message numerus="yes">
            <source>%1 receipts in other currencies are not in the yearly totals above (they are in the list).</source>
            <translation>
                <numerusform>%1 recibo en otra moneda no está en los totales anuales de arriba (está en la lista).</numerusform>
                <numerusform>%1 recibos en otras monedas no están en los totales anuales de arriba (están en la lista).</numerusform>
            </translation>
        </message>
    <message>
            <source>Date</source>
            <translation>Fecha</translation>
        </message>
    <message>
            <source>Tax</source>
            <translation>Impuesto</translation>
        </message>
    <message>
            <source>Tip</source>
            <translation>Propina</translation>
        </message>
    <message>
            <source>Book</source>
            <translation>Libro</translation>
        </message>
    <message>
            <source>Paid with</source>
            <translation>Pagado con</translation>
        </message>
    <message>
            <source>Business</source>
            <translation>Negocio</translation>
        </message>
    <message>
            <source>Yes</source>
            <translation>Sí</translation>
        </message>
    <message>
            <source>Tags</source>
            <translation>Etiquetas</translation>
        </message>
    <message>
            <source>Number</source>
            <translation>Número</translation>
        </message>
    <message>
            <source>Type</source>
            <translation>Tipo</translation>
        </message>
    <message>
            <source>Folders</source>
            <translation>Carpetas</translation>
        </message>
    <message>
            <source>Return</source>
            <translation>Devolución</translation>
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
            <source>Not yet</source>
            <translation>Aún no</translation>
        </message>
    <message>
            <source>Notes</source>
            <translation>Notas</translation>
        </message>
    <message>
            <source>Tallyworth · A summary for your records, not tax advice</source>
            <translation>Tallyworth · Un resumen para sus registros, no asesoramiento fiscal</translation>
        </message>
    <message>
            <source>Page %1 of %2</source>
            <translation>Página %1 de %2</translation>
        </message>
    <message>
            <source>Schedule C %1: %2</source>
            <translation>Schedule C %1: %2</translation>
        </message>
    <message>
            <source>mixed</source>
            <translation>varias</translation>
        </message>
</context>
<context>
    <name>ReceiptWorkbook</name>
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
            <source>Book</source>
            <translation>Libro</translation>
        </message>
    <message>
            <source>Payment Method</source>
            <translation>Método de pago</translation>
        </message>
    <message>
            <source>Business</source>
            <translation>Negocio</translation>
        </message>
    <message>
            <source>Tax</source>
            <translation>Impuesto</translation>
        </message>
    <message>
            <source>Tip</source>
            <translation>Propina</translation>
        </message>
    <message>
            <source>Total</source>
            <translation>Total</translation>
        </message>
    <message>
            <source>Currency</source>
            <translation>Moneda</translation>
        </message>
    <message>
            <source>Tags</source>
            <translation>Etiquetas</translation>
        </message>
    <message>
            <source>Notes</source>
            <translation>Notas</translation>
        </message>
    <message>
            <source>Needs Review</source>
            <translation>Por revisar</translation>
        </message>
    <message>
            <source>Type</source>
            <translation>Tipo</translation>
        </message>
    <message>
            <source>Folders</source>
            <translation>Carpetas</translation>
        </message>
    <message>
            <source>Return</source>
            <translation>Devolución</translation>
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
            <source>Paid On</source>
            <translation>Pagado el</translation>
        </message>
    <message>
            <source>Total %1</source>
            <translation>Total %1</translation>
        </message>
    <message>
            <source>Year %1</source>
            <translation>Año %1</translation>
        </message>
    <message>
            <source>Receipts</source>
            <translation>Recibos</translation>
        </message>
    <message>
            <source>Uncategorized</source>
            <translation>Sin categoría</translation>
        </message>
    <message>
            <source>Schedule C %1</source>
            <translation>Schedule C %1</translation>
        </message>
    <message>
            <source>mixed</source>
            <translation>varias</translation>
        </message>
    <message>
            <source>Line</source>
            <translation>Línea</translation>
        </message>
    <message>
            <source>Expense</source>
            <translation>Gasto</translation>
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
            <source>Tax year %1</source>
            <translation>Ejercicio fiscal %1</translation>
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
            <translation>El gasto médico se muestra, pero no es una deducción: los gastos médicos solo cuentan por encima del 7,5 % de su ingreso bruto ajustado si detalla las deducciones (Schedule A), y los gastos pagados con una HSA no son deducibles.</translation>
        </message>
    <message>
            <source>No receipts in categories with a tax line.</source>
            <translation>No hay recibos en categorías con línea fiscal.</translation>
        </message>
    <message>
            <source>Only %1 receipts are included. Each line is rounded once to the cent. A summary for your records, not tax advice.</source>
            <translation>Solo se incluyen los recibos en %1. Cada línea se redondea una vez al céntimo. Un resumen para sus registros, no asesoramiento fiscal.</translation>
        </message>
    <message>
            <source>No Book</source>
            <translation>Sin libro</translation>
        </message>
    <message>
            <source>Categories</source>
            <translation>Categorías</translation>
        </message>
    <message>
            <source>Tax Summary</source>
            <translation>Resumen fiscal</translation>
        </message>
    <message numerus="yes">
            <source>%n receipts in other currencies are not included here (they are on the receipts sheet).</source>
            <translation>
                <numerusform>%n recibo en otra moneda no se incluye aquí (está en la hoja de recibos).</numerusform>
                <numerusform>%n recibos en otras monedas no se incluyen aquí (están en la hoja de recibos).</numerusform>
            </translation>
        </message>
</context>
<context>
    <name>ReportColumn</name>
    <message>
            <source>Yes</source>
            <translation>Sí</translation>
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
            <source>Book</source>
            <translation>Libro</translation>
        </message>
    <message>
            <source>Paid with</source>
            <translation>Pagado con</translation>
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
            <source>Tip</source>
            <translation>Propina</translation>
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
            <source>Number</source>
            <translation>Número</translation>
        </message>
    <message>
            <source>Type</source>
            <translation>Tipo</translation>
        </message>
    <message>
            <source>Folders</source>
            <translation>Carpetas</translation>
        </message>
    <message>
            <source>Business</source>
            <translation>Negocio</translation>
        </message>
</context>
</TS>
