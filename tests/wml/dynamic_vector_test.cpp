// The block list: entries keep their place while the list grows, clearing keeps the blocks.
#include <gtest/gtest.h>

#include "wml/DynamicVector.h"

namespace {

TEST(DynamicVector, EntriesStayInPlaceAcrossNewBlocksAndClear)
{
    Wml::DynamicVector<int> list(4);
    EXPECT_EQ(Wml::DynamicVector<int>(0).GetBlockSize(), Wml::DynamicVector<int>::kDefaultBlockSize);
    std::vector<const int*> addresses;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(list.push_back(i * 7), std::size_t(i));
        addresses.push_back(&list[std::size_t(i)]);
    }
    EXPECT_EQ(list.size(), 10u);
    EXPECT_EQ(list.GetBlockCount(), 3u);
    // Every index still reads its value from the same place after two more blocks opened.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(list[std::size_t(i)], i * 7);
        EXPECT_EQ(&list[std::size_t(i)], addresses[std::size_t(i)]);
    }
    // Clearing keeps the blocks; the next fill reuses them from index 0, fresh.
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.GetBlockCount(), 3u);
    int& slot = list.Append();
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(&slot, addresses[0]);
    for (int i = 1; i < 12; ++i) list.push_back(-i);
    EXPECT_EQ(list.GetBlockCount(), 3u);
    EXPECT_EQ(list[11], -11);
    list.push_back(99);
    EXPECT_EQ(list.GetBlockCount(), 4u);
    EXPECT_EQ(&list[5], addresses[5]);
}

}  // namespace
