#pragma once

#include <QString>
#include <QStringList>

class LineLog;

// The lists of the main window that the core fills. Positions count from 0.
enum class ListId { Channels, AI, People };

// What the core needs of the main window. The Qt window implements it; tests
// use a recording fake. Setting a box or a selection from here never calls
// back into the core.
class View {
 public:
  virtual ~View() = default;

  // The server pane: the text is appended as it is (it already ends in CR LF).
  virtual void AppendServerText(const QString& text) = 0;

  // The channel-log pane.
  virtual void AppendLogText(const QString& text) = 0;
  virtual void SetLog(const LineLog& log) = 0;
  virtual void ClearLog() = 0;

  virtual void ListAppend(ListId list, const QString& entry) = 0;
  virtual void ListRemoveAt(ListId list, int pos) = 0;
  virtual void ListClear(ListId list) = 0;
  virtual int ListCount(ListId list) const = 0;
  virtual QString ListItem(ListId list, int pos) const = 0;

  // Selected position of the AI drop-down list; -1 selects nothing.
  virtual void SetAiSelection(int pos) = 0;
  virtual void SetListen(int value) = 0;
  virtual void SetParticipate(int value) = 0;
  virtual void SetPercentText(const QString& text) = 0;

  virtual void SetCaption(const QString& caption) = 0;
  virtual void SetTimerEnabled(bool on) = 0;
  // Ends the program at once.
  virtual void EndProgram() = 0;
};
