#include "ata/datalist.h"
#include "ata/str_utils.h"

#include <gtest/gtest.h>

namespace ata {
namespace {

std::string joined(const datalist<std::string>& list) {
    std::string all;
    for (const std::string& each : list)
        all += each;
    return all;
}

TEST(datalist, keeps_its_order_and_uses_nodes_again) {
    datalist<std::string> list;
    datalist_append(list, std::string("b"));
    datalist_insert(list, 0, std::string("a"));
    datalist_insert(list, 9, std::string("d"));
    const std::string& middle = datalist_insert(list, 2, std::string("c"));
    EXPECT_EQ(joined(list), "abcd");

    EXPECT_EQ(datalist_remove_data(list, std::string("c")), std::nullopt);
    EXPECT_EQ(datalist_remove_data(list, middle), "c");
    EXPECT_EQ(&datalist_append(list, std::string("e")), &middle);
    EXPECT_EQ(datalist_remove(list, 3), "e");
    EXPECT_EQ(*datalist_last(list), "d");
    EXPECT_EQ(joined(datalist(list)), "abd");

    while (datalist_remove(list, 0)) {
    }
    EXPECT_EQ(datalist_first(list), nullptr);
    EXPECT_EQ(datalist_last(list), nullptr);
}

TEST(datalist, makes_and_copies_elements_from_a_descriptor) {
    constexpr typeinfo<int> natural{"natural", [](int& element, int value) { return element = value; }};
    datalist<typed_element<int>> list;
    datalist<typed_element<int>> copy;
    EXPECT_EQ(datalist_insert_type(list, 0, natural, -1), nullptr);
    datalist_insert_type(list, 0, natural, 7);
    datalist_append_type(list, __int_typeinfo);
    ASSERT_EQ(datalist_copy(copy, list), 2);
    EXPECT_EQ(**datalist_first(copy), 7);
    EXPECT_EQ(**datalist_last(copy), 0);

    const auto inner = create_datalist<std::string>();
    datalist_append(*datalist_ref(inner), std::string("a"));
    EXPECT_EQ(joined(*type_clone(__datalist_typeinfo<std::string>, *inner)), "a");
}

TEST(memblk, aligns_its_pieces_and_grows_by_powers_of_two) {
    memblk_arena arena;
    const std::byte* first = memblk_alloc(arena, 3);
    EXPECT_EQ(memblk_alloc(arena, 1), first + MEMBLK_ALIGNMENT);
    EXPECT_EQ(memblk_alloc(arena, 4085)[4084], std::byte{0});
    EXPECT_EQ(arena->capacity + sizeof(memblk), 8192U);
    EXPECT_EQ(memblk_alloc(arena, 65528)[65527], std::byte{0});
}

TEST(str_utils, match_values_worked_out_by_hand) {
    EXPECT_EQ(chop(" \v word\r\n"), "word");
    EXPECT_EQ(r5_hash("ab!", 2), ((97 * 16 + 6) * 11 + 98 * 16 + 6) * 11U);
    EXPECT_EQ(r5_hash("\xFF", 1), static_cast<std::uint32_t>(-17 * 11));
    EXPECT_EQ(qnstrcmp("abcde", "ab"), 3);
    EXPECT_EQ(qnstrcmp("", ""), -1);
    EXPECT_EQ(qnstrcmp("abcde", "abcde"), 0);
    EXPECT_GT(qnstrcmp("axcde", "abcde"), 0);
    EXPECT_EQ(strto16bit("i\xE9"), u"ié");
    EXPECT_EQ(strcmp16bit(u"a\xFFFF", u"a"), 0xFFFF);
}

} // namespace
} // namespace ata
