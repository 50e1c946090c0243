# shellcheck shell=bash
# The sound set-ups the checks give the game through its HOME. Sourced by
# those checks, never run by itself.

# write_asoundrc HOME [RECORDING]: an ALSA set-up in HOME whose default
# device plays through `pv` into RECORDING at the rate of a 44.1 kHz 16-bit
# stereo card; without RECORDING, a default device that cannot be opened.
write_asoundrc() {
  mkdir -p "$1"
  if [ -n "${2:-}" ]; then
    cat >"$1/.asoundrc" <<ASOUND
pcm.!default {
    type plug
    slave { pcm "recorder"; format S16_LE; rate 44100; channels 2 }
}
pcm.recorder {
    type file
    slave.pcm "null"
    file "| pv -q -L 176400 > $2"
    format "raw"
}
ASOUND
  else
    printf 'pcm.!default { type hw; card 99 }\nctl.!default { type hw; card 99 }\n' >"$1/.asoundrc"
  fi
}
