<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- SPDX-License-Identifier: GPL-3.0-or-later -->
<!-- Copyright (C) 2026 The Quorvella developers -->
<TS version="2.1" language="es">
<context>
    <name>OpenFailureReporter</name>
    <message>
        <source>Quorvella could not open a capture device, so it cannot listen.</source>
        <translation>Quorvella no pudo abrir un dispositivo de captura, así que no puede escuchar.</translation>
    </message>
    <message>
        <source>ALSA&apos;s reason: %1</source>
        <translation>Razón de ALSA: %1</translation>
    </message>
    <message>
        <source>What it means: %1</source>
        <translation>Qué significa: %1</translation>
    </message>
    <message>
        <source>What to do: %1</source>
        <translation>Qué hacer: %1</translation>
    </message>
</context>
<context>
    <name>Tuner</name>
    <message>
        <source>Tuner</source>
        <translation>Afinador</translation>
    </message>
    <message>
        <source>&amp;Mostrar espectro</source>
        <translation>&amp;Espectro</translation>
    </message>
    <message>
        <source>Mostrar se&amp;ñal</source>
        <translation>&amp;Señal</translation>
    </message>
    <message>
        <source>Debug</source>
        <translation>Depurar</translation>
    </message>
    <message>
        <source>Frecuencia máxima</source>
        <translation>Frec. máxima</translation>
    </message>
    <message>
        <source>Cents sharp</source>
        <translation>Cents por encima</translation>
    </message>
    <message>
        <source>How many cents the sound lies above the note, 0 to 100</source>
        <translation>Cuántos cents está el sonido por encima de la nota, de 0 a 100</translation>
    </message>
    <message>
        <source>Cents flat</source>
        <translation>Cents por debajo</translation>
    </message>
    <message>
        <source>How many cents the sound lies below the note, 0 to 100</source>
        <translation>Cuántos cents está el sonido por debajo de la nota, de 0 a 100</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Nota</translation>
    </message>
    <message>
        <source>Frequency in hertz</source>
        <translation>Frecuencia en hercios</translation>
    </message>
    <message>
        <source>&amp;Configuracion</source>
        <translation>&amp;Configuración</translation>
    </message>
    <message>
        <source>&amp;Buffer Size</source>
        <translation>Tamaño del &amp;búfer</translation>
    </message>
    <message>
        <source>&amp;Circular Buffer Size</source>
        <translation>Tamaño del búfer &amp;circular</translation>
    </message>
    <message>
        <source>&amp;Sample Rate</source>
        <translation>&amp;Frecuencia de muestreo</translation>
    </message>
    <message>
        <source>&amp;64</source>
        <translation>&amp;64</translation>
    </message>
    <message>
        <source>&amp;128</source>
        <translation>&amp;128</translation>
    </message>
    <message>
        <source>&amp;256</source>
        <translation>&amp;256</translation>
    </message>
    <message>
        <source>&amp;512</source>
        <translation>&amp;512</translation>
    </message>
    <message>
        <source>Frecuencia</source>
        <translation>Frecuencia</translation>
    </message>
    <message>
        <source>Magnitud</source>
        <translation>Magnitud</translation>
    </message>
    <message>
        <source>Muestras</source>
        <translation>Muestras</translation>
    </message>
    <message>
        <source>Amplitud</source>
        <translation>Amplitud</translation>
    </message>
    <message>
        <source>Waiting for the capture device</source>
        <translation>Esperando al dispositivo de captura</translation>
    </message>
    <message>
        <source>No sound from the capture device</source>
        <translation>No llega sonido del dispositivo de captura</translation>
    </message>
    <message>
        <source>Capture error: %1</source>
        <translation>Error de captura: %1</translation>
    </message>
    <message>
        <source>No note</source>
        <translation>Sin nota</translation>
    </message>
    <message>
        <source>%1, in tune</source>
        <translation>%1, afinado</translation>
    </message>
    <message numerus="yes">
        <source>%1, %n cents sharp</source>
        <translation>
            <numerusform>%1, %n cent alto</numerusform>
            <numerusform>%1, %n cents alto</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1, %n cents flat</source>
        <translation>
            <numerusform>%1, %n cent bajo</numerusform>
            <numerusform>%1, %n cents bajo</numerusform>
        </translation>
    </message>
    <message>
        <source>No frequency</source>
        <translation>Sin frecuencia</translation>
    </message>
    <message>
        <source>%1 Hz</source>
        <translation>%1 Hz</translation>
    </message>
    <message>
        <source>Ctrl++ or Ctrl with the mouse wheel enlarges the window, Ctrl+- makes it smaller, Ctrl+0 gives it back its size</source>
        <translation>Ctrl++ o Ctrl con la rueda del ratón agranda la ventana, Ctrl+- la reduce, Ctrl+0 le devuelve su tamaño</translation>
    </message>
    <message>
        <source>&amp;Reference A4</source>
        <translation>La4 de &amp;referencia</translation>
    </message>
    <message>
        <source>A4 = %1 Hz</source>
        <translation>La4 = %1 Hz</translation>
    </message>
</context>
</TS>
