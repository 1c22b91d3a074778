#pragma once

#include <QString>

// How a server compares nicks and channel names (its 005 CASEMAPPING).
// rfc1459, the protocol's default, takes []\~ for the capitals of {}|^;
// rfc1459-strict leaves ~ and ^ apart; ascii folds A-Z alone.
enum class CaseMapping { Rfc1459, Rfc1459Strict, Ascii };

// The mapping a CASEMAPPING value names; rfc1459 for one we do not know,
// since that is what a server means when it says nothing.
CaseMapping caseMappingNamed(const QString& value);

// text with every capital the mapping knows made small: two names are the
// same name on the server when their folds are equal. Letters beyond ASCII
// stay as they are; no mapping here folds them.
QString ircFold(const QString& text, CaseMapping mapping = CaseMapping::Rfc1459);

// One character of ircFold.
constexpr char16_t ircFoldChar(char16_t u, CaseMapping mapping = CaseMapping::Rfc1459) {
  if (u >= 'A' && u <= 'Z') return char16_t(u + ('a' - 'A'));
  if (mapping != CaseMapping::Ascii && u >= '[' && u <= ']') return char16_t(u + ('{' - '['));
  if (mapping == CaseMapping::Rfc1459 && u == '~') return u'^';
  return u;
}
