<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name>EmailPDF</name>
    <message>
            <source>From</source>
            <translation>De</translation>
        </message>
    <message>
            <source>To</source>
            <translation>Para</translation>
        </message>
    <message>
            <source>Date</source>
            <translation>Fecha</translation>
        </message>
    <message>
            <source>Subject</source>
            <translation>Asunto</translation>
        </message>
</context>
<context>
    <name>EmailRenderProcess</name>
    <message>
            <source>the renderer wrote no PDF</source>
            <translation>el generador no escribió ningún PDF</translation>
        </message>
    <message>
            <source>the message could not be read</source>
            <translation>no se ha podido leer el mensaje</translation>
        </message>
    <message>
            <source>the page did not finish loading in time</source>
            <translation>la página no terminó de cargarse a tiempo</translation>
        </message>
    <message>
            <source>the page failed to load</source>
            <translation>no se ha podido cargar la página</translation>
        </message>
    <message>
            <source>the page gave no PDF</source>
            <translation>la página no dio ningún PDF</translation>
        </message>
    <message>
            <source>the renderer ended with status %1</source>
            <translation>el generador terminó con el estado %1</translation>
        </message>
    <message>
            <source>the renderer %1 could not be started: %2</source>
            <translation>no se ha podido iniciar el generador %1: %2</translation>
        </message>
    <message>
            <source>the renderer ended unexpectedly</source>
            <translation>el generador terminó inesperadamente</translation>
        </message>
    <message>
            <source>the renderer took too long</source>
            <translation>el generador tardó demasiado</translation>
        </message>
</context>
</TS>
