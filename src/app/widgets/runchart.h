#pragma once

// The run curve: the displayed floor of the record against time as a step line, coloured by the
// running state, with the gaps without a reply and the refusals marked. Drawn with QPainter.

#include "device/runrecord.h"
#include "device/sessionstate.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QWidget>

#include <optional>
#include <utility>

class RunChart : public QWidget {
    Q_OBJECT
  public:
    // Two replies further apart than this are not joined: polling was stopped between them.
    static constexpr qint64 kJoinMs = 3000;
    // The time span of "all" until the record fills it.
    static constexpr qint64 kLeastSpanMs = 60 * 1000;

    explicit RunChart(const RunRecord& record, QWidget* parent = nullptr);

    // The time window: the newest `msecs` (the view scrolls with the newest entry), or 0 for
    // the whole record. It ends showing a run.
    void setSpan(qint64 msecs);
    qint64 span() const { return span_; }
    // Shows the time from `start` to `end` (a run), marked, with some room either side, and
    // stays there while the record grows, until setSpan().
    void showRun(qint64 start, qint64 end);
    bool showsRun() const { return run_.has_value(); }
    // The floors of the floor table: the rows of the floor axis, together with every other
    // floor the record shows (those marked as not in the table).
    void setTable(const FloorTable& table);
    // The record grew or was cleared: repaints the new entries' strip only, unless the time
    // window has to move or a new floor needs a row of its own.
    void recordChanged();

    // Where things are drawn (also for tests): the plot area, a time's column, a floor's row
    // (-1 when the floor has none), the rows from the bottom up, and the time window shown.
    QRect plotRect() const;
    int xOf(qint64 msecs) const;
    int yOf(int floor) const;
    const QList<int>& rows() const { return rows_; }
    qint64 viewStart() const { return start_; }
    qint64 viewEnd() const { return end_; }
    // What hovering at `pos` shows: the nearest entry's time, floor and state; empty when no
    // entry is near.
    QString tipAt(const QPoint& pos) const;

    // The chart of `record` against `table` from `from` to `to`, drawn as the window draws it
    // into an image of `size` (logical pixels) at `scale` pixels each: for the report, apart
    // from any window (runpicture.cpp).
    static QImage Picture(const RunRecord& record, const FloorTable& table, qint64 from, qint64 to,
                          const QSize& size, qreal scale);

    // Colours of the running states and of the marks.
    static QColor stateColour(quint8 code);
    static QColor noReplyColour();
    static QColor refusalColour();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void relayout();
    // Puts the newest entry inside the time window; true when the window moved.
    bool fitTime();
    qint64 timeAt(int x) const;
    void paintAxes(QPainter& p, const QRect& clip);
    void paintEntries(QPainter& p, const QRect& clip);

    const RunRecord& record_;
    QSet<int> tableFloors_;
    FloorTable table_;
    QList<int> rows_;
    QHash<int, int> rowOf_;
    qint64 span_ = 60 * 1000;
    std::optional<std::pair<qint64, qint64>> run_; // the run shown, its start and end
    qint64 start_ = 0, end_ = kLeastSpanMs;
    qint64 seen_ = 0; // record.added() when last drawn
};
