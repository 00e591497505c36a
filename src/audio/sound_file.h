// audio/sound_file.h - Opening WAV files through libsndfile from any thread.
#pragma once

#include <sndfile.h>

#include <filesystem>
#include <string>

namespace audio {

/// sf_open under one process-wide lock: libsndfile keeps the error of a failed open in a single global place,
/// so concurrent opens (players, recorders, sound signals) would overwrite each other's error. Null on failure,
/// with libsndfile's error text in `error`.
SNDFILE* OpenSoundFile(const std::filesystem::path& path, int mode, SF_INFO& info, std::string& error);

}  // namespace audio
