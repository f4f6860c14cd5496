// Ordered owning collection with an optional unnamed mutex.
#include "service_object/base/ObjectCollection.h"

#include <deque>
#include <utility>

namespace svc {

// Keeps owned objects in order: Add appends, RemoveHead hands the first one to the caller, and the
// Delete methods free elements. Locking is separate: sharing code calls CreateLock before other
// threads use the collection, then brackets its calls with Lock and Unlock. Without a mutex both
// return true, so unshared collections can run the same code.
CObjectCollection::CObjectCollection(int kind) : m_kind(kind) {}

CObjectCollection::~CObjectCollection() {
    // Elements go before the mutex, so an element destructor that locks the collection still finds
    // a valid handle.
    DeleteAll();
    if (m_mutex != nullptr) platform::CloseHandle(m_mutex);
}

bool CObjectCollection::CreateLock() {
    if (m_mutex == nullptr) m_mutex = platform::CreateMutex(false, nullptr);
    return m_mutex != nullptr;
}

bool CObjectCollection::Lock(platform::DWORD milliseconds) {
    if (m_mutex == nullptr) return true;
    const platform::DWORD result = platform::WaitForSingleObject(m_mutex, milliseconds);
    return result != platform::WAIT_TIMEOUT;
}

bool CObjectCollection::Unlock() {
    if (m_mutex == nullptr) return true;
    platform::ReleaseMutex(m_mutex);
    return true;
}

void CObjectCollection::Add(std::unique_ptr<CObject> object) {
    if (object) m_elements.push_back(std::move(object));
}

CObject* CObjectCollection::GetHead() const {
    return m_elements.empty() ? nullptr : m_elements.front().get();
}

CObject* CObjectCollection::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_elements[static_cast<std::size_t>(index)].get();
}

std::unique_ptr<CObject> CObjectCollection::RemoveHead() {
    if (m_elements.empty()) return nullptr;
    std::unique_ptr<CObject> head = std::move(m_elements.front());
    m_elements.pop_front();
    return head;
}

void CObjectCollection::DeleteHead() {
    RemoveHead().reset();
}

void CObjectCollection::DeleteAt(int index) {
    if (index < 0 || index >= GetCount()) return;
    // Moved out first, so its destructor runs when the collection no longer holds it. Later
    // elements shift down: deleting index 1 of three puts the old index 2 at 1.
    std::unique_ptr<CObject> element = std::move(m_elements[static_cast<std::size_t>(index)]);
    m_elements.erase(m_elements.begin() + index);
    element.reset();
}

void CObjectCollection::DeleteAll() {
    // Take the elements out first: an element's destructor may look at the collection (or release a waiter
    // that does), and must find it already empty.
    std::deque<std::unique_ptr<CObject>> elements = std::move(m_elements);
    // A moved-from deque has unspecified contents; clear guarantees that it is empty.
    m_elements.clear();
    for (auto& element : elements) element.reset();
}

}  // namespace svc
