/*
 * Checks a process-wide table that gives each new name the next index and resolves an index back
 * to its name. The fixture's tests need an empty or a full table, so they run in a child process
 * and tell their result through its exit code. The plain tests share one table with whatever ran
 * before them in the process, so they use fresh names or work relative to count().
 */
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unordered_set>

#include "engine/lang/Exception.h"
#include "engine/lang/Identifier.h"

using lang::Identifier;

namespace {

// Runs checks in a fresh process, where no name has been interned yet: the
// threadsafe death-test style re-executes this binary for the one test.
class IdentifierFreshTableTest : public ::testing::Test {
protected:
    // The style has to be set before EXPECT_EXIT is reached, and TearDown puts it back for other
    // death tests. The child runs the test again from its start, so no name may be interned ahead
    // of EXPECT_EXIT.
    void SetUp() override {
        saved_ = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, saved_); }

private:
    std::string saved_;
};

// A failed EXPECT in the child would not reach the parent, which sees only the exit status and
// stderr. A failed check therefore prints its condition and exits with 1, where the parent expects
// 0.
#define CHILD_CHECK(cond)                                      \
    do {                                                       \
        if (!(cond)) {                                         \
            std::fprintf(stderr, "check failed: %s\n", #cond); \
            std::exit(1);                                      \
        }                                                      \
    } while (0)

// A name no other test uses.
std::string unique(const char* tag) {
    // The counter keeps names apart even for the same tag or a repeated test; a first call with
    // the tag a gives IdentifierTest.a.1.
    static int n = 0;
    return std::string("IdentifierTest.") + tag + "." + std::to_string(++n);
}

}  // namespace

TEST_F(IdentifierFreshTableTest, IndicesStartAtZeroInOrderOfFirstUse) {
    // The block has to end in exit(0): a statement that runs to its end without exiting fails the
    // test.
    EXPECT_EXIT(
        {
            CHILD_CHECK(Identifier::count() == 0);
            CHILD_CHECK(Identifier::fromIndex(0).getIndex() == -1);
            CHILD_CHECK(Identifier::getName(0) == "<>");
            CHILD_CHECK(Identifier("first").getIndex() == 0);
            CHILD_CHECK(Identifier("second").getIndex() == 1);
            CHILD_CHECK(Identifier("first").getIndex() == 0);
            CHILD_CHECK(Identifier::count() == 2);
            CHILD_CHECK(Identifier::fromIndex(0).getIndex() == 0);
            CHILD_CHECK(Identifier::fromIndex(2).getIndex() == -1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(IdentifierFreshTableTest, FullTableThrowsAndKeepsItsNames) {
    // The loop fills every slot, indices 0 to 16383. The next new name must throw with that name
    // in its text and leave the count alone.
    EXPECT_EXIT(
        {
            for (uint32_t i = 0; i < Identifier::CAPACITY; ++i)
                CHILD_CHECK(Identifier("n" + std::to_string(i)).getIndex() == static_cast<int32_t>(i));
            CHILD_CHECK(Identifier::count() == Identifier::CAPACITY);
            bool threw = false;
            try {
                Identifier one_more("one too many");
            } catch (const lang::Exception& e) {
                threw = std::string(e.what()).find("one too many") != std::string::npos;
            }
            CHILD_CHECK(threw);
            CHILD_CHECK(Identifier::count() == Identifier::CAPACITY);
            // Known names still intern and resolve; the last slot is intact.
            CHILD_CHECK(Identifier("n16383").getIndex() == 16383);
            CHILD_CHECK(Identifier::getName(16383) == "n16383");
            CHILD_CHECK(Identifier::getName(16384) == "<>");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(IdentifierTest, EqualNamesShareAnIndexAndNewNamesAppend) {
    const uint32_t before = Identifier::count();
    std::string a = unique("a"), b = unique("b");
    Identifier ia(a);
    Identifier ib(b);
    // This holds only while nothing else interns a name after count() was read.
    EXPECT_EQ(ia.getIndex(), static_cast<int32_t>(before));
    EXPECT_EQ(ib.getIndex(), static_cast<int32_t>(before + 1));
    EXPECT_EQ(Identifier(a.c_str()), ia);
    EXPECT_EQ(Identifier(std::string_view(a)), ia);
    EXPECT_NE(ia, ib);
    EXPECT_EQ(Identifier::count(), before + 2);
    EXPECT_EQ(ia.getName(), a);
    EXPECT_EQ(&Identifier::getName(ia.getIndex()), &ia.getName());  // the stored string itself
}

TEST(IdentifierTest, NamesAreComparedByLengthAndEveryByte) {
    const std::string base = unique("bytes");
    // The names differ by length, a zero byte, a high byte or the case of one letter. A comparison
    // that stopped at the zero byte would merge the first name with the third.
    const std::string cases[] = {
        base + "ab",
        base + "abc",
        base + "ab" + std::string(1, '\0'),
        base + "ab" + std::string(1, '\0') + "x",
        base + "\xff",
        base + "\xfe",
        base + "aB",
    };
    std::unordered_set<int32_t> seen;
    for (const auto& name : cases) {
        Identifier id(name);
        // The second member is false when an earlier name in the list already got this index.
        EXPECT_TRUE(seen.insert(id.getIndex()).second) << "collided: " << name;
        EXPECT_EQ(id.getName(), name);
        EXPECT_EQ(Identifier(name), id);
    }
}

TEST(IdentifierTest, EmptyNameIsAName) {
    Identifier none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.getIndex(), -1);
    EXPECT_EQ(none.getName(), "<>");
    Identifier emptyName("");
    EXPECT_FALSE(emptyName.empty());
    EXPECT_GE(emptyName.getIndex(), 0);
    EXPECT_EQ(emptyName.getName(), "");
    // A null pointer stands for the empty name, which takes a real index, unlike the default
    // Identifier with its -1.
    EXPECT_EQ(Identifier(static_cast<const char*>(nullptr)), emptyName);
    EXPECT_NE(emptyName, none);
}

TEST(IdentifierTest, IndicesNotInUseGivePlaceholderAndEmptyIdentifier) {
    // Makes sure that one name exists, so that 0 and count - 1 are valid even when this test runs
    // alone.
    Identifier(unique("one"));
    const int32_t count = static_cast<int32_t>(Identifier::count());
    // Valid indices run from 0 to count - 1, so -1 and count are the nearest ones outside.
    for (int32_t index : {-1, -2, INT32_MIN, count, count + 1, INT32_MAX}) {
        EXPECT_EQ(Identifier::getName(index), "<>") << index;
        EXPECT_EQ(Identifier::fromIndex(index).getIndex(), -1) << index;
    }
    EXPECT_EQ(Identifier::fromIndex(count - 1).getIndex(), count - 1);
    EXPECT_EQ(Identifier::fromIndex(0).getIndex(), 0);
}
