// h323stack/media/rtp_session.h - One RTP/RTCP session over a pair of UDP sockets, with its statistics.
//
// The session sends what the encoder gives it and keeps what arrives in its jitter buffer for the decoder.
// Packets are taken only from the remote address the call negotiated. A receive thread reads both sockets and
// sends an RTCP report every five seconds. Stop ends the session's traffic at once, from any thread; Close
// then joins the receive thread and frees the sockets. The statistics notifier runs on the sending or
// receiving thread each time `statisticsInterval` packets have passed in that direction.
#pragma once

#include "h323stack/media/jitter_buffer.h"
#include "h323stack/media/rtp_data_frame.h"
#include "platform/stoppable_thread.h"
#include "platform/tcp_socket.h"
#include "platform/udp_socket.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace h323 {

/// The stack of a call's media threads (RTP receive, encoder, decoder): a loop over one packet at a time.
inline constexpr std::size_t kMediaThreadStack = 256 * 1024;

struct RTP_Statistics {
  std::uint64_t packetsSent = 0;
  std::uint64_t octetsSent = 0;
  std::uint64_t packetsReceived = 0;
  std::uint64_t octetsReceived = 0;
  std::uint64_t packetsLost = 0;
  std::uint64_t packetsTooLate = 0;
  std::uint64_t packetsOutOfOrder = 0;
  // Intervals between packets in milliseconds, over the last statistics interval.
  unsigned averageSendTime = 0;
  unsigned maximumSendTime = 0;
  unsigned minimumSendTime = 0;
  unsigned averageReceiveTime = 0;
  unsigned maximumReceiveTime = 0;
  unsigned minimumReceiveTime = 0;
  // Interarrival jitter in milliseconds: average over the last interval and maximum of the session.
  unsigned averageJitter = 0;
  unsigned maximumJitter = 0;
  unsigned jitterBufferSize = 0;  // current target delay in samples
};

class RTP_Session {
public:
  struct Options {
    unsigned minJitterDelayMs = 50;
    unsigned maxJitterDelayMs = 250;
    int typeOfService = 176;
    unsigned statisticsInterval = 100;
    std::string canonicalName = "corvane";
  };
  using PacketTap = std::function<void(bool outgoing, const platform::SocketAddress& from, const platform::SocketAddress& to,
                                       std::span<const std::byte> packet)>;

  RTP_Session(unsigned sessionID, Options options);
  ~RTP_Session();
  RTP_Session(const RTP_Session&) = delete;
  RTP_Session& operator=(const RTP_Session&) = delete;

  /// Binds an even data port and the control port above it on `localAddress` (host order) and starts the
  /// receive thread. False with a reason when no port pair could be bound.
  bool Open(std::uint32_t localAddress, std::string& error);
  /// Sends an RTCP BYE and nothing after it, and tells the receive thread to end, without waiting for it:
  /// once Stop returns no packet of the session goes out. Any thread; Close follows.
  void Stop();
  void Close();
  bool IsOpen() const { return m_running.load(); }
  /// Whether the session still sends and receives: opened and not yet stopped. The media threads of its
  /// channels end when it turns false.
  bool IsSending() const { return m_sending.load(); }

  unsigned GetSessionID() const { return m_sessionID; }
  platform::SocketAddress GetLocalDataEndpoint() const { return m_dataLocal; }
  platform::SocketAddress GetLocalControlEndpoint() const { return m_controlLocal; }
  /// Sets the far end's RTP and RTCP addresses; an address not given keeps its previous value. Packets are
  /// accepted from the host of either address.
  void SetRemoteSocketInfo(std::optional<platform::SocketAddress> data, std::optional<platform::SocketAddress> control);
  std::optional<platform::SocketAddress> GetRemoteDataEndpoint() const;

  /// Sends one packet; the session fills in its sequence number and source. False when not sent.
  bool WriteData(RTP_DataFrame& frame);
  /// The next packet or gap for playout (see RTP_JitterBuffer::Read).
  RTP_JitterBuffer::ReadResult ReadBufferedData(RTP_DataFrame& frame, unsigned& gapSamples);
  /// How the jitter buffer tells silence from speech (see RTP_JitterBuffer::SetSilenceTest).
  void SetSilenceTest(std::function<bool(const RTP_DataFrame&)> isSilent) { m_jitter.SetSilenceTest(std::move(isSilent)); }

  RTP_Statistics GetStatistics() const;
  void SetStatisticsNotifier(std::function<void(RTP_Session&)> notifier);
  /// Sees every RTP and RTCP datagram sent or accepted; tests record pcap files with it.
  void SetPacketTap(PacketTap tap);

private:
  struct Interval {
    std::chrono::steady_clock::time_point last{};
    bool started = false;
    unsigned count = 0;
    std::uint64_t sumMs = 0;
    unsigned minMs = 0;
    unsigned maxMs = 0;
    void add(std::chrono::steady_clock::time_point now);
  };

  void receiveLoop(std::stop_token stop);
  void onData(std::span<const std::byte> packet, const platform::SocketAddress& from);
  /// Sends a report; `bye` adds a BYE (the session closes).
  void sendReport(bool bye = false);
  void onControl(std::span<const std::byte> packet, const platform::SocketAddress& from);
  void notifyStatistics(bool sending);

  const unsigned m_sessionID;
  Options m_options;
  platform::UdpSocket m_data;
  platform::UdpSocket m_control;
  platform::SocketAddress m_dataLocal;
  platform::SocketAddress m_controlLocal;
  RTP_JitterBuffer m_jitter;
  const std::uint32_t m_ssrc;
  std::atomic<bool> m_running{false};
  // Every packet goes out under the send lock, and only while sending: Stop takes the lock to turn it off.
  std::mutex m_sendMutex;
  std::atomic<bool> m_sending{false};

  mutable std::mutex m_mutex;  // guards everything below; taken after the send lock
  std::optional<platform::SocketAddress> m_remoteData;
  std::optional<platform::SocketAddress> m_remoteControl;
  std::uint16_t m_nextSeq;
  RTP_Statistics m_stats;
  Interval m_sendTimes;
  Interval m_receiveTimes;
  std::uint32_t m_lastSentTimestamp = 0;
  // Receive sequence state.
  bool m_haveSource = false;
  std::uint32_t m_remoteSsrc = 0;
  std::uint16_t m_baseSeq = 0;
  std::uint16_t m_maxSeq = 0;
  std::uint32_t m_cycles = 0;
  std::int64_t m_lastTransit = 0;
  std::uint32_t m_jitter16 = 0;  // RFC 3550 jitter, scaled by 16, in samples
  std::uint64_t m_jitterSum = 0;
  unsigned m_jitterCount = 0;
  // For the fraction lost since the previous report.
  std::int64_t m_expectedPrior = 0;
  std::int64_t m_receivedPrior = 0;
  // The far end's last sender report: the middle of its NTP time and when it arrived.
  std::uint32_t m_lastSrNtp = 0;
  std::optional<std::chrono::steady_clock::time_point> m_lastSrArrival;
  std::function<void(RTP_Session&)> m_statisticsNotifier;
  PacketTap m_tap;
  unsigned m_sentSinceNotify = 0;
  unsigned m_receivedSinceNotify = 0;

  platform::WakeEvent m_stopWake;  // ends the receiver's wait at once when the session closes
  platform::StoppableThread m_receiver;  // last: stopped before the members it uses
};

}  // namespace h323
