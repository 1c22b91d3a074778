#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, kill, Ctrl+C) into
// a signal delivered by the event loop, so that the program can quit the way
// it does when its window closes. The handler only writes the signal's number
// into a socket pair; everything else happens outside the handler. One
// watcher at a time; a signal the program was started with ignored (nohup)
// stays ignored.
class QuitSignals : public QObject {
  Q_OBJECT

 public:
  explicit QuitSignals(QObject* parent = nullptr);
  // Puts the handlers back as they were.
  ~QuitSignals() override;

  // False when another watcher was already there or no socket pair could be
  // made; then nothing is caught.
  bool isActive() const { return m_notifier != nullptr; }

 signals:
  void quitRequested(int signal);

 private:
  void drain();

  QSocketNotifier* m_notifier = nullptr;
  struct Saved {
    int Signal;
    bool Caught;
    struct sigaction Old;
  };
  Saved m_saved[3];
};
