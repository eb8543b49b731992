/*
 * Shows the session's record of readings as a chart, judges the runs in it and exports both as a
 * picture or as CSV. Signals of the session lead to recordChanged or tableChanged, which update
 * the chart and have recheck bring the list of runs and the newest verdict up to date. While the
 * window is hidden they only mark it stale, and showEvent catches up. The runs live in the list's
 * model, which the counts, the captions and the exports read too. The record belongs to the
 * session; the window reads it and can clear it.
 */
#include "app/runcurvewindow.h"

#include "app/dialogs.h"
#include "app/widgets/runchart.h"
#include "common/savefile.h"
#include "common/showntexts.h"
#include "device/sensorsession.h"

#include <QAbstractTableModel>
#include <QBuffer>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

// In milliseconds, in the same order as the entries of the span box, whose index is used here
// directly. The last entry, 0, belongs to the choice of showing everything.
const QList<qint64> RunCurveWindow::kSpans = {60 * 1000, 10 * 60 * 1000, 60 * 60 * 1000, 0};

namespace {

// The order is that of the columns on screen, and columnCount must match the number of names.
enum Column { StartColumn, DirectionColumn, EndsColumn, IntervalColumn, VerdictColumn };

// Red for what points at the sensor, brown for what points at the reading (the car turned,
// or the interval was too long), green for a clean run.
QColor verdictColour(const RunCheck& check, const QColor& otherwise) {
    // Verdicts without a colour of their own give back `otherwise`. The list passes an invalid
    // colour there to tell them apart, the labels pass their normal text colour.
    switch (check.verdict) {
    case RunCheck::Verdict::Faulty:
        return RunChart::noReplyColour().darker(130);
    case RunCheck::Verdict::Reversed:
    case RunCheck::Verdict::Unseen:
        return RunChart::refusalColour().darker(160);
    case RunCheck::Verdict::Clean:
        return RunChart::stateColour(quint8(RunningState::Up)).darker(120);
    default:
        return otherwise;
    }
}

// A table that is empty, or that starts and ends on the same floor, offers no run from one end to
// the other. recheck uses this to tell "no run yet" from "no table to judge by".
bool judges(const FloorTable& table) {
    return !table.isEmpty() && table.first() != table.last();
}

} // namespace

// The runs as the list shows them. A row's texts are made when the view asks for them, for
// the rows it shows: a day's thousands of runs cost nothing until scrolled to.
class RunListModel : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;

    const QList<RunCheck>& runs() const { return runs_; }
    // Replaces the whole list, and the view forgets its selection and current row with it. The
    // smaller steps below exist so that an ordinary update does not cost the user the chosen row.
    void reset(QList<RunCheck> runs) {
        beginResetModel();
        runs_ = std::move(runs);
        endResetModel();
    }
    // Removes the oldest runs. Qt wants the last row itself, not one past it, so three runs are
    // announced as rows 0 to 2; a count of zero would announce a row of -1 and is turned away
    // first.
    void dropFirst(qsizetype count) {
        if (count <= 0) return;
        beginRemoveRows({}, 0, int(count) - 1);
        runs_.remove(0, count);
        endRemoveRows();
    }
    // New runs go at the end, which keeps the list in order of time. With five runs present, two
    // more are announced as rows 5 to 6 before they are stored.
    void append(const QList<RunCheck>& more) {
        if (more.isEmpty()) return;
        beginInsertRows({}, int(runs_.size()), int(runs_.size() + more.size()) - 1);
        runs_ += more;
        endInsertRows();
    }

    int rowCount(const QModelIndex& parent) const override {
        // A tree view also asks for the children of each row. Answering 0 for a valid parent keeps
        // the list flat.
        return parent.isValid() ? 0 : int(runs_.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 5; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        switch (section) {
        case StartColumn:
            return Texts::RunListStart;
        case DirectionColumn:
            return Texts::RunListDirection;
        case EndsColumn:
            return Texts::RunListEnds;
        case IntervalColumn:
            return Texts::RunListInterval;
        case VerdictColumn:
            return Texts::RunListVerdict;
        }
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // An empty result leaves the view to its defaults, for this and for any role not handled
        // below.
        if (!index.isValid() || index.row() >= runs_.size()) return {};
        const RunCheck& run = runs_.at(index.row());
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
            case StartColumn:
                return RunClockText(run.startMsecs);
            case DirectionColumn:
                return run.upwards ? Texts::GoingUp : Texts::GoingDown;
            case EndsColumn:
                return Texts::RunListEndsValue.arg(run.fromFloor).arg(run.toFloor);
            case IntervalColumn:
                return Texts::RunSeconds.arg(RunSecondsText(run.intervalMs));
            case VerdictColumn:
                return RunVerdictText(run);
            }
        }
        // Tool tip and colour belong to the verdict's column alone; the tool tip gives the full
        // text where the cell shows the short one.
        if (index.column() != VerdictColumn) return {};
        if (role == Qt::ToolTipRole) return RunCheckText(run);
        if (role == Qt::ForegroundRole) {
            const QColor colour = verdictColour(run, QColor());
            // An invalid colour is not handed on, so the view paints with its own.
            if (colour.isValid()) return colour;
        }
        return {};
    }

  private:
    QList<RunCheck> runs_;
};

// A reference to the model's own list. Its elements may move whenever recheck changes the model,
// so neither it nor a pointer into it should be kept across one.
const QList<RunCheck>& RunCurveWindow::runs() const {
    return runModel_->runs();
}

// The dialogs, the folder and the polling interval come in as references to the caller's
// variables: a choice made here is remembered there, and they must outlive the window. `guard`
// wraps the handlers that are started by the user's clicks and may fail.
RunCurveWindow::RunCurveWindow(SensorSession& session, Dialogs*& dialogs, QString& folder,
                               int& pollMs, Guard guard, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), dialogs_(dialogs), folder_(folder),
      pollMs_(pollMs), guard_(std::move(guard)) {
    setObjectName(QStringLiteral("runCurveWindow"));
    setWindowTitle(Texts::RunCurveTitle);
    resize(900, 640);

    auto* spanLabel = new QLabel(Texts::RunSpanLabel, this);
    spanCombo = new QComboBox(this);
    spanCombo->setObjectName(QStringLiteral("runSpanCombo"));
    spanCombo->addItems(
        {Texts::RunSpanMinute, Texts::RunSpanTenMinutes, Texts::RunSpanHour, Texts::RunSpanAll});
    auto* pollLabel = new QLabel(Texts::RunPollLabel, this);
    pollCombo = new QComboBox(this);
    pollCombo->setObjectName(QStringLiteral("runPollCombo"));
    // Each entry carries its milliseconds as data, so the text can change without touching the
    // logic that reads the choice.
    for (int ms : kRunPollIntervalsMs)
        pollCombo->addItem(Texts::RunSeconds.arg(RunSecondsText(ms)), ms);
    const auto chosen = std::find(kRunPollIntervalsMs.begin(), kRunPollIntervalsMs.end(), pollMs_);
    // A remembered interval that is no longer offered is replaced by the first one, in the
    // caller's variable too. Otherwise findData would give -1 and the box would show no choice.
    // This happens before the signals are connected, so it starts no handler.
    if (chosen == kRunPollIntervalsMs.end()) pollMs_ = kRunPollIntervalsMs.front();
    pollCombo->setCurrentIndex(pollCombo->findData(pollMs_));
    clearButton = new QPushButton(Texts::RunClear, this);
    clearButton->setObjectName(QStringLiteral("runClearButton"));
    pngButton = new QPushButton(Texts::RunExportPng, this);
    pngButton->setObjectName(QStringLiteral("runPngButton"));
    csvButton = new QPushButton(Texts::RunExportCsv, this);
    csvButton->setObjectName(QStringLiteral("runCsvButton"));
    countLabel = new QLabel(this);
    countLabel->setObjectName(QStringLiteral("runCountLabel"));
    checkLabel = new QLabel(this);
    checkLabel->setObjectName(QStringLiteral("runCheckLabel"));
    checkLabel->setWordWrap(true);
    checkLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    chart = new RunChart(session_.record, this);
    chart->setObjectName(QStringLiteral("runChart"));

    runsLabel = new QLabel(this);
    runsLabel->setObjectName(QStringLiteral("runsLabel"));
    runModel_ = new RunListModel(this);
    runList = new QTreeView(this);
    runList->setObjectName(QStringLiteral("runList"));
    runList->setModel(runModel_);
    runList->setRootIsDecorated(false);
    // Lets the view work out its height without measuring each row, which would ask the model for
    // the texts of all of them.
    runList->setUniformRowHeights(true);
    runList->setSelectionMode(QAbstractItemView::SingleSelection);
    runList->setSelectionBehavior(QAbstractItemView::SelectRows);
    runList->header()->setStretchLastSection(true);
    const QFontMetrics fm = fontMetrics();
    // The widths come from sample texts in the window's font plus some room, not from the content,
    // so that no rows have to be read for them. The last column takes what is left.
    runList->setColumnWidth(StartColumn, fm.horizontalAdvance(QStringLiteral("00:00:00")) + 24);
    runList->setColumnWidth(DirectionColumn, fm.horizontalAdvance(Texts::RunListDirection) + 24);
    runList->setColumnWidth(EndsColumn, fm.horizontalAdvance(QStringLiteral("-10 → 100")) + 24);
    runList->setColumnWidth(IntervalColumn, fm.horizontalAdvance(Texts::RunListInterval) + 24);

    auto* bar = new QHBoxLayout;
    bar->addWidget(spanLabel);
    bar->addWidget(spanCombo);
    bar->addSpacing(12);
    bar->addWidget(pollLabel);
    bar->addWidget(pollCombo);
    bar->addStretch(1);
    bar->addWidget(clearButton);
    bar->addWidget(pngButton);
    bar->addWidget(csvButton);
    auto* runsPane = new QWidget(this);
    auto* runsColumn = new QVBoxLayout(runsPane);
    runsColumn->setContentsMargins(0, 0, 0, 0);
    // The count of runs and the record's size, one line under the chart.
    auto* counts = new QHBoxLayout;
    counts->addWidget(runsLabel, 1);
    counts->addWidget(countLabel);
    runsColumn->addLayout(counts);
    runsColumn->addWidget(runList, 1);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setChildrenCollapsible(false);
    split->addWidget(chart);
    split->addWidget(runsPane);
    // Extra height is shared three to one between the chart and the list.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(bar);
    column->addWidget(checkLabel);
    column->addWidget(split, 1);

    // Choosing a time window, even the one shown, leaves a run shown and follows the newest.
    connect(spanCombo, &QComboBox::currentIndexChanged, this, &RunCurveWindow::followNewest);
    // currentIndexChanged stays silent when the entry already shown is picked again, activated
    // does not. The test limits this to the case where a run is on display and has to be left.
    connect(spanCombo, &QComboBox::activated, this, [this](int index) {
        if (chart->showsRun()) followNewest(index);
    });
    connect(pollCombo, &QComboBox::currentIndexChanged, this,
            [this](int index) { guard_([this, index] { choosePollInterval(index); }); });
    connect(runList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The current row turns invalid when the model is reset. The chart then keeps what
                // it shows.
                if (!current.isValid() || current.row() >= runs().size()) return;
                const RunCheck& run = runs().at(current.row());
                chart->showRun(run.startMsecs, run.endMsecs);
            });
    connect(clearButton, &QPushButton::clicked, this,
            [this] { guard_([this] { clearRecord(); }); });
    connect(pngButton, &QPushButton::clicked, this, [this] { guard_([this] { exportPng(); }); });
    connect(csvButton, &QPushButton::clicked, this, [this] { guard_([this] { exportCsv(); }); });
    // Answered, unanswered and refused polls all lead to the same handler, as each of them may
    // change what the chart has to draw.
    connect(&session_, &SensorSession::statusShown, this, &RunCurveWindow::recordChanged);
    connect(&session_, &SensorSession::statusUnanswered, this, &RunCurveWindow::recordChanged);
    connect(&session_, &SensorSession::statusRefused, this, &RunCurveWindow::recordChanged);
    connect(&session_, &SensorSession::floorTableChanged, this, &RunCurveWindow::tableChanged);
}

void RunCurveWindow::showEvent(QShowEvent* event) {
    // While the window is open, 自动索取 reads at the interval chosen here.
    session_.setPollInterval(pollMs_);
    // Catches up on everything that was skipped while hidden. The table goes to the chart before
    // the redraw, and all runs are judged again because it may have changed too.
    if (stale_) {
        stale_ = false;
        chart->setTable(session_.state.floors);
        chart->recordChanged();
        showCount();
        recheck(true);
    }
    QWidget::showEvent(event);
}

// A spontaneous hide comes from the window system, as when the window is minimised. The chosen
// interval then stays in force.
void RunCurveWindow::hideEvent(QHideEvent* event) {
    // Closed (not minimised): polling goes back to once a second.
    if (!event->spontaneous()) session_.setPollInterval(SensorSession::kPollIntervalMs);
    QWidget::hideEvent(event);
}

void RunCurveWindow::choosePollInterval(int index) {
    // With no entry chosen the index is -1, its data is empty and the result 0, which the next
    // line turns away before it can reach the session.
    const int ms = pollCombo->itemData(index).toInt();
    if (ms <= 0) return;
    // Remembered even while the window is hidden; showEvent applies it when the window opens. The
    // count is refreshed because the hours the record covers depend on the interval.
    pollMs_ = ms;
    if (isVisible()) session_.setPollInterval(ms);
    showCount();
}

// Runs for every poll, so it does the cheap work each time and the search for runs only when the
// floor has changed.
void RunCurveWindow::recordChanged() {
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    chart->recordChanged();
    showCount();
    // A run can only end, or a fault appear, with a floor that differs from the last one.
    const RunRecord& record = session_.record;
    // With floors 3, 3, 4 the runs are checked at the first 3 and at the 4. An empty lastFloor_
    // differs from any floor, so the first reply always counts. Entries other than replies cause
    // no check.
    if (!record.isEmpty() && record.last().kind == RunEntry::Kind::Reply &&
        lastFloor_ != record.last().floor) {
        lastFloor_ = record.last().floor;
        recheck(false);
    }
}

void RunCurveWindow::tableChanged() {
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    // Every verdict was reached against the former table, so none can be kept and the whole record
    // is judged again.
    chart->setTable(session_.state.floors);
    recheck(true);
}

// Brings the list of runs into line with the record and then shows the newest verdict. `whole`
// starts over; without it only the two ends of the list are touched, which keeps the cost of a new
// floor small and the chosen row in place.
void RunCurveWindow::recheck(bool whole) {
    const RunRecord& record = session_.record;
    const FloorTable& table = session_.state.floors;
    if (record.added() < checkedAdded_) whole = true; // cleared since
    checkedAdded_ = record.added();
    if (whole) {
        runModel_->reset(CheckRuns(record, table));
    } else {
        // Runs whose departure has left the record go; the rest stand, and the search goes on
        // from the newest one's arrival.
        qsizetype gone = 0;
        // Entries are numbered through from the first ever added, including those dropped since.
        // With 1000 dropped, a run that starts at entry 990 goes and one at 1000 stays. The runs
        // are in order of time, so the search can stop at the first that stays.
        while (gone < runs().size() && runs().at(gone).startEntry < record.dropped())
            ++gone;
        runModel_->dropFirst(gone);
        // Turns the entry's number into a position in the record: with 1000 dropped, an arrival at
        // entry 1450 is at position 450. If no run is left, the search starts at the beginning.
        const qsizetype from = runs().isEmpty() ? 0 : runs().last().endEntry - record.dropped();
        runModel_->append(CheckRuns(record, table, from));
    }
    countRuns();
    if (!runs().isEmpty()) {
        // Kept as a member because the exported picture shows it when no run falls into its time
        // window.
        check_ = runs().last();
    } else {
        check_ = RunCheck{};
        // Without any run the verdict says why: the table gives nothing to judge by, or no run has
        // been made.
        check_.verdict = judges(table) ? RunCheck::Verdict::NoRun : RunCheck::Verdict::NoTable;
    }
    const QString text = RunCheckText(check_);
    // Setting the same text again would undo a selection the user is about to copy.
    if (checkLabel->text() != text) checkLabel->setText(text);
    QPalette palette = checkLabel->palette();
    // The fallback is the window's text colour, not the label's, which may still be that of the
    // verdict before.
    palette.setColor(QPalette::WindowText,
                     verdictColour(check_, this->palette().color(QPalette::WindowText)));
    checkLabel->setPalette(palette);
}

// Counts the faulty runs and, separately, those whose reading allowed no judgement. The second
// number is shown only when there is one. captionLines takes this label's text over, so it must be
// up to date before a picture is made.
void RunCurveWindow::countRuns() {
    qsizetype faulty = 0, unjudged = 0;
    for (const RunCheck& run : runs()) {
        if (PointsAtSensor(run)) ++faulty;
        if (run.verdict == RunCheck::Verdict::Reversed || run.verdict == RunCheck::Verdict::Unseen)
            ++unjudged;
    }
    QString count = Texts::RunListCount.arg(runs().size()).arg(faulty);
    if (unjudged > 0) count += Texts::RunListUnjudged.arg(unjudged);
    if (runsLabel->text() != count) runsLabel->setText(count);
}

void RunCurveWindow::showCount() {
    const RunRecord& record = session_.record;
    // The record holds so many hours at the interval chosen.
    const double hours = double(record.capacity()) * pollMs_ / 3'600'000.0;
    // Entries times milliseconds per poll, divided by the 3,600,000 in an hour: 36,000 entries at
    // 500 ms would be 5 hours. Three significant digits are shown, so 2.7777 appears as 2.78.
    QString text = Texts::RunCount.arg(record.size())
                       .arg(record.capacity())
                       .arg(QString::number(hours, 'g', 3));
    if (record.dropped() > 0) text += Texts::RunDropped.arg(record.dropped());
    countLabel->setText(text);
}

// Leaves a run that was chosen in the list and returns to the time window at `index`. An index of
// -1, a box without a choice, is ignored.
void RunCurveWindow::followNewest(int index) {
    if (index < 0 || index >= kSpans.size()) return;
    runList->clearSelection();
    chart->setSpan(kSpans.at(index));
}

void RunCurveWindow::clearRecord() {
    session_.record.clear();
    // Forgotten so that the next reply is checked even if the car still stands on the same floor.
    lastFloor_.reset();
    // A run shown is gone with the record: the chart follows the newest again.
    if (chart->showsRun()) followNewest(spanCombo->currentIndex());
    chart->recordChanged();
    showCount();
    // Empties the list and sets the verdict and the counts to match the empty record.
    recheck(true);
}

// A run counts as shown if any part of it lies in the view, its edges included: for a view from 10
// to 20 s a run from 5 to 10 s is in, one that starts at 21 s is not. The pointers lead into the
// model's list and hold only until the next recheck.
QList<const RunCheck*> RunCurveWindow::runsShown() const {
    QList<const RunCheck*> shown;
    for (const RunCheck& run : runs())
        if (run.endMsecs >= chart->viewStart() && run.startMsecs <= chart->viewEnd()) shown << &run;
    return shown;
}

QStringList RunCurveWindow::captionLines() const {
    // The verdicts of the runs the picture shows (their times overlap its time window), or
    // the newest verdict when it shows none; then the count of all runs.
    QStringList lines;
    // These lines come first and in the order of runsShown, because picture() finds the colour of
    // line i from run i.
    for (const RunCheck* run : runsShown())
        lines << RunCheckText(*run);
    if (lines.isEmpty()) lines << RunCheckText(check_);
    lines << runsLabel->text();
    return lines;
}

// Puts the chart as it stands on screen above its caption lines. The captions are measured first,
// since their wrapped height decides the height of the image.
QImage RunCurveWindow::picture() const {
    const QImage plot = chart->grab().toImage();
    const qreal ratio = plot.devicePixelRatio();
    // The grabbed image counts device pixels, the layout below logical ones: 1800 pixels at a
    // ratio of 2 are a width of 900.
    const int width = qRound(plot.width() / ratio);
    const int margin = 8, spacing = 4;
    const QStringList lines = captionLines();
    const QList<const RunCheck*> shown = runsShown();
    const QFontMetrics fm(font());
    QList<QRect> boxes;
    int bottom = margin;
    for (const QString& line : lines) {
        // The height offered is far more than needed, so only the width limits the text and the
        // box comes back as high as the wrapped line.
        boxes << fm.boundingRect(QRect(margin, bottom, width - 2 * margin, 100000),
                                 Qt::TextWordWrap, line);
        // QRect::bottom() is the last row inside the box, hence the 1. A box from 8 that is 16
        // high ends at 23, and the next starts at 28.
        bottom = boxes.last().bottom() + 1 + spacing;
    }
    const int plotHeight = qRound(plot.height() / ratio);
    // `bottom` already includes the spacing after the last line, which is exchanged for the
    // margin: 28 becomes 32.
    QImage image(QSize(width, plotHeight + bottom - spacing + margin) * ratio,
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is made, so that it draws in logical units and the boxes measured
    // above fit.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawImage(QPoint(0, 0), plot);
    // The boxes were measured from the top of the caption area, so the origin moves below the
    // chart.
    p.translate(0, plotHeight);
    p.setFont(font());
    const QColor text = palette().color(QPalette::WindowText);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QColor colour = text;
        if (i < shown.size())
            colour = verdictColour(*shown.at(i), text);
        else if (shown.isEmpty() && i == 0)
            colour = verdictColour(check_, text);
        p.setPen(colour);
        p.drawText(boxes.at(i), Qt::TextWordWrap, lines.at(i));
    }
    return image;
}

// Shared start of both exports. An empty result means there is nothing to write, either because
// nothing is recorded, which the user is told, or because no file was chosen; the caller then just
// returns.
QString RunCurveWindow::savePath(const QString& title, const QString& filter, const QString& name) {
    if (session_.record.isEmpty()) {
        dialogs_->prompt(Texts::NothingRecorded);
        return {};
    }
    const QString path = dialogs_->saveFileName(title, filter, SuggestedPath(folder_, name));
    // The folder is remembered as soon as a file is chosen, whether or not writing it succeeds. It
    // is the caller's variable, so it outlasts this window.
    if (!path.isEmpty()) folder_ = QFileInfo(path).absolutePath();
    return path;
}

void RunCurveWindow::exportPng() {
    const QString path = savePath(Texts::RunExportPng, Texts::RunPngFilter, Texts::RunPngName);
    if (path.isEmpty()) return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoding in memory fails only without Qt's PNG support: said, never an empty file.
    if (!picture().save(&buffer, "PNG")) {
        dialogs_->prompt(Texts::SaveFailed.arg(path, QStringLiteral("PNG")));
        return;
    }
    // An empty text means success; otherwise it is the message to show.
    const QString failure = SaveWholeFile(path, bytes);
    if (!failure.isEmpty()) dialogs_->prompt(failure);
}

// Writes the whole record and all runs in the list, whereas the picture covers only the time
// window on display.
void RunCurveWindow::exportCsv() {
    const QString path = savePath(Texts::RunExportCsv, Texts::RunCsvFilter, Texts::RunCsvName);
    if (path.isEmpty()) return;
    // The readings, then the runs in a section of their own.
    const QString failure = SaveWholeFile(path, RunRecordCsv(session_.record) + RunListCsv(runs()));
    if (!failure.isEmpty()) dialogs_->prompt(failure);
}
