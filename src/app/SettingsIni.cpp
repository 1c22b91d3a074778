#include "app/SettingsIni.h"

#include <QStringDecoder>
#include <QStringList>

namespace SettingsIni {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsHexChar(char16_t c) { return c < 0x80 && HexValue(char(c)) >= 0; }

// The number of the line a position lies on, asked for positions that only
// move forward.
class LineCounter {
 public:
  explicit LineCounter(QByteArrayView text) : m_text(text) {}
  int at(qsizetype pos) {
    for (; m_pos < pos; ++m_pos) {
      const char c = m_text[m_pos];
      // "\r\n" is one line end.
      if (c == '\n' || (c == '\r' && (m_pos + 1 >= m_text.size() || m_text[m_pos + 1] != '\n'))) ++m_line;
    }
    return m_line;
  }

 private:
  QByteArrayView m_text;
  qsizetype m_pos = 0;
  int m_line = 1;
};

struct Line {
  qsizetype start = 0;
  // The line's text ends before this.
  qsizetype end = 0;
  // Its first '=' outside quotes, or -1.
  qsizetype equals = -1;
};

// One line of settings from at: a line end inside quotes or after a
// backslash does not end it, nor does a ';' inside quotes; a ';' outside
// them begins a comment.
Line ReadLine(QByteArrayView t, qsizetype& at) {
  Line line;
  line.start = at;
  bool quoted = false;
  qsizetype i = at;
  while (i < t.size()) {
    const char c = t[i];
    if (IsLineEnd(c) && !quoted) break;
    if (c == ';' && !quoted) break;
    ++i;
    if (c == '=' && !quoted && line.equals < 0) {
      line.equals = i - 1;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && i < t.size()) {
      const char next = t[i++];
      // "\r\n" and "\n\r" after a backslash are one line end.
      if (IsLineEnd(next) && i < t.size() && IsLineEnd(t[i]) && t[i] != next) ++i;
    }
  }
  line.end = i;
  at = i;
  return line;
}

// Keys are Latin-1 with "%XX" and "%UXXXX" for other characters and "\" for
// the "/" between groups.
QString UnescapeKey(QByteArrayView b) {
  QString out;
  out.reserve(b.size());
  qsizetype i = 0;
  while (i < b.size()) {
    const char c = b[i];
    if (c == '\\') {
      out += QLatin1Char('/');
      ++i;
      continue;
    }
    if (c == '%' && i + 1 < b.size()) {
      const bool wide = b[i + 1] == 'U';
      const qsizetype first = i + (wide ? 2 : 1);
      const qsizetype digits = wide ? 4 : 2;
      if (first + digits <= b.size()) {
        char16_t value = 0;
        bool hex = true;
        for (qsizetype k = first; k < first + digits && hex; ++k) {
          const int d = HexValue(b[k]);
          hex = d >= 0;
          value = char16_t((value << 4) | (d & 0xF));
        }
        if (hex) {
          out += QChar(value);
          i = first + digits;
          continue;
        }
      }
    }
    out += QLatin1Char(c);
    ++i;
  }
  return out;
}

void EscapeKey(const QString& key, QByteArray& out) {
  static const char Hex[] = "0123456789ABCDEF";
  for (const QChar ch : key) {
    const char16_t c = ch.unicode();
    if (c == '/') {
      out += '\\';
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.') {
      out += char(c);
    } else if (c <= 0xFF) {
      out += '%';
      out += Hex[c >> 4];
      out += Hex[c & 0xF];
    } else {
      out += "%U";
      for (int shift = 12; shift >= 0; shift -= 4) out += Hex[(c >> shift) & 0xF];
    }
  }
}

// A byte order mark inside a value is a character of it.
QString Utf8(QByteArrayView bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  return decoder.decode(bytes);
}

void ChopBlanks(QString& text, qsizetype keep) {
  qsizetype n = text.size();
  while (n > keep && (text[n - 1] == QLatin1Char(' ') || text[n - 1] == QLatin1Char('\t'))) --n;
  text.truncate(n);
}

// A text starting with "@" is written with another "@" before it; the other
// "@" forms are QSettings' own: "@Invalid()" for an empty list, and texts it
// keeps apart from others (one with a NUL in it as "@String(...)").
QString Unmarked(const QString& text) {
  if (!text.startsWith(QLatin1Char('@'))) return text;
  if (text.startsWith(QLatin1String("@@"))) return text.mid(1);
  if (text == QLatin1String("@Invalid()")) return QString();
  for (const QLatin1String form : {QLatin1String("@String("), QLatin1String("@ByteArray(")}) {
    if (text.startsWith(form) && text.endsWith(QLatin1Char(')')))
      return text.mid(form.size(), text.size() - form.size() - 1);
  }
  return text;
}

// The escape after a backslash at b[i - 1], as the INI dialect writes
// them (C's, with \x and octal numbers of any length); appends what it
// stands for to current and returns where the value goes on.
qsizetype ReadEscape(QByteArrayView b, qsizetype i, QString& current) {
  const char e = b[i++];
  switch (e) {
    case 'a':
      current += QLatin1Char('\a');
      break;
    case 'b':
      current += QLatin1Char('\b');
      break;
    case 'f':
      current += QLatin1Char('\f');
      break;
    case 'n':
      current += QLatin1Char('\n');
      break;
    case 'r':
      current += QLatin1Char('\r');
      break;
    case 't':
      current += QLatin1Char('\t');
      break;
    case 'v':
      current += QLatin1Char('\v');
      break;
    case '"':
    case '?':
    case '\'':
    case '\\':
      current += QLatin1Char(e);
      break;
    case 'x': {
      bool any = false;
      char16_t value = 0;
      for (int d; i < b.size() && (d = HexValue(b[i])) >= 0; ++i) {
        value = char16_t((value << 4) | d);
        any = true;
      }
      if (any) current += QChar(value);
      break;
    }
    case '\n':
    case '\r':
      // A line end after a backslash continues the value.
      if (i < b.size() && IsLineEnd(b[i]) && b[i] != e) ++i;
      break;
    default:
      if (e >= '0' && e <= '7') {
        char16_t value = char16_t(e - '0');
        for (; i < b.size() && b[i] >= '0' && b[i] <= '7'; ++i) value = char16_t((value << 3) | (b[i] - '0'));
        current += QChar(value);
      }
      // Any other escaped character is dropped.
      break;
  }
  return i;
}

// A value: blanks around unquoted parts dropped, quotes and escapes taken
// out, and split at the commas outside quotes.
QVariant ReadValue(QByteArrayView b) {
  QString current;
  QStringList items;
  bool list = false;
  bool inQuotes = false;
  bool quoted = false;
  // What an escape gave is never taken for a trailing blank.
  qsizetype keep = 0;
  qsizetype i = 0;
  const auto skipBlanks = [&] {
    while (i < b.size() && IsBlank(b[i])) ++i;
  };
  skipBlanks();
  while (i < b.size()) {
    const char c = b[i];
    if (c == '\\') {
      if (++i >= b.size()) break;
      i = ReadEscape(b, i, current);
      keep = current.size();
    } else if (c == '"') {
      ++i;
      quoted = true;
      inQuotes = !inQuotes;
      if (!inQuotes) skipBlanks();
    } else if (c == ',' && !inQuotes) {
      if (!quoted) ChopBlanks(current, keep);
      items.append(current);
      current.clear();
      list = true;
      quoted = false;
      keep = 0;
      ++i;
      skipBlanks();
    } else {
      qsizetype j = i + 1;
      while (j < b.size() && b[j] != '\\' && b[j] != '"' && b[j] != ',') ++j;
      current += Utf8(b.sliced(i, j - i));
      i = j;
    }
  }
  if (!quoted) ChopBlanks(current, keep);
  if (!list) return Unmarked(current);
  items.append(current);
  for (QString& item : items) item = Unmarked(item);
  return items;
}

void AppendHex(QByteArray& out, char16_t c) {
  out += "\\x";
  out += QByteArray::number(uint(c), 16);
}

void EscapeText(const QString& text, QByteArray& out) {
  const qsizetype start = out.size();
  bool quote = false;
  // After a numeric escape a digit would be read as part of it.
  bool escapeDigit = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c == ';' || c == ',' || c == '=') quote = true;
    if (escapeDigit && IsHexChar(c)) {
      AppendHex(out, c);
      continue;
    }
    escapeDigit = false;
    switch (c) {
      case 0:
        out += "\\0";
        escapeDigit = true;
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      case '"':
      case '\\':
        out += '\\';
        out += char(c);
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          AppendHex(out, c);
          escapeDigit = true;
        } else if (c < 0x80) {
          out += char(c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
          out += QStringView(text).sliced(i, 2).toUtf8();
          ++i;
        } else if (QChar::isSurrogate(c)) {
          // Half a pair has no UTF-8 form.
          AppendHex(out, c);
          escapeDigit = true;
        } else {
          out += QStringView(text).sliced(i, 1).toUtf8();
        }
    }
  }
  if (quote || (out.size() > start && (out[start] == ' ' || out.back() == ' '))) {
    out.insert(start, '"');
    out += '"';
  }
}

QString AtEscaped(const QString& text) { return text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text; }

void EscapeValue(const QVariant& value, QByteArray& out) {
  if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
    const QStringList items = value.toStringList();
    for (qsizetype i = 0; i < items.size(); ++i) {
      if (i) out += ", ";
      EscapeText(AtEscaped(items[i]), out);
    }
    return;
  }
  if (value.isValid()) EscapeText(AtEscaped(value.toString()), out);
}

}  // namespace

QString normalizedKey(const QString& key) {
  if (!key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/')) && !key.contains(QLatin1String("//")))
    return key;
  return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

Parsed parse(QByteArrayView text) {
  Parsed out;
  qsizetype at = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
  LineCounter lines(text);
  // "" or a group with its "/".
  QString section;
  for (;;) {
    while (at < text.size() && (IsBlank(text[at]) || IsLineEnd(text[at]))) ++at;
    if (at >= text.size()) break;
    const char first = text[at];
    if (first == ';' || first == '#') {
      while (at < text.size() && !IsLineEnd(text[at])) ++at;
      continue;
    }
    const int number = lines.at(at);
    const Line line = ReadLine(text, at);
    if (first == '[') {
      QByteArrayView name = text.sliced(line.start + 1, line.end - line.start - 1);
      if (const qsizetype close = name.indexOf(']'); close >= 0) name = name.first(close);
      name = name.trimmed();
      if (name.compare("general", Qt::CaseInsensitive) == 0)
        section.clear();
      else if (name.compare("%general", Qt::CaseInsensitive) == 0)
        section = QString::fromLatin1(name.sliced(1)) + QLatin1Char('/');
      else
        section = UnescapeKey(name) + QLatin1Char('/');
      continue;
    }
    qsizetype keyEnd = line.equals;
    while (keyEnd > line.start && IsBlank(text[keyEnd - 1])) --keyEnd;
    const QString key = line.equals < 0
                            ? QString()
                            : normalizedKey(section + UnescapeKey(text.sliced(line.start, keyEnd - line.start)));
    if (key.isEmpty() || (!section.isEmpty() && keyEnd == line.start)) {
      out.strayLines.append(number);
      continue;
    }
    out.values.insert(key, ReadValue(text.sliced(line.equals + 1, line.end - line.equals - 1)));
  }
  return out;
}

QByteArray write(const QMap<QString, QVariant>& values) {
  // A section for each first part of the keys; the keys without one go
  // under [General], which QSettings reads as no section.
  QMap<QString, QByteArray> sections;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    const QString key = normalizedKey(it.key());
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    if (key.isEmpty()) continue;
    QByteArray& body = sections[slash < 0 ? QString() : key.left(slash)];
    EscapeKey(slash < 0 ? key : key.mid(slash + 1), body);
    body += '=';
    EscapeValue(it.value(), body);
    body += '\n';
  }
  QByteArray out;
  for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
    if (!out.isEmpty()) out += '\n';
    out += '[';
    if (it.key().isEmpty()) {
      out += "General";
    } else {
      // A group of that name is told from the top by a "%".
      if (it.key().compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) out += '%';
      EscapeKey(it.key(), out);
    }
    out += "]\n";
    out += it.value();
  }
  return out;
}

}  // namespace SettingsIni
