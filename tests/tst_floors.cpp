// The floor table (generation, renumbering, the grid) and its upload to the sensor: the total
// write alone and the total followed by the table in blocks of ten. Requests are read where
// the sensor reads them, on the far end of a line on simulated time; the expected frames are
// written out from the sensor's register map with an independently computed CRC.

#include "app/widgets/floorgrid.h"
#include "app/widgets/logview.h"
#include "common/errors.h"
#include "fixture.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// These texts are compared character by character, so the leading blank in some of them is part of
// what the window shows. kDone ends a whole upload, while kTotalDone answers the total write, both
// alone and as the first step of an upload.
const QString kDone = QStringLiteral(" 楼层配置完成！");
const QString kTotalDone = QStringLiteral("总层数配置成功");
const QString kReplyFault = QStringLiteral(" 接收数据出错，请重新配置！");
const QString kRangeText = QStringLiteral("楼层范围超限（允许范围：1-90）");
const QString kMismatchText = QStringLiteral("楼层序列与总层数不符，请先生成序列");

// Long enough for a whole upload on a line that answers at once.
constexpr int kUploadMs = 2000;
// Past a request's deadline.
constexpr int kQuietMs = SensorSession::kReplyDeadlineMs + 100;

// The floors from..to, both included.
QStringList span(int from, int to) {
    // Floor 0 is included when the range crosses it, so tables without a floor 0 are put together
    // from two spans, one on either side. With `from` above `to` the list is empty.
    QStringList floors;
    for (int v = from; v <= to; ++v)
        floors << QString::number(v);
    return floors;
}

// The table generated from the window's defaults: -2 .. 20 without a floor 0.
QStringList defaultTable() {
    // Two basements and twenty upper floors make 22 layers, numbered 0 to 21. Layer 5 therefore
    // shows floor 4, a pair that several tests below rely on.
    return span(-2, -1) + span(1, 20);
}

// Floors written out one by one, blank between them.
QStringList written(const char* floors) {
    // Skipping empty parts lets a long list be split over several string literals without a
    // doubled blank turning into an empty floor.
    return QString::fromLatin1(floors).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Function 06 to register 0x0000. The five fixed bytes already hold the high byte of the value, so
// only the low byte is appended and the total must stay below 256: 22 gives 01 06 00 00 00 16 and
// then the CRC. The sensor acknowledges this write by repeating it, so tests also use this frame
// as the reply.
QByteArray totalFrame(int total) {
    QByteArray body = Hex("0106000000");
    body.append(char(total));
    return WithCrc(body);
}

// Function 10 for layers start.. from register 0x20 + start, each floor as a 16-bit word.
QByteArray blockFrame(int start, const QStringList& floors) {
    // Built as address 01, function 10, the register, the number of registers, the number of data
    // bytes, then the words, high byte first. For layers 20 and 21 with floors 19 and 20 that is
    // 01 10 00 34 00 02 04 00 13 00 14 before the CRC, since 0x20 + 20 is 0x34.
    QByteArray body = Hex("011000");
    body.append(char(0x20 + start));
    body.append(char(0));
    body.append(char(floors.size()));
    body.append(char(2 * floors.size()));
    for (const QString& floor : floors) {
        // The cast keeps the low 16 bits, which is the two's complement form a signed register
        // holds: -2 becomes FF FE. Being unsigned, the word shifts right without dragging sign
        // bits along.
        const auto word = static_cast<quint16>(floor.toInt());
        body.append(char(word >> 8));
        body.append(char(word & 0xFF));
    }
    return WithCrc(body);
}

// The answer to a function 10 write repeats the address, the first register and the number of
// registers, but neither the byte count nor the data. blockAck(20, 2) is 01 10 00 34 00 02 and its
// CRC.
QByteArray blockAck(int start, int count) {
    QByteArray body = Hex("011000");
    body.append(char(0x20 + start));
    body.append(char(0));
    body.append(char(count));
    return WithCrc(body);
}

// The whole upload of `floors`: the total, then blocks of at most ten layers.
QStringList uploadOf(const QStringList& floors) {
    // For 22 floors this gives four frames: the total, then blocks at layers 0, 10 and 20 of ten,
    // ten and two floors, as mid() stops at the end of the list. A length that is a multiple of
    // ten gets no empty block at the end: 10 floors give two frames.
    QStringList frames{QString::fromLatin1(totalFrame(int(floors.size())).toHex(' ').toUpper())};
    for (int start = 0; start < floors.size(); start += 10)
        frames << QString::fromLatin1(
            blockFrame(start, floors.mid(start, 10)).toHex(' ').toUpper());
    return frames;
}

// The frames written to the line since the last look, as hex text for readable differences.
QStringList requests(TestWindow& w) {
    // Reading takes the frames away, so a second call returns just what was written in between.
    // The hex is in the same upper-case, blank-separated form as uploadOf(), which lets the two
    // lists be compared directly.
    QStringList frames;
    for (const QByteArray& frame : w.written())
        frames << QString::fromLatin1(frame.toHex(' ').toUpper());
    return frames;
}

// Makes the far end acknowledge every write as the sensor does. `beforeReply` sees each request
// before it is answered.
void acknowledgeAll(TestWindow& w, std::function<void(const QByteArray&)> beforeReply = {}) {
    // The responder stays on the channel after this function has returned, so it holds its own
    // copy of `beforeReply`. Whatever that callback refers to must live as long as requests can
    // arrive. Callers need a window built on the simulated line, whose channel is reached through
    // w.sim.
    w.sim->channel.respond = [beforeReply](const QByteArray& request) {
        if (beforeReply) beforeReply(request);
        return WriteAcknowledgement(request);
    };
}

// Works through the widgets and the button, as a user does, so a refusal ends in a message box
// instead of an exception. The floor 0 box is set on each call: leaving out `withZero` unticks it
// even if a test had ticked it before.
void generate(TestWindow& w, const QString& lowest, const QString& highest, bool withZero = false) {
    w->lowestFloorEdit->setText(lowest);
    w->highestFloorEdit->setText(highest);
    w->floorZeroCheck->setChecked(withZero);
    w->generateTableButton->click();
}

// Checks that the grid shows exactly `floors`, each beside its layer.
void verifyGrid(TestWindow& w, const QStringList& floors) {
    // Row 0 is the header, so layer k stands in row k + 1 and the row count is one more than the
    // number of floors. A failing QCOMPARE returns from this helper alone: the test is marked as
    // failed, yet its caller goes on.
    FloorGrid* grid = w->floorGrid;
    QCOMPARE(grid->rowsWithHeader(), floors.size() + 1);
    QStringList shown;
    for (int r = 1; r < grid->rowsWithHeader(); ++r) {
        QCOMPARE(grid->cellText(0, r), QString::number(r - 1));
        shown << grid->cellText(1, r);
    }
    QCOMPARE(shown, floors);
}

void clickGridCell(FloorGrid* grid, int row, int col) {
    // `row` counts the header as row 0, while QTableWidget::item() starts below it, hence the
    // minus one.
    QTableWidgetItem* cell = grid->item(row - 1, col);
    QVERIFY(cell);
    // A row scrolled out of sight has its rectangle outside the viewport, and a click there would
    // miss it. With 22 layers the last rows may need this. The rectangle is in viewport
    // coordinates, so the click goes to the viewport as well.
    grid->scrollToItem(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(cell).center());
}

void verifyBoxes(const TestWindow& w, const QList<ShownBox>& expected) {
    // The count comes first: when it differs, QCOMPARE returns and the loop never indexes past the
    // boxes that were shown.
    QCOMPARE(w.boxes.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(w.boxes.at(i).kind, expected.at(i).kind);
        QCOMPARE(w.boxes.at(i).text, expected.at(i).text);
    }
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and feeds each test from the
// slot of the same name ending in _data. Tests build their own windows, so no table, log or box
// carries over from one data row to the next; the runtime directory is the one thing they share.
class TestFloors : public QObject {
    Q_OBJECT
  private slots:
    void tableFileRoundTrip_data();
    void tableFileRoundTrip();
    void badTableFileChangesNothing_data();
    void badTableFileChangesNothing();
    void nothingToExport();
    void tableFilesThroughTheMenu();
    void logSaved();
    void generates_data();
    void generates();
    void refusesGeneration_data();
    void refusesGeneration();
    void renumbers_data();
    void renumbers();
    void renumberBeforeAnyRowChosen();

    void writesTotalAlone_data();
    void writesTotalAlone();
    void totalAloneAcknowledged();
    void totalRefused_data();
    void totalRefused();

    void uploadsDefaultTableStepByStep();
    void uploadsOverLine_data();
    void uploadsOverLine();
    void uploadShorterThanTableAsks_data();
    void uploadShorterThanTableAsks();
    void statusPollWaitsDuringUpload_data();
    void statusPollWaitsDuringUpload();
    void uploadIsFixedWhenItStarts_data();
    void uploadIsFixedWhenItStarts();
    void refusedClickEndsUpload_data();
    void refusedClickEndsUpload();
    void extremeFloorsOnTheWire_data();
    void extremeFloorsOnTheWire();

  private:
    // A member, not a local, so that the directory exists before the first window is built and
    // outlasts the last one.
    PrivateRuntimeDir runtime_;
};

// Every floor from the lowest to the highest is in the table, floor 0 only where ticked. The
// lists are written out, not computed.
void TestFloors::generates_data() {
    QTest::addColumn<QString>("lowest");
    QTest::addColumn<QString>("highest");
    QTest::addColumn<bool>("withZero");
    QTest::addColumn<QStringList>("floors");
    QTest::newRow("basements, no floor 0")
        << "-2"
        << "20" << false << written("-2 -1 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20");
    QTest::newRow("basements, floor 0")
        << "-2"
        << "20" << true << written("-2 -1 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20");
    QTest::newRow("from 1") << "1"
                            << "20" << false
                            << written("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20");
    // Ticking floor 0 adds it only where the range passes through it. From 1 to 20 the box makes
    // no difference, so the list equals the one of the row above.
    QTest::newRow("from 1, floor 0 ticked")
        << "1"
        << "20" << true << written("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20");
    QTest::newRow("three floors") << "3"
                                  << "5" << false << written("3 4 5");
    QTest::newRow("three floors, floor 0 ticked") << "3"
                                                  << "5" << true << written("3 4 5");
    QTest::newRow("basements only") << "-5"
                                    << "-1" << false << written("-5 -4 -3 -2 -1");
    QTest::newRow("basements only, floor 0 ticked") << "-5"
                                                    << "-1" << true << written("-5 -4 -3 -2 -1");
    QTest::newRow("two basements") << "-2"
                                   << "-1" << false << written("-2 -1");
    QTest::newRow("around 0") << "-1"
                              << "1" << false << written("-1 1");
    QTest::newRow("around 0, floor 0 ticked") << "-1"
                                              << "1" << true << written("-1 0 1");
    // The largest table that can be generated: 10 basements and 89 upper floors are 99 layers.
    // With floor 0 the same limit is reached one floor earlier, at 88, which the next row covers.
    QTest::newRow("widest") << "-10"
                            << "89" << false
                            << written(
                                   "-10 -9 -8 -7 -6 -5 -4 -3 -2 -1 "
                                   "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 "
                                   "21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 "
                                   "41 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56 57 58 59 60 "
                                   "61 62 63 64 65 66 67 68 69 70 71 72 73 74 75 76 77 78 79 80 "
                                   "81 82 83 84 85 86 87 88 89");
    QTest::newRow("widest with floor 0") << "-10"
                                         << "88" << true
                                         << written("-10 -9 -8 -7 -6 -5 -4 -3 -2 -1 0 "
                                                    "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 "
                                                    "19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 "
                                                    "34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 "
                                                    "49 50 51 52 53 54 55 56 57 58 59 60 61 62 63 "
                                                    "64 65 66 67 68 69 70 71 72 73 74 75 76 77 78 "
                                                    "79 80 81 82 83 84 85 86 87 88");
}

void TestFloors::generates() {
    QFETCH(QString, lowest);
    QFETCH(QString, highest);
    QFETCH(bool, withZero);
    QFETCH(QStringList, floors);
    TestWindow w;
    // The widest table first, so a smaller one must shrink the grid; and a row chosen since.
    generate(w, QStringLiteral("-10"), QStringLiteral("89"));
    // Stands for a row picked in the first table. The generation that follows must replace both
    // fields with its own layer 0 and lowest floor, which the last two checks look for.
    w->layerEdit->setText(QStringLiteral("7"));
    w->displayedFloorEdit->setText(QStringLiteral("6"));

    // The table here is smaller than or as large as the 99 layers already in the grid, so rows
    // left over from the first one would show up in verifyGrid().
    generate(w, lowest, highest, withZero);

    verifyBoxes(w, {});
    QCOMPARE(w->totalFloorsEdit->text(), QString::number(floors.size()));
    verifyGrid(w, floors);
    QCOMPARE(w->layerEdit->text(), QStringLiteral("0"));
    QCOMPARE(w->displayedFloorEdit->text(), lowest);
}

void TestFloors::refusesGeneration_data() {
    QTest::addColumn<QString>("lowest");
    QTest::addColumn<QString>("highest");
    QTest::addColumn<bool>("withZero");
    QTest::addColumn<QString>("text");
    const QString order = QStringLiteral("最低层应小于最高层");
    const QString lowOut = QStringLiteral("最低层超界");
    const QString highOut = QStringLiteral("最高层超界");
    const QString zero = QStringLiteral("请输入非0值");
    const QString invalid = QStringLiteral("输入信息不合法");
    QTest::newRow("lowest 0") << "0"
                              << "5" << false << zero;
    QTest::newRow("highest 0") << "-3"
                               << "0" << false << zero;
    // The rows also fix which complaint wins when several apply. Here lowest is 0 and also above
    // highest: the order is complained of, not the zero.
    QTest::newRow("0 above highest") << "0"
                                     << "-3" << false << order;
    QTest::newRow("equal") << "5"
                           << "5" << false << order;
    // Order comes before range too: -11 and -20 are both below -10, yet the box speaks of the
    // order.
    QTest::newRow("reversed, both out of range") << "-11"
                                                 << "-20" << false << order;
    QTest::newRow("lowest below -10") << "-11"
                                      << "5" << false << lowOut;
    QTest::newRow("lowest above 89") << "90"
                                     << "95" << false << lowOut;
    // Of two limits that are both broken, the lowest floor's is reported.
    QTest::newRow("both out of range") << "-11"
                                       << "95" << false << lowOut;
    QTest::newRow("highest above 89") << "5"
                                      << "90" << false << highOut;
    // Range comes before the zero check: 0 to 95 without floor 0 is answered with the upper limit.
    // Together the rows give the sequence order, lowest limit, highest limit, zero.
    QTest::newRow("range before zero") << "0"
                                       << "95" << false << highOut;
    QTest::newRow("highest not a number") << "1"
                                          << "abc" << false << invalid;
    QTest::newRow("lowest not a number") << "abc"
                                         << "5" << false << invalid;
    QTest::newRow("lowest empty") << ""
                                  << "5" << false << invalid;
    // The widest range with floor 0 would give 100 layers.
    QTest::newRow("more than 99 layers")
        << "-10"
        << "89" << true << QStringLiteral("总层数超界（最多 99 层）");
}

void TestFloors::refusesGeneration() {
    QFETCH(QString, lowest);
    QFETCH(QString, highest);
    QFETCH(bool, withZero);
    QFETCH(QString, text);
    TestWindow w;
    // A valid table and a chosen row go in first, so that the checks at the end can tell "left
    // alone" from "reset". The 22 layers, layer 5 and its floor 4 must all outlive the refused
    // attempt.
    generate(w, QStringLiteral("-2"), QStringLiteral("20"));
    w->layerEdit->setText(QStringLiteral("5"));
    w->displayedFloorEdit->setText(QStringLiteral("4"));

    generate(w, lowest, highest, withZero);

    verifyBoxes(w, {{ShownBox::Plain, text}});
    QCOMPARE(w->totalFloorsEdit->text(), QStringLiteral("22"));
    verifyGrid(w, defaultTable());
    QCOMPARE(w->layerEdit->text(), QStringLiteral("5"));
    QCOMPARE(w->displayedFloorEdit->text(), QStringLiteral("4"));
}

void TestFloors::renumbers_data() {
    QTest::addColumn<bool>("withZero");
    QTest::addColumn<int>("row"); // the grid row clicked; 0: the layer typed into layerEdit
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QString>("shown"); // displayedFloorEdit after the click
    QTest::addColumn<QString>("first");
    QTest::addColumn<QStringList>("floors");
    // Layers 0 to 4 keep -2, -1, 1, 2 and 3. The other 17 layers, 5 to 21, count up from 10 and so
    // end at 26.
    const QStringList fromLayer5 = span(-2, -1) + span(1, 3) + span(10, 26);
    QTest::newRow("layer 5 by its layer cell") << false << 6 << 0 << "5"
                                               << "4"
                                               << "10" << fromLayer5;
    QTest::newRow("layer 5 by its floor cell") << false << 6 << 1 << "5"
                                               << "4"
                                               << "10" << fromLayer5;
    // A first floor of 0 with the box unticked is skipped rather than refused: layer 0 gets 1, and
    // the 22 layers end at 22.
    QTest::newRow("from layer 0, first 0") << false << 1 << 1 << "0"
                                           << "-2"
                                           << "0" << span(1, 22);
    QTest::newRow("from layer 0, first -1") << false << 1 << 0 << "0"
                                            << "-2"
                                            << "-1" << QStringList{"-1"} + span(1, 21);
    // The same input with the box ticked keeps the 0, so the numbers end one lower, at 21.
    QTest::newRow("floor 0 kept when ticked") << true << 1 << 0 << "0"
                                              << "-2"
                                              << "0" << span(0, 21);
    // Layers 2 to 21 are 20 layers: -3, -2, -1 and then 1 to 17. Layers 0 and 1 still hold -2 and
    // -1, so these floors now appear twice in the table, and that is accepted without a box.
    QTest::newRow("crossing 0 from layer 2") << false << 3 << 1 << "2"
                                             << "1"
                                             << "-3" << span(-2, -1) + span(-3, -1) + span(1, 17);
    QTest::newRow("last layer") << false << 22 << 1 << "21"
                                << "20"
                                << "30" << span(-2, -1) + span(1, 19) + QStringList{"30"};
    // The 22 layers are numbered 0 to 21, so 22 is the first layer that does not exist. Nothing
    // changes and no box appears. Row 0 means that no cell is clicked, so `shown` stays empty.
    QTest::newRow("start beyond the end") << false << 0 << 0 << "22"
                                          << ""
                                          << "5" << defaultTable();
}

void TestFloors::renumbers() {
    QFETCH(bool, withZero);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QString, layer);
    QFETCH(QString, shown);
    QFETCH(QString, first);
    QFETCH(QStringList, floors);
    TestWindow w;
    w->show();
    // The clicks are sent to cells at their place on the screen, so the window has to be laid out
    // and exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    generate(w, QStringLiteral("-2"), QStringLiteral("20"));
    // The checkbox is read again when renumbering, not only when generating.
    w->floorZeroCheck->setChecked(withZero);

    if (row > 0) {
        // Clicking either column must fill in both fields: the layer and the floor it shows at
        // present.
        clickGridCell(w->floorGrid, row, col);
        QCOMPARE(w->layerEdit->text(), layer);
        QCOMPARE(w->displayedFloorEdit->text(), shown);
    } else {
        w->layerEdit->setText(layer);
    }
    // Has to come after the click, which writes the old floor into this same field.
    w->displayedFloorEdit->setText(first);
    w->renumberButton->click();

    verifyBoxes(w, {});
    verifyGrid(w, floors);
}

void TestFloors::renumberBeforeAnyRowChosen() {
    TestWindow w;
    QCOMPARE(w->layerEdit->text(), QStringLiteral("XX"));
    // Called directly, the handler lets the conversion error out and shows nothing. Clicked below,
    // the button turns the same error into a box. Testing both keeps the reporting in one place,
    // so that an error is not shown twice.
    QVERIFY_THROWS_EXCEPTION(ConversionError, w->session->renumberFromLayer());
    QVERIFY(w.boxes.isEmpty());

    w->renumberButton->click();
    verifyBoxes(w, {{ShownBox::Error, QStringLiteral("'XX' is not a valid integer value.")}});
    // The failed conversion must leave no half-made table behind.
    QVERIFY(w->session->state.floors.isEmpty());
}

void TestFloors::writesTotalAlone_data() {
    QTest::addColumn<QString>("total");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("hexTotal");
    // 22 is 0x16. This frame is written out with its CRC, while the two limits, 1 and 90 (0x5A),
    // have theirs added by WithCrc().
    QTest::newRow("22") << "22" << Hex("0106000000160804") << "16";
    QTest::newRow("lowest, 1") << "1" << WithCrc(Hex("010600000001")) << "01";
    QTest::newRow("highest, 90") << "90" << WithCrc(Hex("01060000005A")) << "5A";
}

void TestFloors::writesTotalAlone() {
    QFETCH(QString, total);
    QFETCH(QByteArray, frame);
    QFETCH(QString, hexTotal);
    TestWindow w(TestWindow::Line::Simulated);
    OpenQuietPort(w);
    QVERIFY(w->session->port().isOpen());
    w->pollStartButton->click(); // status polling runs
    QVERIFY(w->session->pollTimer().isActive());
    w->totalFloorsEdit->setText(total);

    w->setTotalFloorsButton->click();

    // Writing the total stops the status polling at the click itself, before any simulated time
    // has passed.
    QVERIFY(!w->session->pollTimer().isActive());
    verifyBoxes(w, {});
    // Nothing reaches the far end until the simulated clock moves; 10 ms are enough for the frame
    // to arrive there.
    w.advance(10);
    QCOMPARE(w.written(), QList<QByteArray>{frame});
    // Two requests counted against one frame read: one exchange was already on the counter when
    // OpenQuietPort() returned. Counts in the other tests on the simulated line include it as
    // well.
    QCOMPARE(w->session->line().sentCount(), 2);
    QCOMPARE(w->sentCountEdit->text(), QStringLiteral("2"));
    // No reply is given here, so the write stays open: the stage remains TotalAlone, and the
    // pending text is 00, matching the total's register, as it is 20 while the first block is in
    // flight.
    QVERIFY(w->session->upload().state().stage == FloorUpload::Stage::TotalAlone);
    QCOMPARE(PendingText(*w), QStringLiteral("00"));
}

void TestFloors::totalAloneAcknowledged() {
    TestWindow w(TestWindow::Line::Simulated);
    acknowledgeAll(w);
    OpenQuietPort(w);
    // A whole table is there, yet the total alone must not start the upload.
    generate(w, QStringLiteral("-2"), QStringLiteral("20"));

    w->setTotalFloorsButton->click();

    // Far longer than one exchange needs, so a table block sent by mistake after the
    // acknowledgement would be among the requests compared below.
    w.advance(kUploadMs);
    QCOMPARE(w.panel(0), kTotalDone);
    QVERIFY(w->session->upload().state().stage == FloorUpload::Stage::Idle);
    QCOMPARE(w->session->line().receivedCount(), 2);
    QCOMPARE(requests(w), QStringList{"01 06 00 00 00 16 08 04"});
    QCOMPARE(w->session->line().sentCount(), 2);
}

// A total the buttons refuse, for the total alone and for the upload: a box, polling stopped,
// nothing on the line. A total that is no number is an error of the handler, which the error
// box shows.
void TestFloors::totalRefused_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("generated");
    QTest::addColumn<bool>("readBack"); // the sensor reports 30 floors before the click
    QTest::addColumn<QString>("total");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    const QString alone = QStringLiteral("setTotalFloorsButton");
    const QString upload = QStringLiteral("uploadButton");
    // Held as int because the data column is declared so; the test casts it back to
    // ShownBox::Kind.
    const int prompt = ShownBox::Prompt;
    const int error = ShownBox::Error;
    const QString notANumber = QStringLiteral("'abc' is not a valid integer value.");

    QTest::newRow("total alone, 91") << alone << false << false << "91" << prompt << kRangeText;
    QTest::newRow("total alone, 100") << alone << false << false << "100" << prompt << kRangeText;
    QTest::newRow("total alone, 0") << alone << false << false << "0" << prompt << kRangeText;
    QTest::newRow("total alone, -1") << alone << false << false << "-1" << prompt << kRangeText;
    QTest::newRow("total alone, no number")
        << alone << true << false << "abc" << error << notANumber;

    QTest::newRow("upload, never generated")
        << upload << false << false << "22" << prompt << kMismatchText;
    // The table has 22 layers, but the sensor reports 30 and that number lands in the total field.
    // The upload is refused because the table has no floors for layers 22 to 29. `total` is empty
    // here since nothing is typed.
    QTest::newRow("upload, read back 30 after generating 22")
        << upload << true << true << "" << prompt << kMismatchText;
    QTest::newRow("upload, more than generated")
        << upload << true << false << "23" << prompt << kMismatchText;
    QTest::newRow("upload, above the range")
        << upload << true << false << "91" << prompt << kRangeText;
    // Both complaints would fit, as there is no table and 91 is above 90. The range is checked
    // first.
    QTest::newRow("upload, range before the table")
        << upload << false << false << "91" << prompt << kRangeText;
    QTest::newRow("upload, below the range")
        << upload << true << false << "0" << prompt << kRangeText;
    QTest::newRow("upload, no number") << upload << true << false << "abc" << error << notANumber;
}

void TestFloors::totalRefused() {
    QFETCH(QString, button);
    QFETCH(bool, generated);
    QFETCH(bool, readBack);
    QFETCH(QString, total);
    QFETCH(int, kind);
    QFETCH(QString, text);
    TestWindow w(TestWindow::Line::Simulated);
    OpenQuietPort(w);
    if (generated) generate(w, QStringLiteral("-2"), QStringLiteral("20"));
    if (readBack) {
        w->readConfigButton->click();
        w.advance(10);
        QCOMPARE(w.written(), QList<QByteArray>{WithCrc(Hex("010300000003"))});
        // The answer to reading three registers: six data bytes, of which 00 1E is the total of
        // 30, followed by zeros for detection mode and sensor type.
        w.sim->channel.hear(WithCrc(Hex("010306001E00000000")));
        QCOMPARE(w->totalFloorsEdit->text(), QStringLiteral("30"));
    } else {
        w->totalFloorsEdit->setText(total);
    }
    const bool totalAlone = button == QLatin1String("setTotalFloorsButton");
    if (kind == ShownBox::Error) {
        // The handler itself lets the error through; the button's guard shows it.
        if (totalAlone)
            QVERIFY_THROWS_EXCEPTION(ConversionError, w->session->writeTotalFloors());
        else
            QVERIFY_THROWS_EXCEPTION(ConversionError, w->session->uploadFloorTable());
        QVERIFY(w.boxes.isEmpty());
    }
    // Taken after the optional read-back, which sends a request of its own, so the comparison at
    // the end covers the refused click alone.
    const int sent = w->session->line().sentCount();
    // Polling is started just to see the click stop it. No simulated time passes in between, so no
    // status request goes out and the line must stay empty.
    w->pollStartButton->click();
    QVERIFY(w->session->pollTimer().isActive());

    w->findChild<QPushButton*>(button)->click();

    QVERIFY(!w->session->pollTimer().isActive());
    verifyBoxes(w, {{ShownBox::Kind(kind), text}});
    // Waiting past a reply deadline also catches a frame that was merely queued or put off.
    w.advance(kQuietMs);
    QVERIFY(w.written().isEmpty());
    QCOMPARE(w->session->line().sentCount(), sent);
    QCOMPARE(w->sentCountEdit->text(), QString::number(sent));
    QVERIFY(w->session->upload().state().stage == FloorUpload::Stage::Idle);
}

// Answers each request by hand and looks at the line after each step, which shows that a block
// leaves only after the one before it was acknowledged. The frames are literals with their CRC, so
// this test checks the wire format without leaning on blockFrame() or uploadOf().
void TestFloors::uploadsDefaultTableStepByStep() {
    TestWindow w(TestWindow::Line::Simulated);
    OpenQuietPort(w);
    generate(w, QStringLiteral("-2"), QStringLiteral("20"));
    // What the next 10 ms put on the line: one frame, or all of them run together.
    const auto next = [&w] {
        w.advance(10);
        return w.written().join();
    };

    // A total written alone and never answered must not make the upload's total reply count
    // as a total-only one.
    w->setTotalFloorsButton->click();
    // Left unanswered on purpose, so the stage is still TotalAlone when the upload button is
    // clicked in the first pass.
    QCOMPARE(next(), Hex("0106000000160804"));
    QVERIFY(w->session->upload().state().stage == FloorUpload::Stage::TotalAlone);

    // A second upload must start from layer 0 again.
    for (int pass = 1; pass <= 2; ++pass) {
        w->uploadButton->click();
        // The first time, behind the unanswered total's deadline.
        if (pass == 1) w.advance(SensorSession::kReplyDeadlineMs);
        // The same bytes as the total written alone. Only the stage tells the two apart, and it
        // decides whether the reply starts the table.
        QCOMPARE(next(), Hex("0106000000160804"));
        QVERIFY(w->session->upload().state().stage == FloorUpload::Stage::TotalBeforeTable);

        // Function 06 is acknowledged by an exact repeat of the request. The panel then reports
        // the total as done, although the table is still to come.
        w.receive(Hex("0106000000160804"));
        QCOMPARE(w.panel(0), kTotalDone);
        // Register 0x20, ten registers (000A), 20 data bytes (14), then FFFE and FFFF for -2 and
        // -1, followed by 1 to 8.
        QCOMPARE(next(), Hex("01100020000A14FFFEFFFF00010002000300040005000600070008"
                               "1757"));

        w.receive(WithCrc(Hex("01100020000A")));
        QCOMPARE(w->session->upload().state().acknowledged, 10);
        // The second block starts at 0x2A, which is 0x20 + 10, and carries floors 9 to 18 (0009 to
        // 0012).
        QCOMPARE(next(), Hex("0110002A000A140009000A000B000C000D000E000F001000110012"
                               "8DE6"));

        w.receive(WithCrc(Hex("0110002A000A")));
        QCOMPARE(w->session->upload().state().acknowledged, 20);
        // The rest: two layers from register 0x34 with floors 19 and 20, so the byte count falls
        // to 4.
        QCOMPARE(next(), Hex("01100034000204001300140082"));

        w.receive(WithCrc(Hex("011000340002")));
        QCOMPARE(w->session->upload().state().acknowledged, 22);
        QCOMPARE(w.panel(0), kDone);
        w.advance(kQuietMs);
        QVERIFY(w.written().isEmpty());
        // Opening the port and the total written alone account for 2, and a pass adds the total
        // and three blocks: 6 after the first, 10 after the second. Received stays one behind, at
        // 5 and 9, because the total written alone never got its answer.
        QCOMPARE(w->session->line().sentCount(), 2 + 4 * pass);
        QCOMPARE(w->sentCountEdit->text(), QString::number(2 + 4 * pass));
        QCOMPARE(w->session->line().receivedCount(), 1 + 4 * pass);
    }
    verifyBoxes(w, {});
}

void TestFloors::uploadsOverLine_data() {
    QTest::addColumn<QString>("lowest");
    QTest::addColumn<QString>("highest");
    QTest::addColumn<bool>("withZero");
    QTest::addColumn<QStringList>("floors");
    // The lengths sit around the block size of ten: less than a block, exactly one, exactly two,
    // and two with a remainder of two or three. An exact multiple must end without an empty block.
    QTest::newRow("2 layers") << "-2"
                              << "-1" << false << QStringList{"-2", "-1"};
    QTest::newRow("10 layers") << "1"
                               << "10" << false << span(1, 10);
    QTest::newRow("20 layers") << "1"
                               << "20" << false << span(1, 20);
    QTest::newRow("22 layers") << "-2"
                               << "20" << false << defaultTable();
    QTest::newRow("23 layers with floor 0") << "-2"
                                            << "20" << true << span(-2, 20);
    // 90 is the largest total that may be sent, although up to 99 layers can be generated. It
    // takes ten frames: the total and nine full blocks.
    QTest::newRow("90 layers") << "-10"
                               << "80" << false << span(-10, -1) + span(1, 80);
}

void TestFloors::uploadsOverLine() {
    QFETCH(QString, lowest);
    QFETCH(QString, highest);
    QFETCH(bool, withZero);
    QFETCH(QStringList, floors);
    TestWindow w(TestWindow::Line::Simulated);
    acknowledgeAll(w);
    OpenQuietPort(w);
    generate(w, lowest, highest, withZero);
    verifyGrid(w, floors);

    w->uploadButton->click();

    w.advance(kUploadMs);
    QCOMPARE(w.panel(0), kDone);
    const QStringList expected = uploadOf(floors);
    QCOMPARE(requests(w), expected);
    QCOMPARE(w->session->upload().state().acknowledged, int(floors.size()));
    // One more than the frames of the upload, for the exchange made while the port was opened; the
    // same holds for the replies, since every write is acknowledged here.
    QCOMPARE(w->session->line().sentCount(), expected.size() + 1);
    QCOMPARE(w->session->line().receivedCount(), expected.size() + 1);
    verifyBoxes(w, {});
}

// A total below the table's length sends only part of the table: a box asks first. 否 sends
// nothing; 是 sends the total and the first layers of the table.
void TestFloors::uploadShorterThanTableAsks_data() {
    QTest::addColumn<bool>("readBack"); // the total comes from the sensor's configuration
    QTest::addColumn<QString>("total");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("sent"); // the floors uploaded; empty: nothing sent
    // arg() replaces both %1 with the same number, so the total named in the question and the
    // number of layers offered agree.
    const QString of22 = QStringLiteral("楼层表有 22 层，“总层数：”为 %1。是否只发送前 %1 层？");
    QTest::newRow("typed 12, 否") << false << "12" << false << of22.arg(12) << QStringList{};
    QTest::newRow("typed 12, 是") << false << "12" << true << of22.arg(12)
                                  << written("-2 -1 1 2 3 4 5 6 7 8 9 10");
    // The shortest upload possible: the total 1 and one block with a single register, holding FFFE
    // for floor -2.
    QTest::newRow("typed 1, 是") << false << "1" << true << of22.arg(1) << written("-2");
    QTest::newRow("read back 20, 否") << true << "20" << false << of22.arg(20) << QStringList{};
    QTest::newRow("read back 20, 是")
        << true << "20" << true << of22.arg(20)
        << written("-2 -1 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18");
}

void TestFloors::uploadShorterThanTableAsks() {
    QFETCH(bool, readBack);
    QFETCH(QString, total);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QStringList, sent);
    TestWindow w(TestWindow::Line::Simulated);
    // Set before the click, because the question is asked and answered while the click is being
    // handled.
    w.answerYes = yes;
    OpenQuietPort(w);
    generate(w, QStringLiteral("-2"), QStringLiteral("20"));
    if (readBack) {
        w->readConfigButton->click();
        w.advance(10);
        QCOMPARE(w.written(), QList<QByteArray>{WithCrc(Hex("010300000003"))});
        // The reply is put together around the total: byte count 06, a zero high byte, the total
        // as low byte, then four zero bytes for the other two registers. A total of 20 gives 01 03
        // 06 00 14 00 00 00 00 before the CRC.
        QByteArray reply = Hex("01030600");
        reply.append(char(total.toInt()));
        reply.append(Hex("00000000"));
        w.sim->channel.hear(WithCrc(reply));
        QCOMPARE(w->totalFloorsEdit->text(), total);
    } else {
        w->totalFloorsEdit->setText(total);
    }
    const int before = w->session->line().sentCount();
    // Installed after the read-back, whose answer was given by hand above; from here on the far
    // end has only writes to acknowledge.
    acknowledgeAll(w);

    w->uploadButton->click();

    verifyBoxes(w, {{ShownBox::Question, question}});
    w.advance(kUploadMs);
    if (sent.isEmpty()) {
        // After 否 not even the total may go out: a sensor told of 12 layers would no longer match
        // a table that was never sent.
        QVERIFY(w.written().isEmpty());
        QCOMPARE(w->session->line().sentCount(), before);
        QVERIFY(w->session->upload().state().stage == FloorUpload::Stage::Idle);
        return;
    }
    QCOMPARE(w.panel(0), kDone);
    QCOMPARE(requests(w), uploadOf(sent));
    // The table itself is left whole.
    verifyGrid(w, defaultTable());
}

void TestFloors::statusPollWaitsDuringUpload_data() {
    QTest::addColumn<bool>("polling");
    QTest::newRow("status button") << false;
    QTest::newRow("status polling") << true;
}

void TestFloors::statusPollWaitsDuringUpload() {
    QFETCH(bool, polling);
    TestWindow w(TestWindow::Line::Simulated);
    OpenQuietPort(w);
    generate(w, QStringLiteral("-2"), QStringLiteral("20"));
    w->uploadButton->click();
    w.advance(10);
    QCOMPARE(w.written(), QList<QByteArray>{totalFrame(22)});
    // Repeating the total frame acknowledges it, which releases the first block.
    w.sim->channel.hear(totalFrame(22));
    w.advance(10);
    QCOMPARE(w.written(), QList<QByteArray>{blockFrame(0, defaultTable().mid(0, 10))});

    // While the first block is in flight the running state is asked for: the read waits, and
    // the upload's own blocks go ahead of it to the end; then it goes out.
    if (polling) {
        w->pollStartButton->click();
        // One polling interval asks for one status read, and polling is then stopped so that no
        // second one joins the queue. The block must still be waiting for its answer after this
        // time, as the pending text below confirms.
        w.advance(SensorSession::kPollIntervalMs);
        w->pollStopButton->click();
    } else {
        w->pollOnceButton->click();
    }
    // One request is queued, the status read, while the pending one is still the block at register
    // 0x20.
    QCOMPARE(w->session->queuedRequests(), 1);
    QCOMPARE(PendingText(*w), QStringLiteral("20"));

    w.sim->channel.hear(blockAck(0, 10));
    QCOMPARE(w->session->upload().state().acknowledged, 10);
    w.advance(10);
    QCOMPARE(w.written(), QList<QByteArray>{blockFrame(10, defaultTable().mid(10, 10))});
    // The second block has overtaken the waiting read: the read is still queued although it was
    // asked for before this block was sent.
    QCOMPARE(w->session->queuedRequests(), 1);
    w.sim->channel.hear(blockAck(10, 10));
    w.advance(10);
    QCOMPARE(w.written(), QList<QByteArray>{blockFrame(20, defaultTable().mid(20, 2))});
    w.sim->channel.hear(blockAck(20, 2));
    QCOMPARE(w.panel(0), kDone);
    w.advance(10);
    // The read leaves after the last block's acknowledgement has ended the upload, and its
    // position in the queue was not lost.
    QCOMPARE(w.written(), QList<QByteArray>{WithCrc(Hex("010300030002"))});
    // Two registers come back; the second holds the floor, here 3.
    w.sim->channel.hear(WithCrc(Hex("01030400000003")));
    QCOMPARE(w->currentFloorValue->text(), QStringLiteral("3"));
    // Six replies: one from opening the port, the total, three blocks and the status read.
    QCOMPARE(w->session->line().receivedCount(), 6);
    verifyBoxes(w, {});
}

// What an upload writes is fixed when it starts: edits of the total or the table while it
// runs are for the next one.
void TestFloors::uploadIsFixedWhenItStarts_data() {
    // The low byte of the register is enough to tell the requests apart: 0x00 is the total, 0x20
    // the first block and 0x2A the second.
    QTest::addColumn<int>("changeAt"); // the register whose request is answered after the change
    QTest::addColumn<QString>("change");
    QTest::newRow("total lowered at the total's reply") << 0x00 << "total 3";
    QTest::newRow("total lowered at the first block's reply") << 0x20 << "total 12";
    // Ten layers are already on the wire when the total drops to 5. The upload neither stops nor
    // shortens: all 22 layers follow.
    QTest::newRow("total below what was sent") << 0x20 << "total 5";
    QTest::newRow("total beyond the table") << 0x20 << "total 30";
    QTest::newRow("total raised to the largest") << 0x2A << "total 90";
    // Puts a table of 90 layers in place of the 22 being sent. Blocks read from the live table
    // would carry the wrong floors from layer 10 on.
    QTest::newRow("another table generated") << 0x20 << "generate -10 80";
    QTest::newRow("table renumbered") << 0x2A << "renumber 0 7";
}

void TestFloors::uploadIsFixedWhenItStarts() {
    QFETCH(int, changeAt);
    QFETCH(QString, change);
    TestWindow w(TestWindow::Line::Simulated);
    bool changed = false;
    // The change is made inside the far end's answer, after a request has arrived and before its
    // acknowledgement is returned. That places the edit exactly between two steps of the upload
    // without any timing.
    acknowledgeAll(w, [&](const QByteArray& request) {
        // Byte 3 is the low byte of the register, behind the address, the function and the
        // register's high byte. `changed` makes the edit happen once.
        if (changed || quint8(request.at(3)) != changeAt) return;
        changed = true;
        const QStringList words = change.split(QLatin1Char(' '));
        if (words[0] == QLatin1String("total")) {
            w->totalFloorsEdit->setText(words[1]);
        } else if (words[0] == QLatin1String("generate")) {
            generate(w, words[1], words[2]);
        } else {
            w->layerEdit->setText(words[1]);
            w->displayedFloorEdit->setText(words[2]);
            w->renumberButton->click();
        }
    });
    OpenQuietPort(w);
    generate(w, QStringLiteral("-2"), QStringLiteral("20"));

    w->uploadButton->click();

    w.advance(kUploadMs);
    QCOMPARE(w.panel(0), kDone);
    // Shows that the edit took place. If `changeAt` matched no request, the upload would run
    // undisturbed and the comparison below would prove nothing.
    QVERIFY(changed);
    QCOMPARE(requests(w), uploadOf(defaultTable()));
    verifyBoxes(w, {});
}

// A click on a total or upload button that is refused gives up the upload under way: the
// acknowledgement of the block still on its way starts nothing.
void TestFloors::refusedClickEndsUpload_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("total");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("upload, total out of range") << "uploadButton"
                                                << "91" << int(ShownBox::Prompt) << kRangeText;
    QTest::newRow("upload, table too short") << "uploadButton"
                                             << "23" << int(ShownBox::Prompt) << kMismatchText;
    QTest::newRow("upload, total no number")
        << "uploadButton"
        << "x" << int(ShownBox::Error) << "'x' is not a valid integer value.";
    QTest::newRow("total alone, out of range") << "setTotalFloorsButton"
                                               << "0" << int(ShownBox::Prompt) << kRangeText;
    QTest::newRow("total alone, no number")
        << "setTotalFloorsButton"
        << "" << int(ShownBox::Error) << "'' is not a valid integer value.";
}

void TestFloors::refusedClickEndsUpload() {
    QFETCH(QString, button);
    QFETCH(QString, total);
    QFETCH(int, kind);
    QFETCH(QString, text);
    TestWindow w(TestWindow::Line::Simulated);
    OpenQuietPort(w);
    generate(w, QStringLiteral("-2"), QStringLiteral("20"));
    w->uploadButton->click();
    w.advance(10);
    // The first frame read is the total. Sent back unchanged it is its own acknowledgement, and
    // the upload moves on to the first block.
    w.sim->channel.hear(w.written().first());
    w.advance(10);
    // Kept because its acknowledgement is given only after the refused click.
    const QList<QByteArray> block = w.written();
    QCOMPARE(block, QList<QByteArray>{blockFrame(0, defaultTable().mid(0, 10))});

    w->totalFloorsEdit->setText(total);
    w->findChild<QPushButton*>(button)->click();
    verifyBoxes(w, {{ShownBox::Kind(kind), text}});

    // The late answer to the block sent before the click. With the upload given up, it must not
    // release the block at layer 10.
    w.sim->channel.hear(WriteAcknowledgement(block.first()));
    // Three exchanges of two lines each: the one from opening the port, the total and the block.
    // The late acknowledgement is therefore still logged.
    QCOMPARE(w.logLines().size(), 6);
    w.advance(kQuietMs);
    QVERIFY(w.written().isEmpty());
    // Neither kDone nor an error text: the abandoned upload reports nothing in the panel.
    QCOMPARE(w.panel(0), QStringLiteral(" "));
    // The exchange from opening the port, the total and the first block; no further block
    // followed.
    QCOMPARE(w->session->line().sentCount(), 3);
}

// A floor travels as a signed 16-bit register: renumbering up to either end is sent as it
// stands, and a run that would pass either end is refused with nothing changed, so the grid
// never shows what the sensor would not store.
void TestFloors::extremeFloorsOnTheWire_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QStringList>("shown"); // layers 20 and 21; empty: refused
    QTest::addColumn<QByteArray>("lastBlock");
    // Renumbering starts at layer 20, so two layers are affected and both fall into the last
    // block, at register 0x34. 32766 and 32767 travel as 7FFE and 7FFF.
    QTest::newRow("up to 32767") << "32766" << QStringList{"32766", "32767"}
                                 << WithCrc(Hex("011000340002047FFE7FFF"));
    // The lower end: -32768 travels as 8000 and -32767 as 8001.
    QTest::newRow("down to -32768")
        << "-32768" << QStringList{"-32768", "-32767"} << WithCrc(Hex("0110003400020480008001"));
    // The typed floor itself would fit, but layer 21 would need 32768. The whole run counts, not
    // just its first floor.
    QTest::newRow("the run passes 32767") << "32767" << QStringList{} << QByteArray();
    QTest::newRow("the run starts below -32768") << "-32769" << QStringList{} << QByteArray();
    QTest::newRow("far past 16 bits") << "40000" << QStringList{} << QByteArray();
    // Layer 21 would need a number one past the largest 32-bit int, so the range check must not
    // depend on a sum that has already overflowed.
    QTest::newRow("the 32-bit end") << "2147483647" << QStringList{} << QByteArray();
}

void TestFloors::extremeFloorsOnTheWire() {
    QFETCH(QString, first);
    QFETCH(QStringList, shown);
    QFETCH(QByteArray, lastBlock);
    TestWindow w(TestWindow::Line::Simulated);
    acknowledgeAll(w);
    OpenQuietPort(w);
    generate(w, QStringLiteral("-2"), QStringLiteral("20"));
    w->layerEdit->setText(QStringLiteral("20"));
    w->displayedFloorEdit->setText(first);
    w->renumberButton->click();
    // An empty `shown` marks a refusal: one box, all 22 floors as they were, layer 20 included,
    // and no upload to look at.
    if (shown.isEmpty()) {
        verifyBoxes(w, {{ShownBox::Prompt, QStringLiteral("显示楼层超出范围（-32768 至 32767）")}});
        verifyGrid(w, defaultTable());
        return;
    }
    verifyGrid(w, defaultTable().mid(0, 20) + shown);

    w->uploadButton->click();

    w.advance(kUploadMs);
    QCOMPARE(w.panel(0), kDone);
    const QStringList sent = requests(w);
    QCOMPARE(sent.last(), QString::fromLatin1(lastBlock.toHex(' ').toUpper()));
    verifyBoxes(w, {});
}

// ---- The floor table as a file, the log saved ------------------------------------------------

namespace {

// The grid's displayed floors, layer 0 first.
QStringList gridFloors(TestWindow& w) {
    // Starts at 1 to leave out the header row, so index k of the result is layer k.
    QStringList shown;
    for (int r = 1; r < w->floorGrid->rowsWithHeader(); ++r)
        shown << w->floorGrid->cellText(1, r);
    return shown;
}

// Uploads the window's table to a sensor that acknowledges everything; returns what it read.
QStringList uploadToSensor(TestWindow& w) {
    acknowledgeAll(w);
    OpenQuietPort(w);
    w->uploadButton->click();
    w.advance(kUploadMs);
    // On failure QCOMPARE executes a plain return, which does not compile in a function that
    // returns a list. The lambda called on the spot gives it a void function to return from; after
    // a failure this helper still carries on.
    [&] { QCOMPARE(w.panel(0), kDone); }();
    // With the port open this button closes it again, so the caller can go on to upload from
    // another window. The frames written before that are still there to be read.
    w->portButton->click();
    return requests(w);
}

} // namespace

// A table exported and imported into a fresh window is the same table: the same grid, total
// and frames on the wire.
void TestFloors::tableFileRoundTrip_data() {
    QTest::addColumn<QString>("renumberFrom"); // empty: as generated
    QTest::addColumn<QString>("firstFloor");
    QTest::newRow("generated") << QString() << QString();
    QTest::newRow("renumbered") << QStringLiteral("5") << QStringLiteral("30");
    // Layers 20 and 21 become 32766 and 32767, so export and import both have to cope with the
    // largest floor a register can hold.
    QTest::newRow("renumbered up to 32767") << QStringLiteral("20") << QStringLiteral("32766");
}

void TestFloors::tableFileRoundTrip() {
    QFETCH(QString, renumberFrom);
    QFETCH(QString, firstFloor);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("楼层表.csv"));
    TestWindow source(TestWindow::Line::Simulated);
    generate(source, QStringLiteral("-2"), QStringLiteral("20"));
    if (!renumberFrom.isEmpty()) {
        source->layerEdit->setText(renumberFrom);
        source->displayedFloorEdit->setText(firstFloor);
        source->renumberButton->click();
    }
    // The path is handed out when the window asks for a file name, and `asked` records the
    // question, here one question with the filter for CSV files.
    source.files.path = path;
    source->exportFloorTable();
    QVERIFY(source.boxes.isEmpty());
    QCOMPARE(source.files.asked.size(), 1);
    QCOMPARE(source.files.asked[0].filter, QStringLiteral("楼层表 (*.csv)"));

    // A second window with no table of its own, so whatever it shows after the import can only
    // come from the file.
    TestWindow copy(TestWindow::Line::Simulated);
    copy.files.path = path;
    copy->importFloorTable();

    QVERIFY(copy.boxes.isEmpty());
    QCOMPARE(copy->totalFloorsEdit->text(), QStringLiteral("22"));
    verifyGrid(copy, gridFloors(source));
    const QStringList sent = uploadToSensor(source);
    // Without this check two uploads that both sent nothing would compare as equal.
    QVERIFY(!sent.isEmpty());
    QCOMPARE(uploadToSensor(copy), sent);
}

// A file that is not a floor table is refused whole, with the line that is wrong; the table,
// the grid and the total stay as they were.
void TestFloors::badTableFileChangesNothing_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("box");
    QTest::newRow("other header") << QByteArray("layer,floor\n0,1\n")
                                  << QStringLiteral("第 1 行：表头应为“物理层,显示楼层”");
    QTest::newRow("gap")
        << QByteArray("物理层,显示楼层\n0,1\n2,3\n")
        << QStringLiteral("第 3 行：物理层应为 1，此处为 2（各层须从 0 起依次排列，不能缺层）");
    QTest::newRow("not a number") << QByteArray("物理层,显示楼层\n0,1\n1,二\n")
                                  << QStringLiteral("第 3 行：显示楼层“二”不是整数");
    // The file obeys the same 16-bit limits as renumbering: 40000 would not fit the sensor's
    // register.
    QTest::newRow("out of range") << QByteArray("物理层,显示楼层\n0,40000\n")
                                  << QStringLiteral(
                                         "第 2 行：显示楼层 40000 超出范围（-32768 至 32767）");
    QTest::newRow("empty file") << QByteArray()
                                << QStringLiteral("第 1 行：文件是空的，应有表头“物理层,显示楼层”");
    QTest::newRow("not UTF-8")
        << QByteArray("\xCE\xEF\xC0\xED\xB2\xE3,\xCF\xD4\xCA\xBE\xC2\xA5\xB2\xE3\n")
        << QStringLiteral("第 1 行：不是 UTF-8 文本（在表格程序中请另存为“CSV UTF-8”）");
}

void TestFloors::badTableFileChangesNothing() {
    QFETCH(QByteArray, file);
    QFETCH(QString, box);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.csv"));
    {
        // The inner scope destroys the QFile, which flushes and closes it before the import reads
        // the same path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    TestWindow w;
    generate(w, QStringLiteral("-2"), QStringLiteral("20"));
    // Differs from the table's 22 on purpose: an import that reset the total from the table, or
    // from the file, would be noticed.
    w->totalFloorsEdit->setText(QStringLiteral("5"));
    w.files.path = path;

    w->importFloorTable();

    verifyBoxes(w, {{ShownBox::Prompt, box}});
    QCOMPARE(w->totalFloorsEdit->text(), QStringLiteral("5"));
    verifyGrid(w, defaultTable());
    QCOMPARE(w->session->state.floors.size(), 22);
}

void TestFloors::nothingToExport() {
    TestWindow w;
    // A path in a folder that does not exist, so that an attempt to write would end in another box
    // than the one expected.
    w.files.path = QStringLiteral("/nonexistent/never.csv");
    w->exportFloorTable();
    verifyBoxes(w, {{ShownBox::Prompt, QStringLiteral("还没有楼层表可导出，请先生成序列")}});
    // The empty table is refused before a file name is even asked for.
    QVERIFY(w.files.asked.isEmpty());
}

// The window's own grid menu reaches the file commands: export writes the table, import brings
// it back over another one.
void TestFloors::tableFilesThroughTheMenu() {
    QTemporaryDir dir;
    TestWindow w;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    generate(w, QStringLiteral("1"), QStringLiteral("3"));
    w.files.path = dir.filePath(QStringLiteral("t.csv"));
    QMenu* menu = RightClickMenu(w->floorGrid, QPoint(20, 20));
    QVERIFY(menu);
    ChooseMenuEntry(menu, QStringLiteral("导出楼层表…"));
    QFile written(w.files.path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // An exported file starts with the UTF-8 byte order mark and ends its lines with CR LF. Layers
    // count from 0, so floors 1 to 3 stand beside layers 0 to 2.
    QCOMPARE(written.readAll(), QByteArray("\xEF\xBB\xBF物理层,显示楼层\r\n0,1\r\n1,2\r\n2,3\r\n"));

    // Replaces the three floors with 22, so that the import has something visible to undo.
    generate(w, QStringLiteral("-2"), QStringLiteral("20"));
    menu = RightClickMenu(w->floorGrid, QPoint(20, 20));
    QVERIFY(menu);
    ChooseMenuEntry(menu, QStringLiteral("导入楼层表…"));
    QVERIFY(w.boxes.isEmpty());
    QCOMPARE(w->totalFloorsEdit->text(), QStringLiteral("3"));
    verifyGrid(w, {"1", "2", "3"});
}

// The log goes to a file as a record: a header that tells when and where it was taken (the
// time of saving, the tool and its version, the port, the rate and 设备ID), then each line
// behind the time it was logged, to the millisecond, by the log's clock (fixed here). A file
// that cannot be written gets a box and the log loses nothing.
void TestFloors::logSaved() {
    QTemporaryDir dir;
    TestWindow w(TestWindow::Line::Simulated);
    QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    // The lambda refers to `now`, so assigning to that variable moves the log's clock. It is
    // separate from the simulated time that w.advance() moves, which is why both are set in this
    // test.
    w->trafficLog.clock = [&now] { return now; };
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    OpenPort(w, QStringLiteral("PEER1"));
    // The request is logged as it goes out; the reply 312 ms later.
    w->pollOnceButton->click();
    w.advance(20);
    // 07.089 s plus 312 ms is 07.401 s, the time expected for the received line in the file.
    now = now.addMSecs(312);
    w.sim->channel.hear(Hex("010304000100056BF0"));
    QCOMPARE(w.logLines().size(), 2);
    const QString logged = w->logView->toPlainText();
    // The window shows the lines without their times; these appear only in the saved file.
    QCOMPARE(logged, QStringLiteral("串口发送：01 03 00 03 00 02 34 0B \n"
                                    "串口接收：01 03 04 00 01 00 05 6B F0 "));
    now = QDateTime(QDate(2026, 3, 4), QTime(5, 7, 0));

    w.files.path = dir.filePath(QStringLiteral("日志.txt"));
    QMenu* menu = RightClickMenu(w->logView, QPoint(20, 20));
    QVERIFY(menu);
    ChooseMenuEntry(menu, QStringLiteral("保存日志…"));
    QFile saved(w.files.path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The last empty string comes from the line break that ends the file. The one in the middle is
    // the blank line between the header and the log.
    QCOMPARE(QString::fromUtf8(saved.readAll()).split(QLatin1Char('\n')),
             (QStringList{
                 QStringLiteral("通信日志（floor-sensor-config " FSC_VERSION "）"),
                 QStringLiteral("保存时间：2026-03-04 05:07:00"),
                 QStringLiteral("端口：PEER1"),
                 QStringLiteral("波特率：9600"),
                 QStringLiteral("设备ID：01"),
                 QString(),
                 QStringLiteral("2026-03-04 05:06:07.089 串口发送：01 03 00 03 00 02 34 0B "),
                 QStringLiteral("2026-03-04 05:06:07.401 串口接收：01 03 04 00 01 00 05 6B F0 "),
                 QString(),
             }));
    QVERIFY(w.boxes.isEmpty());

    // A folder is no file to write.
    w.files.path = dir.path();
    // Called directly, without the menu, which the successful save has already covered.
    w->saveLog();
    QCOMPARE(w.boxes.size(), 1);
    QCOMPARE(w.boxes[0].kind, ShownBox::Prompt);
    QCOMPARE(w.boxes[0].text, QStringLiteral("“%1”是文件夹，不能作为文件保存").arg(dir.path()));
    // A failed save must leave the log in the window, since it is then the only copy of the
    // record.
    QCOMPARE(w->logView->toPlainText(), logged);

    // 清空 does what the double-click does.
    menu = RightClickMenu(w->logView, QPoint(20, 20));
    QVERIFY(menu);
    ChooseMenuEntry(menu, QStringLiteral("清空"));
    QCOMPARE(w->logView->toPlainText(), QString());
}

QTEST_MAIN(TestFloors)
#include "tst_floors.moc"
