// engine/ports/radiostation_state.h - One radio station's entry in the engine's state table: which of the
// station's devices are missing and the flag bits the local radio-channel switching sets; the endpoint
// keeps a copy of the whole table.
#pragma once

#include <map>
#include <string>

namespace engine {

class CRadiostationState {
public:
  /// State bits: 1 the control device is missing, 2 the input device, 4 the output device.
  static constexpr int kControlMissing = 1;
  static constexpr int kInputMissing = 2;
  static constexpr int kOutputMissing = 4;
  /// What a station without an entry reads as.
  static constexpr int kNoEntry = kControlMissing | kInputMissing | kOutputMissing;

  CRadiostationState(std::string station, int state, int flags)
      : m_strStation(std::move(station)), m_nState(state), m_nFlags(flags & 0xFF) {}

  const std::string& GetStation() const { return m_strStation; }
  int GetState() const { return m_nState; }
  /// A byte of flags: 1 the receiver is switched on, 2 the second switching.
  int GetFlags() const { return m_nFlags; }

private:
  std::string m_strStation;
  int m_nState;
  int m_nFlags;
};

/// The table by station id.
using RadiostationStates = std::map<std::string, CRadiostationState>;

}  // namespace engine
