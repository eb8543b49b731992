// The run curve against the virtual sensor's car: polling records the run, the view draws a
// step line through every floor of the table, the check finds the run clean, and the record
// and the picture are exported. Real time: the car travels and the poll timer ticks.
#include "fixture.h"

#include <QSignalSpy>

#include "app/runcurvewindow.h"
#include "app/widgets/runchart.h"
#include "device/sensorsession.h"
#include "protocol/replies.h"
#include "virtual_sensor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QTreeView>

namespace {

// Four layers, -2 -1 1 2 (the sensor's own default table): the car stands at the bottom, then
// runs to the top and back, slower than one layer per poll.
std::unique_ptr<VirtualSensor> startCar() {
    VirtualSensor::Options o;
    o.floors = 4;
    o.carLayer = 0;
    o.carTargets = {3, 0};
    o.travelMs = 2000;
    o.stopMs = 1500;
    o.seed = 1;
    auto sensor = std::make_unique<VirtualSensor>(o);
    QString error;
    if (!sensor->start(&error)) qWarning() << error;
    return sensor;
}

QMenu* liveStatusMenu(TestWindow& w) {
    QWidget* box = w->liveGroup;
    const QPoint pos(60, 250);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, box->mapToGlobal(pos));
    QCoreApplication::sendEvent(box, &event);
    for (QMenu* menu : box->findChildren<QMenu*>())
        if (menu->isVisible()) return menu;
    return nullptr;
}

} // namespace

class TestRunCurve : public QObject {
    Q_OBJECT
  private slots:
    void opensFromMenuAndKey();
    void carRunDrawnCheckedExported();
    void pollIntervalWhileOpen();
    void fastCarEveryRunListed();
    void exportRefusals();
    void newReplyRepaintsItsStrip();
};

void TestRunCurve::opensFromMenuAndKey() {
    TestWindow w;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    const QRect poll = w->pollOnceButton->geometry();
    QMenu* menu = liveStatusMenu(w);
    QVERIFY(menu);
    ChooseMenuEntry(menu, Texts::RunCurveMenu);
    QTRY_VERIFY(w->runCurve && w->runCurve->isVisible());
    QVERIFY(w->runCurve->isWindow());
    QCOMPARE(w->runCurve->windowTitle(), QStringLiteral("运行曲线"));
    // No designed control moved.
    QCOMPARE(w->pollOnceButton->geometry(), poll);
    w->runCurve->close();
    QVERIFY(!w->runCurve->isVisible());
    w->activateWindow();
    QTest::keyClick(w.form.get(), Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY(w->runCurve->isVisible());
}

void TestRunCurve::carRunDrawnCheckedExported() {
    PrivateRuntimeDir runtime;
    auto sensor = startCar();
    TestWindow w;
    w->lowestFloorEdit->setText(QStringLiteral("-2"));
    w->highestFloorEdit->setText(QStringLiteral("2"));
    w->floorZeroCheck->setChecked(false);
    w->generateTableButton->click();
    QCOMPARE(w->session->state.floors, (FloorTable{-2, -1, 1, 2}));
    w->show();
    OpenPort(w, sensor->portName());
    w->openRunCurve();
    RunCurveWindow& view = *w->runCurve;
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    w->pollStartButton->click();

    // Bottom to top: about 1.5 s standing and 3 × 2 s of travel.
    QTRY_VERIFY_WITH_TIMEOUT(view.check().verdict == RunCheck::Verdict::Clean, 20000);
    QCOMPARE(view.check().fromFloor, -2);
    QCOMPARE(view.check().toFloor, 2);
    QVERIFY2(view.checkLabel->text().endsWith(Texts::RunCheckClean),
             qPrintable(view.checkLabel->text()));
    w->pollStopButton->click();

    // The line meets every floor: at a reply of each floor its row is painted in a state's
    // colour, and the floor axis has exactly the table's rows.
    RunChart& chart = *view.chart;
    QCOMPARE(chart.rows(), (QList<int>{-2, -1, 1, 2}));
    const QImage picture = chart.grab().toImage();
    const RunRecord& record = w->session->record;
    QSet<int> met;
    for (qsizetype i = 0; i < record.size(); ++i) {
        const RunEntry& e = record.at(i);
        if (e.kind != RunEntry::Kind::Reply) continue;
        const QColor painted = picture.pixelColor(chart.xOf(e.msecs), chart.yOf(e.floor));
        if (painted == RunChart::stateColour(e.code)) met.insert(e.floor);
    }
    QCOMPARE(met, (QSet<int>{-2, -1, 1, 2}));
    // Hovering over a reply names it.
    const RunEntry& last = record.last();
    QCOMPARE(chart.tipAt(QPoint(chart.xOf(last.msecs), chart.yOf(last.floor))),
             Texts::RunTipReply.arg(RunTimeText(last.msecs).mid(11, 12),
                                    QString::number(last.floor), RunningStateText(last.code)));

    // The record and the picture, through the folder chosen last.
    QTemporaryDir dir;
    w.files.path = dir.filePath(QStringLiteral("run.csv"));
    view.csvButton->click();
    QFile csv(w.files.path);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    // The readings, then the runs under their own header.
    QCOMPARE(bytes, RunRecordCsv(record) + RunListCsv(view.runs()));
    QCOMPARE(bytes.count("\r\n"), record.size() + 1 + 2 + view.runs().size());
    QCOMPARE(w->runFolder, QFileInfo(dir.path()).absoluteFilePath());
    w.files.path = dir.filePath(QStringLiteral("run.png"));
    view.pngButton->click();
    QCOMPARE(w.files.asked.size(), 2);
    QCOMPARE(w.files.asked.at(1).suggested, QDir(w->runFolder).filePath(Texts::RunPngName));
    QImage png;
    QVERIFY(png.load(w.files.path, "PNG"));
    // The chart, and below it the verdicts of the runs it shows and the count of runs.
    QCOMPARE(png.width(), chart.width() * chart.devicePixelRatioF());
    QVERIFY(png.height() > chart.height() * chart.devicePixelRatioF());
    QCOMPARE(view.captionLines(),
             (QStringList{RunCheckText(view.check()), view.runsLabel->text()}));
    QVERIFY(w.boxes.isEmpty());
}

// The interval chosen in the window holds while it is open, a running timer taking it at
// once; closed, polling goes back to once a second; opened again, the choice is back.
void TestRunCurve::pollIntervalWhileOpen() {
    TestWindow w(TestWindow::Line::Simulated);
    SensorSession& s = *w->session;
    QCOMPARE(s.pollIntervalMs(), SensorSession::kPollIntervalMs);
    w->openRunCurve();
    RunCurveWindow& view = *w->runCurve;
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QStringList offered;
    for (int i = 0; i < view.pollCombo->count(); ++i)
        offered << view.pollCombo->itemText(i);
    QCOMPARE(offered, (QStringList{QStringLiteral("1 秒"), QStringLiteral("0.5 秒"),
                                   QStringLiteral("0.2 秒"), QStringLiteral("0.1 秒")}));
    QCOMPARE(view.pollCombo->currentIndex(), 0);
    QCOMPARE(s.pollIntervalMs(), 1000);

    s.pollTimer().start(); // as 自动索取 (the port is closed: the ticks send nothing)
    view.pollCombo->setCurrentIndex(3);
    QCOMPARE(s.pollIntervalMs(), 100);
    QVERIFY(s.pollTimer().isActive());
    QSignalSpy ticks(&s.pollTimer(), &LineTimer::timeout);
    w.advance(100);
    QCOMPARE(ticks.size(), 1);
    QCOMPARE(w->runPollMs, 100);
    // The record's bound in hours at that interval.
    QCOMPARE(view.countLabel->text(), QStringLiteral("记录 0 条（最多 86400 条，约 2.4 小时）"));

    view.close();
    QCOMPARE(s.pollIntervalMs(), SensorSession::kPollIntervalMs);
    QVERIFY(s.pollTimer().isActive());
    w->openRunCurve();
    QCOMPARE(view.pollCombo->currentIndex(), 3);
    QCOMPARE(s.pollIntervalMs(), 100);
    s.stopPolling();
    QVERIFY(w.boxes.isEmpty());
}

// The goal's car: 0.5 s a floor between the ends of six layers, the sensor skipping the floor
// of layer 3 (2), the car showing the way back as soon as it arrives, polled every 0.1 s. Each
// run names floor 2, every run is listed and can be shown alone, and the CSV holds every
// reading and every run. Needs the line at wire speed: with 300 ms of silence after every
// reply, reads come three times slower than asked.
void TestRunCurve::fastCarEveryRunListed() {
    constexpr int kCarMs = 500;
    PrivateRuntimeDir runtime;
    VirtualSensor::Options o;
    o.floors = 6;
    o.carLayer = 0;
    o.carTargets = {5, 0};
    o.travelMs = kCarMs;
    o.stopMs = 1500;
    o.skippedLayers = {3};
    o.standing = VirtualSensor::Options::Standing::NextTrip;
    o.seed = 1;
    VirtualSensor sensor(o);
    QList<qint64> arrivals;
    connect(&sensor, &VirtualSensor::carStopped, this,
            [&arrivals] { arrivals << QDateTime::currentMSecsSinceEpoch(); });
    QString why;
    QVERIFY2(sensor.start(&why), qPrintable(why));
    TestWindow w;
    w->lowestFloorEdit->setText(QStringLiteral("-2"));
    w->highestFloorEdit->setText(QStringLiteral("4"));
    w->floorZeroCheck->setChecked(false);
    w->generateTableButton->click();
    QCOMPARE(w->session->state.floors, (FloorTable{-2, -1, 1, 2, 3, 4}));
    w->show();
    OpenPort(w, sensor.portName());
    w->openRunCurve();
    RunCurveWindow& view = *w->runCurve;
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.pollCombo->setCurrentIndex(3);
    QCOMPARE(w->session->pollIntervalMs(), 100);
    w->pollStartButton->click();

    // Five arrivals; every trip of the car a run, unless polling began after it left the
    // bottom, listed while the car stands after the last.
    const RunRecord& record = w->session->record;
    QTRY_VERIFY_WITH_TIMEOUT(arrivals.size() >= 5, 40000);
    const qsizetype trips = arrivals.size();
    qsizetype firstReply = 0;
    while (record.at(firstReply).kind != RunEntry::Kind::Reply)
        ++firstReply;
    const qsizetype expected = trips - (record.at(firstReply).floor == -2 ? 0 : 1);
    QTRY_COMPARE_WITH_TIMEOUT(view.runs().size(), expected, 1000);
    w->pollStopButton->click();
    QCOMPARE(arrivals.size(), trips);
    const QList<RunCheck> runs = view.runs();
    QCOMPARE(view.runList->model()->rowCount(), runs.size());
    QCOMPARE(view.runsLabel->text(), Texts::RunListCount.arg(runs.size()).arg(runs.size()));
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const RunCheck& run = runs.at(i);
        const QString text = RunCheckText(run);
        QVERIFY2(run.verdict == RunCheck::Verdict::Faulty, qPrintable(text));
        QVERIFY2(run.missed == QList<int>{2}, qPrintable(text));
        QVERIFY2(run.unexpected.isEmpty() && run.repeated.isEmpty() && run.outOfOrder.isEmpty() &&
                     run.unseen.isEmpty(),
                 qPrintable(text));
        QVERIFY2(run.intervalMs < kCarMs / 2, qPrintable(text));
        if (i > 0) QCOMPARE(run.upwards, !runs.at(i - 1).upwards);
        QCOMPARE(view.runList->model()->index(int(i), 4).data().toString(), RunVerdictText(run));
    }
    // One request on the line at every interval: none began while a reply went out.
    QCOMPARE(sensor.counters().collisions, 0);

    // A click on a run shows it; choosing the time window again follows the newest.
    RunChart& chart = *view.chart;
    QTest::mouseClick(view.runList->viewport(), Qt::LeftButton, {},
                      view.runList->visualRect(view.runList->model()->index(1, 0)).center());
    QTRY_VERIFY(chart.showsRun());
    QVERIFY(chart.viewStart() < runs.at(1).startMsecs && chart.viewEnd() > runs.at(1).endMsecs);
    QVERIFY(chart.viewEnd() < runs.at(2).endMsecs);
    QCOMPARE(view.captionLines().first(), RunCheckText(runs.at(1)));
    emit view.spanCombo->activated(view.spanCombo->currentIndex());
    QVERIFY(!chart.showsRun());
    QVERIFY(chart.viewEnd() >= record.last().msecs);

    // Every reading, then every run.
    QTemporaryDir dir;
    w.files.path = dir.filePath(QStringLiteral("run.csv"));
    view.csvButton->click();
    QFile csv(w.files.path);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    QCOMPARE(bytes, RunRecordCsv(record) + RunListCsv(runs));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i < record.size(); ++i)
        QVERIFY(lines.at(i + 1).startsWith(RunTimeText(record.at(i).msecs) + QLatin1Char(',')));
    QCOMPARE(lines.at(record.size() + 1), QString());
    QCOMPARE(lines.at(record.size() + 2), Texts::RunListCsvHeader);
    QCOMPARE(lines.size(), record.size() + 3 + runs.size() + 1);

    // Cleared, the record takes its runs along, and the chart follows the newest again.
    QTest::mouseClick(view.runList->viewport(), Qt::LeftButton, {},
                      view.runList->visualRect(view.runList->model()->index(0, 0)).center());
    QTRY_VERIFY(chart.showsRun());
    view.clearButton->click();
    QVERIFY(!chart.showsRun());
    QCOMPARE(view.runList->model()->rowCount(), 0);
    QCOMPARE(view.runsLabel->text(), Texts::RunListCount.arg(0).arg(0));
    QCOMPARE(view.check().verdict, RunCheck::Verdict::NoRun);
    QVERIFY(w.boxes.isEmpty());
}

void TestRunCurve::exportRefusals() {
    TestWindow w;
    w->openRunCurve();
    RunCurveWindow& view = *w->runCurve;
    QTemporaryDir dir;
    // An empty record: nothing to export, no dialog.
    view.csvButton->click();
    QCOMPARE(w.boxes.size(), 1);
    QCOMPARE(w.boxes.at(0).text, Texts::NothingRecorded);
    QVERIFY(w.files.asked.isEmpty());
    w->session->record.addReply(1000, 1, 0);
    // A folder that is not there: the save's reason, as for the floor table.
    w.files.path = dir.filePath(QStringLiteral("missing/run.csv"));
    view.csvButton->click();
    QCOMPARE(w.boxes.size(), 2);
    QCOMPARE(w.boxes.at(1).text, Texts::SaveNoFolder.arg(dir.filePath(QStringLiteral("missing"))));
    view.pngButton->click();
    QCOMPARE(w.boxes.size(), 3);
    QCOMPARE(w.boxes.at(2).kind, ShownBox::Prompt);
    QVERIFY(!QFileInfo::exists(w.files.path));
}

namespace {
class PaintRects : public QObject {
  public:
    QList<QRect> rects;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) rects << static_cast<QPaintEvent*>(event)->rect();
        return false;
    }
};
} // namespace

// A reply inside the time window repaints its own strip; one showing a floor outside the table
// gives that floor a row and repaints the whole chart.
void TestRunCurve::newReplyRepaintsItsStrip() {
    TestWindow w;
    w->session->setFloorTable({-2, -1, 1, 2});
    SensorSession& s = *w->session;
    const qint64 t = QDateTime::currentMSecsSinceEpoch();
    for (int k = 0; k < 4; ++k)
        s.record.addReply(t + k * 1000, int(s.state.floors.at(k)), 1);
    w->openRunCurve();
    RunChart& chart = *w->runCurve->chart;
    QVERIFY(QTest::qWaitForWindowExposed(w->runCurve));
    PaintRects paints;
    chart.installEventFilter(&paints);

    s.record.addReply(t + 4000, 2, 0);
    emit s.statusShown(2, Texts::Stopped, true);
    QTRY_VERIFY(!paints.rects.isEmpty());
    QVERIFY2(paints.rects.last().width() < chart.width() / 10,
             qPrintable(QString::number(paints.rects.last().width())));
    QVERIFY(paints.rects.last().contains(chart.xOf(t + 4000), chart.yOf(2)));

    paints.rects.clear();
    s.record.addReply(t + 5000, 3, 1);
    emit s.statusShown(3, Texts::GoingUp, true);
    QTRY_VERIFY(!paints.rects.isEmpty());
    QCOMPARE(chart.rows(), (QList<int>{-2, -1, 1, 2, 3}));
    QCOMPARE(paints.rects.last(), chart.rect());
}

QTEST_MAIN(TestRunCurve)
#include "tst_runcurve.moc"
