// Ordered collection that owns its elements, with an optional unnamed mutex for shared queues.
#pragma once

#include <deque>
#include <memory>

#include "platform/Sync.h"
#include "platform/WinTypes.h"
#include "service_object/base/Object.h"

namespace svc {

/// Collection kinds (IsKind).
inline constexpr int kKindObjectCollection = 0;
inline constexpr int kKindPrintOperationCollection = 1;
inline constexpr int kKindRotatePrintCollection = 3;
inline constexpr int kKindEventsCollection = 4;

/// An ordered array of objects that it owns, from Add until RemoveHead hands one back or DeleteHead,
/// DeleteAll or destruction frees it. None of the operations locks by itself: a collection shared between
/// threads creates its mutex with CreateLock and callers bracket every access with Lock/Unlock.
class CObjectCollection : public CObject {
public:
    explicit CObjectCollection(int kind = kKindObjectCollection);
    /// Deletes every element, then closes the mutex if there is one.
    ~CObjectCollection() override;
    CObjectCollection(const CObjectCollection&) = delete;
    CObjectCollection& operator=(const CObjectCollection&) = delete;

    bool IsKind(int kind) const override { return kind == m_kind; }

    /// Creates an unnamed, unowned mutex for the collection; true when the handle is valid.
    bool CreateLock();
    /// True at once without a mutex; else waits up to milliseconds (INFINITE: no limit) and answers false
    /// only on time-out. An abandoned mutex counts as taken.
    bool Lock(platform::DWORD milliseconds = platform::INFINITE);
    /// Releases the mutex; true at once when there is none.
    bool Unlock();

    int GetCount() const { return static_cast<int>(m_elements.size()); }
    /// Appends; the collection owns the object from now on. A null object is ignored.
    void Add(std::unique_ptr<CObject> object);
    /// The first element (still owned by the collection), or nullptr when empty.
    CObject* GetHead() const;
    /// The element at index, or nullptr when index is outside 0..count-1.
    CObject* GetAt(int index) const;
    /// Takes the first element out and hands it to the caller; nullptr when empty.
    std::unique_ptr<CObject> RemoveHead();
    /// Takes the first element out and frees it; does nothing when empty.
    void DeleteHead();
    /// Takes the element at index out and frees it; does nothing when index is outside 0..count-1.
    void DeleteAt(int index);
    /// Takes every element out, first to last, and frees each.
    void DeleteAll();

private:
    int m_kind;
    platform::HANDLE m_mutex = nullptr;
    std::deque<std::unique_ptr<CObject>> m_elements;
};

}  // namespace svc
