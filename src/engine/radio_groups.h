// engine/radio_groups.h - CRadioGroups, the radio groups of the operator's group buttons: the press and
// release of a group's button (best-signal selection, retranslation, group push-to-talk, transmit and
// receive lists), the relay of a receiving retranslation member to the others, the delayed restart of
// retranslation, and the best-signal voters with the switching of a group's receive channels to the
// station its voter selects.
//
// Threads: link thread only. The voters run on threads of their own and post their selections to the link
// queue (see CRadioGroupVoters).
#pragma once

#include "engine/radio_group_voters.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace foundation {
class Queue;
}

namespace engine {

class CCallSets;
class CMyTimer;
class COneShotTimers;
class CTestModeLine;
class MainWindowPort;
class UsbMonitorPort;

class CRadioGroups {
public:
  /// Keys (pressed 1) or releases (0) a station's transmitter through its call; the station keyed, or empty
  /// when neither the station nor its pair can be switched.
  using StationPtt = std::function<std::string(int pressed, const std::string& station)>;
  /// Presses (press 1) or releases (0) the key of a unit's channel; nonzero when it was done.
  using ChannelKey = std::function<int(int press, int channel, const std::string& device)>;

  /// The group reports and the selections go to the main window by `dialogQueue`, a retranslation's
  /// delayed press comes back by `linkQueue`, which the voters post their selections to as well.
  CRadioGroups(MainWindowPort& mainWindow, UsbMonitorPort* usbMonitor, foundation::Queue& linkQueue,
               foundation::Queue& dialogQueue, const CCallSets& callSets, COneShotTimers& oneShots,
               CTestModeLine& testModeLine, StationPtt stationPtt, ChannelKey channelKey);
  CRadioGroups(const CRadioGroups&) = delete;
  CRadioGroups& operator=(const CRadioGroups&) = delete;

  /// The press and the release of a group button; true when a group report went to the main window (or,
  /// for a retranslation group that replaced another, its press was put off).
  bool RadioGroup_Begin(const foundation::USER_REQUEST_MSG& request, const std::string& number);
  bool RadioGroup_End(const foundation::USER_REQUEST_MSG& request, const std::string& number);
  /// The retranslation's put-off press, handled again as a new press.
  void OnRetranslationGroupBegin(CMyTimer& timer);
  /// A member of the running retranslation group starts (1) or stops (0) receiving: its sound goes to the
  /// other members, which are keyed (or released).
  void Radiostation_Retranslate(int start, const std::string& station);

  /// Switches the station's unit into (1) or out of (0) the group's best-signal voting; the station.
  std::string Radiostation_SwitchBss(int on, const std::string& station, const std::string& group);
  /// Presses (1) or releases (0) the station's receive channel of the best-signal group.
  bool Radiostation_SwitchGroup1Channel(int press, const std::string& station);
  /// A voter's selection: switches the group's receive channels to the selected station and tells the
  /// information window.
  void Bss_OnSelection(const foundation::BSS_SELECTION_MSG& record);
  /// Posts a unit's level report to its group's voter; false when no voter takes the unit.
  bool ForwardLevels(const foundation::BSS_RESULT_MSG& record) { return m_RadioGroupVoters.ForwardLevels(record); }
  /// The groups whose best-signal voter runs, in id order.
  std::vector<std::string> GetActiveBssGroups() const { return m_RadioGroupVoters.GetActiveBssGroups(); }

private:
  /// Posts the report to the main window with `code`; false for an empty report, which is not posted.
  bool PostGroupReport(std::uint32_t code, const std::string& report);
  // Each returns the group report: the number, ";", then every station concerned and ";"; empty when none
  // was.
  std::string RadioGroup_SwitchRtr(int on, const std::string& number);
  std::string Radiostation_SwitchRtr(int on, const std::string& station, const std::vector<std::string>& others);
  std::string RadioGroup_Ptt(int pressed, const std::string& number);
  std::string RadioGroup_ListTx(int on, const std::string& number);
  std::string RadioGroup_ListRx(int on, const std::string& number);
  std::string RadioGroup_SwitchBss(int on, const std::string& number);
  bool SendBssCommand(std::uint32_t channel, const std::string& device, int on, const std::string& group);
  /// Presses the selected station's receive channel and releases the other active members'.
  bool Bss_SelectStation(const std::string& group, const std::string& station);

  MainWindowPort& m_MainDialog;
  UsbMonitorPort* m_UsbMonitor;
  foundation::Queue& m_LinkQueue;
  foundation::Queue& m_DialogQueue;
  const CCallSets& m_CallSets;
  COneShotTimers& m_OneShots;
  CTestModeLine& m_TestModeLine;
  StationPtt m_StationPtt;
  ChannelKey m_ChannelKey;
  CRadioGroupVoters m_RadioGroupVoters;
};

}  // namespace engine
