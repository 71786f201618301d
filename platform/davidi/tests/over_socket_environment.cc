// Runs the engine tests of davidi_tests again with every engine talking to the server through a ZeroMQ socket
// on 127.0.0.1, as engines of other processes talk to the server program.

#include <gtest/gtest.h>

#include "platform/davidi/testing/davidi_testing.h"

namespace {

class OverSocket : public ::testing::Environment {
 public:
  void SetUp() override { davidi_testing::ServeOverSocket(); }
};

::testing::Environment* const kOverSocket = ::testing::AddGlobalTestEnvironment(new OverSocket);

}  // namespace
