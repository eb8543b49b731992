// The virtual sensor seen from the tool's own port layer: CommPort opens the published port
// by name, as the program does, and talks MODBUS RTU to the sensor over the pseudo-terminal.

#include "common/errors.h"
#include "device/sensorline.h"
#include "protocol/linereader.h"
#include "serial/commport.h"
#include "serial/portlist.h"
#include "virtual_sensor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Long enough for CommPort's 300 ms chunk silence after any reply the sensor would send.
constexpr int kReplyWaitMs = 1500;
constexpr int kNoReplyWaitMs = 700;

// CRC-16/MODBUS bit by bit, independent of the table-driven one under test.
quint16 crc16(const QByteArray& bytes) {
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Bytes with their CRC appended, low byte first.
QByteArray withCrc(QByteArray bytes) {
    const quint16 crc = crc16(bytes);
    bytes.append(char(crc & 0xFF));
    bytes.append(char(crc >> 8));
    return bytes;
}

QByteArray framed(const char* text) {
    return withCrc(hex(text));
}

bool crcHolds(const QByteArray& frame) {
    return frame.size() >= 4 && withCrc(frame.left(frame.size() - 2)) == frame;
}

// The master's side of these tests: the tool's port, with what it hears cut into chunks as the
// tool's line cuts what answers nothing (at its silence, or its chunk limit), so that a reply
// arrives as one piece to look at.
class ChunkPort : public QObject {
    Q_OBJECT
  public:
    ChunkPort() {
        silence_.setSingleShot(true);
        silence_.setTimerType(Qt::PreciseTimer);
        silence_.setInterval(SensorLine::kChunkSilenceMs);
        connect(&silence_, &QTimer::timeout, this, [this] { pass(chunks_.endChunk()); });
        connect(&port_, &CommPort::bytesArrived, this, [this](const QByteArray& bytes) {
            pass(chunks_.arrive(bytes));
            silence_.start();
        });
        connect(&port_, &CommPort::lineFault, this, &ChunkPort::lineFault);
    }
    void open(const QString& name, qint32 rate) { port_.open(name, rate); }
    bool write(const QByteArray& bytes) { return port_.write(bytes); }
    void setBaudRate(qint32 rate) { port_.setRate(rate); }
    bool isOpen() const { return port_.isOpen(); }

  signals:
    void receiveData(const QByteArray& chunk);
    void lineFault();

  private:
    void pass(const LineReader::Event& event) {
        for (const QByteArray& chunk : event.logged)
            emit receiveData(chunk);
    }

    CommPort port_;
    QTimer silence_;
    // Reads nothing against a request: it only gathers and cuts.
    LineReader chunks_;
};

} // namespace

class TestVirtualSensor : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();

    void publishesPortUntilStopped();
    void refusesSecondSensorOfSameName();
    void replacesLinkLeftByKilledSensor();

    void ownCrc_data();
    void ownCrc();
    void answersRequests_data();
    void answersRequests();
    void leadBytesAndCollisions();
    void requestInPieces_data();
    void requestInPieces();
    void replyAtAnotherRateIsGarbled();
    void echoesRequestsAheadOfReplies();
    void newSettingActsAfterAcknowledgement_data();
    void newSettingActsAfterAcknowledgement();

    void carShowsFloorOfItsLayer_data();
    void carShowsFloorOfItsLayer();
    void carTravelsLayerByLayer();
    void skippedLayerAndStandingState_data();
    void skippedLayerAndStandingState();

    void injectedFaults_data();
    void injectedFaults();
    void hangUpReachesProgram();

  private:
    // Starts a sensor with the car held at layer 0 and opens the program's port on it.
    void startPair(VirtualSensor::Options options = {});
    // Writes a request and returns the first chunk the program receives, or empty.
    QByteArray exchange(const QByteArray& request, int waitMs = kReplyWaitMs);

    QTemporaryDir runtime_;
    std::unique_ptr<VirtualSensor> sensor_;
    std::unique_ptr<ChunkPort> port_;
};

void TestVirtualSensor::initTestCase() {
    QVERIFY(runtime_.isValid());
    // A directory that does not exist yet, so the sensor has to create the whole path; and
    // none shared with a simulator that may be running on this machine.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.filePath(QStringLiteral("run"))));
}

void TestVirtualSensor::cleanup() {
    port_.reset();
    sensor_.reset();
}

void TestVirtualSensor::startPair(VirtualSensor::Options options) {
    options.carStill = true;
    sensor_ = std::make_unique<VirtualSensor>(options);
    QString error;
    QVERIFY2(sensor_->start(&error), qPrintable(error));
    port_ = std::make_unique<ChunkPort>();
    try {
        port_->open(sensor_->portName(), VirtualSensor::rateOfIndex(options.baudIndex));
    } catch (const PortError& e) {
        QFAIL(qPrintable(e.text()));
    }
}

QByteArray TestVirtualSensor::exchange(const QByteArray& request, int waitMs) {
    QSignalSpy chunks(port_.get(), &ChunkPort::receiveData);
    if (!port_->write(request)) return QByteArray("write failed");
    if (!chunks.wait(waitMs)) return {};
    return chunks.first().first().toByteArray();
}

void TestVirtualSensor::publishesPortUntilStopped() {
    VirtualSensor::Options options;
    options.name = QStringLiteral("SIMPUB");
    auto sensor = std::make_unique<VirtualSensor>(options);
    QString error;
    QVERIFY2(sensor->start(&error), qPrintable(error));

    const QString link = VirtualPortsDir() + QStringLiteral("/SIMPUB");
    QCOMPARE(sensor->linkPath(), link);
    QCOMPARE(QFileInfo(link).symLinkTarget(), sensor->slavePath());
    // The tool trusts only a private directory; both created levels must be private.
    for (const QString& dir : {VirtualPortsDir(), runtime_.filePath(QStringLiteral("run"))}) {
        struct stat st {};
        QCOMPARE(lstat(QFile::encodeName(dir).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
    }
    QVERIFY(VirtualPortNames().contains(QStringLiteral("SIMPUB")));
    QCOMPARE(ResolvePortName(QStringLiteral("SIMPUB")), sensor->slavePath());

    sensor.reset();
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(!VirtualPortNames().contains(QStringLiteral("SIMPUB")));
}

void TestVirtualSensor::refusesSecondSensorOfSameName() {
    VirtualSensor first({});
    QVERIFY(first.start());
    const QString target = QFileInfo(first.linkPath()).symLinkTarget();

    VirtualSensor second({});
    QString error;
    QVERIFY(!second.start(&error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!second.isRunning());
    // The failed start must not have taken the first sensor's port away.
    QCOMPARE(QFileInfo(first.linkPath()).symLinkTarget(), target);
    second.stop();
    QCOMPARE(QFileInfo(first.linkPath()).symLinkTarget(), target);
}

void TestVirtualSensor::replacesLinkLeftByKilledSensor() {
    QVERIFY(QDir().mkpath(VirtualPortsDir()));
    const QString link = VirtualPortsDir() + QStringLiteral("/SIMSTALE");
    QFile::remove(link);
    QVERIFY(QFile::link(QStringLiteral("/dev/pts/no-such-terminal"), link));

    VirtualSensor::Options options;
    options.name = QStringLiteral("SIMSTALE");
    VirtualSensor sensor(options);
    QString error;
    QVERIFY2(sensor.start(&error), qPrintable(error));
    QCOMPARE(QFileInfo(link).symLinkTarget(), sensor.slavePath());
}

void TestVirtualSensor::answersRequests_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<qint32>("lineRate");
    QTest::addColumn<QByteArray>("reply"); // empty: none may come
    QTest::addColumn<int>("checkedReg");   // -1: none
    QTest::addColumn<int>("regAfter");

    const qint32 r = 9600;
    // Reads. The car stands at layer 0, whose floor -2 shows as its low byte.
    QTest::newRow("read run state and floor")
        << hex("01 03 00 03 00 02 34 0B") << r << framed("01 03 04 00 00 00 FE") << -1 << 0;
    QTest::newRow("read floors, mode, type")
        << hex("01 03 00 00 00 03 05 CB") << r << framed("01 03 06 00 16 00 00 00 00") << -1 << 0;
    QTest::newRow("read address and rate")
        << framed("01 03 00 10 00 02") << r << framed("01 03 04 00 01 00 03") << -1 << 0;
    QTest::newRow("read table start, signed")
        << framed("01 03 00 20 00 03") << r << framed("01 03 06 FF FE FF FF 00 01") << -1 << 0;
    QTest::newRow("read last layer")
        << framed("01 03 00 79 00 01") << r << framed("01 03 02 00 58") << -1 << 0;
    QTest::newRow("read across a gap")
        << framed("01 03 00 04 00 02") << r << framed("01 83 02") << -1 << 0;
    QTest::newRow("read undefined register")
        << framed("01 03 00 05 00 01") << r << framed("01 83 02") << -1 << 0;
    QTest::newRow("read past the table")
        << framed("01 03 00 78 00 03") << r << framed("01 83 02") << -1 << 0;
    QTest::newRow("read zero registers")
        << framed("01 03 00 00 00 00") << r << framed("01 83 03") << -1 << 0;
    QTest::newRow("read 126 registers")
        << framed("01 03 00 20 00 7E") << r << framed("01 83 03") << -1 << 0;

    // Single writes: echoed when taken, and the value is stored.
    QTest::newRow("write floors") << hex("01 06 00 00 00 16 08 04") << r
                                  << hex("01 06 00 00 00 16 08 04") << 0x0000 << 22;
    QTest::newRow("write floors 90")
        << framed("01 06 00 00 00 5A") << r << framed("01 06 00 00 00 5A") << 0x0000 << 90;
    QTest::newRow("write mode 1") << framed("01 06 00 01 00 01") << r << framed("01 06 00 01 00 01")
                                  << 0x0001 << 1;
    QTest::newRow("write type 1") << framed("01 06 00 02 00 01") << r << framed("01 06 00 02 00 01")
                                  << 0x0002 << 1;
    QTest::newRow("write floors 0")
        << framed("01 06 00 00 00 00") << r << framed("01 86 03") << 0x0000 << 22;
    QTest::newRow("write floors 91")
        << framed("01 06 00 00 00 5B") << r << framed("01 86 03") << 0x0000 << 22;
    QTest::newRow("write mode 2") << framed("01 06 00 01 00 02") << r << framed("01 86 03")
                                  << 0x0001 << 0;
    QTest::newRow("write type 2") << framed("01 06 00 02 00 02") << r << framed("01 86 03")
                                  << 0x0002 << 0;
    QTest::newRow("write address 0")
        << framed("01 06 00 10 00 00") << r << framed("01 86 03") << 0x0010 << 1;
    QTest::newRow("write address 248")
        << framed("01 06 00 10 00 F8") << r << framed("01 86 03") << 0x0010 << 1;
    QTest::newRow("write rate index 8")
        << framed("01 06 00 11 00 08") << r << framed("01 86 03") << 0x0011 << 3;
    QTest::newRow("write run state")
        << framed("01 06 00 03 00 01") << r << framed("01 86 02") << 0x0003 << 0;
    QTest::newRow("write a layer singly")
        << framed("01 06 00 20 00 05") << r << framed("01 86 02") << 0x0020 << 0xFFFE;

    // Block writes, only into the table.
    QTest::newRow("write two layers") << hex("01 10 00 34 00 02 04 00 13 00 14 00 82") << r
                                      << framed("01 10 00 34 00 02") << 0x0035 << 0x14;
    QTest::newRow("write last layer negative") << framed("01 10 00 79 00 01 02 FF FD") << r
                                               << framed("01 10 00 79 00 01") << 0x0079 << 0xFFFD;
    QTest::newRow("write before the table") << framed("01 10 00 1F 00 02 04 00 01 00 02") << r
                                            << framed("01 90 02") << 0x0020 << 0xFFFE;
    QTest::newRow("write past the table")
        << framed("01 10 00 79 00 02 04 00 01 00 02") << r << framed("01 90 02") << 0x0079 << 0x58;
    QTest::newRow("write with wrong byte count")
        << framed("01 10 00 20 00 02 03 00 01 00") << r << framed("01 90 03") << 0x0020 << 0xFFFE;

    QTest::newRow("unknown function")
        << framed("01 04 00 00 00 01") << r << framed("01 84 01") << -1 << 0;

    // Broadcasts find a sensor whose address or rate is unknown; nothing else is answered.
    QTest::newRow("broadcast rate")
        << hex("00 03 00 11 00 01 D5 DE") << r << hex("00 03 02 00 03 C5 85") << -1 << 0;
    QTest::newRow("broadcast address")
        << hex("00 03 00 10 00 01 84 1E") << r << framed("00 03 02 00 01") << -1 << 0;
    QTest::newRow("broadcast other read")
        << framed("00 03 00 00 00 01") << r << QByteArray() << -1 << 0;
    QTest::newRow("broadcast two registers")
        << framed("00 03 00 10 00 02") << r << QByteArray() << -1 << 0;
    QTest::newRow("broadcast write")
        << framed("00 06 00 00 00 05") << r << QByteArray() << 0x0000 << 22;

    // Silence.
    QTest::newRow("other address") << framed("02 03 00 00 00 01") << r << QByteArray() << -1 << 0;
    QTest::newRow("bad CRC") << hex("01 03 00 03 00 02 34 0C") << r << QByteArray() << -1 << 0;
    QTest::newRow("bad CRC on a write")
        << hex("01 06 00 01 00 01 00 00") << r << QByteArray() << 0x0001 << 0;
    QTest::newRow("wrong rate") << hex("01 03 00 00 00 03 05 CB") << 19200 << QByteArray() << -1
                                << 0;
    QTest::newRow("write at wrong rate")
        << framed("01 06 00 01 00 01") << 4800 << QByteArray() << 0x0001 << 0;
}

void TestVirtualSensor::answersRequests() {
    QFETCH(QByteArray, request);
    QFETCH(qint32, lineRate);
    QFETCH(QByteArray, reply);
    QFETCH(int, checkedReg);
    QFETCH(int, regAfter);

    startPair();
    port_->setBaudRate(lineRate);
    QCOMPARE(exchange(request, reply.isEmpty() ? kNoReplyWaitMs : kReplyWaitMs).toHex(' '),
             reply.toHex(' '));
    if (checkedReg >= 0) QCOMPARE(sensor_->reg(quint16(checkedReg)), quint16(regAfter));

    // Whatever happened, the line is in step again for the next request.
    port_->setBaudRate(9600);
    QCOMPARE(exchange(framed("01 03 00 11 00 01")).toHex(' '), framed("01 03 02 00 03").toHex(' '));
}

// An echoing line hands every request back whole, ahead of its reply and in the same chunk;
// a request the sensor does not answer still comes back.
void TestVirtualSensor::echoesRequestsAheadOfReplies() {
    VirtualSensor::Options options;
    options.echo = true;
    startPair(options);
    const QByteArray status = hex("01 03 00 03 00 02 34 0B");
    QCOMPARE(exchange(status).toHex(' '), (status + framed("01 03 04 00 00 00 FE")).toHex(' '));
    const QByteArray other = framed("02 03 00 00 00 01");
    QCOMPARE(exchange(other, kNoReplyWaitMs).toHex(' '), other.toHex(' '));
    QCOMPARE(sensor_->counters().echoedBytes, int(status.size() + other.size()));
}

// Lead bytes stand right in front of every reply, in its burst; a request that arrives while
// a reply is still going out is a collision on a two-wire bus, and is counted and reported.
void TestVirtualSensor::leadBytesAndCollisions() {
    VirtualSensor::Options options;
    options.leadBytes = hex("00 FF");
    options.baudIndex = 0; // 1200 baud: a reply takes long enough to be talked over
    startPair(options);
    const QByteArray status = hex("01 03 00 03 00 02 34 0B");
    QCOMPARE(exchange(status).toHex(' '),
             (hex("00 FF") + framed("01 03 04 00 00 00 FE")).toHex(' '));
    QCOMPARE(sensor_->counters().collisions, 0);

    // The next reply stops for a second after its third byte; the master talks meanwhile.
    sensor_->setPauseEvery(1, 1000);
    QSignalSpy collisions(sensor_.get(), &VirtualSensor::collision);
    QSignalSpy replies(sensor_.get(), &VirtualSensor::replySent);
    QSignalSpy chunks(port_.get(), &ChunkPort::receiveData);
    QVERIFY(port_->write(status));
    QVERIFY(chunks.wait(kReplyWaitMs));
    QCOMPARE(chunks.first().first().toByteArray().toHex(' '), hex("00 FF 01").toHex(' '));
    QVERIFY(port_->write(status));
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, 2 * kReplyWaitMs);
    QCOMPARE(collisions.size(), 1);
    QCOMPARE(collisions.first().first().toByteArray(), status);
    QCOMPARE(sensor_->counters().collisions, 1);
}

void TestVirtualSensor::requestInPieces_data() {
    QTest::addColumn<QByteArrayList>("pieces"); // written one after another
    QTest::addColumn<int>("gapMs");             // between the pieces
    QTest::addColumn<bool>("answered");

    const QByteArray request = hex("01 03 00 00 00 03 05 CB");
    QTest::newRow("request in two pieces")
        << QByteArrayList{request.left(3), request.mid(3)} << 5 << true;
    QTest::newRow("request byte by byte") << [&request] {
        QByteArrayList bytes;
        for (char c : request)
            bytes << QByteArray(1, c);
        return bytes;
    }() << 2 << true;
    // A long silence inside a frame means its start was lost.
    QTest::newRow("long silence inside")
        << QByteArrayList{request.left(3), request.mid(3)} << 300 << false;
    QTest::newRow("garbage glued before") << QByteArrayList{hex("FF") + request} << 0 << false;
    QTest::newRow("after a broken frame")
        << QByteArrayList{hex("01 03 00 03 00 02 34 0C"), request} << 30 << true;
}

void TestVirtualSensor::requestInPieces() {
    QFETCH(QByteArrayList, pieces);
    QFETCH(int, gapMs);
    QFETCH(bool, answered);

    startPair();
    const QByteArray reply = framed("01 03 06 00 16 00 00 00 00");
    QSignalSpy chunks(port_.get(), &ChunkPort::receiveData);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) QTest::qWait(gapMs);
        QVERIFY(port_->write(pieces[i]));
    }
    if (answered) {
        QVERIFY(chunks.wait(kReplyWaitMs));
        QCOMPARE(chunks.first().first().toByteArray().toHex(' '), reply.toHex(' '));
    } else {
        QVERIFY(!chunks.wait(kNoReplyWaitMs));
    }
    // The receiver is in step again either way.
    QCOMPARE(exchange(hex("01 03 00 00 00 03 05 CB")).toHex(' '), reply.toHex(' '));
}

void TestVirtualSensor::replyAtAnotherRateIsGarbled() {
    VirtualSensor::Options options;
    options.turnaroundMs = 200;
    startPair(options);
    // The program changes its rate between its request and the reply.
    QSignalSpy heard(sensor_.get(), &VirtualSensor::requestReceived);
    QSignalSpy chunks(port_.get(), &ChunkPort::receiveData);
    QVERIFY(port_->write(hex("01 03 00 00 00 03 05 CB")));
    QVERIFY(heard.wait(kReplyWaitMs));
    port_->setBaudRate(19200);
    QVERIFY(chunks.wait(kReplyWaitMs));
    QVERIFY(chunks.first().first().toByteArray() != framed("01 03 06 00 16 00 00 00 00"));
    QCOMPARE(sensor_->repliesSent(), 1);
    QCOMPARE(sensor_->validRepliesSent(), 0);
}

void TestVirtualSensor::newSettingActsAfterAcknowledgement_data() {
    QTest::addColumn<QByteArray>("write");
    QTest::addColumn<quint8>("newAddress");
    QTest::addColumn<qint32>("newRate");

    QTest::newRow("address 7") << framed("01 06 00 10 00 07") << quint8(7) << 9600;
    QTest::newRow("address 247") << framed("01 06 00 10 00 F7") << quint8(247) << 9600;
    QTest::newRow("rate 38400") << framed("01 06 00 11 00 05") << quint8(1) << 38400;
    QTest::newRow("rate 1200") << framed("01 06 00 11 00 00") << quint8(1) << 1200;
}

void TestVirtualSensor::newSettingActsAfterAcknowledgement() {
    QFETCH(QByteArray, write);
    QFETCH(quint8, newAddress);
    QFETCH(qint32, newRate);

    startPair();
    // Acknowledged as before: old address in the echo, at the old rate.
    QCOMPARE(exchange(write).toHex(' '), write.toHex(' '));
    QCOMPARE(sensor_->address(), newAddress);
    QCOMPARE(sensor_->baudRate(), newRate);

    const QByteArray oldRead = framed("01 03 00 00 00 01");
    const QByteArray newRead = withCrc(QByteArray(1, char(newAddress)) + hex("03 00 00 00 01"));
    const QByteArray newReply = withCrc(QByteArray(1, char(newAddress)) + hex("03 02 00 16"));

    if (newAddress != 1) {
        QCOMPARE(exchange(oldRead, kNoReplyWaitMs), QByteArray());
    } else {
        // The old rate is no longer heard.
        QCOMPARE(exchange(oldRead, kNoReplyWaitMs), QByteArray());
        port_->setBaudRate(newRate);
    }
    QCOMPARE(exchange(newRead).toHex(' '), newReply.toHex(' '));
    // The broadcast look-up reports the new setting.
    QCOMPARE(exchange(hex("00 03 00 10 00 01 84 1E")).toHex(' '),
             withCrc(hex("00 03 02 00") + QByteArray(1, char(newAddress))).toHex(' '));
}

void TestVirtualSensor::carShowsFloorOfItsLayer_data() {
    QTest::addColumn<int>("layer");
    QTest::addColumn<QByteArray>("upload"); // written before the read, if any
    QTest::addColumn<QByteArray>("reply");  // of reading 0x0003..0x0004

    QTest::newRow("lowest basement") << 0 << QByteArray() << framed("01 03 04 00 00 00 FE");
    QTest::newRow("upper basement") << 1 << QByteArray() << framed("01 03 04 00 00 00 FF");
    QTest::newRow("ground floor") << 2 << QByteArray() << framed("01 03 04 00 00 00 01");
    QTest::newRow("top of 22") << 21 << QByteArray() << framed("01 03 04 00 00 00 14");
    QTest::newRow("renumbered to 5")
        << 3 << framed("01 10 00 22 00 02 04 00 04 00 05") << framed("01 03 04 00 00 00 05");
    QTest::newRow("renumbered to -3")
        << 0 << framed("01 10 00 20 00 01 02 FF FD") << framed("01 03 04 00 00 00 FD");
    QTest::newRow("renumbered to 300")
        << 4 << framed("01 10 00 24 00 01 02 01 2C") << framed("01 03 04 00 00 00 2C");
}

void TestVirtualSensor::carShowsFloorOfItsLayer() {
    QFETCH(int, layer);
    QFETCH(QByteArray, upload);
    QFETCH(QByteArray, reply);

    startPair();
    sensor_->setCar(layer, true);
    if (!upload.isEmpty()) QCOMPARE(exchange(upload).size(), 8);
    QCOMPARE(exchange(hex("01 03 00 03 00 02 34 0B")).toHex(' '), reply.toHex(' '));
}

void TestVirtualSensor::carTravelsLayerByLayer() {
    VirtualSensor::Options options;
    options.floors = 4;
    options.travelMs = 40;
    options.stopMs = 60;
    options.seed = 7;
    VirtualSensor sensor(options);
    QVERIFY(sensor.start());

    // Watch it long enough for several trips; every change must be one layer in the
    // direction the run state announced, and the display must follow the layer.
    const QList<qint16> table = {-2, -1, 1, 2}; // the default table's first four layers
    int layer = sensor.carLayer();
    VirtualSensor::RunState state = sensor.runState();
    QSet<int> statesSeen;
    QSet<int> layersSeen{layer};
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2500) {
        QTest::qWait(5);
        const int now = sensor.carLayer();
        QVERIFY(now >= 0 && now < 4);
        if (now != layer) {
            QCOMPARE(now - layer, state == VirtualSensor::Up ? 1 : -1);
            QVERIFY(state != VirtualSensor::Stopped);
        }
        layer = now;
        state = sensor.runState();
        statesSeen << state;
        layersSeen << layer;
        QCOMPARE(sensor.reg(VirtualSensor::kRegRunState), quint16(state));
        QCOMPARE(sensor.reg(VirtualSensor::kRegCurrentFloor), quint16(table[layer]) & 0xFF);
    }
    QCOMPARE(statesSeen.size(), 3);
    QVERIFY(layersSeen.size() >= 3);

    // Held still, it stays where it is put.
    sensor.setCar(2, true);
    QTest::qWait(300);
    QCOMPARE(sensor.carLayer(), 2);
    QCOMPARE(sensor.runState(), VirtualSensor::Stopped);
}

// A layer the sensor never counts keeps showing the floor the car came from; standing at a
// target, the car shows 停止, its next trip's direction, or the one it came with.
void TestVirtualSensor::skippedLayerAndStandingState_data() {
    using Standing = VirtualSensor::Options::Standing;
    QTest::addColumn<Standing>("standing");
    QTest::addColumn<int>("atTop");    // the state shown standing at the top
    QTest::addColumn<int>("atBottom"); // and at the bottom
    QTest::newRow("stopped") << Standing::Stopped << 0 << 0;
    QTest::newRow("next trip") << Standing::NextTrip << 2 << 1;
    QTest::newRow("last trip") << Standing::LastTrip << 1 << 2;
}

void TestVirtualSensor::skippedLayerAndStandingState() {
    QFETCH(VirtualSensor::Options::Standing, standing);
    QFETCH(int, atTop);
    QFETCH(int, atBottom);
    VirtualSensor::Options options;
    options.floors = 5; // -2 -1 1 2 3
    options.carTargets = {4, 0};
    options.travelMs = 30;
    options.stopMs = 120;
    options.skippedLayers = {2};
    options.standing = standing;
    VirtualSensor sensor(options);
    QList<int> stops;
    connect(&sensor, &VirtualSensor::carStopped, this, [&] {
        stops << sensor.carLayer();
        QCOMPARE(sensor.reg(VirtualSensor::kRegRunState),
                 quint16(stops.size() % 2 ? atTop : atBottom));
    });
    QVERIFY(sensor.start());
    QSet<int> shown;
    QElapsedTimer clock;
    clock.start();
    while (stops.size() < 4 && clock.elapsed() < 5000) {
        QTest::qWait(5);
        const quint16 floor = sensor.reg(VirtualSensor::kRegCurrentFloor);
        shown << floor;
        if (sensor.carLayer() == 2)
            QCOMPARE(floor, sensor.runState() == VirtualSensor::Down ? quint16(2) : quint16(0xFF));
        if (sensor.runState() != VirtualSensor::Stopped)
            QCOMPARE(sensor.reg(VirtualSensor::kRegRunState), quint16(sensor.runState()));
    }
    QCOMPARE(stops, (QList<int>{4, 0, 4, 0}));
    QVERIFY(!shown.contains(1)); // floor 1, layer 2's
    QVERIFY(shown.contains(0xFE) && shown.contains(3));
}

void TestVirtualSensor::injectedFaults_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("corrupt CRC") << QStringLiteral("corrupt");
    QTest::newRow("drop reply") << QStringLiteral("drop");
    QTest::newRow("pause inside reply") << QStringLiteral("pause");
}

void TestVirtualSensor::injectedFaults() {
    QFETCH(QString, fault);

    startPair();
    if (fault == QLatin1String("corrupt")) sensor_->setCorruptEvery(2);
    if (fault == QLatin1String("drop")) sensor_->setDropEvery(2);
    if (fault == QLatin1String("pause")) sensor_->setPauseEvery(2);

    const QByteArray request = hex("01 03 00 00 00 03 05 CB");
    const QByteArray good = framed("01 03 06 00 16 00 00 00 00");
    // Every second reply is hit; the ones between are sound.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(exchange(request).toHex(' '), good.toHex(' '));

        QSignalSpy chunks(port_.get(), &ChunkPort::receiveData);
        QVERIFY(port_->write(request));
        if (fault == QLatin1String("drop")) {
            QVERIFY(!chunks.wait(kNoReplyWaitMs));
        } else if (fault == QLatin1String("corrupt")) {
            QVERIFY(chunks.wait(kReplyWaitMs));
            const QByteArray got = chunks.first().first().toByteArray();
            QCOMPARE(got.size(), good.size());
            QCOMPARE(got.left(got.size() - 2), good.left(good.size() - 2));
            QVERIFY(!crcHolds(got));
        } else {
            // The pause outlasts the program's chunk silence: the reply arrives in two parts.
            QTRY_COMPARE_WITH_TIMEOUT(chunks.size(), 2, 2 * kReplyWaitMs);
            QCOMPARE(chunks.at(0).first().toByteArray().toHex(' '), good.left(3).toHex(' '));
            QCOMPARE(chunks.at(1).first().toByteArray().toHex(' '), good.mid(3).toHex(' '));
        }
    }
    const int hit = fault == QLatin1String("drop") ? 0 : 2;
    QCOMPARE(sensor_->repliesSent(), 2 + hit);
    QCOMPARE(sensor_->validRepliesSent(), 2);
}

void TestVirtualSensor::hangUpReachesProgram() {
    startPair();
    QCOMPARE(exchange(hex("01 03 00 00 00 03 05 CB")).size(), 11);

    QSignalSpy fault(port_.get(), &ChunkPort::lineFault);
    QSignalSpy hungUp(sensor_.get(), &VirtualSensor::hungUp);
    const QString link = sensor_->linkPath();
    sensor_->hangUp();
    QCOMPARE(hungUp.size(), 1);
    QVERIFY(!sensor_->isRunning());
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(fault.wait(3000));
    QVERIFY(!port_->isOpen());
}

// The sensor's own CRC-16/MODBUS against the published check value and frames as a sensor and
// a MODBUS master exchange them.
void TestVirtualSensor::ownCrc_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("crc");
    QTest::newRow("check value") << QByteArray("123456789") << 0x4B37;
    QTest::newRow("nothing") << QByteArray() << 0xFFFF;
    QTest::newRow("read request") << QByteArray::fromHex("010300000001") << 0x0A84;
    QTest::newRow("status reply") << QByteArray::fromHex("01030400010005") << 0xF06B;
    QTest::newRow("exception reply") << QByteArray::fromHex("018302") << 0xF1C0;
}

void TestVirtualSensor::ownCrc() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, crc);
    QCOMPARE(VirtualSensor::crc16(bytes), quint16(crc));
}

QTEST_GUILESS_MAIN(TestVirtualSensor)
#include "tst_virtualsensor.moc"
