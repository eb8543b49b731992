// The main window as a technician first sees it, and what only the window itself does.
#include "fixture.h"

#include "app/widgets/tgrid.h"
#include "app/widgets/tshape.h"
#include "app/widgets/tstatusbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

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
    void counterBoxesOnlyShow();
    void logClearsOnDoubleClick();
    void errorsReachTheErrorBox();
    void ticksGoOnBehindARealBox();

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
    row("GroupBox26", {24, 16, 377, 105}, "打开串口");
    row("Label4", {32, 24, 0, 0}, "端口：");
    row("cbb_Com", {95, 23, 98, 21}, "");
    row("shp_Com", {204, 23, 20, 20}, "");
    row("btn_Com", {247, 16, 114, 33}, "打开串口");
    row("Label9", {32, 64, 0, 0}, "波特率：");
    row("cbb_Baud", {96, 64, 97, 21}, "9600");
    row("Shape_baut", {204, 64, 20, 20}, "");
    row("Button12", {248, 56, 113, 33}, "波特率查询");
    row("grp1", {24, 128, 377, 193}, "基本参数配置");
    row("Label10", {40, 40, 0, 0}, "设备ID：");
    row("Edit3", {128, 32, 57, 24}, "01");
    row("Button4", {240, 24, 121, 33}, "查询设备ID ");
    row("Panel1", {40, 64, 321, 5}, "");
    row("Label14", {40, 96, 0, 0}, "ID设置为：");
    row("Edit6", {128, 88, 57, 24}, "02");
    row("Button5", {240, 80, 121, 33}, "设置ID ");
    row("Panel2", {40, 128, 321, 5}, "");
    row("Label18", {40, 153, 0, 0}, "波特率改为：");
    row("ComboBox1", {128, 148, 81, 24}, "9600");
    row("Button6", {240, 144, 121, 33}, "设置波特率");
    row("GroupBox30", {24, 328, 377, 73}, "传感器类型");
    row("Label69", {23, 31, 74, 15}, "类型选择");
    row("cbb_leixing", {88, 24, 137, 21}, "光电传感器");
    row("Button14", {256, 16, 105, 33}, "设置");
    row("GroupBox7", {24, 408, 377, 73}, "楼层检测模式");
    row("Label8", {23, 31, 74, 15}, "模式选择");
    row("cbb_moshi", {88, 24, 137, 21}, "传感器检测停止状态");
    row("Button2", {256, 16, 105, 33}, "设置");
    row("GroupBox1", {408, 16, 129, 465}, "实时状态");
    row("Label1", {8, 40, 0, 0}, "当前楼层：");
    row("Label2", {32, 72, 0, 0}, "88");
    row("Label5", {8, 136, 0, 0}, "状态：");
    row("Label6", {32, 160, 0, 0}, "停止");
    row("Shape2", {93, 160, 20, 20}, "");
    row("Button7", {24, 312, 81, 33}, "单次索取");
    row("Button1", {24, 368, 81, 33}, "自动索取");
    row("Button3", {24, 408, 81, 33}, "关闭索取");
    row("AdvStringGrid1", {545, 24, 169, 461}, "");
    row("GroupBox28", {720, 16, 225, 169}, "楼层设置");
    row("Label7", {11, 23, 46, 15}, "最低层：");
    row("Edit63", {16, 40, 57, 21}, "-2");
    row("Label11", {107, 23, 46, 15}, "最高层：");
    row("Edit64", {112, 40, 57, 21}, "20");
    row("Label70", {11, 71, 46, 15}, "总层数：");
    row("Edit65", {16, 92, 57, 21}, "22");
    row("Button9", {112, 80, 89, 33}, "设置总层数");
    row("Button21", {112, 120, 89, 33}, "生成序列");
    row("CheckBox1", {16, 136, 97, 17}, "有无0层");
    row("GroupBox3", {720, 192, 225, 145}, "请在列表选择");
    row("Label26", {19, 26, 150, 15}, "物理层：(0-总层数-1)");
    row("Edit69", {32, 52, 81, 21}, "XX");
    row("Label67", {19, 82, 150, 15}, "显示层：");
    row("Edit67", {32, 100, 81, 21}, "XX");
    row("Button18", {134, 88, 75, 33}, "更新");
    row("Button22", {760, 344, 129, 41}, "发送楼层配置");
    row("Button13", {760, 408, 129, 41}, "读取配置信息");
    row("Label24", {728, 465, 0, 0}, "仅可读回：传感器类型、模式、总层数");
    row("Label116", {672, 662, 0, 0}, "读取：");
    row("Edit75", {712, 656, 89, 21}, "0");
    row("Label117", {808, 662, 0, 0}, "接收：");
    row("Edit76", {848, 656, 89, 21}, "0");
    row("GroupBox29", {24, 488, 937, 161}, "通信数据展示");
    row("Memo_MSG", {16, 24, 905, 121}, "");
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
    if (name != QLatin1String("cbb_Com")) QCOMPARE(shownText(control), text);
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
    for (QComboBox* box : {w->cbb_Baud, w->ComboBox1}) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QCOMPARE(items, rates);
    }
    QCOMPARE(ItemIndex(w->cbb_Baud), -1); // "9600" shown, no item selected
    QCOMPARE(ItemIndex(w->ComboBox1), 3);
    QCOMPARE(ItemIndex(w->cbb_leixing), 0);
    QCOMPARE(ItemIndex(w->cbb_moshi), 0);
    QVERIFY(!w->cbb_Com->isEditable());
    for (QComboBox* box : {w->cbb_Baud, w->ComboBox1, w->cbb_leixing, w->cbb_moshi})
        QVERIFY(box->isEditable());
    // A typed text that is no item reads as no choice.
    w->cbb_moshi->setEditText(QStringLiteral("x"));
    QCOMPARE(ItemIndex(w->cbb_moshi), -1);
    SetItemIndex(w->cbb_moshi, 5);
    QCOMPARE(w->cbb_moshi->currentIndex(), -1);
}

void TestWindow1::startState() {
    TestWindow w;
    QCOMPARE(w->windowTitle(), QStringLiteral("MODBUS楼层传感器配置软件 V2.1"));
    QCOMPARE(w->geometry(), QRect(458, 178, 966, 702));
    for (TShape* s : {w->shp_Com, w->Shape_baut, w->Shape2})
        QCOMPARE(s->brushColor(), clSilver);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(w.panel(i), QString());
    QVERIFY(!w->Timer5->isActive());
    QVERIFY(!w->Timer_baut->isActive());
    QCOMPARE(w->Timer5->interval(), 1000);
    QVERIFY(!w->Comm1->isOpen());
    QVERIFY(w->Edit69->isReadOnly());
    QVERIFY(!w->CheckBox1->isChecked());
    QCOMPARE(w->state.SendCount, 0);
    QCOMPARE(w->state.ReplyCount, 0);
    QVERIFY(w->state.FloorList.isEmpty());
    QVERIFY(w->state.upload.stage == FloorUpload::Stage::Idle);
    QVERIFY(w.boxes.isEmpty());
    // The colours handlers compare against.
    QCOMPARE(clLime, QColor(0, 255, 0));
    QCOMPARE(clSilver, QColor(192, 192, 192));
    QCOMPARE(clGreen, QColor(0, 128, 0));
}

void TestWindow1::gridFace() {
    TestWindow w;
    TGrid* g = w->AdvStringGrid1;
    QCOMPARE(g->RowCount(), 11);
    QCOMPARE(g->Cells(0, 0), QStringLiteral("物理层"));
    QCOMPARE(g->Cells(1, 0), QStringLiteral("显示楼层"));
    QCOMPARE(g->Cells(0, 10), QString());
    QCOMPARE(g->columnWidth(0), 62);
    QCOMPARE(g->columnWidth(1), 84);
    QCOMPARE(g->rowHeight(0), 20);
    QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(g->selectionBehavior(), QAbstractItemView::SelectRows);
    // A click reports the row counted with the header as row 0.
    QSignalSpy clicks(g, &TGrid::clickCell);
    g->setCells(0, 3, QStringLiteral("2"));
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
    for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != w->StatusBar1) before.append({child, child->geometry()});
    QCOMPARE(w->StatusBar1->geometry(), QRect(0, 702 - 19, 966, 19));
    w->resize(1200, 800);
    QCOMPARE(w->StatusBar1->geometry(), QRect(0, 800 - 19, 1200, 19));
    for (const auto& [child, geometry] : before)
        QCOMPARE(child->geometry(), geometry);
}

void TestWindow1::counterBoxesOnlyShow() {
    TestWindow w;
    w->Edit75->setText(QStringLiteral("41"));
    w->Button7Click(); // port closed: counted and logged, nothing written
    QCOMPARE(w->Edit75->text(), QStringLiteral("1"));
}

void TestWindow1::logClearsOnDoubleClick() {
    TestWindow w;
    w->show();
    w->Memo_MSG->setPlainText(QStringLiteral("typed by hand"));
    w->Button7Click();
    QCOMPARE(w.logLines().size(), 2);
    QTest::mouseDClick(w->Memo_MSG->viewport(), Qt::LeftButton);
    QCOMPARE(w->Memo_MSG->toPlainText(), QString());
    QCOMPARE(w->state.SendCount, 1);
    w->Button7Click();
    QCOMPARE(w.logLines(), QStringList{QStringLiteral("串口发送：01 03 00 03 00 02 34 0B ")});
}

// An error a handler lets through ends up in the default error box, text and full stop, and
// what the handler did before it stays done.
void TestWindow1::errorsReachTheErrorBox() {
    TestWindow w;
    w->Edit3->setText(QStringLiteral("0G"));
    w->Button7->click();
    QCOMPARE(w.boxes.size(), 1);
    QCOMPARE(w.boxes[0].kind, ShownBox::Error);
    QCOMPARE(w.boxes[0].text, QStringLiteral("'$0G' is not a valid integer value."));
    QCOMPARE(w->Edit75->text(), QStringLiteral("1"));
    QCOMPARE(PendingText(*w), QString());
    // The program goes on with the next event.
    w->Edit3->setText(QStringLiteral("01"));
    w->Button7->click();
    QCOMPARE(w.boxes.size(), 1);
    QCOMPARE(PendingText(*w), QStringLiteral("03"));
}

// With the real message boxes, polling goes on while a box waits for its OK.
void TestWindow1::ticksGoOnBehindARealBox() {
    TForm1 form; // real boxes
    form.show();
    form.Button1Click(); // polling on; the port is closed, so each tick only counts and logs
    form.cbb_Com->clear();
    form.cbb_Com->addItem(QStringLiteral("NO-SUCH-PORT"));
    int countedBehindBox = -1;
    QString boxText;
    QTimer::singleShot(2300, &form, [&] {
        countedBehindBox = form.state.SendCount;
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxText = box->text();
            box->accept();
        }
    });
    form.btn_Com->click(); // returns once the box is closed
    QCOMPARE(boxText, QStringLiteral("未发现可用串口或被占用"));
    QVERIFY(countedBehindBox >= 2);
    form.Button3Click();
}

QTEST_MAIN(TestWindow1)
#include "tst_window.moc"
