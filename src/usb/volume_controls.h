// usb/volume_controls.h - The four mixer lines a sound-card sound thread sets: the master output, the wave
// (PCM) output, one recording source (selected for recording when enabled) and one source's monitoring line
// on the output (turned down and muted by the thread).
//
// On the simple mixer a line is an element: master is "Master", wave is "PCM"; the recording sources are the
// elements with a capture volume or capture switch, the output sources those with a playback volume or
// playback switch other than "Master", each in the card's order.
#pragma once

#include "usb/mixer_backend.h"
#include "usb/volume.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace usb {

/// What the four lines share: the element, its volume control, the bounds and the change watch.
class MixerVolume : public IVolume {
public:
  ~MixerVolume() override;
  MixerVolume(const MixerVolume&) = delete;
  MixerVolume& operator=(const MixerVolume&) = delete;

  bool HasVolumeControl() override { return m_available; }
  int GetLevelSteps() override;
  int GetMinLevel() override;
  int GetMaxLevel() override;
  int GetLevel() override;
  void SetLevel(unsigned level) override;
  void SetChangeCallback(VolumeChangeCallback callback, int userData) override;
  /// The same for an owner that keeps its own state: called with the new level on the mixer's event thread.
  void SetChangeHandler(std::function<void(int level)> handler);

  bool IsInitialised() const { return m_initialised; }

protected:
  MixerVolume(std::shared_ptr<MixerBackend> mixer, std::string prefix, MixerSide side);

  /// True when the card has a mixer to work with; with the null back end the line stays silent and unopened.
  bool IsMixerOpen() const { return m_mixer != nullptr; }
  MixerBackend& Mixer() const { return *m_mixer; }
  const std::string& Element() const { return m_element; }
  MixerSide Side() const { return m_side; }
  void Trace(const std::string& text) const;
  /// Adopts the element's volume control (traced with `adopted`, or `missing` and its error number) and
  /// marks the line initialised.
  void AdoptLine(const std::string& element, const std::string& adopted, const std::string& missing);
  /// Writes the playback switch of the line: on when enabling, so that disabling mutes.
  void SetMuteState(bool enable, const std::string& lineName, const std::string& prefix);
  /// Adopts source `sourceIndex` of the line's side ("Source" or "Destination" lines of the "WaveIn" or
  /// "WaveOut" side in the traces) and returns the index of its microphone source, or -1.
  int AdoptSourceLine(int sourceIndex, std::string_view lineKind, std::string_view wave);

private:
  void OnChange();

  std::shared_ptr<MixerBackend> m_mixer;
  const std::string m_prefix;
  const MixerSide m_side;
  std::string m_element;
  bool m_initialised = false;
  bool m_available = false;
  MixerVolumeRange m_range{-1, -1};
  int m_watchId = -1;

  std::mutex m_callbackLock;  // the handler is set on the owner's thread and called on the mixer's
  std::function<void(int level)> m_onChange;
};

class CVolumeOutMaster final : public MixerVolume {
public:
  explicit CVolumeOutMaster(std::shared_ptr<MixerBackend> mixer);
  void EnableLine() override { SetLineState(true); }
  void DisableLine() override { SetLineState(false); }
  void SetLineState(bool enable);
};

class CVolumeOutWave final : public MixerVolume {
public:
  explicit CVolumeOutWave(std::shared_ptr<MixerBackend> mixer);
  void EnableLine() override { SetLineState(true); }
  void DisableLine() override { SetLineState(false); }
  void SetLineState(bool enable);
};

/// Calls back with each source's index and name until the callback answers false.
using MixerSourceCallback = std::function<bool(int sourceIndex, const std::string& name)>;

/// A recording source; enabling it selects it as the one source the card records from.
class CVolumeInXXX final : public MixerVolume {
public:
  CVolumeInXXX(std::shared_ptr<MixerBackend> mixer, int sourceIndex);
  void EnableLine() override;
  void DisableLine() override;
  /// False when not initialised or no microphone source was found.
  bool GetMicrophoneSource(int& index) const;
  static bool EnumerateInputSources(const std::shared_ptr<MixerBackend>& mixer, const MixerSourceCallback& callback);

private:
  int m_sourceIndex = 0;
  int m_microphoneSource = -1;
};

/// A source's line on the output, in practice the microphone's monitoring line.
class CVolumeOutXXX final : public MixerVolume {
public:
  CVolumeOutXXX(std::shared_ptr<MixerBackend> mixer, int sourceIndex);
  void EnableLine() override { SetLineState(true); }
  void DisableLine() override { SetLineState(false); }
  void SetLineState(bool enable);
  bool GetMicrophoneSource(int& index) const;
  static bool EnumerateOutputSources(const std::shared_ptr<MixerBackend>& mixer,
                                     const MixerSourceCallback& callback);

private:
  int m_microphoneSource = -1;
};

}  // namespace usb
