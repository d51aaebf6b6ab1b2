#!/usr/bin/env bash
# Records the two voice prompts of the guided setup with espeak-ng and turns them into plain
# RIFF WAVE (one 16-byte fmt chunk, one data chunk; PCM, mono, 44,100 Hz, 16 bits).
# sox runs with -D (no dither) so that the same text always gives the same bytes.
set -euo pipefail
cd "$(dirname "$0")/../assets"

record() {
    local out=$1 text=$2
    espeak-ng -v en-us -s 150 --stdout "$text" |
        sox -D -t wav - -r 44100 -c 1 -b 16 -e signed-integer -t wav "$out"
    echo "$out: $(stat -c %s "$out") bytes"
}

record voice-step1.wav "Only two clicks are needed for setup. First, right-click the part of the dialer that does not change on or off a call."
record voice-step2.wav "Last, right-click your default disposition button."
