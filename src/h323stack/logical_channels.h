// h323stack/logical_channels.h - The logical channels of one call and the H.245 procedures that open and
// close them.
//
// Each channel has its own state: proposed by fast start and waiting for the Connect, waiting for the far
// end's OpenLogicalChannelAck, open, or closing (our CloseLogicalChannel sent). The signalling thread
// drives them; other threads may look channels up, so the list has its own lock. Channels are created and
// started through the connection's hooks (CreateLogicalChannel, OnStartLogicalChannel,
// OnClosedLogicalChannel).
#pragma once

#include "h323stack/h245_message.h"
#include "h323stack/h323_channel.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace h323 {

class H323Connection;

class LogicalChannels {
public:
  enum class State { FastStartProposed, AwaitingAck, Open, Closing };

  explicit LogicalChannels(H323Connection& connection) : m_connection(connection) {}

  // Any thread.
  H323Channel* at(size_t index) const;
  size_t count() const;
  H323Channel* find(uint8_t sessionID, bool fromRemote) const;

  // Signalling thread.
  /// A channel number no channel or fast-start proposal of the call uses.
  uint16_t allocateNumber();
  /// Keeps a channel agreed by fast start; it starts with startFastStart() once the call is connected.
  void addFastStart(std::unique_ptr<H323Channel> channel);
  void startFastStart();
  /// Opens a transmit channel: OpenLogicalChannel sent, the channel waits for the Ack.
  bool open(const AudioCapability& capability, uint8_t sessionID);
  void onOpen(const H245Message& request);
  void onOpenAck(const H245Message& ack);
  void onOpenReject(const H245Message& reject);
  void onClose(const H245Message& request);
  void onCloseAck(const H245Message& ack);
  /// Sends CloseLogicalChannel for every channel we transmit on (the first step of clearing).
  void closeTransmitters();
  /// Stops and releases every channel (the call's clean-up).
  void closeAll();
  /// The earliest deadline of an opening or closing of ours that waits for the far end's answer (T103),
  /// time_point::max() when none waits.
  std::chrono::steady_clock::time_point nextDeadline() const;
  /// Ends the openings and closings not answered by `now`: an opening is withdrawn with a
  /// CloseLogicalChannel and the call is cleared, a closing is completed here.
  void expireTimers(std::chrono::steady_clock::time_point now);

private:
  struct Entry {
    std::unique_ptr<H323Channel> channel;
    State state;
    std::optional<std::chrono::steady_clock::time_point> deadline;  ///< of our opening or closing
  };

  std::chrono::steady_clock::time_point answerDeadline() const;

  bool hasReceiver() const;
  H323Channel* findEntry(uint16_t number, H323Channel::Directions direction, State state) const;
  void setState(const H323Channel& channel, State state);
  bool start(H323Channel& channel);
  void release(uint16_t number, H323Channel::Directions direction);

  H323Connection& m_connection;
  mutable std::mutex m_mutex;
  std::vector<Entry> m_entries;
  std::set<uint16_t> m_usedNumbers;
  uint16_t m_lastNumber = 0;
};

}  // namespace h323
