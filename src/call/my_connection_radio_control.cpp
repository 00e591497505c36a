// call/my_connection_radio_control.cpp - A radio-control call keyed by user-input strings, the operator's
// push-to-talk on duplex push-to-talk calls (reverse mute) and the delayed return of the loudspeaker.
//
// The link thread calls these operations with the connection locked; the loudspeaker timer's notifier runs
// on the timer thread and takes the connection lock itself. Both only switch the mute flags of the call's
// device channels, which the channels read on their own threads.
#include "call/my_connection.h"

#include "call/my_endpoint.h"
#include "foundation/channel_address.h"
#include "foundation/radiostation_accessors.h"
#include "platform/trace.h"

#include <chrono>

namespace call {

namespace {

// The gateway at the far end keys the group whose first channel the string names: four "#", the channel,
// four "#", the state, four "#".
constexpr const char* kGroup1On = "####01####1####";
constexpr const char* kGroup1Off = "####01####0####";
constexpr const char* kGroup2On = "####06####1####";
constexpr const char* kGroup2Off = "####06####0####";
constexpr const char* kGroup3On = "####11####1####";
constexpr const char* kGroup3Off = "####11####0####";

/// A line call gives the loudspeaker back this long after the key is released.
constexpr int kLineSpeakerEnableMs = 200;

}  // namespace

bool CMyConnection::sendRadioControlState(bool& groupOn, bool on, const char* onText, const char* offText,
                                          const char* operation) {
  if (groupOn == on) return false;
  const char* text = on ? onText : offText;
  CTRACE(3, "CMyConnection::{} {} sends {}", operation, GetCallToken(), text);
  SendUserInput(text);
  groupOn = on;
  return true;
}

void CMyConnection::SendRadioControlState01(bool on) {
  sendRadioControlState(m_groupControlOn[0], on, kGroup1On, kGroup1Off, "SendRadioControlState01");
}

void CMyConnection::SendRadioControlState06(bool on) {
  sendRadioControlState(m_groupControlOn[1], on, kGroup2On, kGroup2Off, "SendRadioControlState06");
}

void CMyConnection::SendRadioControlState11(bool on) {
  // The control group keys the transmitter: the microphone is open exactly while it is keyed.
  if (sendRadioControlState(m_groupControlOn[2], on, kGroup3On, kGroup3Off, "SendRadioControlState11"))
    SetMicrophoneMute(!on);
}

std::string CMyConnection::GetRadioControlAddress() const {
  return foundation::Radiostation_GetControl(m_strRadiostationIdf) + "@" + GetRemoteHost();
}

std::string CMyConnection::GetRadioControlAddressBlock1() const {
  return foundation::Radiostation_GetControlBlock1(m_strRadiostationIdf) + "@" + GetRemoteHost();
}

std::string CMyConnection::GetRadioControlAddressBlock2() const {
  return foundation::Radiostation_GetControlBlock2(m_strRadiostationIdf) + "@" + GetRemoteHost();
}

void CMyConnection::SetReverseMute(int on) {
  CTRACE(5, "CMyConnection::SetReverseMute {} {}", GetCallToken(), on);
  if (m_kinds.duplexPttCall) {
    if (m_bConferenceInvite || m_bMcuMember) {
      if (m_bMcuMember) {
        // The call this terminal placed to itself: the operator's devices sit on the other leg.
        muteSelfCallPartner(false, on != 0);
        muteSelfCallPartner(true, on == 0);
      } else if (m_kinds.mixListeningCall) {
        SetMicrophoneMute(on == 0);
      }
    } else if (!foundation::IsLocalChannelAddress(GetRemoteAddress())) {
      if (on) {
        SetMicrophoneMute(false);
        stopPttSpeakerEnableTimer();
        SetSpeakerMute(true);
      } else if (IsLineCall() || IsGgsLineCall()) {
        SetMicrophoneMute(true);
        startPttSpeakerEnableTimer(kLineSpeakerEnableMs);
      } else if (foundation::HasExternalLinePrefix(GetRemoteAddress())) {
        // An external line cuts the end of what was said if the microphone closes at once.
        startPttSpeakerEnableTimer(m_nExternalLineSpeakerEnableTimeout);
      } else {
        SetSpeakerMute(false);
        SetMicrophoneMute(true);
      }
    }
  }
  m_bReverseMute = on != 0;
}

void CMyConnection::startPttSpeakerEnableTimer(int milliseconds) {
  m_bPttSpeakerEnablePending = true;
  m_pttSpeakerEnableTimer.startOnce(std::chrono::milliseconds(milliseconds));
}

void CMyConnection::stopPttSpeakerEnableTimer() {
  m_bPttSpeakerEnablePending = false;
  m_pttSpeakerEnableTimer.stop();
}

void CMyConnection::OnClosedLogicalChannel(const h323::H323Channel& channel) {
  stopPttSpeakerEnableTimer();
  H323Connection::OnClosedLogicalChannel(channel);
}

void CMyConnection::OnPttSpeakerEnableTimer() {
  CTRACE(5, "Enter - OnPttSpeakerEnableTimer");
  if (H323Connection::Lock()) {
    // A press or a new release may have come while this notifier waited for the lock: a stopped timer has
    // nothing to do, a restarted one does it when it runs out.
    if (m_bPttSpeakerEnablePending && !m_pttSpeakerEnableTimer.isRunning()) {
      m_bPttSpeakerEnablePending = false;
      SetSpeakerMute(false);
      SetMicrophoneMute(true);
    }
    H323Connection::Unlock();
  }
  CTRACE(5, "Exit - OnPttSpeakerEnableTimer");
}

}  // namespace call
