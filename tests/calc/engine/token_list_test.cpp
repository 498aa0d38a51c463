// Token list operations on small hand-built lists: scans on one-node ranges,
// unlinking at a segment's ends, the finders' scan direction.
#include "calc/engine/token_list.h"
#include "engine_support.h"

#include <array>
#include <initializer_list>

namespace numora::engine {
namespace {

// A list of nodes with the given codes, positions 0, 1, 2, ...
struct HandList {
    // Room for eight codes, with no check in the constructor, so a longer list must enlarge the
    // array. The links point into this array; a copied HandList would still point at the nodes of
    // its source.
    std::array<TokenNode, 8> nodes{};
    TokenNode* head = nullptr;
    TokenNode* tail = nullptr;

    explicit HandList(std::initializer_list<TokenCode> codes)
    {
        std::size_t i = 0;
        for (TokenCode code : codes) {
            // The index serves as both position and value, so a test can tell from either which
            // node it was given. The back link is set here, while the forward link waits until the
            // next node exists.
            nodes[i] = TokenNode{tail, nullptr, code, static_cast<std::uint8_t>(i),
                                 CalcNumber::FromInt(static_cast<int>(i))};
            if (tail != nullptr)
                tail->next = &nodes[i];
            tail = &nodes[i];
            head = head != nullptr ? head : tail;
            ++i;
        }
    }
    ListBounds Bounds() { return {head, tail}; }
};

class TokenListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dosio::scripted::Start();
        // These tests call the list operations directly instead of through EvaluateLine, so the
        // flag is set by hand; TearDown clears it so that it does not leak into later tests.
        numeric::TrapArmed = true;
    }
    void TearDown() override { numeric::TrapArmed = false; }
};

using TC = TokenCode;

TEST_F(TokenListTest, ScanOnARangeOfOneNode)
{
    HandList list({TC::Number});
    TokenNode* cursor = nullptr;
    // The last two arguments are the direction (true is forward) and whether to start afresh. A
    // fresh start ignores the cursor, which is still null here.
    EXPECT_TRUE(ScanForCode(list.Bounds(), cursor, CodeRange(TC::Number, TC::Number), true, true));
    EXPECT_EQ(cursor, list.head);
    // Continuing from the limit tests the limit again and stays there.
    EXPECT_TRUE(ScanForCode(list.Bounds(), cursor, CodeRange(TC::Number, TC::Number), true, false));
    EXPECT_EQ(cursor, list.head);
    // A failed scan leaves the cursor on the limit node, not null, so callers must go by the
    // returned flag.
    EXPECT_FALSE(ScanForCode(list.Bounds(), cursor, ClosingCodes, false, false));
    EXPECT_EQ(cursor, list.head);
}

TEST_F(TokenListTest, ScanStopsOnTheLimitWhenNothingMatches)
{
    HandList list({TC::Number, TC::Plus, TC::Number, TC::Times, TC::Number});
    TokenNode* cursor = nullptr;
    // Backward from node 4, the scan meets the Times at node 3. Continuing from there passes nodes
    // 2 and 1 and ends on the head without a match.
    EXPECT_TRUE(ScanForCode(list.Bounds(), cursor, CodeRange(TC::Times, TC::Times), false, true));
    EXPECT_EQ(cursor, &list.nodes[3]);
    EXPECT_FALSE(ScanForCode(list.Bounds(), cursor, CodeRange(TC::Times, TC::Times), false, false));
    EXPECT_EQ(cursor, list.head);
}

TEST_F(TokenListTest, UnlinkAtSegmentEndsRelinksTheBrackets)
{
    HandList list({TC::Open, TC::Number, TC::Plus, TC::Number, TC::Close});
    TokenNode* opening = &list.nodes[0];
    TokenNode* closing = &list.nodes[4];
    // The segment excludes its brackets, yet unlinking at either end must also repair the
    // bracket's link, or a walk over the whole list would still reach the removed node.
    ListBounds segment{opening->next, closing->prev};
    UnlinkRange(segment, &list.nodes[1], &list.nodes[1]);
    EXPECT_EQ(opening->next, &list.nodes[2]);
    EXPECT_EQ(list.nodes[2].prev, opening);
    UnlinkRange(segment, &list.nodes[3], &list.nodes[3]);
    EXPECT_EQ(closing->prev, &list.nodes[2]);
    EXPECT_EQ(list.nodes[2].next, closing);
    try {
        // Node 2 is the last one left between the brackets. Removing it must raise fault 240, and
        // ErrorPosition reads 0 although the node carries position 2.
        UnlinkRange(segment, &list.nodes[2], &list.nodes[2]);
        ADD_FAILURE() << "a range was emptied";
    } catch (const numeric::Fault& fault) {
        EXPECT_EQ(fault.code, 240);
        EXPECT_EQ(ErrorPosition, 0);
    }
}

TEST_F(TokenListTest, OperatorScanDirection)
{
    // 2^3^2: the right-hand "^" first; 8/4*2: the "/" first.
    HandList power({TC::Number, TC::Power, TC::Number, TC::Power, TC::Number});
    TokenNode* node = nullptr;
    // Taking node 3 first gives 2^(3^2) = 512; from the left it would be 8^2 = 64.
    ASSERT_TRUE(FindOperator(power.Bounds(), node, TC::Power, TC::Power));
    EXPECT_EQ(node, &power.nodes[3]);
    HandList product({TC::Number, TC::Divide, TC::Number, TC::Times, TC::Number});
    // The code range covers Divide as well, and the leftmost match wins: 8/4*2 is 4, not 1. The
    // node still points into the other list, so the search has to start from the bounds it is
    // given.
    ASSERT_TRUE(FindOperator(product.Bounds(), node, TC::Times, TC::Modulo));
    EXPECT_EQ(node, &product.nodes[1]);
    HandList factorial({TC::Number, TC::Factorial});
    EXPECT_TRUE(FindOperator(factorial.Bounds(), node, TC::Factorial, TC::Factorial));
}

TEST_F(TokenListTest, ListValuesStepOverCommas)
{
    HandList list({TC::Open, TC::Number, TC::Comma, TC::Number, TC::Close});
    TokenNode* cursor = &list.nodes[1];
    // The call returns the value under the cursor and then moves two nodes on, over the comma.
    // After the last value the same step passes the closing bracket.
    EXPECT_TRUE(NextListValue(cursor) == CalcNumber::FromInt(1));
    EXPECT_EQ(cursor, &list.nodes[3]);
    EXPECT_TRUE(NextListValue(cursor) == CalcNumber::FromInt(3));
    EXPECT_EQ(cursor, nullptr); // past the closing bracket, nothing follows
}

TEST_F(TokenListTest, PoolRunsOutWith203)
{
    std::size_t mark = NodePoolMark();
    TokenNode* tail = nullptr;
    // Filling starts at the mark because nodes may already be in use. Position 7 here and 9 below
    // show that the fault reports the token that found no node.
    for (std::size_t i = mark; i < NodePoolSize; ++i)
        AppendToken(tail, TC::Number, 7, CalcNumber{});
    try {
        AppendToken(tail, TC::Number, 9, CalcNumber{});
        ADD_FAILURE() << "pool did not run out";
    } catch (const numeric::Fault& fault) {
        EXPECT_EQ(fault.code, 203);
        EXPECT_EQ(ErrorPosition, 9);
    }
    // The pool outlives the test, so the nodes must go back or later tests would find it full. The
    // tail is not valid after this.
    ReleaseNodes(mark);
    EXPECT_EQ(NodePoolMark(), mark);
}

} // namespace
} // namespace numora::engine
