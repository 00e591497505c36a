// engine/radio_group_voters.cpp - Starting and stopping the radio groups' voters and routing their units'
// level reports.
#include "engine/radio_group_voters.h"

#include "foundation/message_codes.h"
#include "foundation/queue.h"

namespace engine {

// Runs one voter per group id and keeps, for each unit, a plain pointer to the input queue of the
// voter that takes its level reports. StartVoter fills that map, and ForwardLevels and GroupOfUnit
// look units up in it. StopVoter drops a voter's entries before it destroys the voter, so no
// pointer in the map outlives its queue.
void CRadioGroupVoters::StartVoter(const std::string& group, const foundation::BSS_CONFIG_MSG& config) {
  // A replaced voter's units must not keep its queue, which goes with it.
  StopVoter(group);
  auto voter = std::make_unique<Pelvar_thread>(m_LinkQueue, config, Pelvar_proxy::ReportChanges);
  voter->Start();
  for (std::uint32_t j = 0; j < config.count && j < foundation::kBssMaxDevices; ++j)
    m_VoterQueues[std::string(foundation::fieldText(config.devices[j].szDevice))] = &voter->Input();
  m_Voters.emplace(group, std::move(voter));
}

void CRadioGroupVoters::StopVoter(const std::string& group) {
  const auto it = m_Voters.find(group);
  if (it == m_Voters.end()) return;
  const foundation::Queue* queue = &it->second->Input();
  // Entries are matched by queue address, not by unit list, so a unit that a later voter has taken
  // over stays with that voter.
  std::erase_if(m_VoterQueues, [queue](const auto& entry) { return entry.second == queue; });
  m_Voters.erase(it);
}

std::vector<std::string> CRadioGroupVoters::GetActiveBssGroups() const {
  std::vector<std::string> groups;
  for (const auto& [group, voter] : m_Voters) groups.push_back(group);
  return groups;
}

bool CRadioGroupVoters::ForwardLevels(const foundation::BSS_RESULT_MSG& record) {
  const auto it = m_VoterQueues.find(std::string(foundation::fieldText(record.szDevice)));
  if (it == m_VoterQueues.end()) return false;
  it->second->Post(foundation::BSS_DEVICE_LEVELS, sizeof record, &record);
  return true;
}

std::optional<std::string> CRadioGroupVoters::GroupOfUnit(const std::string& device) const {
  const auto queue = m_VoterQueues.find(device);
  if (queue == m_VoterQueues.end()) return std::nullopt;
  // The unit map holds only queues, so the group is found by comparing each voter's input queue
  // with the unit's.
  for (const auto& [group, voter] : m_Voters)
    if (&voter->Input() == queue->second) return group;
  return std::nullopt;
}

}  // namespace engine
