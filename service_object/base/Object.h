// Root of the service object's class tree: a virtual destructor and the integer kind test.
#pragma once

namespace svc {

/// Root object of the service object library's classes. Object families (operations, collections, events)
/// are told apart by integer kind codes: each class answers IsKind(k) with true exactly for its own kind.
class CObject {
public:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
    virtual ~CObject() = default;

    /// True exactly when kind is this object's own kind; the root object has none.
    virtual bool IsKind(int kind) const {
        (void)kind;
        return false;
    }
};

}  // namespace svc
