#pragma once

#include <QString>

#include <vector>

// A command line cut into its command word and arguments.
struct ArgList {
  QString Cmd;
  // Args[1] .. Args[n] are the arguments; Args[0] is never filled.
  std::vector<QString> Args;

  // Argument i, or the empty text when the split did not reach it.
  QString Arg(int i) const { return i >= 1 && size_t(i) < Args.size() ? Args[size_t(i)] : QString(); }
};

// Cuts text at blanks into the command word (one leading "/" dropped) and n
// arguments, the last of which takes the whole rest of the line as it stands.
// Every blank separates, so two blanks in a row enclose an empty word; the
// last character always joins the word in progress, even a blank. n below 1
// counts as 1.
ArgList SplitArgs(const QString& text, int n);
