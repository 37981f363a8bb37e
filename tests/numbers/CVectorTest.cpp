#include "engine/numbers/CVector.h"
#include "engine/numbers/CString.h"

#include <gtest/gtest.h>

#include <utility>

#include <sstream>
#include <string>

TEST(CVector, GrowthFollowsCapacityRule)
{
    CVector<int> v;
    EXPECT_EQ(v.Count(), 0);
    EXPECT_EQ(v.capacity, 16);
    const int expected[] = {16, 40, 76, 130, 211, 332};
    int next = 0;
    for (int i = 0; i < 332; ++i) {
        v.Add(i);
        if (v.capacity != expected[next]) {
            ++next;
            ASSERT_EQ(v.capacity, expected[next]) << "after " << i + 1 << " adds";
        }
    }
    EXPECT_EQ(next, 5);
    for (int i = 0; i < 332; ++i)
        ASSERT_EQ(v[i], i);
}

TEST(CVector, CopiesAllocateCountPlusOne)
{
    CVector<int> empty;
    CVector<int> copyOfEmpty(empty);
    EXPECT_EQ(copyOfEmpty.capacity, 1);
    CVector<int> five;
    for (int i = 0; i < 5; ++i)
        five.Add(i);
    CVector<int> c(five);
    EXPECT_EQ(c.capacity, 6);
    for (int i = 0; i < 2; ++i)
        c.Add(9);
    EXPECT_EQ(c.capacity, 25);
    c[0] = 42;
    EXPECT_EQ(five[0], 0);

    // Self-assignment through a reference, as generic code meets it (written out, compilers flag
    // it as a mistake).
    int* before = five.items;
    const CVector<int>& same = five;
    five = same;
    EXPECT_EQ(five.items, before);
    EXPECT_EQ(five.Count(), 5);
}

TEST(CVector, SetSizeDeleteClear)
{
    CVector<int> v;
    v.Add(1);
    v.SetSize(3, 7);
    EXPECT_EQ(v.Count(), 3);
    EXPECT_EQ(v.capacity, 3);
    EXPECT_EQ(v[2], 7);
    v.SetSize(0, 0);
    EXPECT_EQ(v.capacity, 0);
    v.Add(5);
    EXPECT_EQ(v.capacity, 16);

    CVector<char> abc;
    for (char ch : std::string("abc"))
        abc.Add(ch);
    for (int bad : {3, 5, -1}) {
        abc.Delete(bad);
        EXPECT_EQ(abc.Count(), 3);
    }
    abc.Delete(0);
    EXPECT_EQ(abc.Count(), 2);
    EXPECT_EQ(abc[0], 'b');
    EXPECT_EQ(abc[1], 'c');
    EXPECT_EQ(abc.capacity, 16);

    CVector<int> big;
    for (int i = 0; i < 17; ++i)
        big.Add(i);
    big.Clear();
    EXPECT_EQ(big.capacity, 40);
}

// An argument that lives inside the vector itself must survive the release of the old array.
TEST(CVector, ArgumentInsideSameVector)
{
    CVector<std::string> v;
    for (int i = 0; i < 16; ++i)
        v.Add(std::string(40, char('a' + i)));
    v.Add(v[0]); // full: grows while reading v[0]
    EXPECT_EQ(v.Last(), std::string(40, 'a'));
    v.SetSize(4, v[3]);
    EXPECT_EQ(v[0], std::string(40, 'd'));
    EXPECT_EQ(v.Count(), 4);

    CString s("hello");
    s = s.CStr();
    EXPECT_EQ(s.Str(), "hello");
}

TEST(CVector, GrowthBeyondIntRangeFailsCleanly)
{
    EXPECT_EQ(CVector<int>::GrownCapacity(16), 40);
    EXPECT_THROW(CVector<int>::GrownCapacity(2000000000), std::bad_alloc);
}

TEST(CString, CountsAndComparison)
{
    CString empty;
    EXPECT_EQ(empty.chars.count, 1);
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_TRUE(empty.IsEmpty());
    CString abc("abc");
    EXPECT_EQ(abc.chars.count, 4);
    EXPECT_EQ(abc.Length(), 3);
    CString copy(abc);
    EXPECT_EQ(copy.chars.capacity, 5);
    EXPECT_EQ(abc, CString("abc"));
    EXPECT_NE(abc, CString("abcd"));
    EXPECT_FALSE(CString('x').IsEmpty());
    abc.Clear();
    EXPECT_TRUE(abc.IsEmpty());
    EXPECT_EQ(abc.chars.count, 1);
    EXPECT_STREQ(abc.CStr(), "");
}

TEST(CString, MovedFromIsTheEmptyString)
{
    CString source("moved");
    const CString target(std::move(source));
    EXPECT_EQ(target.Str(), "moved");
    // NOLINTBEGIN(bugprone-use-after-move): the moved-from state is what is tested.
    EXPECT_EQ(source.chars.count, 1);
    EXPECT_EQ(source.Length(), 0);
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_STREQ(source.CStr(), "");
    EXPECT_EQ(source, CString());

    CString assigned("old text");
    CString other("new");
    assigned = std::move(other);
    EXPECT_EQ(assigned.Str(), "new");
    EXPECT_EQ(other.Length(), 0);
    EXPECT_STREQ(other.CStr(), "");
    // A moved-from string takes new text and concatenates like any other.
    other = "again";
    EXPECT_EQ((other + CString("!")).Str(), "again!");
    CString& self = assigned;
    assigned = std::move(self);
    EXPECT_EQ(assigned.Str(), "new");
    // NOLINTEND(bugprone-use-after-move)
}

TEST(CString, Concatenation)
{
    const CString r = CString("ab") + CString(".db");
    EXPECT_EQ(r.Str(), "ab.db");
    EXPECT_EQ(r.chars.count, 6);
    EXPECT_EQ((CString("ab") + CString()).chars.count, 3);
    EXPECT_EQ((CString() + CString()).chars.count, 1);
}

TEST(CString, ReadWholeStream)
{
    std::istringstream in("x y\n");
    CString s;
    ReadCString(in, s);
    EXPECT_EQ(s.chars.count, 5);
    EXPECT_EQ(s.Str(), "x y\n");
    ReadCString(in, s);
    EXPECT_EQ(s.chars.count, 1);
}

// Long arrays of plain numbers live in storage of their own; whichever way an array crosses that
// size (growth, copy, resize, move, assignment), its elements, capacity and released storage must
// follow the same rules as a short one (the sanitizer build checks that release matches
// allocation).
template <class T> void CheckLongArrays(int longCount)
{
    CVector<T> grown;
    for (int i = 0; i < longCount; ++i)
        grown.Add(T(i % 1000));
    for (int i = 0; i < longCount; ++i)
        ASSERT_EQ(grown[i], T(i % 1000)) << i;

    CVector<T> copy(grown);
    EXPECT_EQ(copy.capacity, longCount + 1);
    EXPECT_EQ(copy.items[longCount], T(0)); // the spare element of a copy is cleared
    EXPECT_TRUE(copy == grown);

    CVector<T> sized;
    sized.SetSize(longCount, T(7));
    EXPECT_EQ(sized.capacity, longCount);
    EXPECT_EQ(sized[0], T(7));
    EXPECT_EQ(sized[longCount - 1], T(7));
    sized.SetSize(3, T(2)); // long to short
    EXPECT_EQ(sized.Count(), 3);
    EXPECT_EQ(sized[2], T(2));
    sized = copy; // short to long by assignment
    EXPECT_TRUE(sized == grown);
    sized.Add(T(5)); // fills the spare element
    sized.Add(T(6)); // grows a long array
    EXPECT_EQ(sized.capacity, CVector<T>::GrownCapacity(longCount + 1));
    EXPECT_EQ(sized.Last(), T(6));

    CVector<T> moved(std::move(copy));
    EXPECT_EQ(copy.items, nullptr);
    EXPECT_TRUE(moved == grown);
    moved = std::move(sized);
    EXPECT_EQ(moved.Count(), longCount + 2);
    moved = grown;
    EXPECT_TRUE(moved == grown);
}

TEST(CVector, LongArraysKeepTheRulesOfShortOnes)
{
    // About 1, 1.5 and 4.5 MiB of elements, and just below 1 MiB.
    for (int bytes : {(1 << 20) - 8, 1 << 20, 3 << 19, 9 << 19}) {
        SCOPED_TRACE(bytes);
        CheckLongArrays<double>(bytes / int(sizeof(double)));
        CheckLongArrays<int32_t>(bytes / int(sizeof(int32_t)));
        CheckLongArrays<float>(bytes / int(sizeof(float)) + 1);
    }
}
