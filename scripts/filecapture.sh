# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Quorvella developers

# Sourced by the scripts that feed sound to the real program without a
# microphone. write_file_capture_config CONFIG INFILE writes an ALSA
# configuration whose "default" PCM reads raw S16_LE from INFILE (a file or
# a FIFO) through ALSA's file plugin; point ALSA_CONFIG_PATH at CONFIG.
write_file_capture_config() {
  cat >"$1" <<CONF
pcm.!default { type file; slave.pcm { type null }; file "/dev/null"; infile "$2"; format "raw" }
CONF
}
