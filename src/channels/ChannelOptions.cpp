#include "channels/ChannelOptions.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

const QString On = QStringLiteral("on");
const QString Off = QStringLiteral("off");

QString SwitchText(bool on) { return on ? On : Off; }

bool ReadSwitch(const QString& text, bool* on) {
  const QString t = text.trimmed().toLower();
  if (t == On || t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes")) {
    *on = true;
    return true;
  }
  if (t == Off || t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("no")) {
    *on = false;
    return true;
  }
  return false;
}

bool ReadNumber(const QString& text, int lo, int hi, int* value) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (!ok || v < lo || v > hi) return false;
  *value = v;
  return true;
}

bool Refuse(QString* why, const QString& text) {
  if (why) *why = text;
  return false;
}

// One option: how it reads and how it is written.
struct Option {
  const char* Name;
  bool* (*Switch)(ChannelOptions&);
  int* (*Number)(ChannelOptions&);
  int Lo;
  int Hi;
};

const Option Options[] = {
    {"named", [](ChannelOptions& o) { return &o.named; }, nullptr, 0, 0},
    {"named-percent", nullptr, [](ChannelOptions& o) { return &o.namedPercent; }, 0, 100},
    {"ontopic", [](ChannelOptions& o) { return &o.onTopic; }, nullptr, 0, 0},
    {"filter-urls", [](ChannelOptions& o) { return &o.filterUrls; }, nullptr, 0, 0},
    {"filter-commands", [](ChannelOptions& o) { return &o.filterCommands; }, nullptr, 0, 0},
    {"filter-ctcp", [](ChannelOptions& o) { return &o.filterCtcp; }, nullptr, 0, 0},
    {"ignore", nullptr, nullptr, 0, 0},
    {"cooldown", nullptr, [](ChannelOptions& o) { return &o.cooldownSeconds; }, 0, 3600},
    {"per-sender", nullptr, [](ChannelOptions& o) { return &o.perSender; }, 0, 100},
    {"log", [](ChannelOptions& o) { return &o.log; }, nullptr, 0, 0},
    {"rejoin", [](ChannelOptions& o) { return &o.rejoin; }, nullptr, 0, 0},
    {"style", nullptr, nullptr, 0, 0},
};

const QString Pairs = QStringLiteral("pairs");
const QString Classic = QStringLiteral("classic");

const Option* FindOption(const QString& name) {
  for (const Option& o : Options) {
    if (name.compare(QLatin1String(o.Name), Qt::CaseInsensitive) == 0) return &o;
  }
  return nullptr;
}

// A mask may not hold a blank (it separates masks) nor be empty.
bool ValidMask(const QString& mask) { return !mask.isEmpty() && !mask.contains(QLatin1Char(' ')); }

}  // namespace

bool ChannelOptions::readSwitch(const QString& text, bool* on) { return ReadSwitch(text, on); }

QStringList ChannelOptions::names() {
  QStringList out;
  for (const Option& o : Options) out.append(QLatin1String(o.Name));
  return out;
}

QString ChannelOptions::get(const QString& name) const {
  const Option* o = FindOption(name);
  if (!o) return QString();
  // The accessors hand out writable fields; reading goes through a copy's
  // (the mask list is shared, not copied).
  ChannelOptions self = *this;
  if (o->Switch) return SwitchText(*o->Switch(self));
  if (o->Number) return QString::number(*o->Number(self));
  if (name.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0) return style == Style::Classic ? Classic : Pairs;
  return ignore.join(QLatin1Char(' '));
}

bool ChannelOptions::set(const QString& name, const QString& value, QString* why) {
  const Option* o = FindOption(name);
  if (!o) return Refuse(why, QStringLiteral("no option is called ") + name);
  if (o->Switch) {
    bool on = false;
    if (!ReadSwitch(value, &on)) return Refuse(why, QStringLiteral("takes on or off"));
    *o->Switch(*this) = on;
    return true;
  }
  if (o->Number) {
    int v = 0;
    if (!ReadNumber(value, o->Lo, o->Hi, &v))
      return Refuse(why, QStringLiteral("takes a whole number from %1 to %2").arg(o->Lo).arg(o->Hi));
    *o->Number(*this) = v;
    return true;
  }
  const QString v = value.trimmed();
  if (name.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0) {
    const QString t = v.toLower();
    if (t != Pairs && t != Classic) return Refuse(why, QStringLiteral("takes classic or pairs"));
    style = t == Classic ? Style::Classic : Style::Pairs;
    return true;
  }
  if (v.startsWith(QLatin1Char('+')) || v.startsWith(QLatin1Char('-'))) {
    const QString mask = normalizeMask(v.mid(1));
    if (!ValidMask(v.mid(1))) return Refuse(why, QStringLiteral("takes +MASK or -MASK, a mask without blanks"));
    const auto same = [&mask](const QString& m) { return m.compare(mask, Qt::CaseInsensitive) == 0; };
    const auto at = std::find_if(ignore.begin(), ignore.end(), same);
    if (v.startsWith(QLatin1Char('+'))) {
      if (at == ignore.end()) ignore.append(mask);
      return true;
    }
    if (at == ignore.end()) return Refuse(why, mask + QStringLiteral(" is not on the ignore list"));
    ignore.erase(at);
    return true;
  }
  QStringList masks;
  for (const QString& m : v.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString n = normalizeMask(m);
    if (!masks.contains(n, Qt::CaseInsensitive)) masks.append(n);
  }
  ignore = masks;
  return true;
}

namespace {

// Letter case folded, ASCII as the server's mapping folds it (the nick part
// is the one that matters), without the tables.
char16_t Folded(QChar ch, CaseMapping mapping) {
  const char16_t u = ch.unicode();
  if (u < 0x80) return ircFoldChar(u, mapping);
  return ch.toCaseFolded().unicode();
}

bool SameChar(QChar m, QChar t, CaseMapping mapping) {
  return m == QLatin1Char('?') || Folded(m, mapping) == Folded(t, mapping);
}

// Whether mask may match a text that begins with first and ends with last,
// judged by its own first and last character alone. Most masks of a list
// fail here.
bool EndsCanMatch(QStringView mask, QChar first, QChar last, CaseMapping mapping) {
  if (mask.isEmpty()) return false;
  if (mask.front() != QLatin1Char('*') && !SameChar(mask.front(), first, mapping)) return false;
  return mask.back() == QLatin1Char('*') || SameChar(mask.back(), last, mapping);
}

}  // namespace

bool ChannelOptions::ignores(const QString& nick, const QString& user, const QString& host, CaseMapping mapping) const {
  if (ignore.isEmpty()) return false;
  const QChar first = nick.isEmpty() ? QLatin1Char('!') : nick.front();
  const QChar last = host.isEmpty() ? QLatin1Char('@') : host.back();
  // Put together on the stack, and only for a mask that may match: this runs
  // for every channel message.
  QVarLengthArray<QChar, 128> who;
  for (const QString& mask : ignore) {
    if (!EndsCanMatch(mask, first, last, mapping)) continue;
    if (who.isEmpty()) {
      who.append(nick.constData(), nick.size());
      who.append(QLatin1Char('!'));
      who.append(user.constData(), user.size());
      who.append(QLatin1Char('@'));
      who.append(host.constData(), host.size());
    }
    if (maskMatches(mask, QStringView(who.constData(), who.size()), mapping)) return true;
  }
  return false;
}

QString normalizeMask(const QString& mask) {
  const bool bang = mask.contains(QLatin1Char('!'));
  const bool at = mask.contains(QLatin1Char('@'));
  if (!bang && !at) return mask + QStringLiteral("!*@*");
  if (!bang) return QStringLiteral("*!") + mask;
  if (!at) return mask + QStringLiteral("@*");
  return mask;
}

bool maskMatches(QStringView mask, QStringView text, CaseMapping mapping) {
  const auto same = [mapping](QChar m, QChar t) { return SameChar(m, t, mapping); };
  // What comes before the first "*" and after the last must stand at the
  // text's ends; most masks fail there, on their first character.
  const qsizetype first = mask.indexOf(QLatin1Char('*'));
  if (first < 0) {
    if (mask.size() != text.size()) return false;
    for (qsizetype i = 0; i < mask.size(); ++i)
      if (!same(mask[i], text[i])) return false;
    return true;
  }
  const qsizetype tail = mask.size() - 1 - mask.lastIndexOf(QLatin1Char('*'));
  if (first + tail > text.size()) return false;
  for (qsizetype i = 0; i < first; ++i)
    if (!same(mask[i], text[i])) return false;
  for (qsizetype i = 1; i <= tail; ++i)
    if (!same(mask[mask.size() - i], text[text.size() - i])) return false;
  mask = mask.mid(first, mask.size() - first - tail);
  text = text.mid(first, text.size() - first - tail);

  // Between them: greedy with one point to come back to, the last "*" seen
  // taking one more character whenever what follows it fails, which is
  // enough for globs.
  qsizetype m = 0, t = 0, star = -1, resume = 0;
  while (t < text.size()) {
    if (m < mask.size() && mask[m] == QLatin1Char('*')) {
      star = m++;
      resume = t;
    } else if (m < mask.size() && same(mask[m], text[t])) {
      ++m;
      ++t;
    } else if (star >= 0) {
      m = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == QLatin1Char('*')) ++m;
  return m == mask.size();
}
