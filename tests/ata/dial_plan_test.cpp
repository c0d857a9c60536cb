#include "ata/dial_plan.h"

#include "ata/digit_map.h"
#include "ata_rig.h"
#include "tests/support/scratch_board.h"

#include <gtest/gtest.h>

namespace ata {
namespace {

TEST(dial_plan, matches_patterns) {
    const struct {
        std::string_view pattern, number;
        pattern_match result;
    } cases[] = {
        {"9xX", "912", MATCH_WHOLE},     {"9xx", "91", MATCH_NONE},       {"9xx", "9123", MATCH_NONE},
        {"9xx", "812", MATCH_NONE},      {"[15-7#]", "6", MATCH_WHOLE},   {"[15-7#]", "#", MATCH_WHOLE},
        {"[15-7#]", "4", MATCH_NONE},    {"[7-5]", "5", MATCH_WHOLE},     {"[1-3", "2", MATCH_NONE},
        {"00.", "0", MATCH_NONE},        {"00.", "00", MATCH_OPEN_ENDED}, {"00.T", "00123", MATCH_OPEN_ENDED},
        {"1xT", "12", MATCH_OPEN_ENDED}, {"1xT", "123", MATCH_NONE},      {"1.2", "152", MATCH_NONE},
    };
    for (const auto& [pattern, number, result] : cases)
        EXPECT_EQ(match_rule_pattern(pattern, number), result) << pattern << " on " << number;
}

TEST(dial_plan, tells_at_which_key_a_number_is_complete) {
    const struct {
        std::string_view plan, keys, complete, deciding_rule;
    } cases[] = {
        {"9xx:+1", "91234", "912", "9xx:+1"},
        {"9xx|9xxxx:+2", "912345", "91234", "9xxxx:+2"},
        {"9xxxx|9xx:+3", "91234", "912", "9xx:+3"},
        {"9xx|91xxx", "92345", "923", "9xx"},
        {"9xx|91xxx", "91345", "91345", "91xxx"},
        {"0[1-3]x", "0255", "025", "0[1-3]x"},
        {"0[1-3]x", "0455", "", ""},
        {"xxx", "1234", "123", ""},
        {"8001", "80012", "", ""},
        {"8001|8xxx", "8001", "", ""},
        {"8001|8xxx", "8002", "8002", "8xxx"},
        {"", "1", "", ""},
    };
    for (const auto& [plan, keys, complete, deciding_rule] : cases) {
        dial_match match;
        std::string_view found;
        for (std::size_t count = 1; count <= keys.size() && found.empty(); ++count)
            if (match_dial_rule(match, keys.substr(0, count), plan) != MATCH_NONE)
                found = keys.substr(0, count);
        EXPECT_EQ(found, complete) << plan << " on " << keys;
        EXPECT_EQ(match.matched_full_rule, deciding_rule) << plan << " on " << keys;
    }
}

TEST(dial_plan, rewrites_a_number_by_the_first_rule_that_applies) {
    const struct {
        std::string_view plan, number;
        plan_result result;
    } cases[] = {
        {"+9", "9123", PLAN_APPLIED},
        {"1+9", "9123", PLAN_APPLIED},
        {"2+9", "123", PLAN_NO_RULE},
        {"-12", "3", PLAN_APPLIED},
        {"-1+00", "0023", PLAN_APPLIED},
        {"-9|+7", "7123", PLAN_APPLIED},
        {"12|+7", "123", PLAN_APPLIED},
        {"1-12|+7", "123", PLAN_APPLIED},
        {"1-12+5|+7", "7123", PLAN_APPLIED},
        {"1xx:|+7", "123", PLAN_APPLIED},
        {"1x:+5|12:+6", "6123", PLAN_APPLIED},
        {"[1-2]2:+5", "5123", PLAN_APPLIED},
        {"1x.:-1", "23", PLAN_APPLIED},
        {"1:x", "", PLAN_APPLIED},
        {"xxx:STAR_CMD", "123", PLAN_STAR_CODE},
        {"", "123", PLAN_NO_RULE},
    };
    for (const auto& [plan, expected, result] : cases) {
        std::string number = "123";
        EXPECT_EQ(dial_plan_matching(number, plan, ""), result) << plan;
        EXPECT_EQ(number, expected) << plan;
    }

    std::string number = "123";
    dial_plan_matching(number, "+9", "1xx:+8");
    EXPECT_EQ(number, "8123");
}

TEST(digit_map, is_made_of_the_lines_that_fit) {
    const std::pair<std::string, std::string> cases[] = {
        {"123,4\n0456,2\n", "0123xxxx:|0456xx:|"},
        {"  12 town, 0x3\r\n9x|\n7,010", "012xxx:|9x|07xxxxxxxx:|"},
        {"1,-1\n2,99999999999\n3,1\n", "03x:|"},
        {"1,1\n" + std::string(4086, '\n') + "123,12\n", "01x:|"},
    };
    EXPECT_EQ(load_digit_map(), std::nullopt);
    for (const auto& [file, map] : cases) {
        test::write_board_file("/tmp/digit_map", file);
        EXPECT_EQ(load_digit_map(), map);
    }
}

TEST(pstn_dial_plan, strips_the_numbers_of_an_h323_gateway) {
    test::configure({{"L2_P_DIGIT_MAP", "9xx"},
                     {"H323_PHONE_NUM", "1"},
                     {"H323_GW_PREFIX", "2"},
                     {"H323_LINE2_GW_PREFIX", "3"},
                     {"H323_L2_IN_G8", "1"},
                     {"H323_GROUP1_NUMBER", "4"},
                     {"H323_GROUP8_NUMBER", "5"}});
    EXPECT_EQ(get_pstn_dial_plan(1), "9xx");
    for (const auto& [mode, plan] :
         {std::pair{"SINGLE_MODE", "9xx|1:-1|2:-2|"}, {"LINE_MODE", "9xx|3:-3|"}, {"", "9xx|5:-5|"}}) {
        test::configure({{"ENDPOINT_TYPE", "H323"}, {"H323_CONFIG_MODE", mode}});
        EXPECT_EQ(get_pstn_dial_plan(1), plan);
    }
}

} // namespace
} // namespace ata
