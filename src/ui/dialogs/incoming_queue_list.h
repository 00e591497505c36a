// ui/dialogs/incoming_queue_list.h - The calls waiting in the incoming queue as the operator sees them:
// one row per call (the caller's name and the arrival time), oldest first, each with its call token.
#pragma once

#include <string>
#include <vector>

namespace ui {

/// What the queue shows of a caller.
struct QueuedCaller {
  std::string planName;      // the number plan's subscriber name of the address
  std::string remoteName;
  std::string remoteNumber;
  std::string address;       // user "@" host, or as the peer gave it
  std::string cityGateway;   // the endpoint's default gateways
  std::string atsGateway;
};

/// The caller's name: the plan name; else the remote number, marked " [АТС]" when it came through the
/// city gateway and " [МБ]" through the ATS gateway; else the remote name, the address or "Нет данных".
std::string QueuedCallerName(const QueuedCaller& caller);

class IncomingQueueList {
public:
  /// The most rows the list shows before it drops its last row for a new one.
  static constexpr std::size_t kMaxRows = 100;

  struct Row {
    std::string name;
    std::string time;
    std::string token;
  };

  /// Adds the call at the end. A list of more than kMaxRows rows first drops its last row together with
  /// that row's token, so that row i always answers the call of token i.
  void Add(Row row);
  /// Removes the first row of `token`; false when there is none.
  bool Remove(const std::string& token);
  /// The token of row `index`; empty for no such row.
  std::string TokenAt(int index) const;
  /// "Очередь входящих вызовов - N".
  std::string Caption() const;
  const std::vector<Row>& Rows() const { return m_rows; }

private:
  std::vector<Row> m_rows;
};

}  // namespace ui
