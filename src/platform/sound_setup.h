// Finding the instruments for Allegro's software MIDI player (DIGMID).
// Most Linux machines have no MIDI synthesiser Allegro can drive, so the
// music is synthesised from GUS patches and mixed into the digital output.
#pragma once

#include <string>
#include <vector>

// Where to look, in this order:
//   1. the ENGINE_PATCHES variable: a patches.dat or index file, a folder
//      holding default.cfg or patches.dat, or a folder of GUS patches laid
//      out like freepats (Tone_000/NNN_*.pat, Drum_000/NNN_*.pat); the value
//      "none" turns the software player off;
//   2. the patches setting of an allegro.cfg or ~/.allegrorc, as given;
//   3. patches.dat in the quest folder (made with Allegro's pat2dat);
//   4. the freepats folders (Debian package `freepats`).
struct PatchSearch {
    std::string env;                          // ENGINE_PATCHES, "" when unset
    std::string configured;                   // Allegro's [sound] patches, "" when unset
    std::string quest_dir;                    // the working folder
    std::vector<std::string> freepats_dirs;
    std::vector<std::string> index_dirs;      // writable places for a made index, in order
};

// The search the game uses: the environment, the given Allegro setting, ".",
// /usr/share/midi/freepats, and an index in $XDG_CACHE_HOME/engine
// (~/.cache/engine) or $TMPDIR/engine-UID.
PatchSearch default_patch_search(const char* configured);

// The value for Allegro's [sound] patches setting, or "" when no patch set
// was found or the player is turned off; `why` then says which.
std::string find_patch_set(const PatchSearch& search, std::string* why);

// Allegro's GUS index for a freepats-style folder: melodic patch NNN (the
// General MIDI program, from 0) under key NNN + 1, drum NNN (the note) in
// the 129-256 multipatch block. A program without a patch takes the nearest
// one of its General MIDI family of eight. Absolute paths; a file whose path
// has a space or '#' (which the index and Allegro's file names cannot hold)
// is left out. "" when the folder has no usable patch.
std::string gus_index_for(const std::string& dir);
