// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

// The program's sizes, defined once: the capture delivers sound at this rate
// in these blocks, the window analyses a ring of this many samples with a
// transform of the same length, and the pitch finder turns its bins into
// hertz with the same rate. Start-up, the window and the benchmarks all take
// them from here, so that the capture and the analysis cannot disagree.

// Capture rate, Hz: notes up to 4000 Hz, B7's fundamental and more.
constexpr long kSampleRate = 8000;
// Frames per capture block: 32 ms, one refresh.
constexpr short kBlockFrames = 256;
// Samples in the ring the window analyses: 0.512 s, so that a bin is
// 1.953125 Hz, under 3 cents of A1's semitone.
constexpr int kRingSamples = 4096;
// The transform covers the whole ring.
constexpr int kTransformLength = kRingSamples;
// Magnitudes the transform returns: bins 0 .. kSpectrumBins - 1.
constexpr int kSpectrumBins = kTransformLength / 2;

// The ring takes whole blocks, so that a block never wraps inside it.
static_assert(kRingSamples % kBlockFrames == 0, "the ring holds whole blocks");
static_assert(kTransformLength == kRingSamples, "the transform reads the whole ring");
