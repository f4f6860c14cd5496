// The commands of trw-pos; each answers its exit status.
#pragma once

#include "tools/pos/PosSession.h"

namespace tools::pos {

int List(CPosOutput& output);
int Print(CPosOutput& output);
int Barcode(CPosOutput& output);
int Picture(CPosOutput& output);
int Status(CPosOutput& output);
int Health(CPosOutput& output);
int Stats(CPosOutput& output);
int Drawer(CPosOutput& output);
int Events(CPosOutput& output);

}  // namespace tools::pos
