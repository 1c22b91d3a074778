#include "channels/ChannelOptions.h"

#include <algorithm>

namespace {

const QString On = QStringLiteral("on");
const QString Off = QStringLiteral("off");

QString SwitchText(bool on) { return on ? On : Off; }

// The words users of other clients type for a switch.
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
};

const Option* FindOption(const QString& name) {
  for (const Option& o : Options) {
    if (name.compare(QLatin1String(o.Name), Qt::CaseInsensitive) == 0) return &o;
  }
  return nullptr;
}

// A mask may not hold a blank (it separates masks) nor be empty.
bool ValidMask(const QString& mask) { return !mask.isEmpty() && !mask.contains(QLatin1Char(' ')); }

}  // namespace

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

bool ChannelOptions::ignores(const QString& nick, const QString& user, const QString& host) const {
  if (ignore.isEmpty()) return false;
  const QString who = nick + QLatin1Char('!') + user + QLatin1Char('@') + host;
  for (const QString& mask : ignore) {
    if (maskMatches(mask, who)) return true;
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

bool maskMatches(QStringView mask, QStringView text) {
  // Greedy with one point to come back to: the last "*" seen takes one more
  // character whenever what follows it fails, which is enough for globs.
  qsizetype m = 0, t = 0, star = -1, resume = 0;
  const auto same = [](QChar a, QChar b) { return a == b || a.toCaseFolded() == b.toCaseFolded(); };
  while (t < text.size()) {
    if (m < mask.size() && mask[m] == QLatin1Char('*')) {
      star = m++;
      resume = t;
    } else if (m < mask.size() && (mask[m] == QLatin1Char('?') || same(mask[m], text[t]))) {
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
