#include "app/mainwindow.h"

#include "app/comopenclose.h"
#include "app/dialogs.h"
#include "app/guard.h"
#include "app/trafficlog.h"
#include "app/widgets/tgrid.h"
#include "app/widgets/tshape.h"
#include "app/widgets/tstatusbar.h"
#include "commands/address.h"
#include "commands/discovery.h"
#include "commands/sensorconfig.h"
#include "commands/status.h"
#include "floors/floortable.h"
#include "floors/upload.h"
#include "serial/commport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

const QStringList kBaudRates = {QStringLiteral("1200"),  QStringLiteral("2400"),
                                QStringLiteral("4800"),  QStringLiteral("9600"),
                                QStringLiteral("19200"), QStringLiteral("38400"),
                                QStringLiteral("57600"), QStringLiteral("115200")};
constexpr int kTimerMs = 1000;

// The window's Chinese system fonts. Windows without the Chinese supplemental fonts lacks
// SimSun and SimHei but always has Microsoft YaHei; a Linux desktop has the Noto CJK fonts.
QFont cjkFont(const QString& family, const QString& latinName, const QString& fallback, int px,
              bool bold) {
    QFont font;
    font.setFamilies({family, latinName, QStringLiteral("Microsoft YaHei"), fallback,
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(px);
    font.setBold(bold);
    return font;
}

QFont songti(int px) {
    return cjkFont(QStringLiteral("宋体"), QStringLiteral("SimSun"),
                   QStringLiteral("Noto Serif CJK SC"), px, false);
}

QFont heiti(int px) {
    return cjkFont(QStringLiteral("黑体"), QStringLiteral("SimHei"),
                   QStringLiteral("Noto Sans CJK SC"), px, true);
}

// The window's own font. On Windows "MS Sans Serif" is a bitmap face, and asked for by that
// name Qt leaves Latin text blank under Wine (with or without Wine's fonts); Windows itself
// renders that name with the scalable Microsoft Sans Serif. Tahoma is Wine's dialog font; a
// Wine without its fonts still finds the host's DejaVu Sans.
QFont dialogFont() {
    QFont font;
#ifdef Q_OS_WIN
    font.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma"),
                      QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
#else
    font.setFamily(QStringLiteral("MS Sans Serif"));
#endif
    font.setPixelSize(11);
    return font;
}

template <class W> W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QGroupBox* group(QWidget* parent, const char* name, const QString& title, QRect geometry) {
    auto* box = named(new QGroupBox(title, parent), name);
    box->setGeometry(geometry);
    return box;
}

// A label placed by left and top sizes itself to its text; with a width it keeps its size.
QLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry,
              const QFont* font = nullptr) {
    auto* l = named(new QLabel(text, parent), name);
    if (font) l->setFont(*font);
    if (geometry.width() > 0) {
        l->setGeometry(geometry);
    } else {
        l->move(geometry.topLeft());
        l->adjustSize();
    }
    return l;
}

QLineEdit* edit(QWidget* parent, const char* name, const QString& text, QRect geometry = {},
                const QFont* font = nullptr) {
    auto* e = named(new QLineEdit(text, parent), name);
    if (font) e->setFont(*font);
    if (geometry.isValid())
        e->setGeometry(geometry);
    else
        e->hide();
    return e;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* b = named(new QPushButton(caption, parent), name);
    b->setGeometry(geometry);
    return b;
}

QComboBox* combo(QWidget* parent, const char* name, const QStringList& items, bool editable,
                 QRect geometry, const QFont* font = nullptr) {
    auto* c = named(new QComboBox(parent), name);
    c->setEditable(editable);
    c->addItems(items);
    c->setInsertPolicy(QComboBox::NoInsert);
    if (font) c->setFont(*font);
    c->setGeometry(geometry);
    return c;
}

TShape* shape(QWidget* parent, const char* name, TShape::Kind kind, QRect geometry) {
    auto* s = named(new TShape(kind, parent), name);
    s->setGeometry(geometry);
    return s;
}

QFrame* bar(QWidget* parent, const char* name, QRect geometry) {
    auto* p = named(new QFrame(parent), name);
    p->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p->setGeometry(geometry);
    return p;
}

} // namespace

ReplyEffects MakeReplyEffects() {
    ReplyEffects fx;
    fx.baudFound = ::BaudFound;
    fx.deviceAddress = ::AddressReply;
    fx.configuration = ::ConfigurationReply;
    fx.modeRead = ::ModeReadReply;
    fx.typeRead = ::TypeReadReply;
    fx.status = ::StatusReply;
    fx.blockAcknowledged = ::BlockAcknowledged;
    fx.totalAcknowledged = ::TotalAcknowledged;
    fx.modeAcknowledged = ::ModeAcknowledged;
    fx.typeAcknowledged = ::TypeAcknowledged;
    return fx;
}

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), dialogs_(std::make_unique<MessageBoxDialogs>(this)),
      effects_(MakeReplyEffects()) {
    dialogs = dialogs_.get();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("MODBUS楼层传感器配置软件 V2.1"));
    setFont(dialogFont());
    setGeometry(458, 178, 966, 702);
    buildControls();
    wireEvents();
    RunGuarded(*this, [this] { FormCreate(); });
}

TForm1::~TForm1() {
    // Closing the window ends the program; the port goes with it.
    Comm1->PortClose();
}

void TForm1::setDialogs(std::unique_ptr<Dialogs> replacement) {
    dialogs_ = std::move(replacement);
    dialogs = dialogs_.get();
}

void TForm1::buildControls() {
    const QFont song12 = songti(12), song13 = songti(13), song14 = songti(14), song16 = songti(16);
    const QFont hei16 = heiti(16), hei21 = heiti(21), hei29 = heiti(29);

    GroupBox26 = group(this, "GroupBox26", QStringLiteral("打开串口"), QRect(24, 16, 377, 105));
    Label4 = label(GroupBox26, "Label4", QStringLiteral("端口："), QRect(32, 24, 0, 0), &song14);
    cbb_Com = combo(GroupBox26, "cbb_Com",
                    {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                     QStringLiteral("COM4"), QStringLiteral("COM5"), QStringLiteral("COM6"),
                     QStringLiteral("COM7"), QStringLiteral("COM8"), QStringLiteral("COM9")},
                    false, QRect(95, 23, 98, 21));
    cbb_Com->setCurrentIndex(0);
    shp_Com = shape(GroupBox26, "shp_Com", TShape::Kind::Circle, QRect(204, 23, 20, 20));
    btn_Com = button(GroupBox26, "btn_Com", QStringLiteral("打开串口"), QRect(247, 16, 114, 33));
    Label9 = label(GroupBox26, "Label9", QStringLiteral("波特率："), QRect(32, 64, 0, 0), &song14);
    cbb_Baud = combo(GroupBox26, "cbb_Baud", kBaudRates, true, QRect(96, 64, 97, 21));
    cbb_Baud->setCurrentIndex(-1);
    cbb_Baud->setEditText(QStringLiteral("9600"));
    Shape_baut = shape(GroupBox26, "Shape_baut", TShape::Kind::Rectangle, QRect(204, 64, 20, 20));
    Button12 =
        button(GroupBox26, "Button12", QStringLiteral("波特率查询"), QRect(248, 56, 113, 33));

    grp1 = group(this, "grp1", QStringLiteral("基本参数配置"), QRect(24, 128, 377, 193));
    Label10 = label(grp1, "Label10", QStringLiteral("设备ID："), QRect(40, 40, 0, 0), &song14);
    Edit3 = edit(grp1, "Edit3", QStringLiteral("01"), QRect(128, 32, 57, 24), &song16);
    Button4 = button(grp1, "Button4", QStringLiteral("查询设备ID "), QRect(240, 24, 121, 33));
    Panel1 = bar(grp1, "Panel1", QRect(40, 64, 321, 5));
    Label14 = label(grp1, "Label14", QStringLiteral("ID设置为："), QRect(40, 96, 0, 0), &song14);
    Edit6 = edit(grp1, "Edit6", QStringLiteral("02"), QRect(128, 88, 57, 24), &song16);
    Button5 = button(grp1, "Button5", QStringLiteral("设置ID "), QRect(240, 80, 121, 33));
    Panel2 = bar(grp1, "Panel2", QRect(40, 128, 321, 5));
    Label18 = label(grp1, "Label18", QStringLiteral("波特率改为："), QRect(40, 153, 0, 0), &song14);
    ComboBox1 = combo(grp1, "ComboBox1", kBaudRates, true, QRect(128, 148, 81, 24), &song16);
    ComboBox1->setCurrentIndex(3);
    Button6 = button(grp1, "Button6", QStringLiteral("设置波特率"), QRect(240, 144, 121, 33));

    GroupBox30 = group(this, "GroupBox30", QStringLiteral("传感器类型"), QRect(24, 328, 377, 73));
    Label69 =
        label(GroupBox30, "Label69", QStringLiteral("类型选择"), QRect(23, 31, 74, 15), &song13);
    cbb_leixing = combo(GroupBox30, "cbb_leixing",
                        {QStringLiteral("光电传感器"), QStringLiteral("磁感传感器")}, true,
                        QRect(88, 24, 137, 21));
    cbb_leixing->setCurrentIndex(0);
    Button14 = button(GroupBox30, "Button14", QStringLiteral("设置"), QRect(256, 16, 105, 33));

    GroupBox7 = group(this, "GroupBox7", QStringLiteral("楼层检测模式"), QRect(24, 408, 377, 73));
    Label8 = label(GroupBox7, "Label8", QStringLiteral("模式选择"), QRect(23, 31, 74, 15), &song13);
    cbb_moshi = combo(GroupBox7, "cbb_moshi",
                      {QStringLiteral("传感器检测停止状态"), QStringLiteral("根据时间判断停止")},
                      true, QRect(88, 24, 137, 21));
    cbb_moshi->setCurrentIndex(0);
    Button2 = button(GroupBox7, "Button2", QStringLiteral("设置"), QRect(256, 16, 105, 33));

    GroupBox1 = group(this, "GroupBox1", QStringLiteral("实时状态"), QRect(408, 16, 129, 465));
    Label1 = label(GroupBox1, "Label1", QStringLiteral("当前楼层："), QRect(8, 40, 0, 0), &hei16);
    Label2 = label(GroupBox1, "Label2", QStringLiteral("88"), QRect(32, 72, 0, 0), &hei29);
    Label5 = label(GroupBox1, "Label5", QStringLiteral("状态："), QRect(8, 136, 0, 0), &hei16);
    Label6 = label(GroupBox1, "Label6", QStringLiteral("停止"), QRect(32, 160, 0, 0), &hei21);
    Shape2 = shape(GroupBox1, "Shape2", TShape::Kind::Rectangle, QRect(93, 160, 20, 20));
    Button7 = button(GroupBox1, "Button7", QStringLiteral("单次索取"), QRect(24, 312, 81, 33));
    Button1 = button(GroupBox1, "Button1", QStringLiteral("自动索取"), QRect(24, 368, 81, 33));
    Button3 = button(GroupBox1, "Button3", QStringLiteral("关闭索取"), QRect(24, 408, 81, 33));

    AdvStringGrid1 = named(new TGrid(this), "AdvStringGrid1");
    AdvStringGrid1->setGeometry(545, 24, 169, 461);
    AdvStringGrid1->setFont(song12);
    AdvStringGrid1->horizontalHeader()->setFont(song14);
    AdvStringGrid1->setColumnWidth(0, 62);
    AdvStringGrid1->setColumnWidth(1, 84);
    AdvStringGrid1->setCells(0, 0, QStringLiteral("物理层"));
    AdvStringGrid1->setCells(1, 0, QStringLiteral("显示楼层"));
    AdvStringGrid1->setRowCount(11);

    GroupBox28 = group(this, "GroupBox28", QStringLiteral("楼层设置"), QRect(720, 16, 225, 169));
    Label7 = label(GroupBox28, "Label7", QStringLiteral("最低层："), QRect(11, 23, 46, 15));
    Edit63 = edit(GroupBox28, "Edit63", QStringLiteral("-2"), QRect(16, 40, 57, 21));
    Label11 = label(GroupBox28, "Label11", QStringLiteral("最高层："), QRect(107, 23, 46, 15));
    Edit64 = edit(GroupBox28, "Edit64", QStringLiteral("20"), QRect(112, 40, 57, 21));
    Label70 = label(GroupBox28, "Label70", QStringLiteral("总层数："), QRect(11, 71, 46, 15));
    Edit65 = edit(GroupBox28, "Edit65", QStringLiteral("22"), QRect(16, 92, 57, 21));
    Button9 = button(GroupBox28, "Button9", QStringLiteral("设置总层数"), QRect(112, 80, 89, 33));
    Button21 = button(GroupBox28, "Button21", QStringLiteral("生成序列"), QRect(112, 120, 89, 33));
    CheckBox1 = named(new QCheckBox(QStringLiteral("有无0层"), GroupBox28), "CheckBox1");
    CheckBox1->setGeometry(16, 136, 97, 17);

    GroupBox3 = group(this, "GroupBox3", QStringLiteral("请在列表选择"), QRect(720, 192, 225, 145));
    Label26 =
        label(GroupBox3, "Label26", QStringLiteral("物理层：(0-总层数-1)"), QRect(19, 26, 150, 15));
    Edit69 = edit(GroupBox3, "Edit69", QStringLiteral("XX"), QRect(32, 52, 81, 21));
    Edit69->setReadOnly(true);
    Label67 = label(GroupBox3, "Label67", QStringLiteral("显示层："), QRect(19, 82, 150, 15));
    Edit67 = edit(GroupBox3, "Edit67", QStringLiteral("XX"), QRect(32, 100, 81, 21));
    Button18 = button(GroupBox3, "Button18", QStringLiteral("更新"), QRect(134, 88, 75, 33));

    Button22 = button(this, "Button22", QStringLiteral("发送楼层配置"), QRect(760, 344, 129, 41));
    Button13 = button(this, "Button13", QStringLiteral("读取配置信息"), QRect(760, 408, 129, 41));
    Label24 = label(this, "Label24", QStringLiteral("仅可读回：传感器类型、模式、总层数"),
                    QRect(728, 465, 0, 0), &song12);
    Label116 = label(this, "Label116", QStringLiteral("读取："), QRect(672, 662, 0, 0), &song13);
    Edit75 = edit(this, "Edit75", QStringLiteral("0"), QRect(712, 656, 89, 21));
    Label117 = label(this, "Label117", QStringLiteral("接收："), QRect(808, 662, 0, 0), &song13);
    Edit76 = edit(this, "Edit76", QStringLiteral("0"), QRect(848, 656, 89, 21));

    GroupBox29 =
        group(this, "GroupBox29", QStringLiteral("通信数据展示"), QRect(24, 488, 937, 161));
    GroupBox29->setAutoFillBackground(true);
    Memo_MSG = named(new QPlainTextEdit(GroupBox29), "Memo_MSG");
    Memo_MSG->setGeometry(16, 24, 905, 121);
    Memo_MSG->setFont(song13);
    Memo_MSG->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo_MSG->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo_MSG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The log only grows; an undo history would keep a second copy of every line.
    Memo_MSG->setUndoRedoEnabled(false);

    StatusBar1 = named(new TStatusBar(this), "StatusBar1");

    Comm1 = named(new CommPort(this), "Comm1");
    Timer_baut = named(new QTimer(this), "Timer_baut");
    Timer_baut->setInterval(kTimerMs);
    Timer5 = named(new QTimer(this), "Timer5");
    Timer5->setInterval(kTimerMs);

    // cbb_Com takes the focus first, as the first control in tab order.
    cbb_Com->setFocus();
}

void TForm1::onEvent(void (TForm1::*handler)()) {
    RunGuarded(*this, [this, handler] { (this->*handler)(); });
}

void TForm1::wireEvents() {
    const auto click = [this](QPushButton* b, void (TForm1::*handler)()) {
        connect(b, &QPushButton::clicked, this, [this, handler] { onEvent(handler); });
    };
    click(btn_Com, &TForm1::btn_ComClick);
    click(Button4, &TForm1::Button4Click);
    click(Button5, &TForm1::Button5Click);
    click(Button6, &TForm1::Button6Click);
    click(Button12, &TForm1::Button12Click);
    click(Button2, &TForm1::Button2Click);
    click(Button14, &TForm1::Button14Click);
    click(Button13, &TForm1::Button13Click);
    click(Button7, &TForm1::Button7Click);
    click(Button1, &TForm1::Button1Click);
    click(Button3, &TForm1::Button3Click);
    click(Button21, &TForm1::Button21Click);
    click(Button18, &TForm1::Button18Click);
    click(Button9, &TForm1::Button9Click);
    click(Button22, &TForm1::Button22Click);
    connect(cbb_Com, &QComboBox::activated, this, [this] { onEvent(&TForm1::cbb_ComClick); });
    connect(Timer_baut, &QTimer::timeout, this, [this] { onEvent(&TForm1::Timer_bautTimer); });
    connect(Timer5, &QTimer::timeout, this, [this] { onEvent(&TForm1::Timer5Timer); });
    connect(AdvStringGrid1, &TGrid::clickCell, this, [this](int row, int col) {
        RunGuarded(*this, [this, row, col] { AdvStringGrid1ClickCell(row, col); });
    });
    connect(Comm1, &CommPort::receiveData, this, [this](const QByteArray& chunk) {
        RunGuarded(*this, [this, &chunk] { Comm1ReceiveData(chunk); });
    });
    connect(Comm1, &CommPort::lineFault, this,
            [this] { RunGuarded(*this, [this] { ComLineFault(*this); }); });
    cbb_Com->installEventFilter(this);
    Memo_MSG->viewport()->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cbb_Com && event->type() == QEvent::FocusIn) {
        // Returning from its own drop-down or from another window is no new entry.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            onEvent(&TForm1::cbb_ComEnter);
    } else if (watched == Memo_MSG->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        onEvent(&TForm1::Memo_MSGDblClick);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    StatusBar1->setGeometry(0, height() - TStatusBar::kHeight, width(), TStatusBar::kHeight);
}

void TForm1::FormCreate() {
    FillPortList(*this);
}
void TForm1::cbb_ComEnter() {
    FillPortList(*this);
}
void TForm1::btn_ComClick() {
    ComOpenClose(*this);
}
void TForm1::Memo_MSGDblClick() {
    ::Memo_MSGDblClick(*this);
}
void TForm1::Comm1ReceiveData(const QByteArray& chunk) {
    HandleReply(*this, effects_, chunk.constData(), static_cast<quint16>(chunk.size()));
}
void TForm1::Button4Click() {
    ::Button4Click(*this);
}
void TForm1::Button5Click() {
    ::Button5Click(*this);
}
void TForm1::Button6Click() {
    ::Button6Click(*this);
}
void TForm1::Button12Click() {
    ::Button12Click(*this);
}
void TForm1::Timer_bautTimer() {
    ::Timer_bautTimer(*this);
}
void TForm1::Button2Click() {
    ::Button2Click(*this);
}
void TForm1::Button14Click() {
    ::Button14Click(*this);
}
void TForm1::Button13Click() {
    ::Button13Click(*this);
}
void TForm1::Button7Click() {
    ::Button7Click(*this);
}
void TForm1::Button1Click() {
    ::Button1Click(*this);
}
void TForm1::Button3Click() {
    ::Button3Click(*this);
}
void TForm1::Timer5Timer() {
    ::Timer5Timer(*this);
}
void TForm1::Button21Click() {
    ::Button21Click(*this);
}
void TForm1::Button18Click() {
    ::Button18Click(*this);
}
void TForm1::AdvStringGrid1ClickCell(int ARow, int ACol) {
    ::AdvStringGrid1ClickCell(*this, ARow, ACol);
}
void TForm1::Button9Click() {
    ::Button9Click(*this);
}
void TForm1::Button22Click() {
    ::Button22Click(*this);
}
void TForm1::Button8Click() {
    ::Button8Click(*this);
}
