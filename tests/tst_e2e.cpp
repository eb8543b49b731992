// Every flow of the tool, driven through the window against the virtual sensor over the real
// port layer. These run in real time, so they carry their own CTest label.
#include "fixture.h"

#include "app/trafficlog.h"
#include "app/widgets/indicator.h"
#include "device/sensorsession.h"
#include "protocol/modbus.h"
#include "virtual_sensor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

#include <iterator>

namespace {

constexpr int kReplyWaitMs = 3000;

enum LineFault { CorruptReply, SplitReply, DropReply, Noise };

std::unique_ptr<VirtualSensor> startSensor(VirtualSensor::Options o = {}) {
    o.carStill = true;
    auto sensor = std::make_unique<VirtualSensor>(o);
    QString error;
    if (!sensor->start(&error)) qWarning() << error;
    return sensor;
}

void openOn(TestWindow& w, const VirtualSensor& s, const QString& rate = QStringLiteral("9600")) {
    OpenPort(w, s.portName(), rate);
}

// Waits until the reply to the last request has been handled.
bool waitForReplies(TestWindow& w, int replies) {
    return QTest::qWaitFor([&] { return w->session->line().receivedCount() >= replies; },
                           kReplyWaitMs);
}

// Runs a discovery to its end on its own timer: a rate that brings no answer can only be
// passed by waiting its step out.
void discover(TestWindow& w) {
    w->discoverBaudButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->discoveryIndicator->brushColor() != clLime,
                             int(std::size(kSensorRates) + 1) * BaudDiscovery::kStepMs);
}

QList<qint16> sensorTable(const VirtualSensor& s, int layers) {
    QList<qint16> t;
    for (int k = 0; k < layers; ++k)
        t << qint16(s.reg(quint16(0x20 + k)));
    return t;
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { runtime_ = std::make_unique<PrivateRuntimeDir>(); }
    void openAndClose();
    void discoveryFollowsTheSensorsRate();
    void addressQuery();
    void readdress_data();
    void readdress();
    void modeTypeAndReadBack();
    void pollingShowsTheCar();
    void upload_data();
    void upload();
    void pollDuringUpload();
    void commandRightAfterAPoll_data();
    void commandRightAfterAPoll();
    void lineFaults_data();
    void lineFaults();
    void hangUp();

  private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

void TestEndToEnd::openAndClose() {
    auto sensor = startSensor();
    TestWindow w;
    w->refreshPortList();
    QVERIFY(w->portCombo->findText(QStringLiteral("SIM1")) >= 0);
    openOn(w, *sensor);
    QCOMPARE(w->portIndicator->brushColor(), clGreen);
    QCOMPARE(sensor->lineRate(), 9600);
    w->portButton->click();
    QCOMPARE(w->portIndicator->brushColor(), clSilver);
    QVERIFY(w.boxes.isEmpty());
}

void TestEndToEnd::discoveryFollowsTheSensorsRate() {
    auto sensor = startSensor();
    TestWindow w;
    w->portCombo->clear();
    w->portCombo->addItem(sensor->portName());
    discover(w);
    QCOMPARE(w.panel(1), QStringLiteral("波特率 = (9600)，查询成功！"));
    QCOMPARE(w->portButton->text(), QStringLiteral("关闭串口"));
    QVERIFY(w->session->port().isOpen());

    // Give the sensor 19200, then find it there.
    w->newBaudCombo->setCurrentIndex(4);
    w->setBaudButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(sensor->baudRate(), 19200, kReplyWaitMs);
    // The tool's port followed the sensor there: the next command reaches it.
    QTRY_COMPARE_WITH_TIMEOUT(w->baudCombo->currentText(), QStringLiteral("19200"), kReplyWaitMs);
    QCOMPARE(sensor->lineRate(), 19200);
    w->baudCombo->setEditText(QStringLiteral("9600"));
    discover(w);
    QCOMPARE(w.panel(1), QStringLiteral("波特率 = (19200)，查询成功！"));
    QCOMPARE(sensor->lineRate(), 19200);
    QVERIFY(w.boxes.isEmpty());
}

void TestEndToEnd::addressQuery() {
    auto sensor = startSensor();
    TestWindow w;
    openOn(w, *sensor);
    w->addressEdit->setText(QStringLiteral("07"));
    w->queryAddressButton->click();
    QCOMPARE(w->addressEdit->text(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(w->addressEdit->text(), QStringLiteral("01"), kReplyWaitMs);
    w->pollOnceButton->click();
    QVERIFY(waitForReplies(w, 2));
    // Both requests counted, both answers.
    QCOMPARE(w->sentCountEdit->text(), QStringLiteral("2"));
    QCOMPARE(w->receivedCountEdit->text(), QStringLiteral("2"));
}

// 设置ID and 设置波特率 end visibly: acknowledged, the first panel says so and the tool follows the
// sensor (设备ID shows the new address, the port runs at the new rate), so that the next 单次索取
// reaches it; refused or unanswered, 设备ID and 波特率 stay as they were.
void TestEndToEnd::readdress_data() {
    QTest::addColumn<bool>("rate"); // false: 设置ID
    QTest::addColumn<QString>("sensor"); // "answers", "refuses", "silent"
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("address"); // 设备ID afterwards
    QTest::addColumn<QString>("baud");    // 波特率 afterwards
    QTest::newRow("设置ID to 0A") << false << "answers" << " 设备ID已改为 0A"
                                  << "0A" << "9600";
    QTest::newRow("设置波特率 to 19200") << true << "answers"
                                         << " 传感器波特率已改为 19200，本机串口已随之切换"
                                         << "01" << "19200";
    QTest::newRow("设置ID refused") << false << "refuses"
                                    << " 设备ID设置被传感器拒绝：从站设备故障（异常码 04）"
                                    << "01" << "9600";
    QTest::newRow("设置波特率 refused") << true << "refuses"
                                        << " 波特率设置被传感器拒绝：从站设备故障（异常码 04）"
                                        << "01" << "9600";
    QTest::newRow("设置ID unanswered") << false << "silent"
                                       << " 设备ID设置无应答，请检查接线、设备ID和波特率！"
                                       << "01" << "9600";
    QTest::newRow("设置波特率 unanswered") << true << "silent"
                                           << " 波特率设置无应答，请检查接线、设备ID和波特率！"
                                           << "01" << "9600";
}

void TestEndToEnd::readdress() {
    QFETCH(bool, rate);
    QFETCH(QString, sensor);
    QFETCH(QString, panel);
    QFETCH(QString, address);
    QFETCH(QString, baud);
    VirtualSensor::Options o;
    if (sensor == QLatin1String("refuses")) o.refusedRegisters = {0x0010, 0x0011};
    auto s = startSensor(o);
    TestWindow w;
    openOn(w, *s);
    w->pollOnceButton->click(); // the line's echo learned first
    QVERIFY(waitForReplies(w, 1));
    // A silent sensor: one at another address hears the write and leaves it alone.
    if (sensor == QLatin1String("silent")) s->setReg(0x0010, 0x05);
    w->newAddressEdit->setText(QStringLiteral("0A"));
    SetItemIndex(w->newBaudCombo, 4);
    (rate ? w->setBaudButton : w->setAddressButton)->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), panel, kReplyWaitMs);
    QCOMPARE(w->addressEdit->text(), address);
    QCOMPARE(w->baudCombo->currentText(), baud);
    QCOMPARE(w.panel(1), QStringLiteral(" 串口号:SIM1   状态:已开启  波特率:%1").arg(baud));
    QCOMPARE(w->sentCountEdit->text(), QStringLiteral("2"));

    // The next status read reaches the sensor where the tool now believes it is.
    if (sensor == QLatin1String("silent")) s->setReg(0x0010, 0x01);
    const int before = w->session->line().receivedCount();
    w->pollOnceButton->click();
    QVERIFY(waitForReplies(w, before + 1));
    QCOMPARE(w.panel(0), QStringLiteral(" "));
    QCOMPARE(int(s->address()), address.toInt(nullptr, 16));
    QCOMPARE(s->baudRate(), baud.toInt());
    QCOMPARE(s->lineRate(), baud.toInt());
    QVERIFY(w.boxes.isEmpty());
}

void TestEndToEnd::modeTypeAndReadBack() {
    auto sensor = startSensor();
    TestWindow w;
    openOn(w, *sensor);
    SetItemIndex(w->detectionModeCombo, 1);
    w->setDetectionModeButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), QStringLiteral("检测模式配置成功"), kReplyWaitMs);
    QCOMPARE(sensor->reg(0x0001), quint16(1));
    SetItemIndex(w->sensorTypeCombo, 1);
    w->setSensorTypeButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), QStringLiteral("传感器类型配置成功"), kReplyWaitMs);
    QCOMPARE(sensor->reg(0x0002), quint16(1));

    sensor->setReg(0x0000, 30);
    SetItemIndex(w->detectionModeCombo, 0);
    SetItemIndex(w->sensorTypeCombo, 0);
    w->readConfigButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w->totalFloorsEdit->text(), QStringLiteral("30"), kReplyWaitMs);
    QCOMPARE(ItemIndex(w->detectionModeCombo), 1);
    QCOMPARE(ItemIndex(w->sensorTypeCombo), 1);
    // The first write went behind a status read, which learned that the line does not echo.
    QCOMPARE(w->session->line().receivedCount(), 4);
}

void TestEndToEnd::pollingShowsTheCar() {
    auto sensor = startSensor();
    sensor->setCar(0, true);
    TestWindow w;
    openOn(w, *sensor);
    w->pollStartButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w->currentFloorValue->text(), QStringLiteral("-2"), kReplyWaitMs);
    QCOMPARE(w->runningStateValue->text(), QStringLiteral("停止"));
    sensor->setCar(5, true);
    QTRY_COMPARE_WITH_TIMEOUT(w->currentFloorValue->text(), QStringLiteral("4"), kReplyWaitMs);
    const QColor indicator = w->replyIndicator->brushColor();
    QTRY_VERIFY_WITH_TIMEOUT(w->replyIndicator->brushColor() != indicator, kReplyWaitMs);
    w->pollStopButton->click();
}

void TestEndToEnd::upload_data() {
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");
    QTest::addColumn<QList<qint16>>("table"); // the sensor's floors afterwards, layer 0 up
    QTest::newRow("22 layers") << -2 << 20
                               << QList<qint16>{-2, -1, 1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    QTest::newRow("90 layers") << -10 << 80
                               << QList<qint16>{-10, -9, -8, -7, -6, -5, -4, -3, -2, -1, 1,  2,  3,
                                                4,   5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                                17,  18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                                30,  31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
                                                43,  44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55,
                                                56,  57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68,
                                                69,  70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80};
}

void TestEndToEnd::upload() {
    QFETCH(int, lowest);
    QFETCH(int, highest);
    QFETCH(QList<qint16>, table);
    const int layers = int(table.size());
    VirtualSensor::Options o;
    o.floors = 5;
    o.table = QList<qint16>(90, 7);
    auto sensor = startSensor(o);
    TestWindow w;
    openOn(w, *sensor);
    w->lowestFloorEdit->setText(QString::number(lowest));
    w->highestFloorEdit->setText(QString::number(highest));
    w->generateTableButton->click();
    QCOMPARE(w->totalFloorsEdit->text(), QString::number(layers));
    w->uploadButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), QStringLiteral(" 楼层配置完成！"), 15000);
    QCOMPARE(w->session->upload().state().acknowledged, int(layers));
    QCOMPARE(int(sensor->reg(0x0000)), layers);
    QCOMPARE(sensorTable(*sensor, layers), table);
    // Nothing past the table was written.
    if (layers < VirtualSensor::kLayers) QCOMPARE(sensor->reg(quint16(0x20 + layers)), quint16(7));
    // Polling now shows the new floor numbers.
    sensor->setCar(1, true);
    w->pollOnceButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w->currentFloorValue->text(), QString::number(table[1]),
                              kReplyWaitMs);
}

// A poll clicked while the upload runs waits its turn until the upload's own blocks are done;
// the sensor never hears a request while another awaits its answer.
void TestEndToEnd::pollDuringUpload() {
    VirtualSensor::Options o;
    o.table = QList<qint16>(90, 7);
    auto sensor = startSensor(o);
    TestWindow w;
    openOn(w, *sensor);
    QList<QByteArray> heard;
    int requests = 0;
    int replies = 0;
    int blocks = 0;
    bool overlapped = false;
    // The poll is clicked the moment the sensor hears the second of four blocks: at wire
    // speed the whole upload may pass between two looks of a waiting test.
    connect(sensor.get(), &VirtualSensor::requestReceived, this, [&](const QByteArray& f) {
        overlapped = overlapped || requests != replies;
        ++requests;
        heard << f;
        if (f.size() > 1 && quint8(f.at(1)) == 0x10 && ++blocks == 2) {
            QCOMPARE(w->session->upload().state().acknowledged, 10);
            w->pollOnceButton->click();
        }
    });
    connect(sensor.get(), &VirtualSensor::replySent, this, [&] { ++replies; });
    w->lowestFloorEdit->setText(QStringLiteral("1"));
    w->highestFloorEdit->setText(QStringLiteral("40"));
    w->generateTableButton->click();
    // The poll's answer clears the panel moments after the upload's end was shown there: what
    // was shown is read from the signal, not from the panel at one instant.
    QSignalSpy shown(w->session, &SensorSession::outcomeShown);
    w->uploadButton->click();
    // The car stands at layer 0, which the first block made floor 1.
    QTRY_COMPARE_WITH_TIMEOUT(w->currentFloorValue->text(), QStringLiteral("1"), kReplyWaitMs * 3);
    const QStringList texts = SpiedTexts(shown);
    const QString done = QStringLiteral(" 楼层配置完成！");
    QCOMPARE(texts.mid(texts.indexOf(done)), (QStringList{done, QStringLiteral(" ")}));
    QList<qint16> floors;
    for (qint16 f = 1; f <= 40; ++f)
        floors << f;
    QCOMPARE(sensorTable(*sensor, 41), floors + QList<qint16>{7});
    QVERIFY(!overlapped);
    QCOMPARE(heard.last(), Hex("010300030002340B"));
}

// With polling on, a command clicked right after a poll's reply waits until that reply has
// been taken, then goes out and takes effect, through an echoing adapter too.
void TestEndToEnd::commandRightAfterAPoll_data() {
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("request");
    for (const bool echo : {false, true}) {
        const QString line = echo ? QStringLiteral("echoing adapter: ") : QString();
        QTest::newRow(qPrintable(line + QStringLiteral("upload")))
            << echo << "uploadButton" << WithCrc(Hex("010600000005"));
        QTest::newRow(qPrintable(line + QStringLiteral("read-back")))
            << echo << "readConfigButton" << WithCrc(Hex("010300000003"));
        QTest::newRow(qPrintable(line + QStringLiteral("mode")))
            << echo << "setDetectionModeButton" << WithCrc(Hex("010600010001"));
    }
}

void TestEndToEnd::commandRightAfterAPoll() {
    QFETCH(bool, echo);
    QFETCH(QString, command);
    QFETCH(QByteArray, request);
    VirtualSensor::Options o;
    o.echo = echo;
    o.mode = 1;
    o.type = 1;
    o.floors = 30;
    o.table = QList<qint16>(90, 7);
    auto sensor = startSensor(o);
    TestWindow w;
    openOn(w, *sensor);
    w->lowestFloorEdit->setText(QStringLiteral("1"));
    w->highestFloorEdit->setText(QStringLiteral("5"));
    w->generateTableButton->click();
    SetItemIndex(w->detectionModeCombo, 1);
    QPushButton* button = w->findChild<QPushButton*>(command);
    QMetaObject::Connection clickOnce;
    clickOnce = connect(sensor.get(), &VirtualSensor::replySent, this, [&] {
        disconnect(clickOnce);
        QTimer::singleShot(20, button, &QPushButton::click);
    });

    w->pollStartButton->click();

    if (command == QLatin1String("uploadButton")) {
        QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), QStringLiteral(" 楼层配置完成！"), 4 * kReplyWaitMs);
        QCOMPARE(sensorTable(*sensor, 6), (QList<qint16>{1, 2, 3, 4, 5, 7}));
        QCOMPARE(int(sensor->reg(0x0000)), 5);
    } else if (command == QLatin1String("readConfigButton")) {
        QTRY_COMPARE_WITH_TIMEOUT(w->totalFloorsEdit->text(), QStringLiteral("30"), kReplyWaitMs);
        QCOMPARE(ItemIndex(w->detectionModeCombo), 1);
        QCOMPARE(ItemIndex(w->sensorTypeCombo), 1);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), QStringLiteral("检测模式配置成功"), kReplyWaitMs);
    }
    QVERIFY(!w->session->pollTimer().isActive());
    // The car stands at layer 0, whose floor the sensor's table gives as 7.
    QCOMPARE(w->currentFloorValue->text(), QStringLiteral("7"));
    // The command went out only once the status reply was in.
    const QByteArray statusRequest = Hex("010300030002340B");
    const QByteArray statusReply = WithCrc(Hex("01030400000007"));
    const QStringList log = w.logLines();
    const qsizetype replyAt =
        log.indexOf(ReceivedLine(echo ? statusRequest + statusReply : statusReply));
    QVERIFY2(replyAt >= 0 && log.indexOf(SentLine(request)) > replyAt,
             qPrintable(log.join(QLatin1Char('\n'))));
    QCOMPARE(w->session->lineEcho(), echo ? LineEcho::Present : LineEcho::Absent);
    QVERIFY(w.boxes.isEmpty());
}

// A fault on the line changes nothing the technician reads: bytes that answer nothing are only
// logged, a poll whose reply never arrives whole ends in the no-reply text, noise on an idle
// line leaves the panel as it was, and once the line is clean again the next poll is answered
// as usual.
void TestEndToEnd::lineFaults_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("logLines"); // lines once the fault has shown
    QTest::addColumn<QString>("text"); // the first panel's; empty: as it was
    QTest::newRow("reply with a broken check")
        << int(CorruptReply) << 2
        << " 状态查询无应答（收到的应答校验错误），请检查接线、设备ID和波特率！";
    // A reply that pauses 350 ms arrives as two chunks; neither is a whole frame.
    QTest::newRow("reply split by a pause")
        << int(SplitReply) << 3
        << " 状态查询无应答（应答中途停顿超过 0.3 秒），请检查接线、设备ID和波特率！";
    QTest::newRow("reply never sent") << int(DropReply) << 1
                                      << " 状态查询无应答，请检查接线、设备ID和波特率！";
    QTest::newRow("noise on an idle line") << int(Noise) << 1 << "";
}

void TestEndToEnd::lineFaults() {
    QFETCH(int, fault);
    QFETCH(int, logLines);
    QFETCH(QString, text);
    const bool polled = !text.isEmpty();
    auto sensor = startSensor();
    sensor->setCar(0, true);
    TestWindow w;
    openOn(w, *sensor);

    switch (fault) {
    case CorruptReply:
        sensor->setCorruptEvery(1);
        break;
    case SplitReply:
        sensor->setPauseEvery(1);
        break;
    case DropReply:
        sensor->setDropEvery(1);
        break;
    default:
        break;
    }
    QByteArray noise;
    if (fault == Noise) {
        connect(sensor.get(), &VirtualSensor::noiseSent, this,
                [&](const QByteArray& bytes) { noise = bytes; });
        sensor->sendNoise();
    } else {
        w->pollOnceButton->click();
    }
    const QString panel = w.panel(0);
    if (polled) {
        QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), text, kReplyWaitMs);
        QCOMPARE(w.logLines().size(), logLines);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(w.logLines().size(), logLines, kReplyWaitMs);
        // The tool logs the noise as it came, in one chunk, and says nothing of it.
        QCOMPARE(w.logLines(), QStringList{ReceivedLine(noise)});
        QCOMPARE(w.panel(0), panel);
    }
    QCOMPARE(w->receivedCountEdit->text(), QStringLiteral("0"));
    QCOMPARE(w->currentFloorValue->text(), QStringLiteral("88"));

    sensor->setCorruptEvery(0);
    sensor->setPauseEvery(0);
    sensor->setDropEvery(0);
    w->pollOnceButton->click();
    QVERIFY(waitForReplies(w, 1));
    QCOMPARE(w->currentFloorValue->text(), QStringLiteral("-2"));
    QCOMPARE(w.panel(0), QStringLiteral(" "));
}

void TestEndToEnd::hangUp() {
    auto sensor = startSensor();
    TestWindow w;
    openOn(w, *sensor);
    sensor->hangUp();
    w->pollOnceButton->click(); // a write on the dead line makes it show at the latest
    QTRY_VERIFY_WITH_TIMEOUT(!w->session->port().isOpen(), kReplyWaitMs);
    QCOMPARE(w->portButton->text(), QStringLiteral("打开串口"));
    QCOMPARE(w.boxes.size(), 1);
    QCOMPARE(w.boxes[0].text, QStringLiteral("串口连接已断开，请检查连接"));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
