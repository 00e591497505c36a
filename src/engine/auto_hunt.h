// engine/auto_hunt.h - CAutoHunt, the running hunt of a hunting group: its list of member numbers, the
// member called now and the identity that tells a step the hunt posted to itself from a later hunt's.
//
// Threads: link thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class CAutoHunt {
public:
  /// Whether a hunt runs.
  bool IsRunning() const { return m_Running.has_value(); }
  /// The identity of the running hunt, or of the last one; every start and stop changes it.
  std::uint32_t Id() const { return m_Id; }
  /// Whether a step posted with identity `hunt` belongs to the hunt that runs now.
  bool IsRunningHunt(std::uint32_t hunt) const { return IsRunning() && hunt == m_Id; }

  /// Starts a hunt over `numbers` (the group's own number first) at its first entry; an empty list runs
  /// no hunt.
  void Start(std::vector<std::string> numbers);
  /// Ends the hunt.
  void Stop();

  /// The member called now; nullptr without a hunt.
  const std::string* Current() const;
  /// Moves on to the next member, after the last back to the first; nullptr without a hunt.
  const std::string* Advance();
  /// Whether `number` is the member called now. A number listed twice counts by its first entry only.
  bool IsCurrentMember(const std::string& number) const;

private:
  struct Running {
    std::vector<std::string> numbers;  // never empty
    std::size_t index = 0;             // the member of `numbers` called now
  };
  std::optional<Running> m_Running;
  std::uint32_t m_Id = 0;
};

}  // namespace engine
