/*
 * Pins down how Object, Ptr and WeakPtr share ownership, by reading the counts and by counting
 * destructor runs. An object starts at count 0, each Ptr holding it adds one, and the release that
 * returns the count to 0 deletes it. Weak references instead hold a separate Liveness block, made
 * when the first is taken, which can outlive the object and tells whether it still exists. The
 * test classes report their destruction through a pointer to the test's own int, which therefore
 * has to outlive them.
 */
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/WeakPtr.h"

using lang::Object;
using lang::Ptr;
using lang::WeakPtr;

namespace {

// Records its own destruction in a caller's counter.
class Tracked : public Object {
public:
    explicit Tracked(int* deaths, int value = 0) : deaths(deaths), value(value) {}
    ~Tracked() override { ++*deaths; }
    int* deaths;
    int value;
};

class Derived : public Tracked {
public:
    using Tracked::Tracked;
};

// Hands itself to a temporary Ptr while being built.
class SelfSharing : public Object {
public:
    explicit SelfSharing(int* deaths, int* seenCount) : deaths(deaths) {
        // This Ptr takes the count from 0 to 1, and its end at the closing brace takes it back to
        // 0, which deletes the object. Nothing may touch the object after that, and deaths must be
        // set in the initializer list because the destructor already uses it.
        Ptr<SelfSharing> self(this);
        *seenCount = referenceCount();
    }
    ~SelfSharing() override { ++*deaths; }
    int* deaths;
};

// Holds a Ptr to another object; used for chains released from inside a release.
class Node : public Object {
public:
    explicit Node(int* deaths) : deaths(deaths) {}
    ~Node() override { ++*deaths; }
    int* deaths;
    // Released after the destructor body has run, so deleting one node can delete the rest of its
    // chain from inside that release.
    Ptr<Node> next;
};

}  // namespace

TEST(ObjectTest, UnsharedObjectKeepsCountZeroAndIsNotDeleted) {
    int deaths = 0;
    {
        Tracked local(&deaths);
        EXPECT_EQ(local.referenceCount(), 0);
        EXPECT_EQ(local.liveness(), nullptr);
    }
    EXPECT_EQ(deaths, 1);  // once, by its scope
}

TEST(ObjectTest, CountZeroOneZeroDeletes) {
    int deaths = 0;
    Tracked* raw = new Tracked(&deaths);
    {
        Ptr<Tracked> p(raw);
        EXPECT_EQ(raw->referenceCount(), 1);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(ObjectTest, ConstructorHandingThisToTemporaryPtrDeletesObject) {
    int deaths = 0, seen = 0;
    // The result of new is dropped on purpose: the object is already gone when the constructor
    // returns.
    new SelfSharing(&deaths, &seen);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(deaths, 1);
}

TEST(ObjectTest, CopiesAndAssignmentsCountEachHolder) {
    int deaths = 0;
    Ptr<Tracked> a(new Tracked(&deaths));
    Ptr<Tracked> b = a;
    Ptr<Tracked> c;
    c = b;
    EXPECT_EQ(a->referenceCount(), 3);
    b.reset();
    EXPECT_EQ(a->referenceCount(), 2);
    EXPECT_FALSE(b);
    // A move hands the count over instead of adding one: c is left empty and the total stays at 2,
    // now held by a and d.
    Ptr<Tracked> d(std::move(c));
    EXPECT_FALSE(c);
    EXPECT_EQ(a->referenceCount(), 2);
    a = nullptr;
    EXPECT_EQ(deaths, 0);
    d = nullptr;
    EXPECT_EQ(deaths, 1);
}

TEST(ObjectTest, SelfAssignmentKeepsObjectAlive) {
    int deaths = 0;
    Ptr<Tracked> p(new Tracked(&deaths));
    Ptr<Tracked>& alias = p;
    // p is the only holder, so releasing the old target before counting the new one would delete
    // the object in the middle of the assignment.
    p = alias;
    EXPECT_EQ(p->referenceCount(), 1);
    // The same danger by way of a raw pointer, which holds no count of its own.
    p = p.get();
    EXPECT_EQ(p->referenceCount(), 1);
    p = std::move(alias);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->referenceCount(), 1);
    EXPECT_EQ(deaths, 0);
    p.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(ObjectTest, AssigningFromSomethingTheOldTargetOwnsIsSafe) {
    int deaths = 0;
    Ptr<Node> head(new Node(&deaths));
    head->next = new Node(&deaths);
    head->next->next = new Node(&deaths);
    // The old head is released only after its successor is counted by `head`.
    head = head->next;
    EXPECT_EQ(deaths, 1);
    // The second node was held by the first node's next and by head, a count of 2. Deleting the
    // first node drops its next, which leaves 1, so the rest of the chain survives.
    EXPECT_EQ(head->referenceCount(), 1);
    head = head->next;
    EXPECT_EQ(deaths, 2);
    head.reset();
    EXPECT_EQ(deaths, 3);
}

TEST(ObjectTest, NullPtrTouchesNothing) {
    Ptr<Tracked> a;
    Ptr<Tracked> b(a);
    Ptr<Tracked> c(nullptr);
    c = a;
    c = static_cast<Tracked*>(nullptr);
    c = std::move(b);
    c.reset();
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_TRUE(a == nullptr);
    EXPECT_TRUE(a == c);
    // Taken from a null Ptr, a weak reference gets no block at all, and its queries must cope with
    // that.
    WeakPtr<Tracked> w(a);
    EXPECT_FALSE(w.alive());
    EXPECT_EQ(w.get(), nullptr);
    EXPECT_FALSE(w.lock());
    EXPECT_EQ(w.block(), nullptr);
}

TEST(ObjectTest, DerivedPtrConvertsToBase) {
    int deaths = 0;
    Ptr<Derived> d(new Derived(&deaths, 7));
    Ptr<Tracked> t(d);
    Ptr<Object> o;
    o = d;
    EXPECT_EQ(d->referenceCount(), 3);
    EXPECT_EQ(lang::dynamicPtrCast<Derived>(o)->value, 7);
    // A cast to an unrelated type yields an empty Ptr.
    EXPECT_EQ(lang::dynamicPtrCast<Node>(o), nullptr);
    Ptr<Tracked> moved(std::move(d));
    // The holders are moved, t and o, which makes 3. A copy from d would have made it 4.
    EXPECT_EQ(moved->referenceCount(), 4 - 1);
    t.reset();
    o.reset();
    EXPECT_EQ(deaths, 0);
    moved.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(ObjectTest, ObjectPartIsNeverCopied) {
    int deaths = 0;
    Ptr<Tracked> a(new Tracked(&deaths, 1));
    Ptr<Tracked> a2 = a;
    WeakPtr<Tracked> w(a);
    // The copy takes over deaths and value but starts with count 0 and no block. It also raises
    // deaths when it goes, as does other, which is why this test does not check that counter.
    Tracked copy(*a);
    EXPECT_EQ(copy.referenceCount(), 0);
    EXPECT_EQ(copy.liveness(), nullptr);
    EXPECT_EQ(copy.value, 1);

    Tracked other(&deaths, 2);
    *a = other;
    // Assignment replaces the value only. The target keeps its count of 2, for a and a2, and its
    // own block, so w still follows the right object.
    EXPECT_EQ(a->referenceCount(), 2);
    EXPECT_EQ(a->liveness(), w.block());
    EXPECT_EQ(a->value, 2);
    EXPECT_EQ(other.referenceCount(), 0);
    EXPECT_EQ(other.liveness(), nullptr);
}

TEST(ObjectTest, WeakReferenceSeesObjectGone) {
    int deaths = 0;
    Ptr<Tracked> p(new Tracked(&deaths, 5));
    EXPECT_EQ(p->liveness(), nullptr);  // no block until a weak reference is taken
    WeakPtr<Tracked> w1(p);
    WeakPtr<Tracked> w2 = w1;
    // A raw pointer that holds no share of the block, so the reads after p.reset() are valid only
    // while w1 or w2 still holds it.
    Object::Liveness* block = w1.block();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block, p->liveness());
    EXPECT_EQ(block->count.load(), 3);  // the object and two weak references
    EXPECT_TRUE(w2.alive());
    EXPECT_EQ(w2.get(), p.get());
    {
        Ptr<Tracked> locked = w1.lock();
        ASSERT_TRUE(locked);
        EXPECT_EQ(locked->value, 5);
        EXPECT_EQ(p->referenceCount(), 2);
    }
    EXPECT_EQ(p->referenceCount(), 1);

    p.reset();
    EXPECT_EQ(deaths, 1);
    // The block outlives the object while the weak references hold it.
    EXPECT_EQ(block->count.load(), 2);
    EXPECT_EQ(block->alive.load(), 0);
    EXPECT_FALSE(w1.alive());
    EXPECT_EQ(w1.get(), nullptr);
    EXPECT_FALSE(w2.lock());
    w1.reset();
    EXPECT_EQ(block->count.load(), 1);
    // w2 frees the block when it goes; ASan reports a leak or double free.
}

TEST(ObjectTest, WeakReferenceOutlivedByObjectFreesNothingEarly) {
    int deaths = 0;
    Ptr<Tracked> p(new Tracked(&deaths));
    {
        WeakPtr<Tracked> w(p);
        WeakPtr<Tracked> moved(std::move(w));
        EXPECT_FALSE(w.alive());
        EXPECT_TRUE(moved.alive());
    }
    ASSERT_NE(p->liveness(), nullptr);
    // The move passed the weak share from w to moved, so only one share was given back at the end
    // of the scope. The 1 left is the object's own; giving back two would have freed the block
    // under a living object.
    EXPECT_EQ(p->liveness()->count.load(), 1);
    EXPECT_EQ(p->liveness()->alive.load(), 1);
    WeakPtr<Tracked> again(p);
    EXPECT_EQ(again.block(), p->liveness());  // the same block is reused
    p.reset();
    EXPECT_FALSE(again.alive());
}

TEST(ObjectTest, WeakLockNeverAdoptsUnsharedObject) {
    int deaths = 0;
    {
        Tracked local(&deaths);
        // Being alive and being shared are separate: the object exists, so get works, but its
        // count is 0 and lock refuses to raise it from there.
        WeakPtr<Tracked> w(&local);
        EXPECT_TRUE(w.alive());
        EXPECT_EQ(w.get(), &local);
        EXPECT_FALSE(w.lock());  // a Ptr here would delete a stack object
        EXPECT_EQ(local.referenceCount(), 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(ObjectTest, ContainerOfPtrKeepsCountsThroughReallocation) {
    int deaths = 0;
    std::vector<Ptr<Tracked>> v;
    Ptr<Tracked> first(new Tracked(&deaths));
    for (int i = 0; i < 100; ++i) v.push_back(i == 0 ? first : Ptr<Tracked>(new Tracked(&deaths)));
    EXPECT_EQ(first->referenceCount(), 2);
    v.erase(v.begin());
    EXPECT_EQ(first->referenceCount(), 1);
    v.clear();
    // Of the 100 objects, 99 were held by the vector alone. The remaining one is still held by
    // first.
    EXPECT_EQ(deaths, 99);
}

TEST(ObjectTest, CountsSurviveCopiesOnManyThreads) {
    int deaths = 0;
    Ptr<Tracked> shared(new Tracked(&deaths));
    WeakPtr<Tracked> weak(shared);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The threads only read shared itself; what they change together are the counts behind it.
        // Every pass takes and returns two strong shares and one weak one, so a lost update would
        // show in the totals after the joins.
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                Ptr<Tracked> copy = shared;
                Ptr<Tracked> again(copy);
                WeakPtr<Tracked> w(copy);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(shared->referenceCount(), 1);
    EXPECT_EQ(shared->liveness()->count.load(), 2);
    EXPECT_EQ(deaths, 0);
    shared.reset();
    EXPECT_EQ(deaths, 1);
    EXPECT_FALSE(weak.alive());
}

TEST(ObjectTest, LastReleaseOnAnotherThreadDeletesOnce) {
    int deaths = 0;
    for (int round = 0; round < 200; ++round) {
        Ptr<Tracked> a(new Tracked(&deaths, round));
        Ptr<Tracked> b = a;
        // The closure and a hold one count each and may let go in either order; whichever is
        // second deletes. The plain int is enough for deaths because the join comes before the
        // next round and the final check.
        std::thread worker([p = std::move(b)]() mutable { p.reset(); });
        a.reset();
        worker.join();
    }
    EXPECT_EQ(deaths, 200);
}

TEST(ObjectTest, DetachAndAdoptHandOverOneCount) {
    int deaths = 0;
    Ptr<Tracked> p(new Tracked(&deaths));
    // Empties p without lowering the count, so the caller now owes one release.
    Tracked* raw = p.detach();
    EXPECT_FALSE(p);
    EXPECT_EQ(raw->referenceCount(), 1);  // still held, by the caller now
    {
        // Takes over the owed count without adding to it. An ordinary Ptr made from raw would
        // raise it to 2, and the object would outlive the block.
        Ptr<Tracked> back = Ptr<Tracked>::adopt(raw);
        EXPECT_EQ(raw->referenceCount(), 1);
    }
    EXPECT_EQ(deaths, 1);
}
