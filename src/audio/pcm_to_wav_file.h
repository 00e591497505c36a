// audio/pcm_to_wav_file.h - Records blocks of 16-bit PCM, handed to it as filter records, into a WAV file
// (RIFF WAVE, 16-bit PCM, mono, 8000 Hz).
//
// A failure never reaches the caller: it is traced, the file is closed and the recorder stays idle. The header
// is brought up to date with every write, so a file cut short by a crash still plays up to its last block.
// One thread at a time: the caller serialises the handler and the destruction.
#pragma once

#include "audio/filter_info.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sndfile.h>

namespace audio {

class CPcmToWavFile {
public:
  /// The WAV format tag of 16-bit PCM, the only one recorded.
  static constexpr unsigned kPcmFormat = 1;

  /// Opens `path` for writing in WAV format `format`; any format but kPcmFormat leaves the file closed.
  CPcmToWavFile(const std::filesystem::path& path, unsigned format);
  /// Closes the file, which completes its header.
  ~CPcmToWavFile();
  CPcmToWavFile(const CPcmToWavFile&) = delete;
  CPcmToWavFile& operator=(const CPcmToWavFile&) = delete;

  bool IsOpen() const { return file != nullptr; }
  const std::filesystem::path& GetFilePath() const { return path; }
  const PacketNotifier* GetReceiveHandler() const { return &receiveHandler; }

  /// Traces the start of the recording.
  bool StartRecording();
  /// Appends the block's bytes; an empty block, or any block while the file is closed, is ignored.
  void ReceivedPacket(FilterInfo& info, int);

private:
  void close();

  PacketNotifier receiveHandler;
  bool firstPacket = true;
  unsigned format;
  std::filesystem::path path;
  SNDFILE* file = nullptr;
};

}  // namespace audio
