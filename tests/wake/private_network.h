// For the tests that need the cards which the script `private_network` sets up.
#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

namespace qn::test {

class PrivateNetwork : public testing::Test {
    void SetUp() override {
        if (!std::getenv("QN_PRIVATE_NETWORK"))
            GTEST_SKIP() << "runs only through tests/wake/private_network";
    }
};

} // namespace qn::test
