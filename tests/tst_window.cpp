// The main window as a technician first sees it, and what only the window itself does.
#include "app/widgets/logview.h"
#include "fixture.h"

#include "app/guide.h"
#include "app/runcurvewindow.h"
#include "app/settings.h"
#include "app/widgets/floorgrid.h"
#include "app/widgets/indicator.h"
#include "app/widgets/portlistcombo.h"
#include "app/widgets/runchart.h"
#include "app/widgets/statuspanels.h"
#include "common/errors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

// Stands in for the system's browser: records the addresses it is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened.append(url); }
};

namespace {

// Records the reasons of the focus events a widget receives.
class FocusReasons : public QObject {
  public:
    explicit FocusReasons(QWidget* watched) { watched->installEventFilter(this); }
    QList<Qt::FocusReason> in;
    QList<Qt::FocusReason> out;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn)
            in << static_cast<QFocusEvent*>(event)->reason();
        else if (event->type() == QEvent::FocusOut)
            out << static_cast<QFocusEvent*>(event)->reason();
        return false;
    }
};

bool listed(QComboBox* box, const QString& port) {
    return box->findText(port) >= 0;
}

} // namespace

class TestWindow1 : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void controls_data();
    void controls();
    void noHiddenControls();
    void choiceLists();
    void startState();
    void gridFace();
    void resizeMovesOnlyTheStatusBar();
    void firstPanelWidensForItsText_data();
    void firstPanelWidensForItsText();
    void counterBoxesOnlyShow();
    void logClearsOnDoubleClick();
    void logClearTakenBack_data();
    void logClearTakenBack();
    void partialRepaintsMatchAFullOne();
    void squareIndicatorsPaintTheirWholeArea();
    void errorsReachTheErrorBox();
    void ticksGoOnBehindARealBox();
    void findGuide_data();
    void findGuide();
    void f1OpensTheGuide();
    void f1FromEveryWindow();
    void portListReadWhenOpened();
    void portListNamesEachAdapter_data();
    void portListNamesEachAdapter();
    void portChosenInTheDropDown();

  private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

void TestWindow1::initTestCase() {
    runtime_ = std::make_unique<PrivateRuntimeDir>();
}

void TestWindow1::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, QRect g, const QString& text) {
        QTest::newRow(name) << QString::fromLatin1(name) << g << text;
    };
    // A zero size means the control sizes itself to its text.
    row("portGroup", {24, 16, 377, 105}, "打开串口");
    row("portLabel", {32, 24, 0, 0}, "端口：");
    row("portCombo", {95, 23, 98, 21}, "");
    row("portIndicator", {204, 23, 20, 20}, "");
    row("portButton", {247, 16, 114, 33}, "打开串口");
    row("baudLabel", {32, 64, 0, 0}, "波特率：");
    row("baudCombo", {96, 64, 97, 21}, "9600");
    row("discoveryIndicator", {204, 64, 20, 20}, "");
    row("discoverBaudButton", {248, 56, 113, 33}, "波特率查询");
    row("basicGroup", {24, 128, 377, 193}, "基本参数配置");
    row("addressLabel", {40, 40, 0, 0}, "设备ID：");
    row("addressEdit", {128, 32, 57, 24}, "01");
    row("queryAddressButton", {240, 24, 121, 33}, "查询设备ID ");
    row("addressSeparator", {40, 64, 321, 5}, "");
    row("newAddressLabel", {40, 96, 0, 0}, "ID设置为：");
    row("newAddressEdit", {128, 88, 57, 24}, "02");
    row("setAddressButton", {240, 80, 121, 33}, "设置ID ");
    row("baudSeparator", {40, 128, 321, 5}, "");
    row("newBaudLabel", {40, 153, 0, 0}, "波特率改为：");
    row("newBaudCombo", {128, 148, 81, 24}, "9600");
    row("setBaudButton", {240, 144, 121, 33}, "设置波特率");
    row("sensorTypeGroup", {24, 328, 377, 73}, "传感器类型");
    row("sensorTypeLabel", {23, 31, 74, 15}, "类型选择");
    row("sensorTypeCombo", {88, 24, 137, 21}, "光电传感器");
    row("setSensorTypeButton", {256, 16, 105, 33}, "设置");
    row("detectionModeGroup", {24, 408, 377, 73}, "楼层检测模式");
    row("detectionModeLabel", {23, 31, 74, 15}, "模式选择");
    row("detectionModeCombo", {88, 24, 137, 21}, "传感器检测停止状态");
    row("setDetectionModeButton", {256, 16, 105, 33}, "设置");
    row("liveGroup", {408, 16, 129, 465}, "实时状态");
    row("currentFloorLabel", {8, 40, 0, 0}, "当前楼层：");
    row("currentFloorValue", {32, 72, 0, 0}, "88");
    row("runningStateLabel", {8, 136, 0, 0}, "状态：");
    row("runningStateValue", {32, 160, 0, 0}, "停止");
    row("replyIndicator", {93, 160, 20, 20}, "");
    row("pollOnceButton", {24, 312, 81, 33}, "单次索取");
    row("pollStartButton", {24, 368, 81, 33}, "自动索取");
    row("pollStopButton", {24, 408, 81, 33}, "关闭索取");
    row("floorGrid", {545, 24, 169, 461}, "");
    row("floorsGroup", {720, 16, 225, 169}, "楼层设置");
    row("lowestFloorLabel", {11, 23, 46, 15}, "最低层：");
    row("lowestFloorEdit", {16, 40, 57, 21}, "-2");
    row("highestFloorLabel", {107, 23, 46, 15}, "最高层：");
    row("highestFloorEdit", {112, 40, 57, 21}, "20");
    row("totalFloorsLabel", {11, 71, 46, 15}, "总层数：");
    row("totalFloorsEdit", {16, 92, 57, 21}, "22");
    row("setTotalFloorsButton", {112, 80, 89, 33}, "设置总层数");
    row("generateTableButton", {112, 120, 89, 33}, "生成序列");
    row("floorZeroCheck", {16, 136, 97, 17}, "有无0层");
    row("renumberGroup", {720, 192, 225, 145}, "请在列表选择");
    row("layerLabel", {19, 26, 150, 15}, "物理层：(0-总层数-1)");
    row("layerEdit", {32, 52, 81, 21}, "XX");
    row("displayedFloorLabel", {19, 82, 150, 15}, "显示层：");
    row("displayedFloorEdit", {32, 100, 81, 21}, "XX");
    row("renumberButton", {134, 88, 75, 33}, "更新");
    row("uploadButton", {760, 344, 129, 41}, "发送楼层配置");
    row("readConfigButton", {760, 408, 129, 41}, "读取配置信息");
    row("readBackNote", {728, 465, 0, 0}, "仅可读回：传感器类型、模式、总层数");
    row("sentLabel", {672, 662, 0, 0}, "读取：");
    row("sentCountEdit", {712, 656, 89, 21}, "0");
    row("receivedLabel", {808, 662, 0, 0}, "接收：");
    row("receivedCountEdit", {848, 656, 89, 21}, "0");
    row("autoConnectButton", {24, 653, 113, 28}, "自动连接");
    row("searchProgressBar", {145, 658, 200, 19}, "");
    row("logGroup", {24, 488, 937, 161}, "通信数据展示");
    row("logView", {16, 24, 905, 121}, "");
}

namespace {
QString shownText(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
    return {};
}
} // namespace

void TestWindow1::controls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    TestWindow w;
    auto* control = w->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(control->pos(), geometry.topLeft());
    if (geometry.width() > 0) QCOMPARE(control->size(), geometry.size());
    if (name != QLatin1String("portCombo")) QCOMPARE(shownText(control), text);
}

// Every named control of the window is there to be seen: no state hides in invisible fields.
void TestWindow1::noHiddenControls() {
    TestWindow w;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    for (QWidget* control : w->findChildren<QWidget*>()) {
        const QString name = control->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        QVERIFY2(control->isVisible(), qPrintable(name));
    }
}

void TestWindow1::choiceLists() {
    TestWindow w;
    const QStringList rates = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    for (QComboBox* box : {w->baudCombo, w->newBaudCombo}) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QCOMPARE(items, rates);
    }
    QCOMPARE(ItemIndex(w->baudCombo), -1); // "9600" shown, no item selected
    QCOMPARE(ItemIndex(w->newBaudCombo), 3);
    QCOMPARE(ItemIndex(w->sensorTypeCombo), 0);
    QCOMPARE(ItemIndex(w->detectionModeCombo), 0);
    QVERIFY(!w->portCombo->isEditable());
    for (QComboBox* box :
         {w->baudCombo, w->newBaudCombo, w->sensorTypeCombo, w->detectionModeCombo})
        QVERIFY(box->isEditable());
    // A typed text that is no item reads as no choice.
    w->detectionModeCombo->setEditText(QStringLiteral("x"));
    QCOMPARE(ItemIndex(w->detectionModeCombo), -1);
    SetItemIndex(w->detectionModeCombo, 5);
    QCOMPARE(w->detectionModeCombo->currentIndex(), -1);
}

void TestWindow1::startState() {
    TestWindow w;
    QCOMPARE(w->windowTitle(), QStringLiteral("MODBUS楼层传感器配置软件 V2.1"));
    QCOMPARE(w->geometry(), QRect(458, 178, 966, 702));
    for (Indicator* s : {w->portIndicator, w->discoveryIndicator, w->replyIndicator})
        QCOMPARE(s->brushColor(), clSilver);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(w.panel(i), QString());
    QVERIFY(!w->session->pollTimer().isActive());
    QVERIFY(!w->session->discovery().timer().isActive());
    QCOMPARE(w->session->pollTimer().interval(), 1000);
    QVERIFY(!w->session->port().isOpen());
    QVERIFY(w->layerEdit->isReadOnly());
    QVERIFY(!w->floorZeroCheck->isChecked());
    QCOMPARE(w->session->line().sentCount(), 0);
    QCOMPARE(w->session->line().receivedCount(), 0);
    QVERIFY(w->session->state.floors.isEmpty());
    QVERIFY(w->session->upload().state().stage == FloorUpload::Stage::Idle);
    QVERIFY(w.boxes.isEmpty());
    // The indicators' colours as a technician sees them: silver at rest, the open port's
    // circle green, a running scan's square lime.
    QCOMPARE(w->portIndicator->grab().toImage().pixelColor(10, 10), QColor(192, 192, 192));
    w->portIndicator->setBrushColor(clGreen);
    w->discoveryIndicator->setBrushColor(clLime);
    QCOMPARE(w->portIndicator->grab().toImage().pixelColor(10, 10), QColor(0, 128, 0));
    QCOMPARE(w->discoveryIndicator->grab().toImage().pixelColor(10, 10), QColor(0, 255, 0));
}

void TestWindow1::gridFace() {
    TestWindow w;
    FloorGrid* g = w->floorGrid;
    QCOMPARE(g->rowsWithHeader(), 11);
    QCOMPARE(g->cellText(0, 0), QStringLiteral("物理层"));
    QCOMPARE(g->cellText(1, 0), QStringLiteral("显示楼层"));
    QCOMPARE(g->cellText(0, 10), QString());
    QCOMPARE(g->columnWidth(0), 62);
    QCOMPARE(g->columnWidth(1), 84);
    QCOMPARE(g->rowHeight(0), 20);
    QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(g->selectionBehavior(), QAbstractItemView::SelectRows);
    // A click reports the row counted with the header as row 0.
    QSignalSpy clicks(g, &FloorGrid::rowClicked);
    g->setCellText(0, 3, QStringLiteral("2"));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    const QRect cell = g->visualItemRect(g->item(2, 0));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.at(0).at(0).toInt(), 3);
}

void TestWindow1::resizeMovesOnlyTheStatusBar() {
    TestWindow w;
    w->show();
    QList<std::pair<QWidget*, QRect>> before;
    for (QWidget* child :
         w->formPage->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        before.append({child, child->geometry()});
    QCOMPARE(w->statusPanels->geometry(), QRect(0, 702 - 19, 966, 19));
    QCOMPARE(w->formScroll->geometry(), QRect(0, 0, 966, 702 - 19));
    w->resize(1200, 800);
    QCOMPARE(w->statusPanels->geometry(), QRect(0, 800 - 19, 1200, 19));
    // The form keeps its place at the top left; only the area around it grows.
    QCOMPARE(w->formScroll->geometry(), QRect(0, 0, 1200, 800 - 19));
    QCOMPARE(w->formPage->mapTo(w.form.get(), QPoint(0, 0)), QPoint(0, 0));
    QVERIFY(before.size() > 10);
    for (const auto& [child, geometry] : before)
        QCOMPARE(child->geometry(), geometry);
}

// The status bar's panels stand at 180, 240 and 200 pixels; the first widens for a longer text
// so that it can be read whole, up to what the bar holds beside the other two.
void TestWindow1::firstPanelWidensForItsText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("widened");
    QTest::addColumn<bool>("whole"); // the panel shows it all
    QTest::newRow("empty") << QString() << false << true;
    QTest::newRow("a short outcome") << QStringLiteral(" 楼层配置完成！") << false << true;
    QTest::newRow("no reply") << QStringLiteral(" 状态查询无应答，请检查接线、设备ID和波特率！")
                              << true << true;
    QTest::newRow("an upload stopped")
        << QStringLiteral(
               " 楼层配置未完成（已确认 10/22 层）：第 10-19 层被拒绝：非法数据地址（异常码 02）")
        << true << true;
    QTest::newRow("longer than the bar") << QString(120, QChar(0x697C)) << true << false;
}

void TestWindow1::firstPanelWidensForItsText() {
    QFETCH(QString, text);
    QFETCH(bool, widened);
    QFETCH(bool, whole);
    TestWindow w;
    w->show();
    const auto panel = [&](int i) {
        return w->statusPanels->findChild<QLabel*>(QStringLiteral("statusPanels.Panel%1").arg(i));
    };
    w->statusPanels->setPanelText(0, text);

    const QRect first = panel(0)->geometry();
    QCOMPARE(first.width() > 178, widened);
    if (!widened) QCOMPARE(first, QRect(0, 1, 178, 17));
    const int textWidth = panel(0)->fontMetrics().horizontalAdvance(text);
    QCOMPARE(panel(0)->contentsRect().width() >= textWidth, whole);
    QCOMPARE(panel(0)->toolTip(), whole ? QString() : text);
    // The other two keep their widths, side by side behind the first, inside the bar.
    QCOMPARE(panel(1)->geometry(), QRect(first.right() + 3, 1, 238, 17));
    QCOMPARE(panel(2)->geometry(), QRect(panel(1)->geometry().right() + 3, 1, 198, 17));
    QVERIFY(panel(2)->geometry().right() < w->statusPanels->width());

    // A short text after a long one gives the panels their places back.
    w->statusPanels->setPanelText(0, QStringLiteral(" "));
    QCOMPARE(panel(0)->geometry(), QRect(0, 1, 178, 17));
    QCOMPARE(panel(1)->geometry(), QRect(180, 1, 238, 17));
}

void TestWindow1::counterBoxesOnlyShow() {
    TestWindow w(TestWindow::Line::Simulated);
    OpenPort(w);
    w->sentCountEdit->setText(QStringLiteral("41"));
    w->session->pollOnce();
    w.advance(SensorLine::kWriterStartMs);
    QCOMPARE(w->sentCountEdit->text(), QStringLiteral("1"));
}

void TestWindow1::logClearsOnDoubleClick() {
    TestWindow w(TestWindow::Line::Simulated);
    w.sim->channel.respond = [](const QByteArray&) { return Hex("010304000100056BF0"); };
    w->show();
    OpenPort(w);
    w->logView->setPlainText(QStringLiteral("typed by hand"));
    w->session->pollOnce();
    w.advance(SensorLine::kWriterStartMs);
    QCOMPARE(w.logLines().size(), 2);
    QTest::mouseDClick(w->logView->viewport(), Qt::LeftButton);
    QCOMPARE(w->logView->toPlainText(), QString());
    QCOMPARE(w->session->line().sentCount(), 1);
    w.advance(10);
    QVERIFY(!w->session->lineBusy());
    w->logView->clear();
    w->session->pollOnce();
    w.advance(10);
    QCOMPARE(w.logLines().first(), QStringLiteral("串口发送：01 03 00 03 00 02 34 0B "));
}

// A clear by accident loses nothing: after a double-click or 清空 the first panel offers Ctrl+Z,
// which brings the log back as it was, times and all, until the next line arrives; then the
// panel shows again what it showed before.
void TestWindow1::logClearTakenBack_data() {
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("double-click") << false;
    QTest::newRow("清空") << true;
}

void TestWindow1::logClearTakenBack() {
    QFETCH(bool, byMenu);
    TestWindow w(TestWindow::Line::Simulated);
    OpenPort(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    const QByteArray one = Hex("0103040001000C6BF0"), two = Hex("010304000200056BF0");
    w.receive(one);
    w.receive(two);
    const QStringList logged = w.logLines();
    QCOMPARE(logged, (QStringList{ReceivedLine(one), ReceivedLine(two)}));
    const QString before = QStringLiteral(" 状态查询无应答，请检查接线、设备ID和波特率！");
    w->statusPanels->setPanelText(0, before);
    const auto clear = [&] {
        if (byMenu) {
            QMenu* menu = RightClickMenu(w->logView, QPoint(20, 20));
            QVERIFY(menu);
            ChooseMenuEntry(menu, QStringLiteral("清空"));
        } else {
            QTest::mouseDClick(w->logView->viewport(), Qt::LeftButton);
        }
    };
    // Pressed where the focus is: in the log, after a click there.
    const auto ctrlZ = [&] {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : w.form.get(), Qt::Key_Z, Qt::ControlModifier);
    };

    clear();
    QVERIFY(w.logLines().isEmpty());
    QCOMPARE(w.panel(0), QStringLiteral(" 通信数据已清空，按 Ctrl+Z 恢复"));
    if (!byMenu) QCOMPARE(QApplication::focusWidget(), w->logView);
    ctrlZ();
    QCOMPARE(w.logLines(), logged);
    QCOMPARE(w.panel(0), before);
    QCOMPARE(w->trafficLog.lines().size(), 2);
    // Taken back once: a second Ctrl+Z has nothing to bring.
    ctrlZ();
    QCOMPARE(w.logLines(), logged);

    // The next line ends the offer: what was cleared is gone for good.
    clear();
    const QByteArray three = Hex("010304000300056BF0");
    w.receive(three);
    QCOMPARE(w.panel(0), before);
    ctrlZ();
    QCOMPARE(w.logLines(), QStringList{ReceivedLine(three)});
    QCOMPARE(w->trafficLog.lines().size(), 1);
    QVERIFY(w.boxes.isEmpty());
}

// The log and the reply square repaint only what changed; what the window then shows must be
// what a repaint of everything would show. Read from the window's buffer (the offscreen
// platform grabs it), not from a fresh rendering of the widget.
void TestWindow1::partialRepaintsMatchAFullOne() {
    TestWindow w(TestWindow::Line::Simulated);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    const auto shown = [&w](QWidget* widget) {
        const QPoint at = widget->mapTo(w.form.get(), QPoint(0, 0));
        return w->screen()
            ->grabWindow(w->winId(), at.x(), at.y(), widget->width(), widget->height())
            .toImage();
    };
    const auto check = [&](QWidget* widget, const char* step) {
        QCoreApplication::sendPostedEvents(); // the pending paint, as the event loop would
        const QImage partial = shown(widget);
        widget->repaint();
        const QImage full = shown(widget);
        if (partial != full) qWarning("stale pixels after: %s", step);
        return partial == full;
    };
    QWidget* log = w->logView->viewport();
    const QByteArray reply = WithCrc(Hex("01030400010005"));
    OpenPort(w);
    const auto poll = [&w] {
        w->session->pollOnce();
        w.advance(10);
    };
    poll();
    QVERIFY(check(log, "the first line of an empty log"));
    w.receive(reply);
    QVERIFY(check(log, "a line below it"));
    for (int i = 0; i < 8; ++i) {
        poll();
        w.receive(reply);
    }
    QVERIFY(check(log, "lines that scroll the log"));
    w.receive(QByteArray(700, '\x5A'));
    QVERIFY(check(log, "a chunk that wraps over many rows"));
    poll();
    QVERIFY(check(log, "a line after the wrapped chunk"));
    w->logView->verticalScrollBar()->setValue(0);
    QVERIFY(check(log, "scrolling back to the top"));
    w.receive(reply);
    QVERIFY(check(log, "a line while the technician reads the top"));
    w->logView->setFocus();
    w->logView->moveCursor(QTextCursor::End);
    QVERIFY(check(log, "the cursor at the end"));
    poll();
    QVERIFY(check(log, "a line behind the cursor"));
    w->portCombo->setFocus();
    w->logView->moveCursor(QTextCursor::Start);
    w->logView->moveCursor(QTextCursor::End, QTextCursor::KeepAnchor);
    QVERIFY(check(log, "everything selected"));
    w.receive(reply);
    QVERIFY(check(log, "a line after the selection"));

    QWidget* live = w->liveGroup;
    w->replyIndicator->setBrushColor(clLime);
    QVERIFY(check(live, "the reply square turning lime"));
    w->replyIndicator->setBrushColor(clSilver);
    QVERIFY(check(live, "the reply square turning silver"));
}

// A rectangle is painted opaque: no pixel of its area may be left to what was there before.
void TestWindow1::squareIndicatorsPaintTheirWholeArea() {
    TestWindow w;
    for (Indicator* s : {w->discoveryIndicator, w->replyIndicator}) {
        for (const QColor& colour : {clSilver, clLime, clGreen}) {
            s->setBrushColor(colour);
            QImage image(s->size(), QImage::Format_ARGB32);
            image.fill(Qt::magenta);
            s->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    QVERIFY2(image.pixelColor(x, y) != QColor(Qt::magenta),
                             qPrintable(QStringLiteral("%1 at %2,%3 in %4")
                                            .arg(s->objectName())
                                            .arg(x)
                                            .arg(y)
                                            .arg(colour.name())));
        }
    }
}

// An error a handler lets through ends up in the default error box, text and full stop, and
// what the handler did before it stays done.
void TestWindow1::errorsReachTheErrorBox() {
    TestWindow w(TestWindow::Line::Simulated);
    OpenPort(w);
    w->addressEdit->setText(QStringLiteral("0G"));
    w->pollOnceButton->click();
    QCOMPARE(w.boxes.size(), 1);
    QCOMPARE(w.boxes[0].kind, ShownBox::Error);
    QCOMPARE(w.boxes[0].text, QStringLiteral("'$0G' is not a valid integer value."));
    // Nothing went out, so nothing is counted.
    w.advance(SensorLine::kWriterStartMs);
    QCOMPARE(w->sentCountEdit->text(), QStringLiteral("0"));
    // The program goes on with the next event.
    w->addressEdit->setText(QStringLiteral("01"));
    w->pollOnceButton->click();
    w.advance(SensorLine::kWriterStartMs);
    QCOMPARE(w.boxes.size(), 1);
    QCOMPARE(PendingText(*w), QStringLiteral("03"));
}

// With the real message boxes, polling goes on while a box waits for its OK.
void TestWindow1::ticksGoOnBehindARealBox() {
    MainWindow form; // real boxes
    form.show();
    // Polling on; the port is closed, so each tick only says so in the first panel.
    form.session->startPolling();
    int ticks = 0;
    connect(form.session, &SensorSession::outcomeShown, &form, [&](const QString& text) {
        if (text == kPortNotOpen) ++ticks;
    });
    form.portCombo->clear();
    form.portCombo->addItem(QStringLiteral("NO-SUCH-PORT"));
    int countedBehindBox = -1;
    QString boxText;
    QTimer::singleShot(2300, &form, [&] {
        countedBehindBox = ticks;
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxText = box->text();
            box->accept();
        }
    });
    form.portButton->click(); // returns once the box is closed
    QCOMPARE(boxText, QStringLiteral("未发现可用串口或被占用\n"
                                     "串口不存在或已被拔出，请检查连接后重新选择端口。"));
    QVERIFY(countedBehindBox >= 2);
    form.session->stopPolling();
}

// Where the guide is looked for, from the program's folder: beside the program (Windows, the
// build tree) before the installed documentation folder (bin/../share/doc/...).
void TestWindow1::findGuide_data() {
    QTest::addColumn<QStringList>("present"); // guides that exist, relative to a prefix
    QTest::addColumn<QString>("found");       // the one expected, or empty: none
    const QString beside = QStringLiteral("bin/guide.html");
    const QString installed = QStringLiteral("share/doc/floor-sensor-config/guide.html");
    QTest::newRow("beside the program") << QStringList{beside} << beside;
    QTest::newRow("documentation folder") << QStringList{installed} << installed;
    QTest::newRow("both: beside wins") << QStringList{installed, beside} << beside;
    QTest::newRow("a folder by that name is no guide")
        << QStringList{beside + QLatin1Char('/')} << QString();
    QTest::newRow("none") << QStringList{} << QString();
}

void TestWindow1::findGuide() {
    QFETCH(QStringList, present);
    QFETCH(QString, found);
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    QDir root(prefix.path());
    QVERIFY(root.mkpath(QStringLiteral("bin")));
    for (const QString& file : present) {
        if (file.endsWith(QLatin1Char('/'))) {
            QVERIFY(root.mkpath(file));
            continue;
        }
        QVERIFY(root.mkpath(QFileInfo(root.filePath(file)).path()));
        QFile f(root.filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString programDir = root.filePath(QStringLiteral("bin"));
    if (!found.isEmpty()) {
        QCOMPARE(FindGuide(programDir), QFileInfo(root.filePath(found)).canonicalFilePath());
        return;
    }
    try {
        FindGuide(programDir);
        QFAIL("no error for a missing guide");
    } catch (const AppError& e) {
        // The box names both places, as the system writes them.
        QCOMPARE(e.text(),
                 QStringLiteral("找不到使用说明（%1、%2）")
                     .arg(QDir::toNativeSeparators(programDir + QStringLiteral("/guide.html")),
                          QDir::toNativeSeparators(prefix.path() +
                                                   QStringLiteral("/share/doc/floor-sensor-config/"
                                                                  "guide.html"))));
    }
}

// F1 hands the guide's file address to the system's browser (here a stand-in); without a guide
// the error box says so and nothing is opened.
void TestWindow1::f1OpensTheGuide() {
    const QString guide =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("guide.html"));
    QVERIFY2(!QFile::exists(guide), "a guide.html was left beside the test program");
    UrlRecorder browser;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "open");
    const auto forget = qScopeGuard([&] {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QFile::remove(guide);
    });
    TestWindow w;
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));

    QTest::keyClick(w->addressEdit, Qt::Key_F1);
    QCOMPARE(browser.opened.size(), 0);
    QCOMPARE(w.boxes.size(), 1);
    QCOMPARE(w.boxes[0].kind, ShownBox::Error);
    QVERIFY2(w.boxes[0].text.startsWith(QStringLiteral("找不到使用说明（") + guide),
             qPrintable(w.boxes[0].text));

    QFile file(guide);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QTest::keyClick(w->floorGrid, Qt::Key_F1);
    QCOMPARE(browser.opened.size(), 1);
    QCOMPARE(browser.opened[0], QUrl::fromLocalFile(QFileInfo(guide).canonicalFilePath()));
    QVERIFY(browser.opened[0].toString().startsWith(QStringLiteral("file:///")));
    QCOMPARE(w.boxes.size(), 1);
}

// F1 opens the guide from 运行曲线 as from the main window, and from a window made later
// without anything of its own for it; once per key.
void TestWindow1::f1FromEveryWindow() {
    UrlRecorder browser;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "open");
    const QString guide =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("guide.html"));
    const auto forget = qScopeGuard([&] {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QFile::remove(guide);
    });
    QFile file(guide);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    TestWindow w;
    w->show();
    w->openRunCurve();
    RunCurveWindow& view = *w->runCurve;
    QVERIFY(QTest::qWaitForWindowActive(&view));

    for (QWidget* target :
         std::initializer_list<QWidget*>{view.chart, view.runList, view.pollCombo})
        QTest::keyClick(target, Qt::Key_F1);
    QCOMPARE(browser.opened.size(), 3);
    QCOMPARE(browser.opened.last(), QUrl::fromLocalFile(QFileInfo(guide).canonicalFilePath()));

    QWidget later;
    later.show();
    QVERIFY(QTest::qWaitForWindowExposed(&later));
    QTest::keyClick(&later, Qt::Key_F1);
    QCOMPARE(browser.opened.size(), 4);
    // Other keys, and F1 with a modifier, are left alone.
    QTest::keyClick(&later, Qt::Key_F2);
    QTest::keyClick(view.chart, Qt::Key_F1, Qt::ShiftModifier);
    QCOMPARE(browser.opened.size(), 4);
    QVERIFY(w.boxes.isEmpty());
}

// The port list is read again whenever its drop-down opens, also while the list has the focus
// (as it has from the window's first showing), and whenever the list gets the focus. Every
// reading keeps the chosen port while it is listed; a port that is gone gives way to the first.
void TestWindow1::portListReadWhenOpened() {
    TestWindow w;
    FocusReasons reasons(w->portCombo);
    const auto openDropDown = [&w] {
        QTest::mouseClick(w->portCombo, Qt::LeftButton);
        QTRY_VERIFY(w->portCombo->view()->isVisible());
    };
    const auto closeDropDown = [&w] {
        w->portCombo->hidePopup();
        QTRY_VERIFY(!w->portCombo->view()->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), w->portCombo);
    };
    // A port that sorts first, so that the one chosen below is not the list's first.
    const PtyPeer first(QStringLiteral("SIM1"));
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QTRY_COMPARE(QApplication::focusWidget(), w->portCombo);

    // An adapter plugged in after start, while the list keeps the focus.
    auto plugged = std::make_unique<PtyPeer>(QStringLiteral("SIM5"));
    QVERIFY(!listed(w->portCombo, QStringLiteral("SIM5")));
    openDropDown();
    QCOMPARE(reasons.in, QList<Qt::FocusReason>{Qt::ActiveWindowFocusReason});
    QVERIFY(listed(w->portCombo, QStringLiteral("SIM5")));
    w->portCombo->setCurrentIndex(w->portCombo->findText(QStringLiteral("SIM5")));
    closeDropDown();
    QCOMPARE(w->portCombo->currentText(), QStringLiteral("SIM5"));
    QVERIFY(w->portCombo->currentIndex() > 0);

    // Leaving the list and entering it again reads it (one more port is there) and keeps the
    // chosen port; so does opening the drop-down again.
    const PtyPeer another(QStringLiteral("SIM6"));
    QTest::keyClick(w->portCombo, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != w->portCombo);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), w->portCombo);
    QVERIFY(listed(w->portCombo, QStringLiteral("SIM6")));
    QCOMPARE(w->portCombo->currentText(), QStringLiteral("SIM5"));
    openDropDown();
    closeDropDown();
    QCOMPARE(w->portCombo->currentText(), QStringLiteral("SIM5"));

    // The chosen adapter is pulled out: the next reading falls back to the first port.
    plugged.reset();
    openDropDown();
    QVERIFY(!listed(w->portCombo, QStringLiteral("SIM5")));
    QCOMPARE(w->portCombo->currentIndex(), 0);
    closeDropDown();
    QVERIFY(w.boxes.isEmpty());
}

// The drop-down names the adapter behind each port, as the system reports it: description and
// maker in a second column and in the entry's tool tip. The name alone is the entry's text,
// what the session reads and what is kept.
void TestWindow1::portListNamesEachAdapter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("maker");
    QTest::addColumn<bool>("isVirtual");
    QTest::addColumn<QString>("shown"); // the second column
    QTest::addColumn<QString>("tip");
    QTest::newRow("FTDI on Linux") << "ttyUSB0"
                                   << "FT232R USB UART"
                                   << "FTDI" << false << "FT232R USB UART (FTDI)"
                                   << "ttyUSB0 — FT232R USB UART (FTDI)";
    QTest::newRow("CH340 on Windows") << "COM3"
                                      << "USB-SERIAL CH340"
                                      << "wch.cn" << false << "USB-SERIAL CH340 (wch.cn)"
                                      << "COM3 — USB-SERIAL CH340 (wch.cn)";
    QTest::newRow("maker already named")
        << "COM4"
        << "Prolific USB-to-Serial Comm Port"
        << "Prolific" << false << "Prolific USB-to-Serial Comm Port"
        << "COM4 — Prolific USB-to-Serial Comm Port";
    QTest::newRow("maker only") << "ttyACM0"
                                << ""
                                << "Silicon Labs" << false << "Silicon Labs"
                                << "ttyACM0 — Silicon Labs";
    QTest::newRow("a board port: nothing known") << "ttyS0"
                                                 << ""
                                                 << "" << false << ""
                                                 << "ttyS0";
    QTest::newRow("the virtual sensor's port") << "SIM1"
                                               << ""
                                               << "" << true << "虚拟串口"
                                               << "SIM1 — 虚拟串口";
}

void TestWindow1::portListNamesEachAdapter() {
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, maker);
    QFETCH(bool, isVirtual);
    QFETCH(QString, shown);
    QFETCH(QString, tip);
    TestWindow w;
    QTemporaryDir dir;
    RememberedSetup setup(*w, std::make_unique<QSettings>(dir.filePath(QStringLiteral("s.conf")),
                                                          QSettings::IniFormat));
    w->portSource = [&] {
        return QList<PortInfo>{{QStringLiteral("zz9"), {}, {}, true},
                               {name, description, maker, isVirtual}};
    };
    w->refreshPortList();
    auto* list = static_cast<PortListCombo*>(w->portCombo);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(list->itemText(0), name);
    QCOMPARE(list->descriptionText(0), shown);
    QCOMPARE(list->itemData(0, Qt::ToolTipRole).toString(), tip);
    QCOMPARE(list->toolTip(), tip);
    QCOMPARE(w->portName(), name);
    QCOMPARE(w->portNames(), (QStringList{name, QStringLiteral("zz9")}));
    setup.save();
    QCOMPARE(setup.settings().value(QStringLiteral("port/name")).toString(), name);
    // The other entry's tip follows the choice.
    list->setCurrentIndex(1);
    QCOMPARE(list->toolTip(), QStringLiteral("zz9 — 虚拟串口"));
}

// The drop-down shows both columns whole, and a click anywhere on an adapter's row chooses its
// port, which is then opened by its name.
void TestWindow1::portChosenInTheDropDown() {
    const PtyPeer peer(QStringLiteral("SIM1"));
    TestWindow w;
    const QString description = QStringLiteral("FT232R USB UART (FTDI)");
    w->portSource = [] {
        QList<PortInfo> ports = VirtualPorts();
        ports.append({QStringLiteral("ttyUSB0"), QStringLiteral("FT232R USB UART"),
                      QStringLiteral("FTDI"), false});
        return ports;
    };
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w->refreshPortList();
    w->portCombo->setCurrentIndex(w->portCombo->findText(QStringLiteral("ttyUSB0")));

    w->portCombo->showPopup();
    auto* view = qobject_cast<QTreeView*>(w->portCombo->view());
    QVERIFY(view);
    QTRY_VERIFY(view->isVisible());
    const QModelIndex simDescription = view->model()->index(0, 1);
    QCOMPARE(simDescription.data().toString(), QStringLiteral("虚拟串口"));
    QCOMPARE(view->model()->index(1, 1).data().toString(), description);
    QVERIFY(view->width() > w->portCombo->width());
    QVERIFY(view->columnWidth(1) >= view->fontMetrics().horizontalAdvance(description));
    QVERIFY(view->viewport()->rect().contains(view->visualRect(view->model()->index(1, 1))));

    // The click that would open a drop-down is not taken for a choice: a moment passes first.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(simDescription).center());
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(w->portCombo->currentText(), QStringLiteral("SIM1"));
    w->portButton->click();
    QVERIFY(w->session->port().isOpen());
    QCOMPARE(w.panel(1), QStringLiteral(" 串口号:SIM1   状态:已开启  波特率:9600"));
    QVERIFY(w.boxes.isEmpty());
}

QTEST_MAIN(TestWindow1)
#include "tst_window.moc"
