/*
 * Builds the main window and joins its controls to a SensorSession that does the work. Clicks,
 * keys and menu entries go through guarded() into session commands or into the window's own log,
 * file and report functions. The session reports back by signals, which showSession() turns into
 * texts, colours and selections, and it can read the input fields through the small getters at the
 * end. The controls have to exist before the session is connected, and the session before the
 * events are wired. File commands remember the folder used last for their kind of file.
 */
#include "app/mainwindow.h"

#include "app/contextmenus.h"
#include "app/dialogs.h"
#include "app/guard.h"
#include "app/guide.h"
#include "app/logfile.h"
#include "app/runcurvewindow.h"
#include "app/trafficlog.h"
#include "app/widgets/floorgrid.h"
#include "app/widgets/indicator.h"
#include "app/widgets/logview.h"
#include "app/widgets/portlistcombo.h"
#include "app/widgets/statuspanels.h"
#include "common/errors.h"
#include "common/savefile.h"
#include "common/showntexts.h"
#include "common/version.h"
#include "device/floortablefile.h"
#include "protocol/modbus.h"
#include "serial/portlist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTextCursor>

namespace {

// The sensor's rates, in the order of its rate index: a list's row is that index.
QStringList baudRates() {
    QStringList rates;
    for (const qint32 rate : kSensorRates)
        rates << QString::number(rate);
    return rates;
}

// The window's Chinese system fonts. Windows without the Chinese supplemental fonts lacks
// SimSun and SimHei but always has Microsoft YaHei; a Linux desktop has the Noto CJK fonts.
QFont cjkFont(const QString& family, const QString& latinName, const QString& fallback, int px,
              bool bold) {
    // Qt takes the first family in the list that the system has. The size is in pixels, not
    // points, because the controls have fixed pixel places and a size that followed the screen's
    // resolution would outgrow them.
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

// Returns the widget it was given, with its own type, so that it can wrap a `new` expression. The
// object name is what findChild() and style sheets go by.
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
    // The font has to be set before adjustSize() below, which measures the text in the label's
    // current font.
    if (font) l->setFont(*font);
    if (geometry.width() > 0) {
        l->setGeometry(geometry);
    } else {
        l->move(geometry.topLeft());
        l->adjustSize();
    }
    return l;
}

QLineEdit* edit(QWidget* parent, const char* name, const QString& text, QRect geometry,
                const QFont* font = nullptr) {
    auto* e = named(new QLineEdit(text, parent), name);
    if (font) e->setFont(*font);
    e->setGeometry(geometry);
    return e;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* b = named(new QPushButton(caption, parent), name);
    b->setGeometry(geometry);
    return b;
}

// `Combo` lets the same helper build a PortListCombo. Filling an empty list makes Qt select its
// first item, so a caller that wants another start sets the index afterwards.
template <class Combo = QComboBox>
Combo* combo(QWidget* parent, const char* name, const QStringList& items, bool editable,
             QRect geometry, const QFont* font = nullptr) {
    auto* c = named(new Combo(parent), name);
    c->setEditable(editable);
    c->addItems(items);
    // Enter after typing in an editable list would otherwise add the text as a new item, and rows
    // that are read as indexes would no longer match their meaning.
    c->setInsertPolicy(QComboBox::NoInsert);
    if (font) c->setFont(*font);
    c->setGeometry(geometry);
    return c;
}

Indicator* shape(QWidget* parent, const char* name, Indicator::Kind kind, QRect geometry) {
    auto* s = named(new Indicator(kind, parent), name);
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

// The order of the steps matters. The dialogs come first, because guarded() shows errors through
// them; then the controls, which the session's connections name; then the session, which the
// commands in wireEvents() are bound to. Reading the ports comes last and runs guarded, so a
// failure there ends in an error box and not in a window that cannot be built.
MainWindow::MainWindow(QWidget* parent, ByteChannel* channel, LineClock* clock)
    : QWidget(parent), dialogs_(std::make_unique<MessageBoxDialogs>(this)) {
    dialogs = dialogs_.get();
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("MODBUS楼层传感器配置软件 V2.1"));
    setFont(dialogFont());
    setGeometry(kDesignedGeometry);
    buildControls();
    session = named(new SensorSession(*this, this, channel, clock), "session");
    // Events that the session runs by itself get the same error handling as clicks in the window.
    session->setGuard([this](const std::function<void()>& event) { guarded(event); });
    showSession();
    wireEvents();
    guarded([this] { refreshPortList(); });
}

// Qt deletes a window's child objects only after this body has run. Deleting these two here sets
// the order, first the curve, then the session it reads from, while the controls and members of
// this window still stand.
MainWindow::~MainWindow() {
    // The run curve draws the session's record.
    delete runCurve;
    runCurve = nullptr;
    // The session closes the port; nothing it reports then may reach controls being destroyed.
    delete session;
    session = nullptr;
}

// The assignment destroys the former dialogs, so the plain pointer that the rest of the window
// uses is set anew right after it.
void MainWindow::setDialogs(std::unique_ptr<Dialogs> replacement) {
    dialogs_ = std::move(replacement);
    dialogs = dialogs_.get();
}

// Places are relative to the parent: portLabel at 32, 24 inside portGroup at 24, 16 stands at 56,
// 40 on the page. The texts and numbers put in here are only what the window shows before the
// session or the technician changes them.
void MainWindow::buildControls() {
    const QFont song12 = songti(12), song13 = songti(13), song14 = songti(14), song16 = songti(16);
    const QFont hei16 = heiti(16), hei21 = heiti(21), hei29 = heiti(29);

    // The controls sit at their designed places on a page of the designed size. The page
    // scrolls where the window is cut to a smaller screen; the status bar stays below it.
    formScroll = named(new QScrollArea(this), "formScroll");
    formScroll->setFrameShape(QFrame::NoFrame);
    formScroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    formPage = named(new QWidget, "formPage");
    // The status bar's height is taken off, because the bar is a child of the window and not of
    // this page.
    formPage->setFixedSize(kDesignedGeometry.width(),
                           kDesignedGeometry.height() - StatusPanels::kHeight);
    // The scroll area takes ownership of the page. It is not told to resize its widget, so the
    // page keeps its fixed size and scroll bars appear when the view is smaller.
    formScroll->setWidget(formPage);

    portGroup = group(formPage, "portGroup", QStringLiteral("打开串口"), QRect(24, 16, 377, 105));
    portLabel =
        label(portGroup, "portLabel", QStringLiteral("端口："), QRect(32, 24, 0, 0), &song14);
    // These names stand only until the constructor's refreshPortList() puts in the ports found. If
    // COM1 is among them it stays chosen, otherwise the first one is.
    portCombo = combo<PortListCombo>(
        portGroup, "portCombo",
        {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
         QStringLiteral("COM4"), QStringLiteral("COM5"), QStringLiteral("COM6"),
         QStringLiteral("COM7"), QStringLiteral("COM8"), QStringLiteral("COM9")},
        false, QRect(95, 23, 98, 21));
    portCombo->setCurrentIndex(0);
    portIndicator =
        shape(portGroup, "portIndicator", Indicator::Kind::Circle, QRect(204, 23, 20, 20));
    portButton =
        button(portGroup, "portButton", QStringLiteral("打开串口"), QRect(247, 16, 114, 33));
    baudLabel =
        label(portGroup, "baudLabel", QStringLiteral("波特率："), QRect(32, 64, 0, 0), &song14);
    baudCombo = combo(portGroup, "baudCombo", baudRates(), true, QRect(96, 64, 97, 21));
    // Filling the list has selected its first rate. The selection is cleared before the text is
    // set, so 9600 stands as typed text; the session gets the rate as text through baudRateText()
    // and needs no row.
    baudCombo->setCurrentIndex(-1);
    baudCombo->setEditText(QStringLiteral("9600"));
    discoveryIndicator =
        shape(portGroup, "discoveryIndicator", Indicator::Kind::Rectangle, QRect(204, 64, 20, 20));
    discoverBaudButton = button(portGroup, "discoverBaudButton", QStringLiteral("波特率查询"),
                                QRect(248, 56, 113, 33));

    basicGroup =
        group(formPage, "basicGroup", QStringLiteral("基本参数配置"), QRect(24, 128, 377, 193));
    addressLabel =
        label(basicGroup, "addressLabel", QStringLiteral("设备ID："), QRect(40, 40, 0, 0), &song14);
    addressEdit =
        edit(basicGroup, "addressEdit", QStringLiteral("01"), QRect(128, 32, 57, 24), &song16);
    queryAddressButton = button(basicGroup, "queryAddressButton", QStringLiteral("查询设备ID "),
                                QRect(240, 24, 121, 33));
    addressSeparator = bar(basicGroup, "addressSeparator", QRect(40, 64, 321, 5));
    newAddressLabel = label(basicGroup, "newAddressLabel", QStringLiteral("ID设置为："),
                            QRect(40, 96, 0, 0), &song14);
    newAddressEdit =
        edit(basicGroup, "newAddressEdit", QStringLiteral("02"), QRect(128, 88, 57, 24), &song16);
    setAddressButton =
        button(basicGroup, "setAddressButton", QStringLiteral("设置ID "), QRect(240, 80, 121, 33));
    baudSeparator = bar(basicGroup, "baudSeparator", QRect(40, 128, 321, 5));
    newBaudLabel = label(basicGroup, "newBaudLabel", QStringLiteral("波特率改为："),
                         QRect(40, 153, 0, 0), &song14);
    newBaudCombo =
        combo(basicGroup, "newBaudCombo", baudRates(), true, QRect(128, 148, 81, 24), &song16);
    // Unlike baudCombo, this list is read by row: newBaudIndex() gives 3 here, the fourth entry of
    // kSensorRates.
    newBaudCombo->setCurrentIndex(3);
    setBaudButton =
        button(basicGroup, "setBaudButton", QStringLiteral("设置波特率"), QRect(240, 144, 121, 33));

    sensorTypeGroup =
        group(formPage, "sensorTypeGroup", QStringLiteral("传感器类型"), QRect(24, 328, 377, 73));
    sensorTypeLabel = label(sensorTypeGroup, "sensorTypeLabel", QStringLiteral("类型选择"),
                            QRect(23, 31, 74, 15), &song13);
    sensorTypeCombo = combo(sensorTypeGroup, "sensorTypeCombo",
                            {QStringLiteral("光电传感器"), QStringLiteral("磁感传感器")}, true,
                            QRect(88, 24, 137, 21));
    // The list is editable, so sensorTypeIndex() gives this row only while the text still equals
    // the item; after typing something else it gives -1.
    sensorTypeCombo->setCurrentIndex(0);
    setSensorTypeButton = button(sensorTypeGroup, "setSensorTypeButton", QStringLiteral("设置"),
                                 QRect(256, 16, 105, 33));

    detectionModeGroup = group(formPage, "detectionModeGroup", QStringLiteral("楼层检测模式"),
                               QRect(24, 408, 377, 73));
    detectionModeLabel = label(detectionModeGroup, "detectionModeLabel", QStringLiteral("模式选择"),
                               QRect(23, 31, 74, 15), &song13);
    detectionModeCombo =
        combo(detectionModeGroup, "detectionModeCombo",
              {QStringLiteral("传感器检测停止状态"), QStringLiteral("根据时间判断停止")}, true,
              QRect(88, 24, 137, 21));
    // Editable as well: detectionModeIndex() turns to -1 once the text no longer matches the item
    // chosen.
    detectionModeCombo->setCurrentIndex(0);
    setDetectionModeButton = button(detectionModeGroup, "setDetectionModeButton",
                                    QStringLiteral("设置"), QRect(256, 16, 105, 33));

    liveGroup = group(formPage, "liveGroup", QStringLiteral("实时状态"), QRect(408, 16, 129, 465));
    currentFloorLabel = label(liveGroup, "currentFloorLabel", QStringLiteral("当前楼层："),
                              QRect(8, 40, 0, 0), &hei16);
    currentFloorValue =
        label(liveGroup, "currentFloorValue", QStringLiteral("88"), QRect(32, 72, 0, 0), &hei29);
    runningStateLabel = label(liveGroup, "runningStateLabel", QStringLiteral("状态："),
                              QRect(8, 136, 0, 0), &hei16);
    runningStateValue =
        label(liveGroup, "runningStateValue", QStringLiteral("停止"), QRect(32, 160, 0, 0), &hei21);
    replyIndicator =
        shape(liveGroup, "replyIndicator", Indicator::Kind::Rectangle, QRect(93, 160, 20, 20));
    pollOnceButton =
        button(liveGroup, "pollOnceButton", QStringLiteral("单次索取"), QRect(24, 312, 81, 33));
    pollStartButton =
        button(liveGroup, "pollStartButton", QStringLiteral("自动索取"), QRect(24, 368, 81, 33));
    pollStopButton =
        button(liveGroup, "pollStopButton", QStringLiteral("关闭索取"), QRect(24, 408, 81, 33));

    floorGrid = named(new FloorGrid(formPage), "floorGrid");
    floorGrid->setGeometry(545, 24, 169, 461);
    floorGrid->setFont(song12);
    floorGrid->horizontalHeader()->setFont(song14);
    floorGrid->setColumnWidth(0, 62);
    floorGrid->setColumnWidth(1, 84);
    // The grid's cells are addressed by column first, then row, and row 0 is the header.
    floorGrid->setCellText(0, 0, QStringLiteral("物理层"));
    floorGrid->setCellText(1, 0, QStringLiteral("显示楼层"));
    // The header counts, so 11 rows leave ten for floors until a table is shown.
    floorGrid->setRowsWithHeader(11);

    floorsGroup =
        group(formPage, "floorsGroup", QStringLiteral("楼层设置"), QRect(720, 16, 225, 169));
    lowestFloorLabel =
        label(floorsGroup, "lowestFloorLabel", QStringLiteral("最低层："), QRect(11, 23, 46, 15));
    lowestFloorEdit =
        edit(floorsGroup, "lowestFloorEdit", QStringLiteral("-2"), QRect(16, 40, 57, 21));
    highestFloorLabel =
        label(floorsGroup, "highestFloorLabel", QStringLiteral("最高层："), QRect(107, 23, 46, 15));
    highestFloorEdit =
        edit(floorsGroup, "highestFloorEdit", QStringLiteral("20"), QRect(112, 40, 57, 21));
    totalFloorsLabel =
        label(floorsGroup, "totalFloorsLabel", QStringLiteral("总层数："), QRect(11, 71, 46, 15));
    totalFloorsEdit =
        edit(floorsGroup, "totalFloorsEdit", QStringLiteral("22"), QRect(16, 92, 57, 21));
    setTotalFloorsButton = button(floorsGroup, "setTotalFloorsButton", QStringLiteral("设置总层数"),
                                  QRect(112, 80, 89, 33));
    generateTableButton = button(floorsGroup, "generateTableButton", QStringLiteral("生成序列"),
                                 QRect(112, 120, 89, 33));
    floorZeroCheck = named(new QCheckBox(QStringLiteral("有无0层"), floorsGroup), "floorZeroCheck");
    floorZeroCheck->setGeometry(16, 136, 97, 17);

    renumberGroup =
        group(formPage, "renumberGroup", QStringLiteral("请在列表选择"), QRect(720, 192, 225, 145));
    layerLabel = label(renumberGroup, "layerLabel", QStringLiteral("物理层：(0-总层数-1)"),
                       QRect(19, 26, 150, 15));
    layerEdit = edit(renumberGroup, "layerEdit", QStringLiteral("XX"), QRect(32, 52, 81, 21));
    // Filled only by a click in the grid or by the session, so it cannot be typed over; the
    // displayed floor below stays editable.
    layerEdit->setReadOnly(true);
    displayedFloorLabel = label(renumberGroup, "displayedFloorLabel", QStringLiteral("显示层："),
                                QRect(19, 82, 150, 15));
    displayedFloorEdit =
        edit(renumberGroup, "displayedFloorEdit", QStringLiteral("XX"), QRect(32, 100, 81, 21));
    renumberButton =
        button(renumberGroup, "renumberButton", QStringLiteral("更新"), QRect(134, 88, 75, 33));

    uploadButton =
        button(formPage, "uploadButton", QStringLiteral("发送楼层配置"), QRect(760, 344, 129, 41));
    readConfigButton = button(formPage, "readConfigButton", QStringLiteral("读取配置信息"),
                              QRect(760, 408, 129, 41));
    readBackNote =
        label(formPage, "readBackNote", QStringLiteral("仅可读回：传感器类型、模式、总层数"),
              QRect(728, 465, 0, 0), &song12);
    sentLabel =
        label(formPage, "sentLabel", QStringLiteral("读取："), QRect(672, 662, 0, 0), &song13);
    sentCountEdit = edit(formPage, "sentCountEdit", QStringLiteral("0"), QRect(712, 656, 89, 21));
    receivedLabel =
        label(formPage, "receivedLabel", QStringLiteral("接收："), QRect(808, 662, 0, 0), &song13);
    receivedCountEdit =
        edit(formPage, "receivedCountEdit", QStringLiteral("0"), QRect(848, 656, 89, 21));

    autoConnectButton =
        button(formPage, "autoConnectButton", Texts::AutoConnect, kAutoConnectGeometry);
    autoConnectButton->setToolTip(QStringLiteral("F5 / Esc"));
    searchProgressBar = named(new QProgressBar(formPage), "searchProgressBar");
    searchProgressBar->setGeometry(kSearchProgressGeometry);
    // A range of 0 to 0 would make Qt show a busy animation; 0 to 1 with value 0 is a bar at rest
    // and empty.
    searchProgressBar->setRange(0, 1);
    searchProgressBar->setValue(0);
    searchProgressBar->setTextVisible(false);

    logGroup =
        group(formPage, "logGroup", QStringLiteral("通信数据展示"), QRect(24, 488, 937, 161));
    logGroup->setAutoFillBackground(true);
    logView = named(new LogView(logGroup), "logView");
    logView->setGeometry(16, 24, 905, 121);
    logView->setFont(song13);
    logView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    logView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    logView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A record: a key pressed by accident in it must not change it.
    logView->setReadOnly(true);
    // The log only grows; an undo history would keep a second copy of every line.
    logView->setUndoRedoEnabled(false);

    statusPanels = named(new StatusPanels(this), "statusPanels");

    // portCombo takes the focus first, as the first control in tab order.
    portCombo->setFocus();
}

// Qt does not support exceptions that leave a slot or an event handler, so whatever may throw is
// run through here.
void MainWindow::guarded(const std::function<void()>& handler) {
    RunGuarded(*this, handler);
}

void MainWindow::appendLogLine(bool sent, const QByteArray& bytes) {
    // Asked before the append, so that it tells whether a cleared log could still be taken back
    // when this line came in. If so, the new line ends the offer.
    const bool offered = trafficLog.canRestore();
    logView->appendLine(trafficLog.append(sent, bytes).text());
    if (offered) endRestoreOffer();
}

// Layer r goes into grid row r + 1, below the header: a table of 22 floors takes 23 rows, with
// layer 0 in row 1 and layer 21 in row 22. An empty table leaves the grid as it stands.
void MainWindow::showFloorTable(const FloorTable& floors) {
    if (!floors.isEmpty()) floorGrid->setRowsWithHeader(static_cast<int>(floors.size()) + 1);
    for (int r = 0; r < floors.size(); ++r) {
        floorGrid->setCellText(0, r + 1, QString::number(r));
        floorGrid->setCellText(1, r + 1, QString::number(floors.at(r)));
    }
}

// Connects the session's signals to the controls. It has to run exactly once per session: a second
// run would connect the lambdas again, and each frame would then be logged twice.
void MainWindow::showSession() {
    SensorSession* s = session;
    connect(s, &SensorSession::frameSent, this,
            [this](const QByteArray& frame) { appendLogLine(true, frame); });
    connect(s, &SensorSession::chunkReceived, this,
            [this](const QByteArray& chunk) { appendLogLine(false, chunk); });
    connect(s, &SensorSession::sentCountChanged, this,
            [this](qint32 n) { sentCountEdit->setText(QString::number(n)); });
    connect(s, &SensorSession::receivedCountChanged, this,
            [this](qint32 n) { receivedCountEdit->setText(QString::number(n)); });
    // Panel 0 carries outcomes and is shared with the window's own messages, such as the offer to
    // restore the log; panel 1 carries the port's state.
    connect(s, &SensorSession::outcomeShown, this,
            [this](const QString& text) { statusPanels->setPanelText(0, text); });
    connect(s, &SensorSession::portStatusShown, this,
            [this](const QString& text) { statusPanels->setPanelText(1, text); });
    connect(s, &SensorSession::portOpenChanged, this,
            [this](bool open) { portIndicator->setBrushColor(open ? clGreen : clSilver); });
    connect(s, &SensorSession::portShownOpenChanged, this, [this](bool open) {
        portButton->setText(open ? QStringLiteral("关闭串口") : QStringLiteral("打开串口"));
    });
    connect(s, &SensorSession::discoveryRunningChanged, this, [this](bool running) {
        discoveryIndicator->setBrushColor(running ? clLime : clSilver);
    });
    // An index that is no row of the list leaves no rate selected, through SetItemIndex().
    connect(s, &SensorSession::discoveryRateChosen, this,
            [this](int index) { SetItemIndex(baudCombo, index); });
    connect(s, &SensorSession::searchRunningChanged, this, [this](bool running) {
        autoConnectButton->setText(running ? Texts::AutoConnectStop : Texts::AutoConnect);
    });
    connect(s, &SensorSession::searchProgress, this, [this](int done, int total) {
        // A total of 0 is raised to 1, so that an empty search shows an empty bar and not Qt's
        // busy animation.
        searchProgressBar->setRange(0, qMax(total, 1));
        searchProgressBar->setValue(done);
    });
    // What the search found is chosen, as the technician would have chosen it.
    connect(s, &SensorSession::searchFound, this, [this](const QString& port, const QString& rate) {
        // A port that is no longer in the list leaves the choice as it is.
        const int index = portCombo->findText(port);
        if (index >= 0) portCombo->setCurrentIndex(index);
        // findText() gives -1 for a rate the list does not have, and that clears the selection.
        SetItemIndex(baudCombo, baudCombo->findText(rate));
    });
    connect(s, &SensorSession::baudRateShown, this, [this](const QString& rate) {
        // A rate from the list is selected as an item; another one is put in as typed text.
        // baudRateText() returns the right text in both cases.
        const int index = baudCombo->findText(rate);
        if (index >= 0)
            SetItemIndex(baudCombo, index);
        else
            baudCombo->setEditText(rate);
    });
    connect(s, &SensorSession::addressShown, addressEdit, &QLineEdit::setText);
    connect(s, &SensorSession::newAddressShown, newAddressEdit, &QLineEdit::setText);
    connect(s, &SensorSession::totalFloorsShown, totalFloorsEdit, &QLineEdit::setText);
    connect(s, &SensorSession::detectionModeShown, this,
            [this](int index) { SetItemIndex(detectionModeCombo, index); });
    connect(s, &SensorSession::sensorTypeShown, this,
            [this](int index) { SetItemIndex(sensorTypeCombo, index); });
    connect(s, &SensorSession::statusShown, this,
            [this](int floor, const QString& runningState, bool blinkOn) {
                // The session passes the phase of the blinking with each status, so the window
                // keeps no timer or state for it.
                replyIndicator->setBrushColor(blinkOn ? clLime : clSilver);
                currentFloorValue->setText(QString::number(floor));
                runningStateValue->setText(runningState);
                // Both labels size themselves to their text: a "-155" is wider than the "88"
                // of start.
                currentFloorValue->adjustSize();
                runningStateValue->adjustSize();
            });
    connect(s, &SensorSession::floorTableChanged, this, &MainWindow::showFloorTable);
    connect(s, &SensorSession::renumberFieldsShown, this,
            [this](const QString& layer, const QString& first) {
                layerEdit->setText(layer);
                displayedFloorEdit->setText(first);
            });
    // `dialogs` is read when the signal arrives, not when it is connected, so dialogs put in later
    // by setDialogs() are used as well.
    connect(s, &SensorSession::promptRequested, this,
            [this](const QString& text) { dialogs->prompt(text); });
    connect(s, &SensorSession::noticeRequested, this,
            [this](const QString& text) { dialogs->plain(text); });
}

// Connects buttons, menus, keys and filters to their commands, each command wrapped in guarded().
// The session has to exist already, as its pointer is taken into the table's handlers below.
void MainWindow::wireEvents() {
    using Command = void (SensorSession::*)();
    // Buttons whose click is nothing more than one session command without arguments. A new button
    // of that kind needs only a line here; one that needs a step in the window first, as
    // autoConnect() does, is connected by itself.
    const std::pair<QPushButton*, Command> commands[] = {
        {portButton, &SensorSession::openOrClosePort},
        {queryAddressButton, &SensorSession::queryAddress},
        {setAddressButton, &SensorSession::writeNewAddress},
        {setBaudButton, &SensorSession::writeNewBaudRate},
        {discoverBaudButton, &SensorSession::startBaudDiscovery},
        {setDetectionModeButton, &SensorSession::writeDetectionMode},
        {setSensorTypeButton, &SensorSession::writeSensorType},
        {readConfigButton, &SensorSession::readConfiguration},
        {pollOnceButton, &SensorSession::pollOnce},
        {pollStartButton, &SensorSession::startPolling},
        {pollStopButton, &SensorSession::stopPolling},
        {generateTableButton, &SensorSession::generateFloorTable},
        {renumberButton, &SensorSession::renumberFromLayer},
        {setTotalFloorsButton, &SensorSession::writeTotalFloors},
        {uploadButton, &SensorSession::uploadFloorTable},
    };
    for (const auto& entry : commands) {
        const Command command = entry.second;
        SensorSession* target = session;
        // The handler captures copies of the session pointer and the command, because the loop's
        // variables are gone by the time of a click.
        connect(entry.first, &QPushButton::clicked, this,
                [this, target, command] { guarded([target, command] { (target->*command)(); }); });
    }
    connect(autoConnectButton, &QPushButton::clicked, this,
            [this] { guarded([this] { autoConnect(); }); });
    connect(floorGrid, &FloorGrid::rowClicked, this,
            [this](int row) { guarded([this, row] { chooseGridRow(row); }); });
    // One entry for both menus and for the shortcut below, so that they share the text, the key
    // and the action.
    const MenuEntry report{Texts::ReportMenu, kReportKey,
                           [this] { guarded([this] { generateReport(); }); }};
    InstallFloorGridMenu(
        floorGrid, [this] { guarded([this] { exportFloorTable(); }); },
        [this] { guarded([this] { importFloorTable(); }); }, report);
    InstallLogMenu(
        logView, [this] { guarded([this] { clearLog(); }); },
        [this] { guarded([this] { saveLog(); }); });
    InstallLiveStatusMenu(
        liveGroup, kRunCurveKey, [this] { guarded([this] { openRunCurve(); }); }, report);
    // The menu's action exists only while the menu is open, so the key needs a QShortcut of its
    // own to work at other times.
    connect(new QShortcut(kRunCurveKey, this), &QShortcut::activated, this,
            [this] { guarded([this] { openRunCurve(); }); });
    connect(new QShortcut(kReportKey, this), &QShortcut::activated, this, report.run);
    // F1 opens the technicians' guide in the system's browser, from any window of the tool.
    InstallGuideKey(this, [this] { guarded([] { OpenGuide(); }); });
    // F5 starts or stops 自动连接 as its button does; Esc stops a search under way.
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this,
            [this] { guarded([this] { autoConnect(); }); });
    // Ctrl+Z takes a clear of the log back; only while the first panel offers it.
    restoreLogShortcut_ = new QShortcut(kRestoreLogKey, this);
    restoreLogShortcut_->setEnabled(false);
    connect(restoreLogShortcut_, &QShortcut::activated, this,
            [this] { guarded([this] { restoreLog(); }); });
    auto* stopSearch = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Only while a search runs: Esc stays free for everything else.
    stopSearch->setEnabled(false);
    connect(session, &SensorSession::searchRunningChanged, stopSearch, &QShortcut::setEnabled);
    connect(stopSearch, &QShortcut::activated, this,
            [this] { guarded([this] { session->stopAutoConnect(); }); });
    // Opening the drop-down reads the ports again, also while the list has the focus.
    connect(static_cast<PortListCombo*>(portCombo), &PortListCombo::aboutToOpen, this,
            [this] { guarded([this] { refreshPortList(); }); });
    portCombo->installEventFilter(this);
    // A scroll area gets its mouse events at the viewport, so a filter on logView itself would not
    // see the double-click.
    logView->viewport()->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == portCombo && event->type() == QEvent::FocusIn) {
        // Every entry into the list reads the ports again, as one may have been plugged in
        // meanwhile; the window's first showing is one. Returning from the list's own
        // drop-down is none: opening it has just read them.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            guarded([this] { refreshPortList(); });
    } else if (watched == logView->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // A double-click does what the menu's 清空 does, and can be taken back in the same way.
        guarded([this] { clearLog(); });
        // The event is used up here, so the text view does not go on to select the word under the
        // pointer.
        return true;
    }
    // The focus event passes on after the refresh, as the list still needs it to show that it has
    // the focus.
    return QWidget::eventFilter(watched, event);
}

// Splits the window between the scrolled page and the status bar, which together fill its height.
// Qt holds back the resize event of a hidden widget until it is shown, so the setGeometry() early
// in the constructor does not reach this before the two exist.
void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    formScroll->setGeometry(0, 0, width(), height() - StatusPanels::kHeight);
    statusPanels->setGeometry(0, height() - StatusPanels::kHeight, width(), StatusPanels::kHeight);
}

// Reads the ports again and keeps the choice by name, since its row may have moved. With COM3
// chosen and COM1 and COM3 found, row 1 is selected; if COM3 is gone, row 0; if no port is found,
// none. The name has to be taken before setPorts() changes the list.
void MainWindow::refreshPortList() {
    const QString keep = portCombo->currentText();
    static_cast<PortListCombo*>(portCombo)->setPorts(ListPorts(portSource));
    const int kept = keep.isEmpty() ? -1 : portCombo->findText(keep);
    portCombo->setCurrentIndex(kept >= 0 ? kept : portCombo->count() > 0 ? 0 : -1);
}

// Serves the button and F5 for starting and for stopping. The ports are read again only ahead of a
// start, so that the list does not change under a search under way.
void MainWindow::autoConnect() {
    if (!session->search().running()) refreshPortList();
    session->autoConnect();
}

// Empties the view and the record together, then offers to take that back. When the record has
// nothing to restore, no offer is made and the panel and the shortcut stay as they are.
void MainWindow::clearLog() {
    logView->clear();
    trafficLog.clear();
    if (!trafficLog.canRestore()) return;
    // A second clear while the offer is still shown must not save the offer's own text, or ending
    // the offer would put it back into the panel for good.
    if (statusPanels->panelText(0) != Texts::LogCleared)
        panelBeforeClear_ = statusPanels->panelText(0);
    statusPanels->setPanelText(0, Texts::LogCleared);
    restoreLogShortcut_->setEnabled(true);
}

void MainWindow::restoreLog() {
    // The offer may have ended between the key and this call; the view is then left alone.
    if (!trafficLog.canRestore()) return;
    // The record is restored first, and the view is then rebuilt from its lines, so that both hold
    // the same log again.
    trafficLog.restore();
    QStringList lines;
    lines.reserve(trafficLog.lines().size());
    for (const TrafficLog::Line& line : trafficLog.lines())
        lines << line.text();
    logView->setPlainText(lines.join(QLatin1Char('\n')));
    // Scrolled to the newest line, as the log stands while lines arrive.
    logView->moveCursor(QTextCursor::End);
    logView->ensureCursorVisible();
    endRestoreOffer();
}

// The offer ends with a restore or with the next line; the first panel shows again what it
// showed before, unless something has replaced the offer meanwhile.
void MainWindow::endRestoreOffer() {
    // Switched off first, so that the key is free again whether or not the panel still shows the
    // offer.
    restoreLogShortcut_->setEnabled(false);
    if (panelBeforeClear_ && statusPanels->panelText(0) == Texts::LogCleared)
        statusPanels->setPanelText(0, *panelBeforeClear_);
    // Without a saved text, a later call cannot bring an outdated one back to the panel.
    panelBeforeClear_.reset();
}

// `row` counts the header as row 0, as in showFloorTable(), so a click on row 3 puts layer 2 and
// its displayed floor into the fields that renumbering starts from.
void MainWindow::chooseGridRow(int row) {
    layerEdit->setText(floorGrid->cellText(0, row));
    displayedFloorEdit->setText(floorGrid->cellText(1, row));
}

namespace {
const QString kFloorTableFilter = QStringLiteral("楼层表 (*.csv)");
} // namespace

void MainWindow::exportFloorTable() {
    // The table comes from the session, not from the cells of the grid, which may still show its
    // starting rows. It is a reference, and the event loop runs on behind the dialog, so the file
    // gets the table as it is when the dialog closes.
    const FloorTable& floors = session->state.floors;
    if (floors.isEmpty()) {
        dialogs->prompt(Texts::NothingToExport);
        return;
    }
    const QString path =
        dialogs->saveFileName(QStringLiteral("导出楼层表"), kFloorTableFilter,
                              SuggestedPath(floorTableFolder, QStringLiteral("楼层表.csv")));
    if (path.isEmpty()) return;
    // Remembered before the write, so after a failed save the next dialog still starts in the
    // folder just chosen. A cancelled dialog changes nothing.
    floorTableFolder = QFileInfo(path).absolutePath();
    // An empty text means success; any other text is the reason and is shown as it is.
    const QString failure = SaveWholeFile(path, FloorTableCsv(floors));
    if (!failure.isEmpty()) dialogs->prompt(failure);
}

void MainWindow::importFloorTable() {
    const QString path = dialogs->openFileName(QStringLiteral("导入楼层表"), kFloorTableFilter,
                                               StartFolder(floorTableFolder));
    if (path.isEmpty()) return;
    floorTableFolder = QFileInfo(path).absolutePath();
    // The file is read and judged as a whole before the session hears of it, so a refused file
    // leaves the current table untouched.
    const FloorTableReading reading = ReadFloorTableFile(path);
    if (!reading.ok()) {
        dialogs->prompt(reading.error);
        return;
    }
    session->setFloorTable(reading.floors);
}

void MainWindow::saveLog() {
    const QString path =
        dialogs->saveFileName(QStringLiteral("保存日志"), QStringLiteral("文本文件 (*.txt)"),
                              SuggestedPath(logFolder, QStringLiteral("通信日志.txt")));
    if (path.isEmpty()) return;
    logFolder = QFileInfo(path).absolutePath();
    // Header and lines are read after the dialog has closed. The time is therefore that of the
    // saving, and lines that came in while the dialog was open are in the file too.
    const LogHeader header{trafficLog.clock(),
                           static_cast<PortListCombo*>(portCombo)->currentLabel(), baudRateText(),
                           addressText()};
    const QString failure = SaveLogText(path, SavedLogText(header, trafficLog.lines()));
    if (!failure.isEmpty()) dialogs->prompt(failure);
}

// The window is built at the first call; later calls bring the one that `runCurve` points to back
// to the front. raise() puts it above the others and activateWindow() gives it the keyboard.
void MainWindow::openRunCurve() {
    if (!runCurve)
        runCurve = new RunCurveWindow(
            *session, dialogs, runFolder, runPollMs,
            [this](const std::function<void()>& handler) { guarded(handler); }, this);
    runCurve->show();
    runCurve->raise();
    runCurve->activateWindow();
}

namespace {

// The report is written as HTML for these suffixes, as PDF otherwise.
bool isHtmlReport(const QString& path) {
    // Compared in lower case, so "Report.HTML" counts as HTML.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm");
}

} // namespace

// Collects the report's inputs in steps, and cancelling either dialog ends it: first the form,
// then the file name, then a reading of the sensor's configuration. The report itself is written
// by writeReport() when that reading hands over its result.
void MainWindow::generateReport() {
    ReportFields fields = reportFields;
    if (!dialogs->reportForm(fields)) return;
    // Kept as soon as the form is accepted, so the typed fields come up again next time even if
    // the file dialog is cancelled. The signal tells listeners now, and once more below when the
    // folder has changed.
    reportFields = fields;
    emit reportSetupChanged();
    const QString name = Texts::ReportFileName.arg(
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmm")));
    QString path = dialogs->saveFileName(Texts::ReportSaveTitle,
                                         Texts::ReportFilterPdf + QStringLiteral(";;") +
                                             Texts::ReportFilterHtml,
                                         SuggestedPath(reportFolder, name));
    if (path.isEmpty()) return;
    // A suffix that is neither HTML nor PDF gets ".pdf" added behind it: "tower.v2" becomes
    // "tower.v2.pdf", while "tower.htm" and "tower.PDF" stay as they are.
    if (!isHtmlReport(path) && QFileInfo(path).suffix().toLower() != QLatin1String("pdf"))
        path += QStringLiteral(".pdf");
    reportFolder = QFileInfo(path).absolutePath();
    emit reportSetupChanged();
    statusPanels->setPanelText(0, Texts::ReportReading);
    // The path is captured by value, as this function may have returned by the time the result is
    // there.
    session->readConfigurationThen(
        [this, path](const ConfigurationReadBack& readBack) { writeReport(path, readBack); });
}

// Gathers what the report shows, as it stands at the moment of the call. The order matters: the
// table the runs are checked against is worked out from the facts filled in above it, and the
// verdict needs the facts with those runs in them.
ReportContent MainWindow::reportContent(const ConfigurationReadBack& readBack) const {
    const SensorSession& s = *session;
    ReportContent c;
    c.facts.readBack = readBack;
    c.facts.windowTable = s.state.floors;
    c.facts.lastUpload = s.state.lastUpload;
    c.facts.runs = CheckRuns(s.record, ReportTable(c.facts));
    c.verdict = JudgeReport(c.facts);
    c.fields = reportFields;
    c.madeAt = QDateTime::currentDateTime();
    c.tool = ToolName() + QLatin1Char(' ') + ToolVersion();
    // The port and rate of the read; the fields where the port is closed.
    const bool open = session->port().isOpen();
    c.port = open ? session->line().portName() : portName();
    c.rate = open ? QString::number(session->line().rate()) : baudRateText();
    c.address = addressText();
    // The names are taken from the lists in row order, so the position of a name is the index that
    // the lists use.
    for (int i = 0; i < detectionModeCombo->count(); ++i)
        c.modeNames << detectionModeCombo->itemText(i);
    for (int i = 0; i < sensorTypeCombo->count(); ++i)
        c.typeNames << sensorTypeCombo->itemText(i);
    // Only a pointer to the session's record, not a copy: the content must be used while the
    // session lives, as writeReport() does at once.
    c.record = &s.record;
    return c;
}

void MainWindow::writeReport(const QString& path, const ConfigurationReadBack& readBack) {
    const ReportContent content = reportContent(readBack);
    // The same suffix test as in generateReport() picks the format, so the bytes fit the name that
    // was settled there.
    const QString failure =
        SaveWholeFile(path, isHtmlReport(path) ? ReportHtml(content) : ReportPdf(content));
    if (!failure.isEmpty()) {
        // Returning here keeps the saved message, with its grade and path, from showing for a file
        // that was not written.
        dialogs->prompt(failure);
        return;
    }
    statusPanels->setPanelText(0, Texts::ReportSaved.arg(GradeText(content.verdict.grade),
                                                         QDir::toNativeSeparators(path)));
}

// From here on the getters answer from the controls at the moment of the call. Texts go out as
// they stand, neither trimmed nor checked, so whoever parses them has to expect an empty or wrong
// entry.
QString MainWindow::portName() const {
    return portCombo->currentText();
}
// In the order of the list, as the last refresh left it.
QStringList MainWindow::portNames() const {
    QStringList names;
    for (int i = 0; i < portCombo->count(); ++i)
        names << portCombo->itemText(i);
    return names;
}
QString MainWindow::baudRateText() const {
    return baudCombo->currentText();
}
QString MainWindow::addressText() const {
    return addressEdit->text();
}
QString MainWindow::newAddressText() const {
    return newAddressEdit->text();
}
// -1 when no item is chosen or the typed text differs from the chosen item; otherwise the row,
// which is the index into kSensorRates. Callers have to rule out -1 before using it as an index.
int MainWindow::newBaudIndex() const {
    return ItemIndex(newBaudCombo);
}
int MainWindow::detectionModeIndex() const {
    return ItemIndex(detectionModeCombo);
}
int MainWindow::sensorTypeIndex() const {
    return ItemIndex(sensorTypeCombo);
}
QString MainWindow::totalFloorsText() const {
    return totalFloorsEdit->text();
}
QString MainWindow::lowestFloorText() const {
    return lowestFloorEdit->text();
}
QString MainWindow::highestFloorText() const {
    return highestFloorEdit->text();
}
QString MainWindow::layerText() const {
    return layerEdit->text();
}
// The field is filled by a click in the grid and may then be typed over: with layer 2 chosen and 5
// typed, this gives "5" and layerText() gives "2".
QString MainWindow::firstFloorText() const {
    return displayedFloorEdit->text();
}
bool MainWindow::withFloorZero() const {
    return floorZeroCheck->isChecked();
}
// Waits for the answer in a modal box. Closing that box counts as no, and so does a Dialogs object
// that does not override question().
bool MainWindow::agrees(const QString& question) {
    return dialogs->question(question);
}
