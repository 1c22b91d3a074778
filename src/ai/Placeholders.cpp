#include "ai/Placeholders.h"

#include <QChar>

#include <algorithm>
#include <iterator>
#include <utility>

bool isNickCharBeyondAscii(char32_t ch) { return QChar::isLetterOrNumber(ch); }

void NickRuns::insert(const QString& run) {
  m_runs.insert(run);
  mark(run);
}

void NickRuns::remove(const QString& run) {
  if (!m_runs.remove(run)) return;
  // A filter cannot forget one run; it is built again from the rest.
  std::fill(std::begin(m_filter), std::end(m_filter), 0);
  m_holdsEmpty = false;
  m_lengths = 0;
  for (const QString& r : std::as_const(m_runs)) mark(r);
}

void NickRuns::clear() { *this = NickRuns(); }

void NickRuns::mark(const QString& run) {
  if (run.isEmpty()) {
    m_holdsEmpty = true;
    return;
  }
  const std::size_t bit = filterBit(run);
  m_filter[bit / 64] |= quint64(1) << (bit % 64);
  m_lengths |= quint64(1) << lengthBit(run);
}

namespace {

// The pass itself. Until the first change nothing is written: out stays
// null and changed() reports false, so the caller can keep its text.
class NickPass {
 public:
  // The changed text goes into out, which keeps its buffer from one pass to
  // the next.
  NickPass(QStringView work, const NickRuns& runs, QString& out)
      : m_src(work.data()), m_n(work.size()), m_runs(runs), m_out(out) {}

  // Runs the pass; true when the text changed.
  bool run() {
    const QChar* const src = m_src;
    const qsizetype n = m_n;
    // A run is always one stretch of the working text, looked up without a
    // copy; the filter turns most away before any hash.
    const bool lookUp = !m_runs.isEmpty();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
      const char16_t u = src[i].unicode();
      if (u < 0x80) {
        if (isNickChar(u)) continue;
      } else {
        char32_t code = u;
        qsizetype width = 1;
        if (QChar::isHighSurrogate(u) && i + 1 < n && src[i + 1].isLowSurrogate()) {
          code = QChar::surrogateToUcs4(u, src[i + 1].unicode());
          width = 2;
        }
        if (isNickCharBeyondAscii(code)) {
          i += width - 1;
          continue;
        }
        // Not a nick character: it ends the run, and is copied whole.
        endRun(runStart, i, lookUp);
        copy(i, i + width);
        i += width - 1;
        runStart = i + 1;
        continue;
      }
      endRun(runStart, i, lookUp);
      if (u == '$') {
        startWriting(i);
        *m_dst++ = QLatin1Char('$');
      }
      copy(i, i + 1);
      runStart = i + 1;
    }
    // A text without its closing blank still gives back its last run.
    copy(runStart, n);
    return m_writing;
  }

  // Cuts out to what was written.
  void finish() { m_out.truncate(m_dst - m_out.constData()); }

 private:
  Q_ALWAYS_INLINE void endRun(qsizetype start, qsizetype end, bool lookUp) {
    const QStringView run(m_src + start, end - start);
    if (lookUp && m_runs.mayHold(run) && m_runs.contains(run)) {
      startWriting(start);
      *m_dst++ = QLatin1Char('$');
      *m_dst++ = QLatin1Char('n');
    } else {
      copy(start, end);
    }
  }
  // The text before from goes out unchanged once something changes.
  void startWriting(qsizetype from) {
    if (m_writing) return;
    m_writing = true;
    // Each character gives at most four: an empty run turned into "$n", then
    // a "$" written as "$$".
    m_out.resize(4 * m_n + 2);
    m_dst = m_out.data();
    std::copy(m_src, m_src + from, m_dst);
    m_dst += from;
  }
  Q_ALWAYS_INLINE void copy(qsizetype from, qsizetype to) {
    if (!m_writing) return;
    std::copy(m_src + from, m_src + to, m_dst);
    m_dst += to - from;
  }

  const QChar* m_src;
  qsizetype m_n;
  const NickRuns& m_runs;
  bool m_writing = false;
  QString& m_out;
  QChar* m_dst = nullptr;
};

}  // namespace

QString replaceNicks(QStringView work, const NickRuns& nickRuns) {
  QString out;
  if (!replaceNicksInto(work, nickRuns, out)) return work.toString();
  return out;
}

QString replaceNicks(const QString& work, const NickRuns& nickRuns) {
  QString out;
  if (!replaceNicksInto(work, nickRuns, out)) return work;
  return out;
}

bool replaceNicksInto(QStringView work, const NickRuns& nickRuns, QString& out) {
  NickPass pass(work, nickRuns, out);
  if (!pass.run()) return false;
  pass.finish();
  return true;
}

QString expandNick(const QString& text, const QString& nick) {
  QString out;
  out.reserve(text.size() + nick.size());
  appendExpanded(out, text, nick);
  return out;
}

void appendExpanded(QString& out, QStringView text, QStringView nick) {
  const qsizetype dollar = text.indexOf(QLatin1Char('$'));
  if (dollar < 0) {
    out.append(text);
    return;
  }
  out.append(text.left(dollar));
  bool flag = false;
  for (qsizetype i = dollar; i < text.size(); ++i) {
    const QChar ch = text[i];
    if (!flag) {
      if (ch == QLatin1Char('$')) {
        flag = true;
      } else {
        out.append(ch);
      }
      continue;
    }
    flag = false;
    if (ch == QLatin1Char('n')) {
      out.append(nick);
    } else if (ch == QLatin1Char('$')) {
      out.append(ch);
    } else {
      out.append(QLatin1Char('$'));
      out.append(ch);
    }
  }
}
