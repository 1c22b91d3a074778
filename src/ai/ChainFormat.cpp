#include "ai/ChainFormat.h"

#include <QStringEncoder>

#include <cstring>

namespace {

// Writes value in decimal at out and returns the end.
char* PutNumber(char* out, qint32 value) {
  quint32 v = quint32(value);
  if (value < 0) {
    *out++ = '-';
    v = 0u - v;
  }
  char digits[12];
  int n = 0;
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  while (n) *out++ = digits[--n];
  return out;
}

// Windows-1252 for 0x80..0x9f; the five codes it leaves open keep their
// ISO-8859-1 meaning, so no byte is lost.
constexpr char16_t Cp1252High[32] = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
};

QString FromCp1252(const char* data, qsizetype size) {
  QString out(size, Qt::Uninitialized);
  QChar* dst = out.data();
  for (qsizetype i = 0; i < size; ++i) {
    const uchar b = uchar(data[i]);
    dst[i] = QChar(b >= 0x80 && b < 0xa0 ? Cp1252High[b - 0x80] : char16_t(b));
  }
  return out;
}

QString Decode(const char* data, qsizetype size, bool utf8) {
  return utf8 ? QString::fromUtf8(data, size) : FromCp1252(data, size);
}

QString Quoted(const char* data, qsizetype size, bool utf8) {
  constexpr qsizetype shown = 20;
  QString text = Decode(data, qMin(size, shown), utf8);
  if (size > shown) text += QStringLiteral("...");
  return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

QByteArray ChainFileBytes(const QString& name, const ChainRec& chain) {
  QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
  qsizetype size = utf8.requiredSpace(name.size()) + 1;
  for (const WordRec& w : chain.Words) size += utf8.requiredSpace(w.Word.size()) + 2 + qsizetype(w.Links.size()) * 12;
  QByteArray out(size, Qt::Uninitialized);
  char* p = out.data();
  p = utf8.appendToBuffer(p, name);
  *p++ = '\n';
  for (const WordRec& w : chain.Words) {
    p = utf8.appendToBuffer(p, w.Word);
    *p++ = ',';
    for (const qint32 link : w.Links) {
      p = PutNumber(p, link);
      *p++ = ',';
    }
    *p++ = '\n';
  }
  out.truncate(p - out.constData());
  return out;
}

std::optional<ChainFile> ParseChainFile(const QByteArray& bytes, QString* why) {
  const bool utf8 = bytes.isValidUtf8();
  const char* const begin = bytes.constData();
  const char* const end = begin + bytes.size();
  ChainFile file;
  ChainRec& chain = file.Chain;
  bool haveName = false;
  qint64 lineNo = 0;
  // The first link that names no word, checked once the word count is known.
  qint64 badLine = 0;
  qint64 badLink = 0;
  const char* p = begin;
  for (;;) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    // Text after the last line end is no line.
    if (!lf) break;
    ++lineNo;
    const char* lineEnd = lf;
    if (lineEnd > p && lineEnd[-1] == '\r') --lineEnd;
    if (!haveName) {
      file.Name = Decode(p, lineEnd - p, utf8);
      haveName = true;
      p = lf + 1;
      continue;
    }
    const char* comma = static_cast<const char*>(std::memchr(p, ',', size_t(lineEnd - p)));
    if (!comma) {
      // A line without any "," is an entry with an empty word.
      chain.Append(QString());
      p = lf + 1;
      continue;
    }
    const qint32 pos = chain.Append(Decode(p, comma - p, utf8));
    LinkList& links = chain.Words[size_t(pos) - 1].Links;
    qint32 fields = 0;
    for (const char* q = comma + 1; q < lineEnd; ++q) fields += *q == ',';
    links.reserve(fields);
    // Fields are taken at their closing ","; text after the last one is
    // ignored, whatever it holds.
    const char* field = comma + 1;
    qint64 value = 0;
    bool digits = true;
    for (const char* q = field; q < lineEnd; ++q) {
      const char ch = *q;
      if (ch != ',') {
        if (ch < '0' || ch > '9') {
          digits = false;
        } else if (value <= 0x7fffffff) {
          value = value * 10 + (ch - '0');
        }
        continue;
      }
      if (!digits || q == field) {
        if (why) {
          *why = QStringLiteral("line %1 holds the link %2, which is not a number")
                     .arg(lineNo)
                     .arg(Quoted(field, q - field, utf8));
        }
        return std::nullopt;
      }
      if ((value < 1 || value > 0x7fffffff) && !badLine) {
        badLine = lineNo;
        badLink = value;
      }
      links.push_back(qint32(qMin<qint64>(value, 0x7fffffff)));
      field = q + 1;
      value = 0;
      digits = true;
    }
    p = lf + 1;
  }
  const qint32 count = chain.WordCount();
  if (!badLine) {
    for (qint32 i = 0; i < count && !badLine; ++i) {
      for (const qint32 link : chain.Words[size_t(i)].Links) {
        if (link > count) {
          badLine = i + 2;
          badLink = link;
          break;
        }
      }
    }
  }
  if (badLine) {
    if (why) {
      *why = badLink > 0x7fffffff ? QStringLiteral("line %1 links to a word number beyond any file").arg(badLine)
                                  : QStringLiteral("line %1 links to word %2, but the file holds %3 words")
                                        .arg(badLine)
                                        .arg(badLink)
                                        .arg(count);
    }
    return std::nullopt;
  }
  return file;
}
