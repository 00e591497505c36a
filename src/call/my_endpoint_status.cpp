// call/my_endpoint_status.cpp - The endpoint's answers to the status pages' macro blocks, and the RTP
// figures each connection keeps for them.
#include "call/my_endpoint.h"

#include "engine/ports/connection_port.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

namespace call {

namespace {

/// "hh:mm:ss  d.M.yyyy" in local time.
std::string startTimeText(std::time_t start) {
  // localtime_r fills this local buffer, so simultaneous page requests share no static result.
  std::tm local{};
  localtime_r(&start, &local);
  // tm_mon counts from 0 and tm_year from 1900, hence the two additions. Day and month are not
  // padded: 5 March 2024 at 14:07:09 gives "14:07:09  5.3.2024".
  return fmt::format("{:02}:{:02}:{:02}  {}.{}.{}", local.tm_hour, local.tm_min, local.tm_sec, local.tm_mday,
                     local.tm_mon + 1, local.tm_year + 1900);
}

/// A duration as "m:ss" or "h:mm:ss", right-aligned in five characters.
std::string durationText(std::chrono::seconds duration) {
  // A start time later than now, as after the clock is set back, counts as zero instead of giving
  // negative fields.
  const long long total = std::max<long long>(0, duration.count());
  // 3725 seconds split into 1 hour, 62 % 60 = 2 minutes and 5 seconds, shown as "1:02:05"; 65
  // seconds give " 1:05".
  const long long hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
  const std::string text = hours > 0 ? fmt::format("{}:{:02}:{:02}", hours, minutes, seconds)
                                     : fmt::format("{}:{:02}", minutes, seconds);
  return fmt::format("{:>5}", text);
}

// Ties a macro name in the page's block to the connection counter that replaces it.
struct RtpPlaceholder {
  // Must match the macro in the page text exactly, or that macro is not filled.
  const char* name;
  CMyConnection::RtpCounter counter;
};

constexpr RtpPlaceholder kRtpPlaceholders[] = {
    {"packetsSent", CMyConnection::PacketsSent},
    {"octetsSend", CMyConnection::OctetsSent},
    {"packetsReceived", CMyConnection::PacketsReceived},
    {"octetsReceived", CMyConnection::OctetsReceived},
    {"packetsLost", CMyConnection::PacketsLost},
    {"packetsTooLate", CMyConnection::PacketsTooLate},
    {"packetsOutOfOrder", CMyConnection::PacketsOutOfOrder},
    {"averageSendTime", CMyConnection::AverageSendTime},
    {"maximumSendTime", CMyConnection::MaximumSendTime},
    {"minimumSendTime", CMyConnection::MinimumSendTime},
    {"averageReceiveTime", CMyConnection::AverageReceiveTime},
    {"maximumReceiveTime", CMyConnection::MaximumReceiveTime},
    {"minimumReceiveTime", CMyConnection::MinimumReceiveTime},
    {"avgJitter", CMyConnection::AverageJitter},
    {"maxJitter", CMyConnection::MaximumJitter},
    {"jitterBufferSize", CMyConnection::JitterBufferMs},
    {"roundTripDelay", CMyConnection::RoundTripDelayMs},
};

}  // namespace

// Counts registered tokens without locking any call, so the number can exceed the rows forEachCall
// produces when a call is just ending.
std::string CMyEndPoint::GetConnectionCount(const std::string& block) {
  std::string text = block;
  const std::size_t count = m_registry.RegisteredTokens().size();
  ReplaceStatusMacro(text, "ConnectionCount", count == 0 ? "Нет установленных соединений" : std::to_string(count));
  return text;
}

// Builds one filled copy of the block per registered call and joins them in the registry's order;
// with no calls the result is empty.
std::string CMyEndPoint::forEachCall(
    const std::string& block, const std::function<void(const std::string&, CMyConnection&, std::string&)>& fill) {
  std::string result;
  for (const std::string& token : m_registry.RegisteredTokens()) {
    // The lock lasts for one pass of the loop, so fill works on a locked call and no two calls are
    // held together.
    engine::ConnectionLock connection(findMyConnection(token));
    // The token list may be older than the lookup: a call that has ended since gets no row.
    if (!connection) continue;
    std::string row = block;
    fill(token, static_cast<CMyConnection&>(*connection), row);
    result += row;
  }
  return result;
}

std::string CMyEndPoint::GetCallStatus(const std::string& block) {
  return forEachCall(block, [](const std::string& token, CMyConnection& connection, std::string& row) {
    // A start time of 0 means the call has none yet: the start stays blank and the duration shows
    // " 0:00".
    const std::time_t start = connection.GetConnectionStartTime();
    const std::time_t now = std::time(nullptr);
    ReplaceStatusMacro(row, "ConnectionToken", token);
    ReplaceStatusMacro(row, "LocalPartyName", connection.GetLocalPartyName());
    ReplaceStatusMacro(row, "RemotePartyName", connection.GetRemotePartyName());
    ReplaceStatusMacro(row, "RemotePartyAddress", connection.GetRemotePartyAddress());
    ReplaceStatusMacro(row, "ConnectionStartTime", start != 0 ? startTimeText(start) : std::string());
    ReplaceStatusMacro(row, "ConnectionDurationTime",
                       durationText(std::chrono::seconds(start != 0 ? now - start : 0)));
  });
}

std::string CMyEndPoint::GetRtpStatisticTable(const std::string& block) {
  return forEachCall(block, [](const std::string& token, CMyConnection& connection, std::string& row) {
    ReplaceStatusMacro(row, "ConnectionToken", token);
    // A new figure needs only a table entry; the block may use any subset of the names.
    for (const RtpPlaceholder& placeholder : kRtpPlaceholders)
      ReplaceStatusMacro(row, placeholder.name, std::to_string(connection.GetRtpStatistic(placeholder.counter)));
  });
}

void CMyEndPoint::OnRTPStatistics(const h323::H323Connection& connection, const h323::RTP_Session& session) const {
  // A connection of another class fails the cast and its figures are ignored.
  if (const auto* mine = dynamic_cast<const CMyConnection*>(&connection)) mine->CaptureRtpStatistics(session);
}

}  // namespace call
