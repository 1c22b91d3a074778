/*
 * Runs the file dialogs modally and turns their outcome into an optional, which has no value when
 * the operator cancels or nothing is picked. Filters come in the pipe form, caption and patterns
 * in turn, and are rewritten for Qt before a dialog is made. Opening one file and saving share one
 * path; opening several has its own.
 */
#include "ui/QtFileChooser.h"

#include <QFileDialog>
#include <QRegularExpression>

namespace {

// "*.*" means every file; Qt spells that "*". Several patterns are separated
// by ";" in the pipe form and by blanks in Qt's.
QString QtPatterns(const QString& patterns) {
  QStringList out;
  // Empty parts are dropped and blanks trimmed: "*.zbt; *.*;" becomes "*.zbt *".
  for (const QString& p : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString t = p.trimmed();
    out.append(t == QLatin1String("*.*") ? QStringLiteral("*") : t);
  }
  return out.join(QLatin1Char(' '));
}

}  // namespace

QString QtFileChooser::QtFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  // Captions sit at even places, each followed by its patterns; a last caption without patterns is
  // left out.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString caption = parts[i].trimmed();
    const QString patterns = QtPatterns(parts[i + 1]);
    // Qt reads the patterns from the parentheses of the caption, so they go
    // there unless the caption already shows them.
    static const QRegularExpression shown(QStringLiteral("\\(([^)]*)\\)\\s*$"));
    const QRegularExpressionMatch m = shown.match(caption);
    // The shown patterns are cut off and written anew from the real ones, so "Chains (*.zbt)" does
    // not end up with two pairs of parentheses.
    if (m.hasMatch()) caption = caption.left(m.capturedStart()).trimmed();
    out.append(QStringLiteral("%1 (%2)").arg(caption, patterns));
  }
  return out.join(QLatin1String(";;"));
}

QString QtFileChooser::DefaultSuffix(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  if (parts.size() < 2) return QString();
  const QString first = parts[1].split(QLatin1Char(';')).value(0).trimmed();
  // "*.zbt" gives "zbt". "*.*" passes this test too, but its star is turned down below, since a
  // wildcard cannot end a file name.
  if (!first.startsWith(QLatin1String("*."))) return QString();
  const QString ext = first.mid(2);
  return ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')) ? QString() : ext;
}

std::optional<QString> QtFileChooser::chooseOpen(const QString& folder, const QString& filter) {
  return choose(false, folder, filter);
}

std::optional<QString> QtFileChooser::chooseSave(const QString& folder, const QString& filter) {
  return choose(true, folder, filter);
}

std::optional<QString> QtFileChooser::choose(bool save, const QString& folder, const QString& filter) {
  QFileDialog dialog(m_parent, save ? QStringLiteral("Save Chain") : QStringLiteral("Load Chain"), folder,
                     QtFilter(filter));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // Qt adds the suffix to a name typed without one; an empty suffix adds nothing.
  if (save) dialog.setDefaultSuffix(DefaultSuffix(filter));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  return chosen.first();
}

std::optional<QStringList> QtFileChooser::chooseOpenMany(const QString& folder, const QString& filter,
                                                         const QString& caption) {
  QFileDialog dialog(m_parent, caption, folder, QtFilter(filter));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles();
}
