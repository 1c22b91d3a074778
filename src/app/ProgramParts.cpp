#include "app/ProgramParts.h"

ProgramParts::ProgramParts(FileChooser& files, const DataFolders& folders) : app(queue, rng, files, folders) {
  queue.SetNotify([this](const QString& text) { app.serverPane().add(text); });
  app.setConnectionMaker([this](const QString& name) -> Connection& {
    QueuedConnection& made = more.emplace_back();
    // Said in the pane of the network the queue sends for.
    made.queue.SetNotify([this, name](const QString& text) {
      NetworkParts* parts = app.findNetwork(name);
      (parts ? parts->pane : app.serverPane()).add(text);
    });
    return made.queue;
  });
}
