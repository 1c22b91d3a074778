#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The open and save dialogs for chain files. The filter is given in the
// "Caption (*.ext)|*.ext|..." form of ChainFiles::fileFilter().
class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // The chosen path, or nothing when the operator cancelled.
  virtual std::optional<QString> chooseOpen(const QString& folder, const QString& filter) = 0;
  virtual std::optional<QString> chooseSave(const QString& folder, const QString& filter) = 0;
  // One file or more to read; by default the single-file dialog's answer.
  virtual std::optional<QStringList> chooseOpenMany(const QString& folder, const QString& filter,
                                                    const QString& caption) {
    Q_UNUSED(caption);
    if (std::optional<QString> one = chooseOpen(folder, filter)) return QStringList{*one};
    return std::nullopt;
  }
};
