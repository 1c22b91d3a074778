#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// The settings file's text: the INI dialect QSettings writes, so that a file
// an earlier version wrote reads as it did and one written here reads the
// same in Qt. Keys are paths, "group/name" ("server/port"); the first part is
// the file's [section]. A value is a text, or a list of texts where the file
// has a comma outside quotes. What QSettings keeps as "@Invalid()" (it stands
// for an empty list) reads as an empty text.
namespace SettingsIni {

struct Parsed {
  QMap<QString, QVariant> values;
  // The numbers (from 1) of the lines that are neither a setting, a
  // section, a comment nor blank.
  QList<int> strayLines;
};

// Reads any bytes; text that is not UTF-8 reads as replacement characters.
Parsed parse(QByteArrayView text);

// Every value as a text (numbers and switches as QVariant spells them) or a
// list of texts; an empty list is an empty value. parse() of the result gives
// back what parse() gave.
QByteArray write(const QMap<QString, QVariant>& values);

// "a//b/" as "a/b": the form parse() gives keys in.
QString normalizedKey(const QString& key);

}  // namespace SettingsIni
