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

/// Creates a WAV file of 16-bit 8 kHz mono samples for a recording, its header brought up to date on every write
/// so that the file stays readable however the recording ends. Null on failure, with the reason in `error`.
SNDFILE* CreateWavRecording(const std::filesystem::path& path, std::string& error);

}  // namespace audio
