/*
 * Opens sound files through libsndfile, with recordings going through the same locked open as
 * everything else.
 */
#include "audio/sound_file.h"

#include <mutex>

namespace audio {

SNDFILE* OpenSoundFile(const std::filesystem::path& path, int mode, SF_INFO& info, std::string& error) {
  static std::mutex openLock;
  std::lock_guard lock(openLock);
  SNDFILE* file = sf_open(path.c_str(), mode, &info);
  // The text is fetched while the lock is still held, because another failed open could replace it
  // as soon as the lock is free.
  if (file == nullptr)
    error = sf_strerror(nullptr);
  return file;
}

SNDFILE* CreateWavRecording(const std::filesystem::path& path, std::string& error) {
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = OpenSoundFile(path, SFM_WRITE, info, error);
  if (file != nullptr) sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  return file;
}

}  // namespace audio
