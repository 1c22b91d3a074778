#pragma once

#include "headless/InputLines.h"
#include "headless/LineOutput.h"

#include <QObject>
#include <QString>

class App;
struct IrcMessage;

// The program without a window: what the panes show goes out as lines,
// lines read from the input go to the command line, and the signals a
// service manager sends end or refresh it. It connects at start from the
// remembered settings.
class HeadlessFrontEnd : public QObject {
  Q_OBJECT

 public:
  HeadlessFrontEnd(App& app, LineOutput::Sink sink, int inputFd, LineOutput::Clock clock = &QTime::currentTime,
                   QObject* parent = nullptr);

  // Connects to the remembered server, and the other remembered networks.
  void start();
  // SIGTERM and SIGINT quit with the quit line (a second one ends at once);
  // SIGHUP reads the settings again.
  void signalled(int signal);
  // One line of input, as typed on the window's command line.
  void enter(const QString& line);
  void reloadSettings();

  InputLines& input() { return m_input; }

 signals:
  // The program is over; status is its exit status.
  void finished(int status);

 private:
  // A quit signal, or /quit without a link: the quit line when connected,
  // else the end at once; asked again, the end without waiting.
  void quit();
  void received(const IrcMessage& m);
  void linkGone();
  void endWith(int status);

  App& m_app;
  LineOutput m_output;
  InputLines m_input;
  // Registered at least once since start.
  bool m_everRegistered = false;
  // The operator ended the session (/quit or a signal).
  bool m_quitAsked = false;
  bool m_finished = false;
};
