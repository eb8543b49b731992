/*
 * Draws floors over time as a step line, with shaded bands where a poll got no reply or a refusal.
 * relayout() settles the floor rows and the time window; xOf(), timeAt() and yOf() map between
 * these and pixels, for painting and tool tips alike. The record changes outside the chart, so
 * recordChanged() has to be called after entries are added or cleared: it compares the record's
 * running count with seen_ and repaints a strip or everything. While run_ is set, the time window
 * stands still until setSpan() releases it.
 */
#include "app/widgets/runchart.h"

#include "common/errors.h"
#include "common/showntexts.h"
#include "protocol/replies.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Margins around the plot in pixels: the floor numbers stand on the left, the legend above and the
// clock times below.
constexpr int kLeft = 46, kRight = 14, kTop = 26, kBottom = 24;
// How near (pixels) the pointer must be to an entry for its tip.
constexpr int kTipReach = 8;
// Room around a point that its dot and the line ends take.
constexpr int kDot = 3;

// Milliseconds, from one second to one day. The order must stay ascending, because paintAxes()
// takes the first step that is wide enough, and the last one when none is.
const qint64 kTickSteps[] = {1000,    2000,    5000,     10000,    15000,    30000,
                             60000,   120000,  300000,   600000,   900000,   1800000,
                             3600000, 7200000, 10800000, 21600000, 43200000, 86400000};

// Steps under a minute need the seconds: at 30 s, two neighbouring ticks would otherwise carry the
// same label.
QString clockText(qint64 msecs, qint64 step) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(msecs);
    return t.toString(step >= 60000 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
}

} // namespace

RunChart::RunChart(const RunRecord& record, QWidget* parent) : QWidget(parent), record_(record) {
    // paintEvent() fills its whole clip with white, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 200);
    relayout();
}

QColor RunChart::stateColour(quint8 code) {
    switch (static_cast<RunningState>(code)) {
    case RunningState::Stopped:
        return QColor(0x50, 0x50, 0x50);
    case RunningState::Up:
        return QColor(0x1a, 0x96, 0x41);
    case RunningState::Down:
        return QColor(0x2b, 0x6c, 0xd6);
    }
    // A code outside the three states leaves the switch and gets a colour of its own, so it cannot
    // pass for a known state.
    return QColor(0xb0, 0x00, 0xb0);
}

QColor RunChart::noReplyColour() {
    return QColor(0xe0, 0x40, 0x40);
}

QColor RunChart::refusalColour() {
    return QColor(0xff, 0x96, 0x00);
}

void RunChart::setSpan(qint64 msecs) {
    // 0, or anything below it, means the whole record: fitTime() then stretches the window instead
    // of moving it.
    span_ = qMax<qint64>(0, msecs);
    run_.reset();
    relayout();
}

void RunChart::showRun(qint64 start, qint64 end) {
    // An eighth of the run is left free on each side, but at least one second: a run of 40 s gets
    // 5 s, one of 4 s gets 1 s.
    const qint64 room = qMax<qint64>(1000, (end - start) / 8);
    run_ = std::make_pair(start, end);
    start_ = start - room;
    // Even a run whose end is not after its start gets a window of more than two seconds.
    end_ = qMax(end, start + 1) + room;
    relayout();
}

void RunChart::setTable(const FloorTable& table) {
    table_ = table;
    tableFloors_.clear();
    // The set drops duplicates, so a floor that several layers show gets one row.
    for (qint64 f : table)
        tableFloors_.insert(static_cast<int>(f));
    relayout();
}

QRect RunChart::plotRect() const {
    // At least one pixel each way, so that a very small widget cannot give the mappings a zero or
    // negative size.
    return QRect(kLeft, kTop, qMax(1, width() - kLeft - kRight),
                 qMax(1, height() - kTop - kBottom));
}

// The window's start falls on the plot's first pixel column and its end on the last. With a plot
// 101 pixels wide and a window of 10 s, an entry at 2.5 s lies 25 pixels from the left edge. Times
// outside the window give columns outside the plot.
int RunChart::xOf(qint64 msecs) const {
    const QRect plot = plotRect();
    const double share = double(msecs - start_) / double(qMax<qint64>(1, end_ - start_));
    return plot.left() + int(std::lround(share * (plot.width() - 1)));
}

// The inverse of xOf(), but cut to whole milliseconds and only as fine as one pixel; callers
// therefore look a little beyond the time it gives.
qint64 RunChart::timeAt(int x) const {
    const QRect plot = plotRect();
    return start_ + qint64(double(x - plot.left()) * double(end_ - start_) /
                           double(qMax(1, plot.width() - 1)));
}

// The middle of the floor's row, the lowest floor at the bottom: with 4 rows in 200 pixels, index
// 0 lies 175 pixels below the plot's top. A floor without a row gives -1.
int RunChart::yOf(int floor) const {
    const auto at = rowOf_.constFind(floor);
    if (at == rowOf_.cend()) return -1;
    const QRect plot = plotRect();
    const double pitch = double(plot.height()) / double(rows_.size());
    return plot.top() + int((rows_.size() - 1 - *at + 0.5) * pitch);
}

void RunChart::relayout() {
    QSet<int> floors = tableFloors_;
    for (int f : record_.floorsShown())
        floors.insert(f);
    rows_ = QList<int>(floors.cbegin(), floors.cend());
    std::sort(rows_.begin(), rows_.end());
    // rows_ and rowOf_ must be rebuilt together: yOf() takes the index from one and the number of
    // rows from the other.
    rowOf_.clear();
    for (int i = 0; i < rows_.size(); ++i)
        rowOf_.insert(rows_.at(i), i);
    // All entries so far are laid out now; recordChanged() counts as fresh only what is added
    // later.
    seen_ = record_.added();
    fitTime();
    update();
}

// Fits the time window to the record and tells whether it changed. A change gives every pixel
// column another time, so recordChanged() must then repaint the whole chart.
bool RunChart::fitTime() {
    if (run_) return false;
    const qint64 oldStart = start_, oldEnd = end_;
    if (record_.isEmpty()) {
        start_ = QDateTime::currentMSecsSinceEpoch();
        end_ = start_ + (span_ > 0 ? span_ : kLeastSpanMs);
        return true;
    }
    const qint64 first = record_.at(0).msecs, newest = record_.last().msecs;
    if (span_ > 0) {
        if (newest >= start_ && newest <= end_ && end_ - start_ == span_) return false;
        // The newest entry three quarters across: the window moves on by a quarter at a time,
        // and the strip of each reply in between is all that is painted again.
        start_ = newest - first <= span_ * 3 / 4 ? first : newest - span_ * 3 / 4;
        // With a span of 60 s and entries from 0 to 100 s, the window becomes 55 to 115 s and
        // stays there until an entry passes 115 s.
        end_ = start_ + span_;
    } else {
        // Entries dropped at the bound leave the start where it is until the end is passed.
        if (start_ <= first && newest <= end_ && end_ - start_ >= kLeastSpanMs) return false;
        start_ = first;
        // The entries fill three quarters of the width: 90 s of them give 120 s, unless
        // kLeastSpanMs is longer. The free quarter spares a change of scale at each new entry.
        end_ = first + qMax(kLeastSpanMs, (newest - first) * 4 / 3);
    }
    return start_ != oldStart || end_ != oldEnd;
}

void RunChart::recordChanged() {
    const qint64 added = record_.added();
    if (added < seen_ || record_.isEmpty()) { // cleared
        relayout();
        return;
    }
    const qint64 fresh = added - seen_;
    if (fresh == 0) return;
    seen_ = added;
    const qsizetype size = record_.size();
    // More entries may have been added than the record still holds; qMin then starts the loop at 0
    // instead of below it. With 100 held and 3 fresh it starts at 97.
    const qsizetype firstFresh = size - qMin<qint64>(fresh, size);
    for (qsizetype i = firstFresh; i < size; ++i) {
        const RunEntry& e = record_.at(i);
        // A new floor changes the height of all rows, so a strip would not do.
        if (e.kind == RunEntry::Kind::Reply && !rowOf_.contains(e.floor)) {
            relayout();
            return;
        }
    }
    if (fitTime()) {
        update();
        return;
    }
    // From the entry before the new ones (its dot becomes a joint) to the newest.
    const int from = xOf(record_.at(qMax<qsizetype>(0, firstFresh - 1)).msecs);
    const int to = xOf(record_.last().msecs);
    const QRect plot = plotRect();
    // The strip reaches five pixels past both ends, for the dot's radius and the width of the
    // line.
    update(QRect(from - kDot - 2, plot.top(), to - from + 2 * kDot + 5, plot.height() + 1));
}

void RunChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rows and time window do not depend on the size, and pixels are worked out at each paint, so
    // no relayout() is needed.
    update();
}

bool RunChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = tipAt(help->pos());
        // An empty text takes away a tip still showing from an earlier place.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

QString RunChart::tipAt(const QPoint& pos) const {
    if (record_.isEmpty() ||
        !plotRect().adjusted(-kTipReach, -kTipReach, kTipReach, kTipReach).contains(pos))
        return {};
    const qsizetype i = record_.lowerBound(timeAt(pos.x()));
    qsizetype best = -1;
    int bestDistance = kTipReach + 1;
    // Entries lie in time order, so the nearest is one of the two around the pointer's time. The
    // distance is measured in pixels: 8 still counts, 9 does not, and the earlier entry wins a
    // tie.
    for (qsizetype k : {i - 1, i}) {
        if (k < 0 || k >= record_.size()) continue;
        const int distance = std::abs(xOf(record_.at(k).msecs) - pos.x());
        if (distance < bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    if (best < 0) return {};
    const RunEntry& e = record_.at(best);
    // Takes 12 characters from index 11, so it depends on the fixed layout of RunTimeText().
    const QString time = RunTimeText(e.msecs).mid(11, 12);
    switch (e.kind) {
    case RunEntry::Kind::Reply:
        return Texts::RunTipReply.arg(time, QString::number(e.floor), RunningStateText(e.code));
    case RunEntry::Kind::NoReply:
        return Texts::RunTipOther.arg(time, Texts::RunEventNoReply);
    case RunEntry::Kind::Refused:
        return Texts::RunTipOther.arg(time, Texts::RunEventRefused.arg(IntToHex(e.code, 2)));
    }
    return {};
}

void RunChart::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect clip = event->rect();
    p.fillRect(clip, Qt::white);
    if (run_) {
        const QRect plot = plotRect();
        p.fillRect(
            QRect(QPoint(xOf(run_->first), plot.top()), QPoint(xOf(run_->second), plot.bottom())) &
                clip,
            QColor(0xff, 0xf4, 0xc0));
    }
    // The order matters: the grid must lie over the run's yellow band, and the step line over the
    // grid.
    paintAxes(p, clip);
    paintEntries(p, clip);
}

void RunChart::paintAxes(QPainter& p, const QRect& clip) {
    const QRect plot = plotRect();
    const QFontMetrics fm = fontMetrics();
    // Rows: a line per floor; floors outside the table in red, so that one stands out at once.
    const double pitch = double(plot.height()) / double(qMax<qsizetype>(1, rows_.size()));
    // Rows closer together than the font is high share labels: at 5 pixels a row and a font of 16,
    // every fourth row gets one. Floors outside the table are labelled regardless.
    const int labelEvery = qMax(1, int(std::ceil(fm.height() / qMax(1.0, pitch))));
    for (int i = 0; i < rows_.size(); ++i) {
        const int floor = rows_.at(i);
        const int y = yOf(floor);
        // A label reaches above and below its line, so rows just outside the clip still count.
        if (y < clip.top() - fm.height() || y > clip.bottom() + fm.height()) continue;
        // Without a table no floor counts as outside it.
        const bool inTable = tableFloors_.contains(floor) || tableFloors_.isEmpty();
        p.setPen(inTable ? QColor(0xe4, 0xe4, 0xe4) : QColor(0xf0, 0xa0, 0xa0));
        p.drawLine(plot.left(), y, plot.right(), y);
        if (clip.left() < plot.left() && (!inTable || i % labelEvery == 0)) {
            p.setPen(inTable ? palette().color(QPalette::WindowText) : noReplyColour());
            p.drawText(QRect(0, y - fm.height() / 2, kLeft - 6, fm.height()),
                       Qt::AlignRight | Qt::AlignVCenter, QString::number(floor));
        }
    }
    // Time ticks: the smallest step that leaves room for its label.
    const double msPerPixel = double(end_ - start_) / double(qMax(1, plot.width()));
    // The time one label takes up, with 24 pixels of space. At 1000 ms a pixel and a label 56
    // pixels wide this is 80000, so the step becomes 120000, two minutes.
    const qint64 wanted =
        qint64(msPerPixel * (fm.horizontalAdvance(QStringLiteral("00:00:00")) + 24));
    qint64 step = kTickSteps[std::size(kTickSteps) - 1];
    for (qint64 s : kTickSteps)
        if (s >= wanted) {
            step = s;
            break;
        }
    // Ticks on the local clock's round values.
    const qint64 offset = qint64(QDateTime::fromMSecsSinceEpoch(start_).offsetFromUtc()) * 1000;
    // Labels are centred on their ticks, so a tick up to 60 pixels outside the clip may still
    // reach into it.
    const qint64 tStart = timeAt(clip.left() - 60), tEnd = timeAt(clip.right() + 60);
    // Rounds up in local time, then goes back to UTC. At UTC+2 with a step of 3 h the ticks stand
    // at 00:00 and 03:00 local time; without the offset they would stand at 02:00 and 05:00.
    for (qint64 t = ((qMax(start_, tStart) + offset) / step + 1) * step - offset;
         t <= qMin(end_, tEnd); t += step) {
        const int x = xOf(t);
        p.setPen(QColor(0xee, 0xee, 0xee));
        p.drawLine(x, plot.top(), x, plot.bottom());
        if (clip.bottom() > plot.bottom()) {
            p.setPen(palette().color(QPalette::WindowText));
            p.drawLine(x, plot.bottom(), x, plot.bottom() + 3);
            const QString text = clockText(t, step);
            const int w = fm.horizontalAdvance(text);
            p.drawText(QRect(x - w / 2 - 2, plot.bottom() + 4, w + 4, fm.height()), Qt::AlignCenter,
                       text);
        }
    }
    p.setPen(QColor(0x90, 0x90, 0x90));
    if (clip.left() <= plot.left())
        p.drawLine(plot.left() - 1, plot.top(), plot.left() - 1, plot.bottom());
    if (clip.bottom() >= plot.bottom())
        p.drawLine(plot.left(), plot.bottom() + 1, plot.right(), plot.bottom() + 1);
    // The legend and the axis name, above the plot.
    if (clip.top() < plot.top()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(4, 2, kLeft + 60, kTop - 4), Qt::AlignLeft | Qt::AlignVCenter,
                   Texts::RunAxisFloor);
        struct Item {
            QString text;
            QColor colour;
            bool band;
        };
        const Item items[] = {{Texts::Stopped, stateColour(0), false},
                              {Texts::GoingUp, stateColour(1), false},
                              {Texts::GoingDown, stateColour(2), false},
                              {Texts::RunEventNoReply, noReplyColour(), true},
                              {Texts::RunLegendRefused, refusalColour(), true}};
        // Laid out from the right edge leftwards, so the legend ends at the margin however wide
        // its texts are.
        int x = width() - kRight;
        for (int i = int(std::size(items)) - 1; i >= 0; --i) {
            const Item& item = items[i];
            const int w = fm.horizontalAdvance(item.text);
            x -= w;
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(QRect(x, 2, w, kTop - 4), Qt::AlignVCenter, item.text);
            x -= 22;
            const int y = kTop / 2;
            if (item.band) {
                p.fillRect(QRect(x, y - 6, 16, 12),
                           QColor(item.colour.red(), item.colour.green(), item.colour.blue(), 70));
                p.fillRect(QRect(x + 7, y - 6, 2, 12), item.colour);
            } else {
                p.fillRect(QRect(x, y - 1, 16, 3), item.colour);
            }
            x -= 12;
        }
    }
}

void RunChart::paintEntries(QPainter& p, const QRect& clip) {
    if (record_.isEmpty()) return;
    const QRect plot = plotRect();
    p.setClipRect(plot.adjusted(0, 0, 1, 1) & clip);
    // The entries whose drawing can reach into the clip: from the last one left of it on.
    const qsizetype size = record_.size();
    qsizetype i = qMax<qsizetype>(0, record_.lowerBound(timeAt(clip.left() - kDot - 2)) - 1);
    const qsizetype stop = qMin(size, record_.lowerBound(timeAt(clip.right() + kDot + 2)) + 1);

    // The step line goes out column by column: the replies that fall into one pixel column
    // make one vertical stroke from their lowest to their highest floor, and a column leaves
    // its last floor as a level stroke to the next. A whole day in "all" is a few thousand
    // strokes, however many replies it holds.
    struct Column {
        // Pixel rows, which grow downwards: low is the smaller y and so the upper end of the
        // stroke.
        int x, low, high, y;
        quint8 code;
    };
    std::optional<Column> column;
    std::optional<qint64> joinable; // the time of the last reply a next one may join
    QColor penColour;
    const auto pen = [&](quint8 code) {
        const QColor c = stateColour(code);
        // The first call always sets the pen, since a default QColor is invalid and differs from
        // all the state colours.
        if (c != penColour) {
            penColour = c;
            p.setPen(QPen(c, 2));
        }
    };
    // Draws the column; its level runs on to `to` (a later column, or itself).
    const auto flush = [&](int to) {
        if (!column) return;
        pen(column->code);
        if (column->high > column->low) p.drawLine(column->x, column->low, column->x, column->high);
        // Called with the column's own x, it draws no level stroke, and a lone reply becomes a
        // point.
        if (to > column->x)
            p.drawLine(column->x, column->y, to, column->y);
        else if (column->high == column->low)
            p.drawPoint(column->x, column->y);
    };
    // The record's first entry stands in as its own predecessor, so a failure there shades no time
    // before it.
    qint64 before = i > 0 ? record_.at(i - 1).msecs : record_.at(0).msecs;
    for (; i < stop; ++i) {
        const RunEntry& e = record_.at(i);
        const int x = xOf(e.msecs);
        if (e.kind == RunEntry::Kind::Reply) {
            const int y = yOf(e.floor);
            // A gap longer than kJoinMs breaks the line, so that no floor is drawn for a time
            // without replies.
            if (column && joinable && e.msecs - *joinable <= kJoinMs) {
                if (x == column->x) {
                    column->low = qMin(column->low, y);
                    column->high = qMax(column->high, y);
                } else {
                    flush(x);
                    const int from = column->y;
                    // The stroke starts at the floor the last column left: from y 120 to y 80 it
                    // spans 80 to 120, and the line goes on at 80.
                    column = Column{x, qMin(from, y), qMax(from, y), y, e.code};
                }
                column->y = y;
                // The last reply in a pixel column gives the whole column its colour.
                column->code = e.code;
            } else {
                flush(column ? column->x : x);
                column = Column{x, y, y, y, e.code};
            }
            joinable = e.msecs;
        } else {
            // No reply, or a refusal: the line stops there, and the time since the last entry
            // (at most a poll's deadline) is shaded.
            flush(joinable && e.msecs - *joinable <= kJoinMs ? x : (column ? column->x : x));
            // The next reply must start a new line instead of joining across the failure.
            column.reset();
            joinable.reset();
            const QColor colour =
                e.kind == RunEntry::Kind::NoReply ? noReplyColour() : refusalColour();
            // After a longer pause only a band three pixels wide is drawn, since the pause was not
            // spent waiting for this reply.
            const int from = e.msecs - before <= kJoinMs ? xOf(before) : x - 1;
            p.fillRect(QRect(QPoint(from, plot.top()), QPoint(qMax(from + 2, x), plot.bottom())),
                       QColor(colour.red(), colour.green(), colour.blue(), 60));
            // Solid marks at the top and bottom keep even a narrow, pale band visible.
            p.fillRect(QRect(x - 1, plot.top(), 3, 6), colour);
            p.fillRect(QRect(x - 1, plot.bottom() - 5, 3, 6), colour);
        }
        before = e.msecs;
    }
    // The last column gets no level stroke. Where entries go on past the clip, stop takes in one
    // beyond its right edge, so a joined line still crosses that edge.
    flush(column ? column->x : 0);
    // The newest reply as a dot.
    const RunEntry& newest = record_.last();
    // If stop falls short of size, the newest entry lies right of the clip and its dot is not
    // needed.
    if (stop == size && newest.kind == RunEntry::Kind::Reply) {
        p.setPen(Qt::NoPen);
        p.setBrush(stateColour(newest.code));
        p.drawEllipse(QPoint(xOf(newest.msecs), yOf(newest.floor)), kDot, kDot);
    }
    p.setClipping(false);
}
