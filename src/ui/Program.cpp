#include "ui/Program.h"

#include "core/Panes.h"
#include "irc/Framing.h"
#include "irc/Session.h"

Program::Program(const QString& programFolder) : m_window(m_state, m_queue, m_rng, m_files) {
  m_files.setParentWidget(&m_window);
  StartUp(m_state, programFolder);
  m_queue.SetNotify([this](const QString& text) { AddServerText(m_window.ctx(), text); });
  wireConnection(m_queue, m_window.ctx(), &m_window);
  QObject::connect(&m_signals, &QuitSignals::quitRequested, &m_window, &MainWindow::requestQuit);
}

void Program::wireConnection(Connection& connection, Ctx& c, QObject* context) {
  QObject::connect(&connection, &Connection::Connected, context, [&c] { TCP_Connect(c); });
  QObject::connect(&connection, &Connection::DataArrived, context,
                   [&c](const QByteArray& data) { TCP_DataArrival(c, data); });
  QObject::connect(&connection, &Connection::Closed, context, [&c] { TCP_Close(c); });
  QObject::connect(&connection, &Connection::Error, context, [&c](const QString& why) { TCP_Error(c, why); });
}
