/*
 * Parents the file dialogs on the main window and sends it quit requests.
 */
#include "ui/Program.h"

Program::Program(const DataFolders& folders) : m_parts(m_files, folders), m_window(m_parts.app) {
  m_files.setParentWidget(&m_window);
  QObject::connect(&m_parts.quitSignals, &QuitSignals::quitRequested, &m_window, &MainWindow::requestQuit);
}
