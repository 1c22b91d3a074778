// Placeholder body until the command line lands.
#include "console/CommandLine.h"

void txtCmd_Enter(Ctx&, const QString&) {}
