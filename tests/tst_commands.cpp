// The device commands: address and baud-rate setting, baud-rate discovery, detection mode,
// sensor type and the configuration read-back, on a line on simulated time whose far end is
// the test. Frames are written out as the sensor and a MODBUS master exchange them; reply CRCs
// that are not written out come from the fixture's own bit-by-bit CRC. What each reply does to
// the window, by the request on the line, is in tst_protocol's dispatcher table.
#include "fixture.h"

#include "device/sensorsession.h"
#include "common/errors.h"

#include "app/widgets/indicator.h"
#include "serial/commport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QString kQueryFailed = QStringLiteral("查询波特率失败，请查看硬件连接！");
const QByteArray kRateQuery = Hex("000300110001D5DE");
// Keeps a started timer active without letting it tick during a test.
constexpr int kNeverMs = 3600 * 1000;
constexpr int kStepMs = BaudDiscovery::kStepMs;
// Past a request's deadline.
constexpr int kPastDeadlineMs = SensorSession::kReplyDeadlineMs + 10;

// Records the indicator's colour at the moment the error box would appear.
class ShapeWatchingDialogs : public RecordingDialogs {
  public:
    ShapeWatchingDialogs(QList<ShownBox>* shown, const Indicator* shape, QColor* seen)
        : RecordingDialogs(shown), shape_(shape), seen_(seen) {}
    void error(const QString& text) override {
        *seen_ = shape_->brushColor();
        RecordingDialogs::error(text);
    }

  private:
    const Indicator* shape_;
    QColor* seen_;
};

enum TemplateCommand { AddressQuery, NewAddress, NewBaudRate };

} // namespace

class TestCommands : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void addressQuery();
    void addressQueryUnanswered();
    void settingsGoWhereTheFieldSays_data();
    void settingsGoWhereTheFieldSays();
    void addressReply_data();
    void addressReply();
    void newAddress_data();
    void newAddress();
    void newBaudRate_data();
    void newBaudRate();
    void newRateRefusedByThePort();
    void templateCommandsLeaveRequestsAlone_data();
    void templateCommandsLeaveRequestsAlone();

    void discoveryStart();
    void secondClickStartsOver();
    void discoveryFindsRate();
    void discoveryFails();
    void discoveryReply_data();
    void discoveryReply();
    void closingPortEndsDiscovery();
    void openingDuringDiscovery();
    void discoveryWithoutPort();

    void choiceWrite_data();
    void choiceWrite();
    void configureOverLine();

  private:
    MainWindow& form() { return **win_; }
    SimChannel& line() { return win_->sim->channel; }
    void openPort();
    // Lets time move on by `ms` and returns the frames written meanwhile.
    QList<QByteArray> onWire(qint64 ms = 20);
    // The sensor answers the rate query with `index`, but only when the line runs at `rate`;
    // every query it hears records the line's rate.
    void answerRateQueryAt(qint32 rate, quint8 index);

    std::unique_ptr<TestWindow> win_;
    QList<qint32> queryRates_;
};

void TestCommands::init() {
    win_ = std::make_unique<TestWindow>(TestWindow::Line::Simulated);
    queryRates_.clear();
}

void TestCommands::cleanup() {
    win_.reset();
}

void TestCommands::openPort() {
    OpenPort(*win_);
    QVERIFY(form().session->port().isOpen());
}

QList<QByteArray> TestCommands::onWire(qint64 ms) {
    win_->advance(ms);
    return win_->written();
}

void TestCommands::answerRateQueryAt(qint32 rate, quint8 index) {
    line().respond = [this, rate, index](const QByteArray& request) {
        if (request != kRateQuery) return QByteArray();
        queryRates_ << line().rate();
        if (line().rate() != rate) return QByteArray();
        QByteArray body = Hex("00030200");
        body.append(static_cast<char>(index));
        return WithCrc(body);
    };
}

// ---- Address query -------------------------------------------------------------------------

// The broadcast query on the wire, and the sensor's answer filling in the address field that
// the next commands use. The first write after opening goes behind a status read, which tells
// the line's echo.
void TestCommands::addressQuery() {
    const QByteArray query = Hex("000300100001 841E");
    const QByteArray reply = Hex("00030200054587");
    line().respond = [=](const QByteArray& request) {
        return request == query ? reply : WriteAcknowledgement(request);
    };
    openPort();

    form().session->queryAddress();

    QCOMPARE(form().addressEdit->text(), QString());
    QCOMPARE(onWire(SensorLine::kWriterStartMs), QList<QByteArray>{query});
    QVERIFY(win_->boxes.isEmpty());
    QCOMPARE(win_->logLines(), QStringList{SentLine(query)});
    win_->advance(10);
    QCOMPARE(form().addressEdit->text(), QStringLiteral("05"));
    // The answer to the query, the first bytes heard, showed that the line does not echo: the
    // first write needs no status read ahead of it. A new address goes to the address the
    // sensor gave; once acknowledged, the sensor answers at the new one, and the new rate goes
    // there.
    QCOMPARE(form().session->lineEcho(), LineEcho::Absent);
    form().session->writeNewAddress();
    QCOMPARE(onWire(), QList<QByteArray>{WithCrc(Hex("050600100002"))});
    QCOMPARE(form().addressEdit->text(), QStringLiteral("02"));
    QCOMPARE(win_->panel(0), QStringLiteral(" 设备ID已改为 02"));
    form().session->writeNewBaudRate();
    QCOMPARE(onWire(), QList<QByteArray>{WithCrc(Hex("020600110003"))});
}

// A query that gets no answer gives the address field back what it showed, so that the next
// commands still have their address.
void TestCommands::addressQueryUnanswered() {
    openPort();
    form().addressEdit->setText(QStringLiteral("0A"));
    form().session->queryAddress();
    QCOMPARE(form().addressEdit->text(), QString());
    win_->advance(kPastDeadlineMs + SensorLine::kWriterStartMs);
    QCOMPARE(win_->panel(0), QStringLiteral(" 设备ID查询无应答，请检查接线和波特率！"));
    QCOMPARE(form().addressEdit->text(), QStringLiteral("0A"));
    // So does a refusal, and closing the port while the query waits.
    win_->written();
    form().session->queryAddress();
    QCOMPARE(onWire(), QList<QByteArray>{Hex("000300100001 841E")});
    // The query before went unanswered: a refusal may be its late one, so this one counts only
    // once the line falls silent without an answer beside it.
    win_->receive(WithCrc(Hex("008302")));
    QCOMPARE(form().addressEdit->text(), QStringLiteral("0A"));
    form().session->queryAddress();
    form().portButton->click();
    QCOMPARE(form().addressEdit->text(), QStringLiteral("0A"));
    QVERIFY(win_->boxes.isEmpty());
}

// 设置ID and 设置波特率 go to the address the field shows, whether a query filled it, the
// technician typed it or it was remembered; the field's own rules apply to it.
void TestCommands::settingsGoWhereTheFieldSays_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("baud"); // false: 设置ID
    QTest::addColumn<QByteArray>("frame"); // empty: nothing written
    QTest::addColumn<QString>("box");
    QTest::newRow("typed 07, new address") << "07" << false << WithCrc(Hex("070600100002"))
                                           << QString();
    QTest::newRow("typed 0a, new rate") << "0a" << true << WithCrc(Hex("0A0600110003"))
                                        << QString();
    QTest::newRow("one digit") << "3" << true << WithCrc(Hex("030600110003")) << QString();
    QTest::newRow("empty") << "" << false << QByteArray() << QString();
    QTest::newRow("three digits") << "1A2" << true << QByteArray()
                                  << "'$1A2' is not a valid integer value.";
}

void TestCommands::settingsGoWhereTheFieldSays() {
    QFETCH(QString, address);
    QFETCH(bool, baud);
    QFETCH(QByteArray, frame);
    QFETCH(QString, box);
    OpenQuietPort(*win_);
    form().newAddressEdit->setText(QStringLiteral("02"));
    form().newBaudCombo->setCurrentIndex(3);
    form().addressEdit->setText(address);
    (baud ? form().setBaudButton : form().setAddressButton)->click();
    QCOMPARE(onWire(), frame.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{frame});
    QCOMPARE(win_->boxes.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty()) QCOMPARE(win_->boxes[0].text, box);
}

// What a chunk does to the address field while the query is on the line (or, unasked, while
// nothing is): only the answer to the query fills it; a broadcast value with its high byte set
// gives the field back; bytes that answer nothing leave it empty until the query's deadline.
void TestCommands::addressReply_data() {
    QTest::addColumn<bool>("queried");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QString>("address"); // the field afterwards

    QTest::newRow("answer to the query") << true << Hex("00030200054587") << "05";
    QTest::newRow("answer behind an idle byte") << true << Hex("FF00030200054587") << "05";
    QTest::newRow("unasked") << false << WithCrc(Hex("000302001B")) << "01";
    QTest::newRow("high byte set") << true << WithCrc(Hex("0003020105")) << "01";
    QTest::newRow("bad CRC") << true << Hex("00030200054588") << "";
    QTest::newRow("cut short") << true << Hex("0003020005") << "";
    QTest::newRow("from address 1") << true << WithCrc(Hex("0103020005")) << "";
}

void TestCommands::addressReply() {
    QFETCH(bool, queried);
    QFETCH(QByteArray, chunk);
    QFETCH(QString, address);
    openPort();
    if (queried) {
        form().session->queryAddress();
        QCOMPARE(onWire(), QList<QByteArray>{Hex("000300100001 841E")});
    }
    const QString panel = win_->panel(0);
    const qsizetype lines = win_->logLines().size();
    win_->receive(chunk);
    // One received line, whole: the answer with what came ahead of it, or the chunk.
    QCOMPARE(win_->logLines().mid(lines), QStringList{ReceivedLine(chunk)});
    QCOMPARE(form().addressEdit->text(), address);
    QVERIFY(win_->panel(0) == panel || win_->panel(0) == QStringLiteral(" "));
    QVERIFY(win_->boxes.isEmpty());
}

// ---- New address and new baud rate ---------------------------------------------------------

// The new address is read as the device address field is: one or two hex digits of either
// case; an empty field sends nothing, and any other text is refused before the line. So is an
// address no sensor may have: 00 (the broadcast address) and F8–FF, with a box that says so.
void TestCommands::newAddress_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("valueAfter"); // what the field shows afterwards
    QTest::addColumn<QByteArray>("frame");   // empty: nothing written
    QTest::addColumn<QString>("box");        // the error box; empty: none

    QTest::newRow("initial") << "02"
                             << "02" << Hex("010600100002 09CE") << QString();
    QTest::newRow("one digit") << "5"
                               << "05" << Hex("010600100005 480C") << QString();
    QTest::newRow("lower case") << "0a"
                                << "0A" << WithCrc(Hex("01060010000A")) << QString();
    QTest::newRow("blanks") << " 1 7"
                            << "17" << WithCrc(Hex("010600100017")) << QString();
    QTest::newRow("empty") << ""
                           << "" << QByteArray() << QString();
    QTest::newRow("three digits") << "1A2"
                                  << "1A2" << QByteArray()
                                  << "'$1A2' is not a valid integer value.";
    QTest::newRow("not hex") << "zz"
                             << "zz" << QByteArray() << "'$zz' is not a valid integer value.";
    QTest::newRow("a comma") << "1,2"
                             << "1,2" << QByteArray() << "'$1,2' is not a valid integer value.";
    QTest::newRow("first own address") << "01"
                                       << "01" << WithCrc(Hex("010600100001")) << QString();
    QTest::newRow("last own address") << "F7"
                                      << "F7" << WithCrc(Hex("0106001000F7")) << QString();
    const auto notOwn = [](const char* address) {
        return QStringLiteral("“ID设置为：”中的 %1 不能作为设备ID：设备ID只能是 01 至 F7"
                              "（00 是广播地址，F8 至 FF 是保留值）")
            .arg(QLatin1String(address));
    };
    QTest::newRow("broadcast") << "00"
                               << "00" << QByteArray() << notOwn("00");
    QTest::newRow("broadcast, one digit") << "0"
                                          << "0" << QByteArray() << notOwn("00");
    QTest::newRow("first reserved") << "F8"
                                    << "F8" << QByteArray() << notOwn("F8");
    QTest::newRow("last reserved") << "ff"
                                   << "ff" << QByteArray() << notOwn("FF");
}

void TestCommands::newAddress() {
    QFETCH(QString, value);
    QFETCH(QString, valueAfter);
    QFETCH(QByteArray, frame);
    QFETCH(QString, box);
    OpenQuietPort(*win_);
    const QStringList lines = win_->logLines();
    form().newAddressEdit->setText(value);

    form().setAddressButton->click();

    QCOMPARE(form().newAddressEdit->text(), valueAfter);
    QCOMPARE(onWire(), frame.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{frame});
    QCOMPARE(win_->logLines(),
             lines + (frame.isEmpty() ? QStringList() : QStringList{SentLine(frame)}));
    QCOMPARE(win_->boxes.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty()) QCOMPARE(win_->boxes[0].text, box);
}

void TestCommands::newBaudRate_data() {
    QTest::addColumn<int>("item");         // -1: a typed text instead
    QTest::addColumn<QByteArray>("frame"); // empty: nothing written

    QTest::newRow("initial 9600") << 3 << Hex("010600110003 99CE");
    QTest::newRow("115200") << 7 << Hex("010600110007 980D");
    QTest::newRow("typed text") << -1 << QByteArray();
}

// A list that shows no rate (a typed text) sends nothing and logs nothing.
void TestCommands::newBaudRate() {
    QFETCH(int, item);
    QFETCH(QByteArray, frame);
    OpenQuietPort(*win_);
    const QStringList lines = win_->logLines();
    if (item >= 0)
        form().newBaudCombo->setCurrentIndex(item);
    else
        form().newBaudCombo->setEditText(QStringLiteral("14400"));

    form().session->writeNewBaudRate();

    QCOMPARE(onWire(), frame.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{frame});
    QCOMPARE(win_->logLines(),
             lines + (frame.isEmpty() ? QStringList() : QStringList{SentLine(frame)}));
    QVERIFY(win_->boxes.isEmpty());
}

// The sensor takes the new rate, the driver refuses to follow: the panel says so and asks for
// the rate to be chosen by hand; the port stays open at its old rate, and nothing shows the new
// one as the port's.
void TestCommands::newRateRefusedByThePort() {
    OpenQuietPort(*win_);
    win_->sim->channel.refusedRates = {19200};
    form().newBaudCombo->setCurrentIndex(4);
    form().setBaudButton->click();
    const QByteArray frame = Hex("010600110004 D80C");
    QCOMPARE(onWire(), QList<QByteArray>{frame});

    win_->receive(frame);
    QCOMPARE(win_->panel(0),
             QStringLiteral(" 传感器已改用 19200 波特率，本机串口却无法切换，"
                            "请在“波特率：”中选择后重新打开串口！"));
    QVERIFY(form().session->port().isOpen());
    QCOMPARE(form().session->port().rate(), 9600);
    QCOMPARE(form().baudCombo->currentText(), QStringLiteral("9600"));
    QVERIFY(win_->boxes.isEmpty());
}

void TestCommands::templateCommandsLeaveRequestsAlone_data() {
    QTest::addColumn<int>("command");
    QTest::newRow("address query") << int(AddressQuery);
    QTest::newRow("new address") << int(NewAddress);
    QTest::newRow("new baud rate") << int(NewBaudRate);
}

void TestCommands::templateCommandsLeaveRequestsAlone() {
    QFETCH(int, command);
    OpenQuietPort(*win_);
    form().session->pollTimer().start(kNeverMs);

    switch (command) {
    case AddressQuery:
        form().session->queryAddress();
        break;
    case NewAddress:
        form().session->writeNewAddress();
        break;
    case NewBaudRate:
        form().session->writeNewBaudRate();
        break;
    }

    QCOMPARE(onWire().size(), 1);
    // Counted as every request is, after the status read that learned the echo; polling goes on.
    QCOMPARE(form().session->line().sentCount(), 2);
    QCOMPARE(form().sentCountEdit->text(), QStringLiteral("2"));
    QVERIFY(form().session->pollTimer().isActive());
}

// ---- Baud-rate discovery -------------------------------------------------------------------

// The scan starts at the first rate: the port reopened at 1200, the rate query sent once the
// port's writer is ready, logged and counted as every request the tool sends.
void TestCommands::discoveryStart() {
    openPort();
    const int sendCount = form().session->line().sentCount();

    form().session->startBaudDiscovery();

    QVERIFY(form().session->discovery().timer().isActive());
    QCOMPARE(form().session->discovery().timer().interval(), 1000);
    QCOMPARE(form().discoveryIndicator->brushColor(), clLime);
    QCOMPARE(form().session->discovery().index(), 0);
    QCOMPARE(form().baudCombo->currentIndex(), 0);
    QCOMPARE(form().baudCombo->currentText(), QStringLiteral("1200"));
    QVERIFY(form().session->port().isOpen());
    QCOMPARE(form().portIndicator->brushColor(), clGreen);
    QCOMPARE(line().openings.last(), QStringLiteral("SIM1@1200"));
    QCOMPARE(onWire(SensorLine::kWriterStartMs), QList<QByteArray>{kRateQuery});
    QCOMPARE(win_->logLines(), QStringList{SentLine(kRateQuery)});
    QCOMPARE(form().session->line().sentCount(), sendCount + 1);
    QVERIFY(win_->boxes.isEmpty());
}

// A second click starts over at the first rate but keeps the step timer's period running.
void TestCommands::secondClickStartsOver() {
    openPort();
    form().session->startBaudDiscovery();
    win_->advance(600);
    form().session->discovery().step();
    QCOMPARE(form().session->discovery().index(), 1);
    form().session->startBaudDiscovery();
    QCOMPARE(form().session->discovery().index(), 0);
    QCOMPARE(form().baudCombo->currentText(), QStringLiteral("1200"));
    // The next step comes a second after the first click, not after the second.
    win_->advance(399);
    QCOMPARE(form().session->discovery().index(), 0);
    win_->advance(2);
    QCOMPARE(form().session->discovery().index(), 1);
}

void TestCommands::discoveryFindsRate() {
    answerRateQueryAt(9600, 3);
    form().portCombo->clear();
    form().portCombo->addItem(QStringLiteral("SIM1"));

    form().discoverBaudButton->click();
    win_->advance(3 * kStepMs + 100);

    QCOMPARE(win_->panel(1), QStringLiteral("波特率 = (9600)，查询成功！"));
    QCOMPARE(queryRates_, (QList<qint32>{1200, 2400, 4800, 9600}));
    QCOMPARE(form().discoveryIndicator->brushColor(), clSilver);
    QCOMPARE(form().portButton->text(), QStringLiteral("关闭串口"));
    QVERIFY(form().session->port().isOpen());
    QCOMPARE(line().rate(), 9600);

    // Once found, time leaves the port where it is.
    win_->advance(3 * kStepMs);
    QVERIFY(form().session->port().isOpen());
    QCOMPARE(line().rate(), 9600);
    QCOMPARE(form().baudCombo->currentText(), QStringLiteral("9600"));
    QCOMPARE(queryRates_.size(), 4);
    QVERIFY(win_->boxes.isEmpty());
}

void TestCommands::discoveryFails() {
    answerRateQueryAt(0, 0); // a sensor that stays silent at every rate
    // The technician had the port open.
    openPort();
    QCOMPARE(form().portButton->text(), QStringLiteral("关闭串口"));

    form().session->startBaudDiscovery();
    win_->advance(7 * kStepMs + 100);
    QCOMPARE(queryRates_, (QList<qint32>{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}));
    QVERIFY(win_->panel(1) != kQueryFailed);
    QCOMPARE(form().discoveryIndicator->brushColor(), clLime);

    win_->advance(kStepMs);

    QCOMPARE(win_->panel(1), kQueryFailed);
    QVERIFY(!form().session->discovery().timer().isActive());
    QVERIFY(!form().session->port().isOpen());
    QCOMPARE(form().discoveryIndicator->brushColor(), clSilver);
    QCOMPARE(form().portIndicator->brushColor(), clSilver);
    // The scan leaves the port closed, and the button says so.
    QCOMPARE(form().portButton->text(), QStringLiteral("打开串口"));

    win_->advance(3 * kStepMs);
    QVERIFY(!form().session->port().isOpen());
    QCOMPARE(queryRates_.size(), 8);

    form().portButton->click();
    QVERIFY(form().session->port().isOpen());
    QVERIFY(win_->boxes.isEmpty());
}

void TestCommands::discoveryReply_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QString>("found"); // the rate reported, empty: not accepted

    QTest::newRow("index under test") << 3 << WithCrc(Hex("0003020003")) << "9600";
    QTest::newRow("first rate") << 0 << WithCrc(Hex("0003020000")) << "1200";
    QTest::newRow("other index") << 3 << Hex("00030200054587") << "";
    QTest::newRow("bad CRC") << 3 << Hex("00030200 03 0000") << "";
    QTest::newRow("not broadcast") << 3 << WithCrc(Hex("0103020003")) << "";
}

void TestCommands::discoveryReply() {
    QFETCH(int, index);
    QFETCH(QByteArray, chunk);
    QFETCH(QString, found);
    form().portCombo->clear();
    form().portCombo->addItem(QStringLiteral("SIM1"));
    form().session->startBaudDiscovery();
    win_->advance(index * kStepMs + 100);
    QCOMPARE(form().session->discovery().index(), index);
    const QString panelBefore = win_->panel(1);

    line().hear(chunk);

    if (found.isEmpty()) {
        QCOMPARE(form().discoveryIndicator->brushColor(), clLime);
        QCOMPARE(win_->panel(1), panelBefore);
        QCOMPARE(form().portButton->text(), QStringLiteral("打开串口"));
    } else {
        QCOMPARE(win_->panel(1), QStringLiteral("波特率 = (%1)，查询成功！").arg(found));
        QCOMPARE(form().discoveryIndicator->brushColor(), clSilver);
        QCOMPARE(form().portButton->text(), QStringLiteral("关闭串口"));
    }
    QCOMPARE(form().addressEdit->text(), QStringLiteral("01"));
}

void TestCommands::closingPortEndsDiscovery() {
    openPort();
    form().session->startBaudDiscovery();
    QCOMPARE(onWire(), QList<QByteArray>{kRateQuery});

    form().portButton->click();

    QVERIFY(!form().session->port().isOpen());
    QCOMPARE(form().portButton->text(), QStringLiteral("打开串口"));
    QCOMPARE(form().discoveryIndicator->brushColor(), clSilver);
    QCOMPARE(form().portIndicator->brushColor(), clSilver);

    win_->advance(3 * kStepMs);
    QVERIFY(!form().session->port().isOpen());
    QCOMPARE(form().session->discovery().index(), 0);
    QCOMPARE(form().baudCombo->currentText(), QStringLiteral("1200"));
    QVERIFY(win_->written().isEmpty());
    QVERIFY(win_->boxes.isEmpty());
}

// A scan that started with the port closed holds it while the port button still offers to
// open it: that click opens nothing twice, and the scan goes on.
void TestCommands::openingDuringDiscovery() {
    form().portCombo->clear();
    form().portCombo->addItem(QStringLiteral("SIM1"));
    form().session->startBaudDiscovery();
    QCOMPARE(form().portButton->text(), QStringLiteral("打开串口"));
    form().portButton->click();
    QCOMPARE(win_->boxes.size(), 1);
    QCOMPARE(win_->boxes[0].text, QStringLiteral("未发现可用串口或被占用"));
    QCOMPARE(form().discoveryIndicator->brushColor(), clLime);
    win_->advance(kStepMs + 10);
    QCOMPARE(form().session->discovery().index(), 1);
    QCOMPARE(line().openings.last(), QStringLiteral("SIM1@2400"));
}

void TestCommands::discoveryWithoutPort() {
    QColor atBox;
    form().setDialogs(
        std::make_unique<ShapeWatchingDialogs>(&win_->boxes, form().discoveryIndicator, &atBox));
    form().portCombo->clear();
    form().portCombo->addItem(QStringLiteral("NOSUCHPORT"));
    line().refusedPorts.insert(QStringLiteral("NOSUCHPORT"), Texts::ReasonGone);

    form().discoverBaudButton->click();

    QCOMPARE(win_->boxes.size(), 1);
    QCOMPARE(win_->boxes[0].kind, ShownBox::Error);
    QCOMPARE(win_->boxes[0].text,
             QStringLiteral("Error opening serial port.\n"
                            "串口不存在或已被拔出，请检查连接后重新选择端口。"));
    // The box is modal: the indicator behind it must not claim a running scan.
    QCOMPARE(atBox, clSilver);
    QCOMPARE(form().discoveryIndicator->brushColor(), clSilver);
    QCOMPARE(form().portButton->text(), QStringLiteral("打开串口"));
    QVERIFY(!form().session->discovery().timer().isActive());
    QVERIFY(!form().session->port().isOpen());
}

// ---- Detection mode, sensor type, read-back ------------------------------------------------

// Without a choice from the list the write asks for one and sends nothing; polling stops all
// the same. (The writes themselves are in the table of requests on the wire.)
void TestCommands::choiceWrite_data() {
    QTest::addColumn<bool>("type"); // false: detection mode, true: sensor type
    QTest::addColumn<int>("item");  // -1: none selected
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("prompt");

    const QString askMode = QStringLiteral("请选择检测模式");
    const QString askType = QStringLiteral("请选择传感器类型");
    QTest::newRow("mode none") << false << -1 << "" << askMode;
    QTest::newRow("mode typed") << false << 0 << "x" << askMode;
    QTest::newRow("type none") << true << -1 << "" << askType;
    QTest::newRow("type typed") << true << 1 << "x" << askType;
}

void TestCommands::choiceWrite() {
    QFETCH(bool, type);
    QFETCH(int, item);
    QFETCH(QString, typed);
    QFETCH(QString, prompt);
    openPort();
    QComboBox* box = type ? form().sensorTypeCombo : form().detectionModeCombo;
    box->setCurrentIndex(item);
    if (!typed.isEmpty()) box->setEditText(typed);
    form().session->pollTimer().start(kNeverMs);

    (type ? form().setSensorTypeButton : form().setDetectionModeButton)->click();

    QVERIFY(!form().session->pollTimer().isActive());
    QCOMPARE(win_->boxes.size(), 1);
    QCOMPARE(win_->boxes[0].kind, ShownBox::Prompt);
    QCOMPARE(win_->boxes[0].text, prompt);
    QCOMPARE(form().sentCountEdit->text(), QStringLiteral("0"));
    QCOMPARE(PendingText(form()), QString());
    QVERIFY(win_->logLines().isEmpty());
    QVERIFY(onWire().isEmpty());
}

void TestCommands::configureOverLine() {
    // A sensor that answers the four requests of this sequence and nothing else.
    const QByteArray statusRead = Hex("010300030002340B");
    const QByteArray status = WithCrc(Hex("01030400000003"));
    const QByteArray modeWrite = Hex("010600010001 19CA");
    const QByteArray typeWrite = Hex("010600020000 280A");
    const QByteArray readBack = Hex("010300000003 05CB");
    const QByteArray configuration = Hex("010306001600010000 3976");
    line().respond = [=](const QByteArray& request) {
        if (request == modeWrite || request == typeWrite) return request;
        if (request == statusRead) return status;
        if (request == readBack) return configuration;
        return QByteArray();
    };
    openPort();

    form().detectionModeCombo->setCurrentIndex(1);
    form().setDetectionModeButton->click();
    win_->advance(50);
    QCOMPARE(win_->panel(0), QStringLiteral("检测模式配置成功"));

    form().sensorTypeCombo->setCurrentIndex(0);
    form().setSensorTypeButton->click();
    win_->advance(50);
    QCOMPARE(win_->panel(0), QStringLiteral("传感器类型配置成功"));

    form().totalFloorsEdit->setText(QStringLiteral("7"));
    form().detectionModeCombo->setCurrentIndex(0);
    form().sensorTypeCombo->setCurrentIndex(1);
    form().readConfigButton->click();
    win_->advance(50);
    QCOMPARE(form().totalFloorsEdit->text(), QStringLiteral("22"));
    QCOMPARE(form().detectionModeCombo->currentIndex(), 1);
    QCOMPARE(form().sensorTypeCombo->currentIndex(), 0);

    // The first write after opening went behind a status read that learned the line's echo.
    QCOMPARE(form().sentCountEdit->text(), QStringLiteral("4"));
    QCOMPARE(form().receivedCountEdit->text(), QStringLiteral("4"));
    QCOMPARE(win_->logLines(),
             (QStringList{SentLine(statusRead), ReceivedLine(status), SentLine(modeWrite),
                          QStringLiteral("串口接收：01 06 00 01 00 01 19 CA "),
                          SentLine(typeWrite), QStringLiteral("串口接收：01 06 00 02 00 00 28 0A "),
                          SentLine(readBack),
                          QStringLiteral("串口接收：01 03 06 00 16 00 01 00 00 39 76 ")}));
    QVERIFY(win_->boxes.isEmpty());
}

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
