// engine/radio_group_voters.h - CRadioGroupVoters, the radio groups that run: the best-signal and the
// retranslation group last switched on, and the best-signal voter of each group with the units whose
// level reports go to it.
//
// Threads: link thread only. Each voter runs on a thread of its own: it reads the level reports posted to
// its input queue and posts its selections to the link queue. Stopping a voter waits for its thread (see
// Pelvar_thread).
#pragma once

#include "engine/bss_voter.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace foundation {
class Queue;
}

namespace engine {

class CRadioGroupVoters {
public:
  /// The voters post their selections to `linkQueue`.
  explicit CRadioGroupVoters(foundation::Queue& linkQueue) : m_LinkQueue(linkQueue) {}
  CRadioGroupVoters(const CRadioGroupVoters&) = delete;
  CRadioGroupVoters& operator=(const CRadioGroupVoters&) = delete;

  /// The number of the running best-signal group; empty when none runs.
  const std::string& ActiveBssGroup() const { return m_ActiveBssGroup; }
  void SetActiveBssGroup(std::string number) { m_ActiveBssGroup = std::move(number); }
  /// The number of the running retranslation group; empty when none runs.
  const std::string& RetranslationGroup() const { return m_RetranslationGroup; }
  void SetRetranslationGroup(std::string number) { m_RetranslationGroup = std::move(number); }

  /// Starts the group's voter on the units of `config`, whose level reports then go to it; a voter the
  /// group runs already is stopped first. A unit takes the voter started last among those using it.
  void StartVoter(const std::string& group, const foundation::BSS_CONFIG_MSG& config);
  /// Stops the group's voter, when it runs, and forgets the units whose reports went to it.
  void StopVoter(const std::string& group);
  /// The groups whose voter runs, in id order.
  std::vector<std::string> GetActiveBssGroups() const;
  /// Posts a unit's level report to the voter that takes the unit's reports; false when none does.
  bool ForwardLevels(const foundation::BSS_RESULT_MSG& record);
  /// The group whose voter takes the reports of unit `device`; none when no voter does.
  std::optional<std::string> GroupOfUnit(const std::string& device) const;

private:
  foundation::Queue& m_LinkQueue;
  std::string m_ActiveBssGroup;
  std::string m_RetranslationGroup;
  std::map<std::string, std::unique_ptr<Pelvar_thread>> m_Voters;  // by group id
  std::map<std::string, foundation::Queue*> m_VoterQueues;         // by unit: the input of the voter using it
};

}  // namespace engine
