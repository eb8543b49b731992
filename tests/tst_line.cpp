// The owner of the line, on simulated time: one request on the line, the queue and its bound,
// the deadline and what it names, the gap before the next request, the echo settled before a
// write, late replies, the upload as a client whose steps go ahead of the clicks, and every
// request ending once. The window runs as the technician uses it; the far end of the line is
// the test, and time moves only when the test moves it.
#include "fixture.h"

#include "device/sensorsession.h"
#include "serial/portlist.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>

namespace {

using Purpose = SensorRequest::Purpose;

const QString kModeDone = QStringLiteral("检测模式配置成功");
const QString kDone = QStringLiteral(" 楼层配置完成！");
constexpr int kDeadlineMs = SensorLine::kReplyDeadlineMs;
constexpr int kSilenceMs = SensorLine::kChunkSilenceMs;

QByteArray statusRead(quint8 address = 1) {
    return SensorRequest::StatusRead(address).frame;
}
// Stopped at `floor`.
QByteArray statusReply(quint8 address = 1, quint8 floor = 3) {
    return WithCrc(QByteArray(1, char(address)) + Hex("0304000000") + QByteArray(1, char(floor)));
}
QByteArray configRead(quint8 address = 1) {
    return SensorRequest::ConfigurationRead(address).frame;
}
QByteArray configReply(int total = 22) {
    return WithCrc(Hex("010306") + QByteArray(1, char(total >> 8)) +
                   QByteArray(1, char(total & 0xFF)) + Hex("00010000"));
}
QByteArray modeWrite(quint8 address = 1) {
    return WithCrc(QByteArray(1, char(address)) + Hex("0600010001"));
}

// A window on simulated time with its port open and the line known not to echo.
void openQuietLine(TestWindow& w) {
    OpenQuietPort(w);
    w.advance(100);
    w.written();
}

} // namespace

class TestLine : public QObject {
    Q_OBJECT
  private slots:
    void answerTakenAtOnce();
    void nextRequestAfterTheGap_data();
    void nextRequestAfterTheGap();
    void uploadKeepsItsAddress_data();
    void uploadKeepsItsAddress();
    void clicksWaitForTheUpload();
    void queueBound();
    void pollTicksDoNotPileUp();
    void lateReplies_data();
    void lateReplies();
    void echoSettledBeforeEachWrite_data();
    void echoSettledBeforeEachWrite();
    void noiseAcrossTheDeadline();
    void noReplyNamesWhatWasHeard_data();
    void noReplyNamesWhatWasHeard();
    void portClosedUnderRequests();
    void chunkRule_data();
    void chunkRule();
    void logInTrueOrder();
    void searchHearsAnAnswerInPieces_data();
    void searchHearsAnAnswerInPieces();
};

// A reply takes effect as its last byte arrives, not after a silence.
void TestLine::answerTakenAtOnce() {
    TestWindow w(TestWindow::Line::Simulated);
    openQuietLine(w);
    w->pollOnceButton->click();
    w.advance();
    QCOMPARE(w.written(), QList<QByteArray>{statusRead()});
    const QByteArray reply = statusReply(1, 7);
    w.sim->channel.hear(reply.first(4));
    QCOMPARE(w->currentFloorValue->text(), QStringLiteral("88"));
    w.sim->channel.hear(reply.sliced(4));
    QCOMPARE(w->currentFloorValue->text(), QStringLiteral("7"));
    QCOMPARE(w.logLines().mid(w.logLines().size() - 2),
             (QStringList{SentLine(statusRead()), ReceivedLine(reply)}));
    QCOMPARE(w->receivedCountEdit->text(), QStringLiteral("2"));
}

// The next request leaves the MODBUS gap after the answer before it: 3.5 characters up to
// 19200 baud, 1.75 ms above (in whole milliseconds on the line's timers).
void TestLine::nextRequestAfterTheGap_data() {
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("gapMs");
    QTest::newRow("1200") << "1200" << 30;
    QTest::newRow("9600") << "9600" << 4;
    QTest::newRow("19200") << "19200" << 2;
    QTest::newRow("115200") << "115200" << 2;
}

void TestLine::nextRequestAfterTheGap() {
    QFETCH(QString, rate);
    QFETCH(int, gapMs);
    QCOMPARE(SensorLine::InterFrameGapMs(rate.toInt()), gapMs);
    TestWindow w(TestWindow::Line::Simulated);
    OpenQuietPort(w, QStringLiteral("SIM1"), rate);
    w.advance(100);
    w.written();
    w->pollOnceButton->click();
    w->readConfigButton->click();
    w.advance();
    QCOMPARE(w.written(), QList<QByteArray>{statusRead()});
    w.sim->channel.hear(statusReply());
    const qint64 answeredAt = w.sim->clock.now();
    w.advance(gapMs - 1);
    QVERIFY(w.written().isEmpty());
    w.advance(1);
    QCOMPARE(w.sim->channel.writes.size(), 1);
    QCOMPARE(w.sim->channel.writes.first().at - answeredAt, gapMs);
}

// The address is fixed when the upload starts: a field changed or emptied midway is for the
// next command, and every block goes where the total went.
void TestLine::uploadKeepsItsAddress_data() {
    QTest::addColumn<QString>("fieldMidway");
    QTest::newRow("changed to 02") << "02";
    QTest::newRow("emptied") << "";
    QTest::newRow("no address at all") << "zz";
}

void TestLine::uploadKeepsItsAddress() {
    QFETCH(QString, fieldMidway);
    TestWindow w(TestWindow::Line::Simulated);
    openQuietLine(w);
    w->generateTableButton->click(); // the default table, -2 .. 20: 22 layers, three blocks
    w->uploadButton->click();
    w.advance();
    const QList<QByteArray> total = w.written();
    QCOMPARE(total.size(), 1);
    w->addressEdit->setText(fieldMidway);
    w.sim->channel.hear(total.first());
    for (int block = 0; block < 3; ++block) {
        w.advance(10);
        const QList<QByteArray> sent = w.written();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(int(quint8(sent.first().at(0))), 1);
        w.sim->channel.hear(WriteAcknowledgement(sent.first()));
    }
    QCOMPARE(w.panel(0), kDone);
    QVERIFY(w.boxes.isEmpty());
}

// Eight clicks made while the upload's total waits fill the queue; the upload's own blocks go
// ahead of them all the same, and the clicks follow in their order once it is done.
void TestLine::clicksWaitForTheUpload() {
    TestWindow w(TestWindow::Line::Simulated);
    openQuietLine(w);
    w->generateTableButton->click();
    w->uploadButton->click();
    w.advance();
    const QList<QByteArray> total = w.written();
    QCOMPARE(total.size(), 1);
    for (int i = 0; i < 8; ++i)
        w->pollOnceButton->click();
    QCOMPARE(w->session->queuedRequests(), 8);
    QSignalSpy shown(w->session, &SensorSession::outcomeShown);
    w.sim->channel.hear(total.first());
    QList<QByteArray> sent;
    for (int round = 0; round < 3; ++round) {
        w.advance(10);
        const QList<QByteArray> frames = w.written();
        QCOMPARE(frames.size(), 1);
        QCOMPARE(quint8(frames.first().at(1)), quint8(0x10));
        w.sim->channel.hear(WriteAcknowledgement(frames.first()));
    }
    QVERIFY(SpiedTexts(shown).contains(kDone));
    QVERIFY(!SpiedTexts(shown).contains(Texts::QueueFull));
    // Then the eight status reads, one at a time.
    for (int i = 0; i < 8; ++i) {
        w.advance(10);
        QCOMPARE(w.written(), QList<QByteArray>{statusRead()});
        w.sim->channel.hear(statusReply());
    }
}

// Behind the request on the line eight clicks wait; a ninth is refused with a text and sends
// nothing, then or later.
void TestLine::queueBound() {
    TestWindow w(TestWindow::Line::Simulated);
    openQuietLine(w);
    for (int i = 0; i < 10; ++i) {
        w->pollOnceButton->click();
        if (i == 0) w.advance();
    }
    QCOMPARE(w.panel(0), Texts::QueueFull);
    QCOMPARE(w->session->queuedRequests(), 8);
    // A silent sensor: each read waits out its deadline.
    for (int i = 0; i < 12; ++i)
        w.advance(kDeadlineMs + 10);
    QCOMPARE(w.written().size(), 9);
}

// Polling a silent sensor: a tick while the status read still waits is dropped, so the next
// read leaves at the first tick after the deadline, not right behind it.
void TestLine::pollTicksDoNotPileUp() {
    TestWindow w(TestWindow::Line::Simulated);
    openQuietLine(w);
    const qint64 start = w.sim->clock.now();
    w->pollStartButton->click();
    w.advance(7000);
    QList<qint64> at;
    for (const SimChannel::Write& write : w.sim->channel.writes)
        at << write.at - start;
    QCOMPARE(at, (QList<qint64>{1000, 3000, 5000, 7000}));
}

// A reply after its deadline still takes effect while no other request has gone out; once the
// next one is on the line, it is that one's answer that counts, and the late one is only logged.
void TestLine::lateReplies_data() {
    QTest::addColumn<bool>("nextSent");
    QTest::newRow("before the next request") << false;
    QTest::newRow("after the next request") << true;
}

void TestLine::lateReplies() {
    QFETCH(bool, nextSent);
    TestWindow w(TestWindow::Line::Simulated);
    openQuietLine(w);
    w->totalFloorsEdit->setText(QStringLiteral("5"));
    w->readConfigButton->click();
    w.advance();
    QCOMPARE(w.written(), QList<QByteArray>{configRead()});
    w.advance(kDeadlineMs);
    QCOMPARE(w.panel(0), QStringLiteral(" 配置读取无应答，请检查接线、设备ID和波特率！"));
    if (nextSent) {
        w->pollOnceButton->click();
        w.advance(10);
        QCOMPARE(w.written(), QList<QByteArray>{statusRead()});
    }
    w.sim->channel.hear(configReply(22));
    QCOMPARE(w->totalFloorsEdit->text(), nextSent ? QStringLiteral("5") : QStringLiteral("22"));
    if (!nextSent) {
        QCOMPARE(w.panel(0), QStringLiteral(" "));
        return;
    }
    // The status read still awaits its own answer.
    QVERIFY(w->session->lineBusy());
    w.sim->channel.hear(statusReply(1, 9));
    QCOMPARE(w->currentFloorValue->text(), QStringLiteral("9"));
}

// The line's echo is settled before a write while it is unknown: a status read whose echo, or
// whose answer without one, tells. A settling read that hears only a garbled reply leaves it
// unknown, and another goes before the write, up to three; on a line that stays garbled the
// write goes out unsettled, and its copy alone is never a success.
void TestLine::echoSettledBeforeEachWrite_data() {
    QTest::addColumn<int>("garbled"); // settling reads that hear only a garbled reply
    QTest::addColumn<bool>("acknowledged");
    QTest::newRow("first read garbled") << 1 << true;
    QTest::newRow("two garbled") << 2 << true;
    QTest::newRow("every read garbled") << SensorLine::kMaxSettlingReads << false;
}

void TestLine::echoSettledBeforeEachWrite() {
    QFETCH(int, garbled);
    QFETCH(bool, acknowledged);
    TestWindow w(TestWindow::Line::Simulated);
    OpenPort(w);
    SetItemIndex(w->detectionModeCombo, 1);
    QSignalSpy shown(w->session, &SensorSession::outcomeShown);
    w->setDetectionModeButton->click();
    w.advance(20);
    QByteArray bad = statusReply();
    bad[bad.size() - 1] = char(bad.back() ^ 0x01);
    for (int i = 0; i < garbled; ++i) {
        QCOMPARE(w.written(), QList<QByteArray>{statusRead()});
        w.sim->channel.hear(bad);
        w.advance(kDeadlineMs + 10);
        QCOMPARE(w->session->lineEcho(), LineEcho::Unknown);
        QCOMPARE(w.panel(0),
                 QStringLiteral(" 状态查询无应答（收到的应答校验错误），请检查接线、设备ID和波特率！"));
    }
    if (acknowledged) {
        QCOMPARE(w.written(), QList<QByteArray>{statusRead()});
        w.sim->channel.hear(statusReply());
        QCOMPARE(w->session->lineEcho(), LineEcho::Absent);
        w.advance(10);
    }
    QCOMPARE(w.written(), QList<QByteArray>{modeWrite()});
    w.sim->channel.hear(modeWrite());
    w.advance(kDeadlineMs + 10);
    QCOMPARE(SpiedTexts(shown).contains(kModeDone), acknowledged);
}

// An echoing adapter and a silent sensor, with noise that keeps the settling read's bytes
// arriving past its deadline: bytes heard are no proof of silence, so the echo is not taken
// for absent, and the write's echo is never shown as its acknowledgement.
void TestLine::noiseAcrossTheDeadline() {
    TestWindow w(TestWindow::Line::Simulated);
    w.sim->channel.echo = true;
    OpenPort(w);
    SetItemIndex(w->detectionModeCombo, 1);
    QSignalSpy shown(w->session, &SensorSession::outcomeShown);
    w->setDetectionModeButton->click();
    w.advance(20);
    // Noise every 100 ms, so that no chunk ever falls silent.
    for (int t = 0; t < 6 * kDeadlineMs; t += 100) {
        w.sim->channel.hear(Hex("A5"));
        w.advance(100);
    }
    QVERIFY(!SpiedTexts(shown).contains(kModeDone));
    QVERIFY(w->session->lineEcho() != LineEcho::Absent);
}

// A request that got no answer says what it heard instead: nothing, its own echo, a frame
// with a bad CRC, bytes that answer nothing, or another device's answer.
void TestLine::noReplyNamesWhatWasHeard_data() {
    QTest::addColumn<QByteArray>("heard");
    QTest::addColumn<QString>("text");
    QByteArray badCrc = statusReply();
    badCrc[badCrc.size() - 2] = char(badCrc.at(badCrc.size() - 2) ^ 0x10);
    QTest::newRow("nothing") << QByteArray() << " 状态查询无应答，请检查接线、设备ID和波特率！";
    QTest::newRow("an idle byte") << Hex("00") << " 状态查询无应答，请检查接线、设备ID和波特率！";
    QTest::newRow("its own echo")
        << statusRead() << " 状态查询无应答（只收到本机发送的回显），请检查接线、设备ID和波特率！";
    QTest::newRow("a bad CRC")
        << badCrc << " 状态查询无应答（收到的应答校验错误），请检查接线、设备ID和波特率！";
    QTest::newRow("junk") << Hex("A5A5A5A5")
                          << " 状态查询无应答（收到无法识别的数据），请检查接线、设备ID和波特率！";
    QTest::newRow("another device")
        << statusReply(5)
        << " 状态查询无应答（收到设备ID 05 的应答），请检查接线、设备ID和波特率！";
}

void TestLine::noReplyNamesWhatWasHeard() {
    QFETCH(QByteArray, heard);
    QFETCH(QString, text);
    TestWindow w(TestWindow::Line::Simulated);
    openQuietLine(w);
    w->pollOnceButton->click();
    w.advance();
    w.sim->channel.hear(heard);
    w.advance(kDeadlineMs);
    QCOMPARE(w.panel(0), text);
}

// Closing the port ends the request on the line and every request waiting, each once, with
// its text; nothing of them is sent later.
void TestLine::portClosedUnderRequests() {
    TestWindow w(TestWindow::Line::Simulated);
    openQuietLine(w);
    w->pollOnceButton->click();
    w.advance();
    w->readConfigButton->click();
    w->setDetectionModeButton->click();
    QSignalSpy shown(w->session, &SensorSession::outcomeShown);
    int ended = 0;
    QList<LineRequest*> requests = w->session->line().findChildren<LineRequest*>();
    requests.removeIf([](const LineRequest* r) { return r->isFinished(); });
    QCOMPARE(requests.size(), 3);
    for (LineRequest* r : requests)
        connect(r, &LineRequest::finished, this, [&ended] { ++ended; });
    w.written();
    w->portButton->click();
    QCOMPARE(ended, 3);
    QCOMPARE(SpiedTexts(shown),
             (QStringList{" 状态查询已取消：串口已关闭", " 配置读取已取消：串口已关闭",
                          " 检测模式设置已取消：串口已关闭"}));
    w.advance(5000);
    QCOMPARE(ended, 3);
    QVERIFY(w.written().isEmpty());
}

// Bytes that hold no answer end a chunk, one line of the log, after 300 ms of silence or at
// 2048 bytes; a pause just under the silence keeps them together.
void TestLine::chunkRule_data() {
    QTest::addColumn<QList<QByteArray>>("bursts");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<QList<QByteArray>>("lines");
    const QByteArray a = Hex("A01304"), b = Hex("00A100056BF0");
    QTest::newRow("100 ms apart: one line") << QList<QByteArray>{a, b} << 100
                                            << QList<QByteArray>{a + b};
    QTest::newRow("299 ms apart: one line") << QList<QByteArray>{a, b} << 299
                                            << QList<QByteArray>{a + b};
    QTest::newRow("300 ms apart: two lines") << QList<QByteArray>{a, b} << 300
                                             << QList<QByteArray>{a, b};
    const QByteArray burst = CountingBytes(5000);
    QTest::newRow("5000 bytes at once")
        << QList<QByteArray>{burst} << 0
        << QList<QByteArray>{burst.first(2048), burst.sliced(2048, 2048), burst.sliced(4096)};
}

void TestLine::chunkRule() {
    QFETCH(QList<QByteArray>, bursts);
    QFETCH(int, gapMs);
    QFETCH(QList<QByteArray>, lines);
    TestWindow w(TestWindow::Line::Simulated);
    OpenPort(w);
    for (int i = 0; i < bursts.size(); ++i) {
        if (i > 0) w.advance(gapMs);
        w.sim->channel.hear(bursts[i]);
    }
    w.advance(kSilenceMs);
    QStringList expected;
    for (const QByteArray& line : lines)
        expected << ReceivedLine(line);
    QCOMPARE(w.logLines(), expected);
}

// The log keeps true time order: an answer's line stands at once, with what came ahead of it;
// bytes behind it are a line of their own, ended by the silence or by the next request, whose
// sent line comes after them.
void TestLine::logInTrueOrder() {
    TestWindow w(TestWindow::Line::Simulated);
    openQuietLine(w);
    const QStringList before = w.logLines();
    w->pollOnceButton->click();
    w->readConfigButton->click();
    w.advance(10);
    w.sim->channel.hear(Hex("00") + statusReply() + Hex("A5A5"));
    w.advance(10);
    w.sim->channel.hear(configReply());
    QCOMPARE(w.logLines().mid(before.size()),
             (QStringList{SentLine(statusRead()), ReceivedLine(Hex("00") + statusReply()),
                          ReceivedLine(Hex("A5A5")), SentLine(configRead()),
                          ReceivedLine(configReply())}));
}

// 自动连接's probe hears the answer as it arrives, in pieces a byte apart: a piece that is only
// the front of the answer is no junk, and the whole answer is a find once the probe has listened
// for a second one; junk that never becomes an answer is judged once the line falls silent.
void TestLine::searchHearsAnAnswerInPieces_data() {
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("found");
    const QByteArray answer = WithCrc(Hex("0003020005"));
    QTest::newRow("the answer in three pieces")
        << QList<QByteArray>{answer.first(1), answer.sliced(1, 2), answer.sliced(3)} << true;
    QTest::newRow("an idle byte, then the answer byte by byte")
        << QList<QByteArray>{Hex("00"), answer.first(2), answer.sliced(2, 1), answer.sliced(3, 2),
                             answer.sliced(5)}
        << true;
    QTest::newRow("two answers one after the other")
        << QList<QByteArray>{answer, WithCrc(Hex("0003020003"))} << false;
    QTest::newRow("the front of an answer, then silence")
        << QList<QByteArray>{answer.first(4)} << false;
}

void TestLine::searchHearsAnAnswerInPieces() {
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, found);
    TestWindow w(TestWindow::Line::Simulated);
    w->portSource = [] { return QList<PortInfo>{{QStringLiteral("SIM1"), {}, {}, true}}; };
    w->refreshPortList();
    w->baudCombo->setEditText(QStringLiteral("9600"));
    w->autoConnectButton->click();
    w.advance(SensorLine::kWriterStartMs);
    QCOMPARE(w.written(), QList<QByteArray>{SensorRequest::SearchProbe().frame});
    for (const QByteArray& piece : pieces) {
        w.advance(1);
        w.sim->channel.hear(piece);
    }
    w.advance(SensorSearch::kSecondAnswerMs + kSilenceMs);
    if (found) {
        QCOMPARE(w.panel(0), QStringLiteral(" 已连接：SIM1，9600，设备ID 05"));
        QCOMPARE(w->addressEdit->text(), QStringLiteral("05"));
    } else {
        // No find: the search went on to the next rate.
        QVERIFY(w.sim->channel.openings.contains(QStringLiteral("SIM1@1200")));
        QCOMPARE(w->addressEdit->text(), QStringLiteral("01"));
        QVERIFY(w->session->search().running());
    }
}

QTEST_MAIN(TestLine)
#include "tst_line.moc"
