#pragma once

#include <QLabel>
#include <QString>

class App;
class ChannelTable;

// The line above the channel log: the channel shown, its modes and its
// topic (elided to fit, whole in the tooltip); and the window's title, which
// names the channel before the server and our nick as the server knows it.
class TopicLine : public QLabel {
  Q_OBJECT

 public:
  TopicLine(App& app, QWidget* window, QWidget* parent);

  // What the line says of the current channel, unelided.
  const QString& fullText() const { return m_text; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The current network's channels, which the line names.
  const ChannelTable& table() const;
  void watch(const ChannelTable& t);
  void follow();
  void showTitle();
  void drawElided();

  App& m_app;
  QWidget* m_window;
  QString m_caption;
  QString m_text;
};
