#pragma once

#include "channels/FileChooser.h"

#include <QPointer>
#include <QWidget>

// The chain files' open and save dialogs on QFileDialog.
class QtFileChooser : public FileChooser {
 public:
  explicit QtFileChooser(QWidget* parent = nullptr) : m_parent(parent) {}
  void setParentWidget(QWidget* parent) { m_parent = parent; }

  std::optional<QString> chooseOpen(const QString& folder, const QString& filter) override;
  std::optional<QString> chooseSave(const QString& folder, const QString& filter) override;
  std::optional<QStringList> chooseOpenMany(const QString& folder, const QString& filter,
                                            const QString& caption) override;

  // "Caption (*.zbt)|*.zbt|All files|*.*" as Qt writes it:
  // "Caption (*.zbt);;All files (*)".
  static QString QtFilter(const QString& filter);
  // The extension of the first pattern ("zbt"), for names typed without one.
  static QString DefaultSuffix(const QString& filter);

 private:
  std::optional<QString> choose(bool save, const QString& folder, const QString& filter);

  QPointer<QWidget> m_parent;
};
