// tests/support/posted_records.h - Reads back the records a test's code posted to a queue.
#pragma once

#include "foundation/queue.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

struct PostedRecord {
  std::uint32_t code;
  std::string text;  // the data up to its first zero byte: an ADDRESS_MSG's address, a line's text
  std::uint32_t size;
};

/// The records posted to `queue` since the last call; a `skip` other than 0 leaves that code out.
inline std::vector<PostedRecord> drainPosted(foundation::Queue& queue, std::uint32_t skip = 0) {
  std::vector<PostedRecord> records;
  foundation::LINK_MSG msg;
  while (queue.Get(msg)) {
    if (skip != 0 && msg.code == skip) continue;
    std::string text;
    if (msg.data) {
      const char* chars = reinterpret_cast<const char*>(msg.data.get());
      text.assign(chars, ::strnlen(chars, msg.size));
    }
    records.push_back({msg.code, text, msg.size});
  }
  return records;
}

}  // namespace testsupport
