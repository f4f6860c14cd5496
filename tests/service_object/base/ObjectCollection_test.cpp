// Owning collection: bounds, ownership hand-over, freeing order and the optional lock.
#include "service_object/base/ObjectCollection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace svc {
namespace {

/// An element that logs its destruction.
class CTracked : public CObject {
public:
    // The log is borrowed and written to in the destructor, so it must outlive the element. The
    // tests declare it before the collection for that reason.
    CTracked(int id, std::vector<int>* freed) : m_id(id), m_freed(freed) {}
    ~CTracked() override { m_freed->push_back(m_id); }
    int Id() const { return m_id; }

private:
    int m_id;
    std::vector<int>* m_freed;
};

// Maps null to -1, which lets a table state "no element" as an id. The cast is unchecked, so the
// object must be a CTracked.
int IdOf(const CObject* object) {
    return object ? static_cast<const CTracked*>(object)->Id() : -1;
}

TEST(ObjectCollection, KindAnswersOnlyItsOwn) {
    for (int kind : {kKindObjectCollection, kKindPrintOperationCollection, kKindRotatePrintCollection,
                     kKindEventsCollection}) {
        CObjectCollection collection(kind);
        // Tries the neighbouring kinds too, so a collection that answered yes to everything would
        // fail.
        for (int other = 0; other <= 5; ++other) EXPECT_EQ(collection.IsKind(other), other == kind) << kind;
    }
    EXPECT_FALSE(CObject().IsKind(0));
}

TEST(ObjectCollection, EmptyCollectionAnswersNone) {
    CObjectCollection collection;
    EXPECT_EQ(collection.GetCount(), 0);
    EXPECT_EQ(collection.GetHead(), nullptr);
    EXPECT_EQ(collection.GetAt(0), nullptr);
    EXPECT_EQ(collection.RemoveHead(), nullptr);
    // Both deletions must be harmless when there is nothing to delete.
    collection.DeleteHead();
    collection.DeleteAll();
    EXPECT_EQ(collection.GetCount(), 0);
}

TEST(ObjectCollection, GetAtBounds) {
    std::vector<int> freed;
    CObjectCollection collection;
    for (int id = 1; id <= 3; ++id) collection.Add(std::make_unique<CTracked>(id, &freed));
    struct Case {
        int index;
        int id;
    };
    // With three elements the valid indexes are 0 to 2; anything outside gives null.
    for (const Case& c : {Case{-1, -1}, Case{0, 1}, Case{2, 3}, Case{3, -1}, Case{-100, -1}, Case{100, -1}}) {
        EXPECT_EQ(IdOf(collection.GetAt(c.index)), c.id) << c.index;
    }
    EXPECT_EQ(IdOf(collection.GetHead()), 1);
    // GetAt and GetHead only lend the element; the collection still owns it.
    EXPECT_TRUE(freed.empty());
}

TEST(ObjectCollection, RemoveHeadHandsOverDeleteFreesInOrder) {
    std::vector<int> freed;
    // Declared outside the block so that the removed element outlives the collection, and after
    // the log so that it is destroyed before it.
    std::unique_ptr<CObject> head;
    {
        CObjectCollection collection;
        for (int id = 1; id <= 5; ++id) collection.Add(std::make_unique<CTracked>(id, &freed));
        collection.Add(nullptr);  // ignored
        EXPECT_EQ(collection.GetCount(), 5);

        head = collection.RemoveHead();
        EXPECT_EQ(IdOf(head.get()), 1);
        EXPECT_TRUE(freed.empty()) << "RemoveHead must not free";
        EXPECT_EQ(IdOf(collection.GetHead()), 2);

        collection.DeleteHead();
        // Element 1 was handed over, so the head freed here is 2, and 3, 4 and 5 remain.
        EXPECT_EQ(freed, (std::vector<int>{2}));
        EXPECT_EQ(collection.GetCount(), 3);

        collection.DeleteAll();
        EXPECT_EQ(freed, (std::vector<int>{2, 3, 4, 5}));
        EXPECT_EQ(collection.GetCount(), 0);

        collection.Add(std::make_unique<CTracked>(6, &freed));
        collection.Add(std::make_unique<CTracked>(7, &freed));
    }  // destruction frees what is left, first to last
    EXPECT_EQ(freed, (std::vector<int>{2, 3, 4, 5, 6, 7}));
    // Only now is element 1 freed, which puts it last in the log.
    head.reset();
    EXPECT_EQ(freed.back(), 1) << "the handed-over head belongs to the caller";
}

TEST(ObjectCollection, LockWithoutMutexIsImmediate) {
    CObjectCollection collection;
    // No CreateLock was called, so there is nothing to wait for, and Unlock succeeds even without
    // a matching Lock.
    EXPECT_TRUE(collection.Lock(0));
    EXPECT_TRUE(collection.Unlock());
    EXPECT_TRUE(collection.Unlock());
}

TEST(ObjectCollection, LockExcludesOtherThreadsAndTimesOut) {
    CObjectCollection collection;
    ASSERT_TRUE(collection.CreateLock());
    ASSERT_TRUE(collection.Lock());
    ASSERT_TRUE(collection.Lock(0)) << "recursive within the owning thread";
    // Releases one of two holds; the lock stays with this thread for the timeout check below.
    collection.Unlock();

    std::atomic<int> outcome{-1};
    // This has to be another thread, since the owner would get the lock again at once. The join
    // makes the outcome final before it is read.
    std::thread other([&] { outcome = collection.Lock(20) ? 1 : 0; });
    other.join();
    EXPECT_EQ(outcome.load(), 0) << "a held lock times out for another thread";

    // Gives up the last hold, so the next thread can get the lock.
    collection.Unlock();
    std::thread later([&] {
        outcome = collection.Lock(1000) ? 1 : 0;
        // The thread that took the lock releases it itself, before it ends.
        if (outcome == 1) collection.Unlock();
    });
    later.join();
    EXPECT_EQ(outcome.load(), 1);
}

}  // namespace
}  // namespace svc
