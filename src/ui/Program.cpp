/*
 * Makes the last connections once every member is built, since the window itself needs the program
 * object first.
 */
#include "ui/Program.h"

Program::Program(const DataFolders& folders) : m_app(m_queue, m_rng, m_files, folders), m_window(m_app) {
  m_files.setParentWidget(&m_window);
  m_queue.SetNotify([this](const QString& text) { m_app.serverPane().add(text); });
  QObject::connect(&m_signals, &QuitSignals::quitRequested, &m_window, &MainWindow::requestQuit);
}
