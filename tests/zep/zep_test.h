#pragma once

#include "zep_rig.h"

#include <gmock/gmock.h>

// The rig as a GoogleTest fixture:
//
//     struct calls : test::zep_test {};
//
//     TEST_F(calls, end_when_the_peer_hangs_up) {
//         start_ready("--vrb");
//         auto call = connect_outgoing();
//         call.send("BYE");
//         call.take_response(200);
//         EXPECT_THAT(channel().take(), Contains("bz"));
//         channel().send("hu");
//         expect_all_idle();
//     }

namespace test {

using namespace std::chrono_literals;

struct zep_test : testing::Test, zep_rig {
    // Lets the transactions run out. Every line must then be idle, and nothing be left of any call.
    void expect_all_idle() {
        EXPECT_EQ(leftovers_in_the_end(), "");
        for (int index = 0; index < line_count; ++index)
            EXPECT_EQ(state(index), zep::LS_IDLE) << "line " << index;
    }
};

} // namespace test
