/*
 * Binds each volume object to one element of the sound card's mixer and turns level, mute and
 * source-selection calls into MixerBackend calls. A constructor lists the card's elements, picks
 * one by name or by source index and adopts it, which reads its range and starts a change watch.
 * From then on setters go straight to the back end, while changes the card reports come back
 * through the watch to the owner's handler. Failures are traced rather than thrown, and a line
 * that could not be adopted answers -1 and ignores writes.
 */
#include "usb/volume_controls.h"

#include "platform/trace.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

namespace usb {

namespace {

const char kMasterElement[] = "Master";
const char kWaveElement[] = "PCM";

// The control-type codes that the line-state trace lines carry.
constexpr unsigned kMuteControlType = 0x20010002;

// A source index is a position in this filtered list, not in the card's full element list. With
// elements Master, PCM and Mic that all have playback volumes, the playback side gives PCM index 0
// and Mic index 1. Elements without a volume or switch on the asked side take up no index.
std::vector<std::string> SourcesOf(MixerBackend& mixer, MixerSide side) {
  std::vector<std::string> sources;
  for (const auto& element : mixer.Elements()) {
    if (side == MixerSide::Playback && element == kMasterElement)
      continue;
    if (mixer.HasVolume(element, side) || mixer.HasSwitch(element, side))
      sources.push_back(element);
  }
  return sources;
}

// Compares just the first three characters, ignoring case: "Mic Boost" and "MICROPHONE" match,
// "Front Mic" does not.
bool IsMicrophone(const std::string& name) {
  std::string lower(name.substr(0, 3));
  // std::tolower is undefined for negative values other than EOF, and a plain char of a non-ASCII
  // name may be negative, hence the unsigned char parameter.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "mic";
}

int FindMicrophone(const std::vector<std::string>& sources) {
  const auto it = std::find_if(sources.begin(), sources.end(), IsMicrophone);
  return it == sources.end() ? -1 : static_cast<int>(it - sources.begin());
}

// False means that nothing could be asked: no callback, no mixer or no card. An empty source list,
// or a callback that stops the walk early, still gives true.
bool EnumerateSources(const std::shared_ptr<MixerBackend>& mixer, MixerSide side, const MixerSourceCallback& callback) {
  if (!callback || !mixer || !mixer->IsPresent())
    return false;
  const auto sources = SourcesOf(*mixer, side);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (!callback(static_cast<int>(i), sources[i]))
      break;
  }
  return true;
}

}  // namespace

// A back end without a card is dropped here, so a null m_mixer stands for both cases and
// IsMixerOpen is the one test needed later.
MixerVolume::MixerVolume(std::shared_ptr<MixerBackend> mixer, std::string prefix, MixerSide side)
    : m_mixer(mixer && mixer->IsPresent() ? std::move(mixer) : nullptr), m_prefix(std::move(prefix)), m_side(side) {}

// The watch captures `this`, so it is removed while the lock and the handler still exist. An id of
// 0 or more is set only by AdoptLine, which needs an open mixer, so m_mixer is not null here.
MixerVolume::~MixerVolume() {
  if (m_watchId >= 0)
    m_mixer->RemoveWatch(m_watchId);
}

void MixerVolume::Trace(const std::string& text) const {
  CTRACE(5, "{}{}", m_prefix, text);
}

// Needs an open mixer. The line counts as initialised even when its volume control is missing or
// inactive, because the switches can be written without one; m_available alone guards the level
// calls.
void MixerVolume::AdoptLine(const std::string& element, const std::string& adopted, const std::string& missing) {
  m_element = element;
  if (!m_mixer->HasVolume(element, m_side)) {
    Trace(fmt::format("{}{}", missing, -ENOENT));
  } else if (!m_mixer->IsActive(element)) {
    Trace("WARNING: The Volume Control is disabled.");
  } else if (const int result = m_mixer->GetVolumeRange(element, m_side, m_range); result < 0) {
    Trace(fmt::format("{}{}", missing, result));
  } else {
    // Set before the watch is added: a change reported at once reads the level through GetLevel,
    // which answers -1 while this flag is false.
    m_available = true;
    Trace(fmt::format(fmt::runtime(adopted), element));
    m_watchId = m_mixer->AddWatch(element, [this] { OnChange(); });
  }
  m_initialised = true;
}

// The distance between the bounds, not the count of levels: a range of 0 to 87 gives 87.
int MixerVolume::GetLevelSteps() {
  return m_available ? static_cast<int>(m_range.max - m_range.min) : -1;
}

int MixerVolume::GetMinLevel() {
  return m_available ? static_cast<int>(m_range.min) : -1;
}

int MixerVolume::GetMaxLevel() {
  return m_available ? static_cast<int>(m_range.max) : -1;
}

int MixerVolume::GetLevel() {
  if (!m_available)
    return -1;
  long value = 0;
  if (const int result = m_mixer->GetVolume(m_element, m_side, value); result < 0) {
    Trace(fmt::format("FAILURE: Could not get volume. mmResult={}", result));
    return -1;
  }
  return static_cast<int>(value);
}

void MixerVolume::SetLevel(unsigned level) {
  // A level outside the range is dropped, not clamped, so callers scale first. On a range of 0 to
  // 87 the sound thread turns 0x8000 into 43, which is written, whereas a raw 0x8000 would be
  // ignored.
  if (!m_available || level < static_cast<unsigned long>(m_range.min) ||
      level > static_cast<unsigned long>(m_range.max))
    return;
  if (const int result = m_mixer->SetVolume(m_element, m_side, level); result < 0)
    Trace(fmt::format("FAILURE: Could not set volume({}) mmResult={}", level, result));
}

// The lambda keeps its own copy of `userData`; a null callback clears the handler.
void MixerVolume::SetChangeCallback(VolumeChangeCallback callback, int userData) {
  SetChangeHandler(callback ? std::function<void(int)>([callback, userData](int level) { callback(level, userData); })
                            : nullptr);
}

// Waits for a running handler to finish, since OnChange calls it under the same lock. A handler
// must therefore not set a handler itself: the mutex is not recursive.
void MixerVolume::SetChangeHandler(std::function<void(int level)> handler) {
  std::lock_guard lock(m_callbackLock);
  m_onChange = std::move(handler);
}

void MixerVolume::OnChange() {
  // Read before taking the lock, so a slow card does not hold up a thread that is setting the
  // handler. A failed read gives -1 and is not passed on.
  const int level = GetLevel();
  std::lock_guard lock(m_callbackLock);
  if (level != -1 && m_onChange)
    m_onChange(level);
}

void MixerVolume::SetMuteState(bool enable, const std::string& lineName, const std::string& prefix) {
  if (!m_initialised)
    return;
  const char* action = enable ? "Enabling" : "Disabling";
  const char* verb = enable ? "enabling" : "disabling";
  // The playback side is used whatever side the line was adopted on, and the element need only
  // have a switch, not a volume.
  if (!m_mixer->HasSwitch(m_element, MixerSide::Playback)) {
    CTRACE(5, "{}WARNING: No controls were found for {} the line.", prefix, verb);
    return;
  }
  if (const int result = m_mixer->SetSwitch(m_element, MixerSide::Playback, enable); result < 0) {
    CTRACE(5, "{}FAILURE: Could not get the line controls while {}. mmResult={}", prefix, verb, result);
    return;
  }
  // The last value is the mute state, the reverse of the switch: enabling writes the switch on and
  // traces 0.
  CTRACE(5, "{}{} Line: {} Line control \"{} Playback Switch\"(0x{:X}) has been set to {}.", prefix, action, lineName,
         m_element, kMuteControlType, enable ? 0 : 1);
}

CVolumeOutMaster::CVolumeOutMaster(std::shared_ptr<MixerBackend> mixer)
    : MixerVolume(std::move(mixer), ".MasterOutputVolume: ", MixerSide::Playback) {
  if (!IsMixerOpen())
    return;
  Trace("Initializing for Source MasterOut Line ..");
  const auto elements = Mixer().Elements();
  // Without this element the constructor ends before AdoptLine, so the line stays uninitialised
  // and enabling or disabling it does nothing.
  if (std::find(elements.begin(), elements.end(), kMasterElement) == elements.end()) {
    Trace(fmt::format("FAILURE: Could not get Speakers Destionation Line for the MasterOut Source Line while "
                      "initilaizing. mmResult={}",
                      -ENOENT));
    return;
  }
  AdoptLine(kMasterElement, "\"{}\" Volume control for the Speakers Source Line adopted.",
            "WARNING: Could not get the Speakers Source line Volume Control while initilaizing. mmResult=");
}

void CVolumeOutMaster::SetLineState(bool enable) {
  SetMuteState(enable, "Speakers", ".MasterOutputVolume: ");
}

CVolumeOutWave::CVolumeOutWave(std::shared_ptr<MixerBackend> mixer)
    : MixerVolume(std::move(mixer), ".WaveOutputVolume: ", MixerSide::Playback) {
  if (!IsMixerOpen())
    return;
  Trace("Initializing for Source WaveOut Line ..");
  const auto elements = Mixer().Elements();
  if (std::find(elements.begin(), elements.end(), kWaveElement) == elements.end()) {
    Trace(fmt::format("FAILURE: Could not get WaveOut Destionation Line for the WaveOut Source Line while "
                      "initilaizing. mmResult={}",
                      -ENOENT));
    return;
  }
  AdoptLine(kWaveElement, "\"{}\" Volume control for the WaveOut Source Line adopted.",
            "WARNING: Could not get the WaveOut Source line Volume Control while initilaizing. mmResult=");
}

void CVolumeOutWave::SetLineState(bool enable) {
  SetMuteState(enable, "WaveOut", ".WaveOutputVolume: ");
}

// The result tells about the microphone, not about success: -1 comes back on failure and also when
// the line was adopted but no source is a microphone. With sources Line and Mic, index 0 adopts
// Line and returns 1.
int MixerVolume::AdoptSourceLine(int sourceIndex, std::string_view lineKind, std::string_view wave) {
  if (!IsMixerOpen())
    return -1;
  Trace(fmt::format("Initializing for the {} Line ({}) ..", lineKind, sourceIndex));
  const auto sources = SourcesOf(Mixer(), Side());
  if (sources.empty()) {
    Trace(fmt::format("FAILURE: Could not get {} Destionation Line for the requested source while "
                      "initilaizing. mmResult={}",
                      wave, -ENOENT));
    return -1;
  }
  if (sourceIndex < 0 || static_cast<std::size_t>(sourceIndex) >= sources.size()) {
    Trace(fmt::format("FAILURE: Invalid {} Line index passed.", lineKind));
    return -1;
  }
  const auto& source = sources[static_cast<std::size_t>(sourceIndex)];
  Trace(fmt::format("\"{}\" Source Line adopted.", source));
  const int microphone = FindMicrophone(sources);
  AdoptLine(source, "\"{}\" Volume control for the Source Line adopted",
            "WARNING: Could not get the requested Source Line Volume Control for the requested line while "
            "initilaizing. mmResult=");
  if (microphone >= 0)
    Trace(fmt::format("Microphone Source Line \"{}\" has been found.",
                      sources[static_cast<std::size_t>(microphone)]));
  else
    Trace("WARNING: Could not retrieve Microphone Source Line.");
  return microphone;
}

CVolumeInXXX::CVolumeInXXX(std::shared_ptr<MixerBackend> mixer, int sourceIndex)
    : MixerVolume(std::move(mixer), ".InputXxxVolume: ", MixerSide::Capture), m_sourceIndex(sourceIndex) {
  m_microphoneSource = AdoptSourceLine(sourceIndex, "Source", "WaveIn");
}

// Walks the whole capture list so that the other sources go off as this one goes on. With sources
// Line and Mic and index 1, Line is switched off and then Mic on.
void CVolumeInXXX::EnableLine() {
  if (!IsInitialised())
    return;
  const auto sources = SourcesOf(Mixer(), MixerSide::Capture);
  bool written = false;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // A source without a capture switch is passed over but keeps its index, so the comparison with
    // m_sourceIndex still holds.
    if (!Mixer().HasSwitch(sources[i], MixerSide::Capture))
      continue;
    const bool selected = static_cast<int>(i) == m_sourceIndex;
    if (Mixer().SetSwitch(sources[i], MixerSide::Capture, selected) < 0)
      continue;
    // Counts any switch that took the write, including one turned off, so the warning below
    // appears only when none did.
    written = true;
    if (selected)
      Trace(fmt::format("Enabling Line: Line control \"{} Capture Switch\" has been enabled.", sources[i]));
  }
  if (!written)
    Trace("WARNING: No controls were found for enabling the line.");
}

void CVolumeInXXX::DisableLine() {
  if (IsMixerOpen())
    Trace("WARNING: Disable line has no sense. The function not implemented.");
}

// Leaves `index` untouched when it returns false; the value counts in the same order as
// EnumerateInputSources.
bool CVolumeInXXX::GetMicrophoneSource(int& index) const {
  if (!IsInitialised() || m_microphoneSource < 0)
    return false;
  index = m_microphoneSource;
  return true;
}

bool CVolumeInXXX::EnumerateInputSources(const std::shared_ptr<MixerBackend>& mixer,
                                         const MixerSourceCallback& callback) {
  return EnumerateSources(mixer, MixerSide::Capture, callback);
}

// `sourceIndex` counts playback sources, so the same element may have another index here than on
// the capture side.
CVolumeOutXXX::CVolumeOutXXX(std::shared_ptr<MixerBackend> mixer, int sourceIndex)
    : MixerVolume(std::move(mixer), ".OutputXxxVolume: ", MixerSide::Playback) {
  m_microphoneSource = AdoptSourceLine(sourceIndex, "Destination", "WaveOut");
}

void CVolumeOutXXX::SetLineState(bool enable) {
  SetMuteState(enable, "Speakers", ".MasterOutputVolume: ");
}

bool CVolumeOutXXX::GetMicrophoneSource(int& index) const {
  if (!IsInitialised() || m_microphoneSource < 0)
    return false;
  index = m_microphoneSource;
  return true;
}

// "Master" is left out, so index 0 is the first other playback element, matching what the
// constructor expects.
bool CVolumeOutXXX::EnumerateOutputSources(const std::shared_ptr<MixerBackend>& mixer,
                                           const MixerSourceCallback& callback) {
  return EnumerateSources(mixer, MixerSide::Playback, callback);
}

}  // namespace usb
