// A terminal's endpoint whose answered calls use "headset #1" for both directions, as the operator's button
// would give them.
#pragma once

#include "call/my_connection.h"
#include "call/my_endpoint.h"

#include <memory>

namespace calltest {

class HeadsetEndPoint : public call::CMyEndPoint {
public:
  using CMyEndPoint::CMyEndPoint;
  ~HeadsetEndPoint() override { ShutDown(); }
  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override {
    auto connection = std::make_shared<call::CMyConnection>(*this, callReference, linkQueue());
    connection->SetSoundPlayDevice("headset #1");
    connection->SetSoundRecordDevice("headset #1");
    return connection;
  }
};

}  // namespace calltest
