<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- SPDX-License-Identifier: GPL-3.0-or-later -->
<!-- Copyright (C) 2026 The Quorvella developers -->
<TS version="2.1" language="en">
<context>
    <name>OpenFailureReporter</name>
    <message>
        <source>Quorvella could not open a capture device, so it cannot listen.</source>
        <translation>Quorvella could not open a capture device, so it cannot listen.</translation>
    </message>
    <message>
        <source>ALSA&apos;s reason: %1</source>
        <translation>ALSA&apos;s reason: %1</translation>
    </message>
    <message>
        <source>What it means: %1</source>
        <translation>What it means: %1</translation>
    </message>
    <message>
        <source>What to do: %1</source>
        <translation>What to do: %1</translation>
    </message>
</context>
<context>
    <name>Tuner</name>
    <message>
        <source>Tuner</source>
        <translation>Tuner</translation>
    </message>
    <message>
        <source>&amp;Mostrar espectro</source>
        <translation>S&amp;pectrum</translation>
    </message>
    <message>
        <source>Mostrar se&amp;ñal</source>
        <translation>Si&amp;gnal</translation>
    </message>
    <message>
        <source>Debug</source>
        <translation>Debug</translation>
    </message>
    <message>
        <source>Frecuencia máxima</source>
        <translation>Peak frequency</translation>
    </message>
    <message>
        <source>Cents sharp</source>
        <translation>Cents sharp</translation>
    </message>
    <message>
        <source>How many cents the sound lies above the note, 0 to 100</source>
        <translation>How many cents the sound lies above the note, 0 to 100</translation>
    </message>
    <message>
        <source>Cents flat</source>
        <translation>Cents flat</translation>
    </message>
    <message>
        <source>How many cents the sound lies below the note, 0 to 100</source>
        <translation>How many cents the sound lies below the note, 0 to 100</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Frequency in hertz</source>
        <translation>Frequency in hertz</translation>
    </message>
    <message>
        <source>&amp;Configuracion</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>&amp;Buffer Size</source>
        <translation>&amp;Buffer Size</translation>
    </message>
    <message>
        <source>&amp;Circular Buffer Size</source>
        <translation>&amp;Circular Buffer Size</translation>
    </message>
    <message>
        <source>&amp;Sample Rate</source>
        <translation>&amp;Sample Rate</translation>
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
        <translation>Frequency</translation>
    </message>
    <message>
        <source>Magnitud</source>
        <translation>Magnitude</translation>
    </message>
    <message>
        <source>Muestras</source>
        <translation>Samples</translation>
    </message>
    <message>
        <source>Amplitud</source>
        <translation>Amplitude</translation>
    </message>
    <message>
        <source>Waiting for the capture device</source>
        <translation>Waiting for the capture device</translation>
    </message>
    <message>
        <source>No sound from the capture device</source>
        <translation>No sound from the capture device</translation>
    </message>
    <message>
        <source>Capture error: %1</source>
        <translation>Capture error: %1</translation>
    </message>
    <message>
        <source>No note</source>
        <translation>No note</translation>
    </message>
    <message>
        <source>%1, in tune</source>
        <translation>%1, in tune</translation>
    </message>
    <message numerus="yes">
        <source>%1, %n cents sharp</source>
        <translation>
            <numerusform>%1, %n cent sharp</numerusform>
            <numerusform>%1, %n cents sharp</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1, %n cents flat</source>
        <translation>
            <numerusform>%1, %n cent flat</numerusform>
            <numerusform>%1, %n cents flat</numerusform>
        </translation>
    </message>
    <message>
        <source>No frequency</source>
        <translation>No frequency</translation>
    </message>
    <message>
        <source>%1 Hz</source>
        <translation>%1 Hz</translation>
    </message>
    <message>
        <source>Ctrl++ or Ctrl with the mouse wheel enlarges the window, Ctrl+- makes it smaller, Ctrl+0 gives it back its size</source>
        <translation>Ctrl++ or Ctrl with the mouse wheel enlarges the window, Ctrl+- makes it smaller, Ctrl+0 gives it back its size</translation>
    </message>
    <message>
        <source>&amp;Reference A4</source>
        <translation>&amp;Reference A4</translation>
    </message>
    <message>
        <source>A4 = %1 Hz</source>
        <translation>A4 = %1 Hz</translation>
    </message>
</context>
</TS>
