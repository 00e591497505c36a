// ui/dialogs/dialer_keys.h - The number the operator types on the dialer and the number list that shows
// it: row 0 the number being typed, row 1 the previous one; and the frequency request of the retune mode.
#pragma once

#include "foundation/state_records.h"

#include <optional>
#include <string>
#include <vector>

namespace ui {

class DialerKeys {
public:
  /// The most rows the number list keeps.
  static constexpr std::size_t kHistorySize = 2;

  /// Appends a key's text; after a dialled or sent number the number first moves into the history.
  void AppendKey(const std::string& text);
  /// "УДАЛ": the last character off the number.
  void DeleteLast();
  /// "ОЧИС": an empty number.
  void ClearNumber();
  /// "ПОСЛЕД": the number and the previous number change places.
  void RecallLast();
  /// After a call or a sent frequency: the next key starts a new number.
  void FinishNumber() { m_numberFinished = true; }

  const std::string& DialString() const { return m_dialString; }
  const std::vector<std::string>& Rows() const { return m_rows; }

private:
  void pushHistory();
  void showInRowZero();

  std::string m_dialString;
  std::vector<std::string> m_rows;
  bool m_numberFinished = false;
};

/// The request that sets the frequency of `station`; none when the station id does not fit its three
/// characters or the frequency its text field, since the link thread reads both at fixed offsets.
std::optional<foundation::RADIOSTATION_REQUEST_MSG> BuildFrequencyRequest(const std::string& station,
                                                                       const std::string& frequency);

}  // namespace ui
