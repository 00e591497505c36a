#include "audio/sound_file.h"

#include <mutex>

namespace audio {

SNDFILE* OpenSoundFile(const std::filesystem::path& path, int mode, SF_INFO& info, std::string& error) {
  static std::mutex openLock;
  std::lock_guard lock(openLock);
  SNDFILE* file = sf_open(path.c_str(), mode, &info);
  if (file == nullptr)
    error = sf_strerror(nullptr);
  return file;
}

}  // namespace audio
