// The property indexes, for the service core and the folders above it (defined in base/, where the Control
// Object can share them).
#pragma once

#include "service_object/base/PropertyIndex.h"
