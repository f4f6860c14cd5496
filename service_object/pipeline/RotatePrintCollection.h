// The rotation buffer of a station: collected output and the rotation it is printed with.
#pragma once

#include "service_object/pipeline/PrintOperationCollection.h"

namespace svc {

/// Output collected while a RotatePrint rotation is open. Owned by its station until a rotation request
/// takes it over.
class CRotatePrintCollection : public CPrintOperationCollection {
public:
    explicit CRotatePrintCollection(long rotation)
        : CPrintOperationCollection(kKindRotatePrintCollection), m_rotation(rotation) {}

    long GetRotation() const { return m_rotation; }
    void SetRotation(long rotation) { m_rotation = rotation; }

private:
    long m_rotation;
};

}  // namespace svc
