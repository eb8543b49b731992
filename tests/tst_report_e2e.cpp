// The commissioning report end to end. The configuration read before the report ends exactly
// once however the line answers; the session keeps the last upload, finished or stopped; and
// against the virtual sensor: commissioned (table uploaded, the car run up and down) the report
// is 合格 with everything in it, a floor the sensor misses makes it 不合格 naming the floor, and
// a sensor silent at report time makes it 未完成. Real time: the line's 300 ms rule, the reply
// deadline, the car travelling while polling.
#include "fixture.h"
#include "pdfreading.h"

#include "device/report.h"
#include "device/requesttexts.h"
#include "device/sensorsession.h"
#include "protocol/modbus.h"
#include "virtual_sensor.h"

#include <QCheckBox>
#include <QComboBox>

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sensor's answer to a read of its configuration: 5 floors, mode 1, type 1.
const QByteArray kConfigurationReply = WithCrc(Hex("010306000500010001"));

// A five-layer shaft, floors 1 to 5 in the window (the sensor holds another table until the
// upload); the car stands at the bottom until told to run to the top and back.
std::unique_ptr<VirtualSensor> startSensor(int missedLayer = -1) {
    VirtualSensor::Options o;
    o.floors = 9;
    o.carLayer = 0;
    o.carStill = true;
    o.carTargets = {4, 0};
    o.travelMs = 1500;
    o.stopMs = 1500;
    if (missedLayer >= 0) o.skippedLayers = {missedLayer};
    o.seed = 1;
    auto sensor = std::make_unique<VirtualSensor>(o);
    QString error;
    if (!sensor->start(&error)) qWarning() << error;
    return sensor;
}

// The table generated and uploaded, then polling while the car runs until `done` holds of the
// record's runs.
void commission(TestWindow& w, VirtualSensor& sensor,
                const std::function<bool(const QList<RunCheck>&)>& done) {
    w->lowestFloorEdit->setText(QStringLiteral("1"));
    w->highestFloorEdit->setText(QStringLiteral("5"));
    w->generateTableButton->click();
    QCOMPARE(w->session->state.floors, (FloorTable{1, 2, 3, 4, 5}));
    OpenPort(w, sensor.portName());
    QVERIFY(w->session->port().isOpen());
    w->uploadButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), Texts::UploadDone, 10000);
    QCOMPARE(int(sensor.reg(VirtualSensor::kRegTable + 2)), 3);
    // Polled several times a floor, as 运行曲线 offers: at the default 1 s against the car's
    // 1.5 s a floor, one late reply on a loaded machine leaves a floor unjudged, not missed.
    w->session->setPollInterval(200);
    w->pollStartButton->click();
    sensor.setCar(0, false);
    QTRY_VERIFY_WITH_TIMEOUT(done(CheckRuns(w->session->record, w->session->state.floors)), 40000);
    w->pollStopButton->click();
}

bool cleanEachWay(const QList<RunCheck>& runs) {
    const FloorTable table{1, 2, 3, 4, 5};
    const auto clean = [&](bool up) {
        const std::optional<RunCheck> run = NewestRun(runs, table, up, false);
        return run && run->verdict == RunCheck::Verdict::Clean;
    };
    return clean(true) && clean(false);
}

// The report written by the window to `path`, as the technician asks for it.
QByteArray report(TestWindow& w, const QString& path) {
    w.files.path = path;
    w->generateReport();
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(path); }, 10000)) return {};
    return fileBytes(path);
}

} // namespace

class TestReportEndToEnd : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void readBack_data();
    void readBack();
    void uploadKept_data();
    void uploadKept();
    void commissionedThenSilent();
    void missedFloor();

  private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

void TestReportEndToEnd::init() {
    runtime_ = std::make_unique<PrivateRuntimeDir>();
}

void TestReportEndToEnd::readBack_data() {
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("failure");
    const QString noReply = Texts::NoReply.arg(Texts::ConfigurationRead);
    QTest::newRow("answered") << "answer" << true << QString();
    QTest::newRow("refused") << "refuse" << false
                             << Texts::Refused.arg(Texts::ConfigurationRead, Texts::IllegalAddress,
                                                   QStringLiteral("02"));
    QTest::newRow("silent, then a late reply") << "late" << false << noReply;
    QTest::newRow("port closed meanwhile") << "close" << false
                                           << Texts::Dropped.arg(Texts::ConfigurationRead);
    QTest::newRow("behind a click refused") << "click" << true << QString();
    QTest::newRow("port not open") << "none" << false << kPortNotOpen;
}

// Whatever the line does, the caller learns once how the read ended; the window shows the
// configuration as after 读取配置信息.
void TestReportEndToEnd::readBack() {
    QFETCH(QString, peer);
    QFETCH(bool, answered);
    QFETCH(QString, failure);
    PtyPeer sensor;
    TestWindow w;
    QByteArray pending;
    int reads = 0;
    sensor.onReceive = [&](const QByteArray& piece) {
        pending += piece;
        for (const QByteArray& request : TakeRequests(pending)) {
            ++reads;
            if (peer == QLatin1String("answer") || (peer == QLatin1String("click") && reads == 2))
                sensor.write(kConfigurationReply);
            else if (peer == QLatin1String("refuse") || peer == QLatin1String("click"))
                sensor.write(WithCrc(request.left(1) + Hex("8302")));
        }
    };
    if (peer != QLatin1String("none")) OpenPort(w, sensor);
    if (peer == QLatin1String("click")) w->readConfigButton->click();
    QList<ConfigurationReadBack> ends;
    w->session->readConfigurationThen([&](const ConfigurationReadBack& r) { ends << r; });
    QVERIFY(ends.isEmpty()); // never from inside the call
    if (peer == QLatin1String("close")) {
        QVERIFY(sensor.waitForBytes(8));
        w->portButton->click();
    }
    QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, 3000);
    QCOMPARE(ends.at(0).answered, answered);
    QCOMPARE(ends.at(0).failure, failure);
    if (answered) {
        QCOMPARE(ends.at(0).configuration.totalFloors, 5);
        QCOMPARE(ends.at(0).configuration.detectionMode, 1);
        QCOMPARE(w->totalFloorsEdit->text(), QStringLiteral("5"));
        QCOMPARE(w->sensorTypeCombo->currentIndex(), 1);
    }
    if (peer == QLatin1String("late")) {
        // A reply after the deadline still shows the values, and ends nothing again.
        sensor.write(kConfigurationReply);
        QTRY_COMPARE(w->totalFloorsEdit->text(), QStringLiteral("5"));
    }
    if (peer == QLatin1String("none")) QCOMPARE(w->session->line().sentCount(), 0);
    QTRY_VERIFY(!w->session->lineBusy() && w->session->queuedRequests() == 0);
    QCOMPARE(ends.size(), 1);
    QVERIFY(w.boxes.isEmpty());
}

void TestReportEndToEnd::uploadKept_data() {
    QTest::addColumn<QString>("peer");
    QTest::addColumn<int>("confirmed");
    QTest::newRow("every block acknowledged") << "ack" << 22;
    QTest::newRow("silent after the first block") << "silent" << 10;
    QTest::newRow("second block refused") << "refuse" << 10;
}

// The session keeps the last upload that ended: its table, when, and how much was confirmed.
void TestReportEndToEnd::uploadKept() {
    QFETCH(QString, peer);
    QFETCH(int, confirmed);
    PtyPeer sensor;
    TestWindow w;
    w->generateTableButton->click(); // -2 .. 20, 22 layers
    OpenPort(w, sensor);
    LearnNoEcho(w, sensor);
    QByteArray pending;
    int blocks = 0;
    sensor.onReceive = [&](const QByteArray& piece) {
        pending += piece;
        for (const QByteArray& request : TakeRequests(pending)) {
            if (quint8(request.at(1)) == 0x10 && ++blocks == 2 && peer != QLatin1String("ack")) {
                if (peer == QLatin1String("refuse"))
                    sensor.write(WithCrc(request.left(1) + Hex("9002")));
                continue;
            }
            sensor.write(WriteAcknowledgement(request));
        }
    };
    QVERIFY(!w->session->state.lastUpload);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    w->uploadButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->session->state.lastUpload.has_value(), 8000);
    const ConfirmedUpload& kept = *w->session->state.lastUpload;
    QCOMPARE(kept.floors, w->session->state.floors);
    QCOMPARE(kept.total, 22);
    QCOMPARE(kept.confirmed, confirmed);
    QVERIFY(kept.completedMsecs >= before &&
            kept.completedMsecs <= QDateTime::currentMSecsSinceEpoch());
    if (confirmed == 22)
        QCOMPARE(w.panel(0), Texts::UploadDone);
    else
        QVERIFY2(w.panel(0).startsWith(UploadStalledText(10, 22).left(20)), qPrintable(w.panel(0)));
}

// Commissioned: 合格, and the PDF holds the verdict, the configuration read back, every layer
// of the table with its upload, the runs and their pictures. Then the sensor falls silent: the
// next report is 未完成 and says why.
void TestReportEndToEnd::commissionedThenSilent() {
    auto sensor = startSensor();
    TestWindow w;
    w->reportFields = {QStringLiteral("示范工地"), QStringLiteral("1 号梯"),
                       QStringLiteral("张工")};
    commission(w, *sensor, cleanEachWay);
    if (QTest::currentTestFailed()) return;
    const QList<RunCheck> runs = CheckRuns(w->session->record, w->session->state.floors);
    QTemporaryDir dir;

    const QByteArray pdf = report(w, dir.filePath(QStringLiteral("passed.pdf")));
    QVERIFY(pdf.startsWith("%PDF-"));
    QCOMPARE(w.panel(0), Texts::ReportSaved.arg(Texts::ReportPassed,
                                                dir.filePath(QStringLiteral("passed.pdf"))));
    const QString words = withoutBlanks(pdfText(pdf));
    const ConfirmedUpload& upload = *w->session->state.lastUpload;
    QStringList expected{
        Texts::ReportVerdict.arg(Texts::ReportPassed),
        Texts::VerdictConfigurationRead.arg(5),
        Texts::VerdictUploaded.arg(5).arg(5),
        Texts::VerdictRunsClean,
        Texts::ReportMode + w->detectionModeCombo->itemText(0),
        Texts::ReportType + w->sensorTypeCombo->itemText(0),
        Texts::ReportTotal + QStringLiteral("5"),
        Texts::ReportUploadDone
            .arg(QDateTime::fromMSecsSinceEpoch(upload.completedMsecs)
                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            .arg(5)
            .arg(5),
        sensor->portName(),
        QStringLiteral("示范工地"),
    };
    for (const RunCheck& run : runs)
        expected << RunCheckText(run);
    for (const QString& e : expected)
        QVERIFY2(words.contains(withoutBlanks(e)), qPrintable(e + QStringLiteral("\n") + words));
    QCOMPARE(tableRows(pdf), (QMap<int, int>{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}));
    QCOMPARE(pdfPictureCount(pdf), 2); // the newest clean run each way

    // Silent at report time: no configuration, so 未完成.
    sensor->setDropEvery(1);
    const QByteArray silent = report(w, dir.filePath(QStringLiteral("silent.pdf")));
    const QString silentWords = withoutBlanks(pdfText(silent));
    QVERIFY(silentWords.contains(withoutBlanks(Texts::ReportVerdict.arg(Texts::ReportUnfinished))));
    QVERIFY(silentWords.contains(withoutBlanks(Texts::VerdictNoConfiguration.arg(
        Texts::NoReply.arg(Texts::ConfigurationRead).trimmed()))));
    QVERIFY(w.boxes.isEmpty());
}

// The sensor misses a floor on the way: 不合格, the floor named.
void TestReportEndToEnd::missedFloor() {
    auto sensor = startSensor(2); // floor 3
    TestWindow w;
    commission(w, *sensor, [](const QList<RunCheck>& runs) { return !runs.isEmpty(); });
    if (QTest::currentTestFailed()) return;
    QTemporaryDir dir;
    const QByteArray pdf = report(w, dir.filePath(QStringLiteral("missed.pdf")));
    const QString words = withoutBlanks(pdfText(pdf));
    QVERIFY2(words.contains(withoutBlanks(Texts::ReportVerdict.arg(Texts::ReportFailed))),
             qPrintable(words));
    QVERIFY2(words.contains(withoutBlanks(Texts::RunCheckMissed.arg(3))), qPrintable(words));
    QCOMPARE(w.panel(0), Texts::ReportSaved.arg(Texts::ReportFailed,
                                                dir.filePath(QStringLiteral("missed.pdf"))));
}

QTEST_MAIN(TestReportEndToEnd)
#include "tst_report_e2e.moc"
