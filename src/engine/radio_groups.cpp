// engine/radio_groups.cpp - Radio groups: the "RadioGroup" lookups, the press and release of a group's
// button (best-signal selection, retranslation, group push-to-talk, transmit and receive lists), the
// relay of a receiving retranslation member to the others and the delayed restart of retranslation.
#include "engine/radio_groups.h"

#include "engine/call_sets.h"
#include "engine/call_state_codes.h"
#include "engine/link_settings.h"
#include "engine/link_timers.h"
#include "engine/one_shot_timers.h"
#include "engine/ports/usb_monitor_port.h"

#include "foundation/channel_address.h"
#include "foundation/config_text.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/radiostation_accessors.h"
#include "platform/config_store.h"
#include "platform/trace.h"

#include <algorithm>
#include <chrono>

namespace engine {
namespace {

using namespace foundation::config_text;
using RadioGroupType = CLinkSettings::RadioGroupType;

// Turns a dialled number into a radio group and carries out the press and release of the group's
// button. A lookup takes two steps: the number's "NumberPlan" entry gives the group id, and the
// id's "RadioGroup" value gives the type, description, control address and members.
// RadioGroup_Begin and RadioGroup_End choose by type and post a text report to the dialog queue.
// The running best-signal and retranslation groups are remembered in m_RadioGroupVoters, and
// Radiostation_Retranslate relays only while a retranslation group is set there. Replacing a
// running retranslation takes two passes, joined by a one-shot timer.
constexpr const char* kRadioGroupSection = "RadioGroup";
constexpr const char* kNumberPlanSection = "NumberPlan";
constexpr std::chrono::milliseconds kRtrRestartDelay{500};

/// The ";" pieces of the number's "NumberPlan" entry; none for a number that cannot be a group.
std::vector<std::string> NumberPlanPieces(const std::string& number) {
  if (number.empty() || !foundation::IsDialString(number)) return {};
  platform::ConfigStore& store = platform::settingsStore();
  if (!store.hasKey(kNumberPlanSection, number)) return {};
  // Empty pieces are kept so that the callers can rely on positions: the kind of number comes
  // first and the group id second.
  return SplitKeepEmpty(store.getString(kNumberPlanSection, number), ';');
}

/// The pieces of the group's "RadioGroup" value, empty pieces dropped.
std::vector<std::string> GroupPieces(const std::string& group) {
  // A number that is no group yields an empty id, which ends here without a store lookup; the
  // callers then see no pieces and return their empty or default result.
  if (group.empty()) return {};
  return SplitDropEmpty(platform::settingsStore().getString(kRadioGroupSection, group), ';');
}

std::vector<std::string> Members(const std::vector<std::string>& pieces) {
  // The first three pieces are the type, the description and the control address, and the stations
  // follow. The pieces "rtr", "North", the address, "A" and "B" give the members A and B; exactly
  // three pieces give an empty list.
  if (pieces.size() < 3) return {};
  return {pieces.begin() + 3, pieces.end()};
}

auto Failure(const char* name, const std::string& number) {
  // The lambda keeps a reference to the number, not a copy, so it may be used only while the
  // caller's string lives, as it does during the Guarded call it is passed to.
  return [name, &number] { return std::string("Exception:") + name + "()\tNumber:" + number; };
}

/// A group report: the number and ";" before the stations, or nothing when no station was concerned.
std::string WithNumber(const std::string& number, const std::string& stations) {
  // Number "12" with stations "A;B;" gives "12;A;B;". The empty result matters: PostGroupReport
  // and RadioGroup_Begin take it as a sign that nothing was switched.
  return stations.empty() ? std::string() : number + ";" + stations;
}

long long MillisecondsSince(std::chrono::steady_clock::time_point started) {
  // The steady clock is used because a change of the system time would otherwise distort the
  // measured span.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace

bool CLinkSettings::IsRadioGroupNumber(const std::string& number) {
  return Guarded(
      false,
      [&] {
        const auto pieces = NumberPlanPieces(number);
        return !pieces.empty() && ToLowerAscii(pieces[0]) == "radio";
      },
      Failure("IsRadioGroupNumber", number));
}

std::string CLinkSettings::GetRadioGroupIdf(const std::string& number) {
  return Guarded(
      std::string(),
      [&] {
        const auto pieces = NumberPlanPieces(number);
        // The id is returned in lower case, so the "RadioGroup" section is searched with a
        // lower-case key whatever the case in the number plan.
        return pieces.size() >= 2 && pieces[0] == "radio" ? ToLowerAscii(pieces[1]) : std::string();
      },
      Failure("GetRadioGroupIdf", number));
}

int CLinkSettings::GetRadioGroupType(const std::string& number) {
  return Guarded(
      static_cast<int>(RadioGroupType::Other),
      [&] {
        const auto pieces = GroupPieces(GetRadioGroupIdf(number));
        // A number without a group value ends as Other, for which both the press and the release
        // of the button do nothing and return false.
        if (pieces.empty()) return static_cast<int>(RadioGroupType::Other);
        const std::string type = ToLowerAscii(pieces[0]);
        // A further type needs a row here and a case in the switches of both RadioGroup_Begin and
        // RadioGroup_End, which cast the returned number back to the enumeration.
        constexpr std::pair<const char*, RadioGroupType> kTypes[] = {{"bss", RadioGroupType::Bss},
                                                                     {"rtr", RadioGroupType::Rtr},
                                                                     {"ptt", RadioGroupType::Ptt},
                                                                     {"tx", RadioGroupType::Tx},
                                                                     {"rx", RadioGroupType::Rx}};
        for (const auto& [name, code] : kTypes)
          if (type == name) return static_cast<int>(code);
        return static_cast<int>(RadioGroupType::Other);
      },
      Failure("GetRadioGroupType", number));
}

std::string CLinkSettings::GetRadioGroupDescription(const std::string& number) {
  return Guarded(
      std::string(),
      [&] {
        const auto pieces = GroupPieces(GetRadioGroupIdf(number));
        return pieces.size() >= 2 ? pieces[1] : std::string();
      },
      Failure("GetRadioGroupDescription", number));
}

std::string CLinkSettings::GetRadioGroupIpControl(const std::string& number) {
  return Guarded(
      std::string(),
      [&] {
        const auto pieces = GroupPieces(GetRadioGroupIdf(number));
        std::uint32_t address = 0;
        // Parsing serves only as a check: the text is returned as it was configured, and the
        // parsed address is dropped.
        return pieces.size() >= 3 && ParseIpv4(pieces[2], address) ? pieces[2] : std::string();
      },
      Failure("GetRadioGroupIpControl", number));
}

bool CLinkSettings::IsValidRadioGroup(const std::string& number) {
  return Guarded(
      false,
      [&] {
        std::uint32_t control = 0;
        const auto own = foundation::hostAddress();
        // The group is valid on the one host whose own address equals the group's control address.
        // The own address may be unknown, so it is tested before it is read, and the group then
        // counts as not valid.
        return ParseIpv4(GetRadioGroupIpControl(number), control) && own && *own == control;
      },
      Failure("IsValidRadioGroup", number));
}

std::vector<std::string> CLinkSettings::GetRadioGroupTokens(const std::string& number) {
  return Guarded(
      std::vector<std::string>(), [&] { return Members(GroupPieces(GetRadioGroupIdf(number))); },
      Failure("GetRadioGroupTokens", number));
}

std::vector<std::string> CLinkSettings::GetRadioGroupTokensOnIdf(const std::string& group) {
  // Takes the group id itself and so skips the number plan step that GetRadioGroupTokens goes
  // through.
  return Guarded(
      std::vector<std::string>(), [&] { return Members(GroupPieces(group)); }, Failure("GetRadioGroupTokensOnIdf", group));
}

// The queues, call sets and timers are held by reference and must outlive this object. The USB
// monitor may be null, and each use of it here is guarded by a check. The voters get the same link
// queue, so their selections arrive in order with the put-off retranslation presses.
CRadioGroups::CRadioGroups(MainWindowPort& mainWindow, UsbMonitorPort* usbMonitor,
                           foundation::Queue& linkQueue, foundation::Queue& dialogQueue, const CCallSets& callSets,
                           COneShotTimers& oneShots, CTestModeLine& testModeLine, StationPtt stationPtt,
                           ChannelKey channelKey)
    : m_MainDialog(mainWindow),
      m_UsbMonitor(usbMonitor),
      m_LinkQueue(linkQueue),
      m_DialogQueue(dialogQueue),
      m_CallSets(callSets),
      m_OneShots(oneShots),
      m_TestModeLine(testModeLine),
      m_StationPtt(std::move(stationPtt)),
      m_ChannelKey(std::move(channelKey)),
      m_RadioGroupVoters(linkQueue) {}

bool CRadioGroups::PostGroupReport(std::uint32_t code, const std::string& report) {
  if (report.empty()) return false;
  // The size counts the terminating zero, so that the receiver gets a complete C string: the
  // report "12;A;" has five characters and is posted as six bytes.
  m_DialogQueue.Post(code, static_cast<std::uint32_t>(report.size() + 1), report.c_str());
  return true;
}

bool CRadioGroups::RadioGroup_Begin(const foundation::USER_REQUEST_MSG& request, const std::string& number) {
  if (number.empty()) return false;
  switch (static_cast<RadioGroupType>(CLinkSettings::GetRadioGroupType(number))) {
    case RadioGroupType::Bss: {
      // Only one best-signal group is active at a time, so the running one is switched off and
      // reported before the new one starts. The number is copied because the stored one is cleared
      // next.
      if (const std::string active = m_RadioGroupVoters.ActiveBssGroup(); !active.empty())
        PostGroupReport(foundation::RETRANSLATION_GROUP1_OFF, RadioGroup_SwitchBss(0, active));
      m_RadioGroupVoters.SetActiveBssGroup({});
      const std::string report = RadioGroup_SwitchBss(1, number);
      // When the new group switches no station, the active group stays empty; the previous group
      // is off by then and is not brought back.
      if (report.empty()) return false;
      m_RadioGroupVoters.SetActiveBssGroup(number);
      return PostGroupReport(foundation::RETRANSLATION_GROUP1_ON, report);
    }
    case RadioGroupType::Rtr: {
      // With no retranslation running the press takes effect at once. The group is remembered only
      // after a report came back, so a group without members never counts as running.
      if (m_RadioGroupVoters.RetranslationGroup().empty()) {
        const std::string report = RadioGroup_SwitchRtr(1, number);
        if (report.empty()) return false;
        m_RadioGroupVoters.SetRetranslationGroup(number);
        return PostGroupReport(foundation::RETRANSLATION_GROUP2_ON, report);
      }
      // Another retranslation runs: it stops now, and the press comes again once the stations are free.
      const std::string active = m_RadioGroupVoters.RetranslationGroup();
      // The stored number is cleared before the stations are switched off, which is why it was
      // copied first. From here on Radiostation_Retranslate ignores receiving members, and the
      // repeated press will find no group running.
      m_RadioGroupVoters.SetRetranslationGroup({});
      // The order of the operands matters: the "off" report is posted first, and the message that
      // no calls are left follows only when there was a report and no call is active.
      if (PostGroupReport(foundation::RETRANSLATION_GROUP2_OFF, RadioGroup_SwitchRtr(0, active)) &&
          m_CallSets.HasNoActiveCalls())
        m_DialogQueue.Post(NO_ACTIVE_CALLS);
      // The timer carries the whole request, which OnRetranslationGroupBegin posts again. With
      // group 21 running and 22 pressed, 21 stops now, and 500 ms later the press of 22 comes back
      // and takes the direct branch above. Pressing 21 itself while it runs restarts it in the
      // same way.
      m_OneShots.AddOneShotTimer(std::make_unique<CRtrTimer>(request), kRtrRestartDelay);
      return true;
    }
    case RadioGroupType::Ptt: return PostGroupReport(foundation::PTT_PRESSED, RadioGroup_Ptt(1, number));
    case RadioGroupType::Tx: return PostGroupReport(foundation::RADIO_GROUP2_BSS_ON, RadioGroup_ListTx(1, number));
    case RadioGroupType::Rx: return PostGroupReport(foundation::RADIO_GROUP1_BSS_ON, RadioGroup_ListRx(1, number));
    case RadioGroupType::Other: return false;
  }
  return false;
}

bool CRadioGroups::RadioGroup_End(const foundation::USER_REQUEST_MSG&, const std::string& number) {
  switch (static_cast<RadioGroupType>(CLinkSettings::GetRadioGroupType(number))) {
    case RadioGroupType::Bss:
      m_RadioGroupVoters.SetActiveBssGroup({});
      return PostGroupReport(foundation::RETRANSLATION_GROUP1_OFF, RadioGroup_SwitchBss(0, number));
    case RadioGroupType::Rtr: {
      // Cleared before the switching, so that a member that is still receiving can no longer key
      // the others through Radiostation_Retranslate.
      m_RadioGroupVoters.SetRetranslationGroup({});
      const bool reported = PostGroupReport(foundation::RETRANSLATION_GROUP2_OFF, RadioGroup_SwitchRtr(0, number));
      if (reported && m_CallSets.HasNoActiveCalls()) m_DialogQueue.Post(NO_ACTIVE_CALLS);
      return reported;
    }
    case RadioGroupType::Ptt: return PostGroupReport(foundation::PTT_RELEASED, RadioGroup_Ptt(0, number));
    case RadioGroupType::Tx: return PostGroupReport(foundation::RADIO_GROUP2_BSS_OFF, RadioGroup_ListTx(0, number));
    case RadioGroupType::Rx: return PostGroupReport(foundation::RADIO_GROUP1_BSS_OFF, RadioGroup_ListRx(0, number));
    case RadioGroupType::Other: return false;
  }
  return false;
}

void CRadioGroups::OnRetranslationGroupBegin(CMyTimer& timer) {
  CTRACE(5, "Enter - OnRetranslationGroupBegin");
  // Only a CRtrTimer holds a request to repeat; for another kind of timer the cast gives null and
  // nothing is posted. The request goes through the link queue, so it is handled as a new press
  // rather than from inside the timer's handler.
  if (const auto* restart = dynamic_cast<CRtrTimer*>(&timer))
    m_LinkQueue.Post(foundation::USER_CALL_BEGIN, sizeof restart->request(), &restart->request());
  CTRACE(5, "Exit - OnRetranslationGroupBegin");
}

std::string CRadioGroups::RadioGroup_SwitchRtr(int on, const std::string& number) {
  const std::vector<std::string> members = CLinkSettings::GetRadioGroupTokens(number);
  std::string stations;
  for (const std::string& station : members) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::string> others;
    // Each station is paired with all the other members, because any member may be the one that
    // receives.
    std::copy_if(members.begin(), members.end(), std::back_inserter(others),
                 [&](const std::string& other) { return other != station; });
    Radiostation_SwitchRtr(on, station, others);
    // Switching off also releases each member's transmitter, since a relay under way may have
    // keyed it and nothing would release it once the group is forgotten.
    if (on == 0) m_StationPtt(0, station);
    stations += station + ";";
    CTRACE(0, "Радиостанция: {}\tФункция RTR: {}\tВремя: {}", station, on != 0 ? "включена" : "выключена",
           MillisecondsSince(started));
  }
  return WithNumber(number, stations);
}

std::string CRadioGroups::Radiostation_SwitchRtr(int on, const std::string& station,
                                                 const std::vector<std::string>& others) {
  // Only switching off has work to do here: the sound channels are added by
  // Radiostation_Retranslate when a member starts receiving. For members A, B and C the calls
  // together remove all six directed links, such as A to B and B to A, whether or not they were in
  // use.
  if (on == 0 && m_UsbMonitor) {
    const std::string input = foundation::Radiostation_GetInputDevice(station);
    for (const std::string& other : others)
      m_UsbMonitor->RemoveDocumentingChannel(input, foundation::Radiostation_GetOutputDevice(other));
  }
  return station;
}

void CRadioGroups::Radiostation_Retranslate(int start, const std::string& station) {
  // This is called for receiving stations in general, so a station is passed over when no
  // retranslation runs or when it is not a member of the running group.
  if (m_RadioGroupVoters.RetranslationGroup().empty()) return;
  const std::vector<std::string> members = CLinkSettings::GetRadioGroupTokens(m_RadioGroupVoters.RetranslationGroup());
  if (std::find(members.begin(), members.end(), station) == members.end()) return;
  const std::string input = foundation::Radiostation_GetInputDevice(station);
  for (const std::string& other : members) {
    if (other == station) continue;
    if (m_UsbMonitor) {
      const std::string output = foundation::Radiostation_GetOutputDevice(other);
      // An existing link is not added twice, so a repeated start leaves one link, which a single
      // stop removes.
      if (start == 0)
        m_UsbMonitor->RemoveDocumentingChannel(input, output);
      else if (!m_UsbMonitor->HasDocumentingChannel(input, output))
        m_UsbMonitor->AddDocumentingChannel(input, output, 0, 1);
    }
    // Keying does not depend on the USB monitor: without one the other members are still keyed and
    // released, only no sound links are made.
    m_StationPtt(start, other);
  }
}

std::string CRadioGroups::RadioGroup_Ptt(int pressed, const std::string& number) {
  std::string stations;
  for (const std::string& station : CLinkSettings::GetRadioGroupTokens(number)) {
    const auto started = std::chrono::steady_clock::now();
    const std::string keyed = m_StationPtt(pressed, station);
    // A press lists only the stations that could be keyed, while a release lists every member, so
    // that none stays shown as pressed. If only A of A and B can be switched, group 12 reports
    // "12;A;" on the press and "12;A;B;" on the release.
    if (keyed.empty()) {
      if (pressed == 0) stations += station + ";";
      continue;
    }
    stations += keyed + ";";
    CTRACE(0, "Радиостанция: {}\tТангента: {}\tВремя: {}", station, pressed != 0 ? "Нажата" : "Отжата",
           MillisecondsSince(started));
  }
  return WithNumber(number, stations);
}

// Nothing is switched here: the report only names the members, and the message code chosen by the
// caller tells whether the list goes on or off.
std::string CRadioGroups::RadioGroup_ListTx(int, const std::string& number) {
  std::string stations;
  for (const std::string& station : CLinkSettings::GetRadioGroupTokens(number)) stations += station + ";";
  return WithNumber(number, stations);
}

std::string CRadioGroups::RadioGroup_ListRx(int on, const std::string& number) { return RadioGroup_ListTx(on, number); }

}  // namespace engine
