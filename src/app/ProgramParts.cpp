#include "app/ProgramParts.h"

ProgramParts::ProgramParts(FileChooser& files, const DataFolders& folders) : app(queue, rng, files, folders) {
  queue.SetNotify([this](const QString& text) { app.serverPane().add(text); });
}
