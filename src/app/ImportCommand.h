#pragma once

#include <QStringList>

#include <cstdio>
#include <optional>

// "zibbet --import FILE... --into CHAIN.zbt [--nick OWN]": teaches a chain
// file from chat logs without any window. An existing chain file is added
// to; a new one is named after the first log's channel. The chain file is
// replaced only when every log was read. args are the program's arguments
// without its name; the exit status comes back (0 when it worked).
int runImport(const QStringList& args, FILE* out, FILE* err);

// Whether the program's arguments ask for an import.
bool wantsImport(int argc, char** argv);

// What every build's main does first: when the arguments ask for an import,
// it runs (on stdout and stderr, needing no display) and its exit status
// comes back; otherwise nothing.
std::optional<int> importFromCommandLine(int argc, char** argv);
