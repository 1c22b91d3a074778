#pragma once

#include <QtGlobal>

// How much a channel heard, learned and answered: since the program began,
// and on the day of the last count (a new day starts those at zero).
class ChannelCounts {
 public:
  // day: QDate::toJulianDay() of the local date the line came on.
  void heard(qint64 day) { bump(day, m_heard); }
  void learned(qint64 day) { bump(day, m_learned); }
  void replied(qint64 day) { bump(day, m_replied); }

  struct Figures {
    qint64 total = 0;
    qint64 today = 0;
  };
  // Today's figure reads zero when the last count was on an earlier day.
  Figures heardOn(qint64 day) const { return figuresOn(day, m_heard); }
  Figures learnedOn(qint64 day) const { return figuresOn(day, m_learned); }
  Figures repliedOn(qint64 day) const { return figuresOn(day, m_replied); }

 private:
  struct Count {
    qint64 total = 0;
    qint64 today = 0;
  };
  void bump(qint64 day, Count& count) {
    if (day != m_day) {
      m_day = day;
      m_heard.today = m_learned.today = m_replied.today = 0;
    }
    ++count.total;
    ++count.today;
  }
  Figures figuresOn(qint64 day, const Count& count) const { return {count.total, day == m_day ? count.today : 0}; }

  qint64 m_day = 0;
  Count m_heard;
  Count m_learned;
  Count m_replied;
};
