// call/cycle_connection_keys.h - The device pairs that calls' audio directions hold, each as one key text
// ("device->other" or "device<-other"): a second call that would loop the same pair is refused the key.
// Any thread; one lock, held for one operation.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace call {

class CycleConnectionKeys {
public:
  /// False for an empty key or one already held; otherwise holds it.
  bool Add(const std::string& key);
  /// False for an empty key or one not held; otherwise lets it go.
  bool Remove(const std::string& key);
  std::vector<std::string> Keys() const;

private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_keys;
};

}  // namespace call
