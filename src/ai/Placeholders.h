#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <cstddef>

// Whether a character beyond ASCII can be part of a nick: every letter or
// digit.
bool isNickCharBeyondAscii(char32_t ch);

// Whether a character can be part of a nick as the placeholder pass sees it:
// the ASCII nick characters, and every letter or digit beyond ASCII.
namespace placeholders_detail {
// a-z A-Z 0-9 - ^ _ ` |, one byte each: a lookup costs less than a test.
struct AsciiNickChars {
  bool is[128] = {};
  constexpr AsciiNickChars() {
    for (int c = 0; c < 128; ++c) {
      is[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '^' ||
              c == '_' || c == '`' || c == '|';
    }
  }
};
inline constexpr AsciiNickChars asciiNickChars{};
}  // namespace placeholders_detail

inline bool isNickChar(char32_t ch) {
  if (ch < 128) return placeholders_detail::asciiNickChars.is[ch];
  return isNickCharBeyondAscii(ch);
}

// The lower-cased runs that name a channel's members. Besides the set, a
// small filter over every run's length and first and last characters turns
// away nearly every run of chat that names no one without hashing it.
class NickRuns {
 public:
  void insert(const QString& run);
  void remove(const QString& run);
  void clear();
  bool contains(QStringView run) const {
    return mayHold(run) && m_runs.contains(QString::fromRawData(run.data(), run.size()));
  }
  bool contains(const QString& run) const { return mayHold(run) && m_runs.contains(run); }
  bool isEmpty() const { return m_runs.isEmpty(); }
  qsizetype size() const { return m_runs.size(); }
  const QSet<QString>& runs() const { return m_runs; }

  // False when no run of the set can equal run; a run that passes may still
  // be none of them.
  bool mayHold(QStringView run) const {
    if (run.isEmpty()) return m_holdsEmpty;
    // The lengths alone turn most runs away for a few instructions.
    if (!((m_lengths >> lengthBit(run)) & 1u)) return false;
    const std::size_t bit = filterBit(run);
    return (m_filter[bit / 64] >> (bit % 64)) & 1u;
  }

 private:
  static constexpr std::size_t FilterBits = 4096;
  static unsigned lengthBit(QStringView run) { return run.size() < 63 ? unsigned(run.size()) : 63u; }
  static std::size_t filterBit(QStringView run) {
    const std::size_t n = std::size_t(run.size());
    const std::size_t h = (n < 63 ? n : 63) * 0x9e5u + std::size_t(run.front().unicode()) * 0x2f1u +
                          std::size_t(run.back().unicode()) * 0x6bu + std::size_t(run[qsizetype(n / 2)].unicode());
    return (h ^ (h >> 12)) % FilterBits;
  }
  void mark(const QString& run);

  QSet<QString> m_runs;
  quint64 m_filter[FilterBits / 64] = {};
  // Bit n for a run of n characters (63 for any longer).
  quint64 m_lengths = 0;
  bool m_holdsEmpty = false;
};

// The placeholder pass over a lower-cased working text that ends in a blank:
// every run of nick characters found in nickRuns becomes "$n", and every "$"
// becomes "$$".
QString replaceNicks(QStringView work, const NickRuns& nickRuns);
// The same, giving work itself back, uncopied, when the pass changes nothing.
QString replaceNicks(const QString& work, const NickRuns& nickRuns);
// The same into out, reusing its buffer: true when the pass changed the text
// and out holds the result; false, with out's text unspecified, when work
// stands as it is.
bool replaceNicksInto(QStringView work, const NickRuns& nickRuns, QString& out);

// "$n" to nick and "$$" to "$".
QString expandNick(const QString& text, const QString& nick);

// Appends expandNick(text, nick) to out.
void appendExpanded(QString& out, QStringView text, QStringView nick);
