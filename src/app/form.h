#pragma once

// The window's controls and the run-time state that the commands share. Handlers of every
// subsystem work on a Form: they read and write the controls by their designer names, as the
// state of the tool lives in them (edit texts, item indexes, captions, shape colours).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class CommPort;
class Dialogs;
class FloorGrid;
class Indicator;
class StatusPanels;

// The write of the total floors and of the floor table, fixed when it starts: later edits of
// the total or the table are for the next one.
struct FloorUpload {
    enum class Stage {
        Idle,             // nothing written, or the last write finished or was given up
        TotalAlone,       // the total was written on its own; its acknowledgement ends it
        TotalBeforeTable, // the total was written; its acknowledgement starts the table
        Table,            // the table goes out block by block
    };
    Stage stage = Stage::Idle;
    QStringList floors;   // the layers it writes: as many as the total, as the table stood
    int acknowledged = 0; // layers the sensor has acknowledged
    int inFlight = 0;     // layers of the block awaiting its acknowledgement
};

// Shared run-time state; zero or empty at start, never saved.
struct SharedState {
    qint32 SendCount = 0;
    qint32 ReplyCount = 0;
    qint32 BaudScanIndex = 0;
    QStringList FloorList;
    QByteArray BaudQueryFrame;
    // Where a new address or baud rate is written: the address the sensor last gave.
    quint8 TemplateAddress = 0x01;
    // The register of the last request written, which replies are matched against; none before
    // the first request and while a request is being built.
    std::optional<quint8> PendingRegister;
    // A baud-rate discovery is running (its indicator shows lime).
    bool DiscoveryRunning = false;
    // The port button offers to close the port: the window shows the port as open.
    bool PortShownOpen = false;
    // A status read went out and its reply has not been applied yet.
    bool StatusReadOutstanding = false;
    FloorUpload upload;
};

struct Form {
    SharedState state;

    // Group "打开串口"
    QGroupBox* portGroup = nullptr;
    QLabel* portLabel = nullptr;
    QComboBox* portCombo = nullptr;
    Indicator* portIndicator = nullptr;
    QPushButton* portButton = nullptr;
    QLabel* baudLabel = nullptr;
    QComboBox* baudCombo = nullptr;
    Indicator* discoveryIndicator = nullptr;
    QPushButton* discoverBaudButton = nullptr;

    // Group "基本参数配置"
    QGroupBox* basicGroup = nullptr;
    QLabel* addressLabel = nullptr;
    QLineEdit* addressEdit = nullptr;
    QPushButton* queryAddressButton = nullptr;
    QFrame* addressSeparator = nullptr;
    QLabel* newAddressLabel = nullptr;
    QLineEdit* newAddressEdit = nullptr;
    QPushButton* setAddressButton = nullptr;
    QFrame* baudSeparator = nullptr;
    QLabel* newBaudLabel = nullptr;
    QComboBox* newBaudCombo = nullptr;
    QPushButton* setBaudButton = nullptr;

    // Groups "传感器类型" and "楼层检测模式"
    QGroupBox* sensorTypeGroup = nullptr;
    QLabel* sensorTypeLabel = nullptr;
    QComboBox* sensorTypeCombo = nullptr;
    QPushButton* setSensorTypeButton = nullptr;
    QGroupBox* detectionModeGroup = nullptr;
    QLabel* detectionModeLabel = nullptr;
    QComboBox* detectionModeCombo = nullptr;
    QPushButton* setDetectionModeButton = nullptr;

    // Group "实时状态"
    QGroupBox* liveGroup = nullptr;
    QLabel* currentFloorLabel = nullptr;
    QLabel* currentFloorValue = nullptr;
    QLabel* runningStateLabel = nullptr;
    QLabel* runningStateValue = nullptr;
    Indicator* replyIndicator = nullptr;
    QPushButton* pollOnceButton = nullptr;
    QPushButton* pollStartButton = nullptr;
    QPushButton* pollStopButton = nullptr;

    // Floor table
    FloorGrid* floorGrid = nullptr;

    // Groups "楼层设置" and "请在列表选择"
    QGroupBox* floorsGroup = nullptr;
    QLabel* lowestFloorLabel = nullptr;
    QLineEdit* lowestFloorEdit = nullptr;
    QLabel* highestFloorLabel = nullptr;
    QLineEdit* highestFloorEdit = nullptr;
    QLabel* totalFloorsLabel = nullptr;
    QLineEdit* totalFloorsEdit = nullptr;
    QPushButton* setTotalFloorsButton = nullptr;
    QPushButton* generateTableButton = nullptr;
    QCheckBox* floorZeroCheck = nullptr;
    QGroupBox* renumberGroup = nullptr;
    QLabel* layerLabel = nullptr;
    QLineEdit* layerEdit = nullptr;
    QLabel* displayedFloorLabel = nullptr;
    QLineEdit* displayedFloorEdit = nullptr;
    QPushButton* renumberButton = nullptr;

    // On the window itself
    QPushButton* uploadButton = nullptr;
    QPushButton* readConfigButton = nullptr;
    QLabel* readBackNote = nullptr;
    QLabel* sentLabel = nullptr;
    QLineEdit* sentCountEdit = nullptr;
    QLabel* receivedLabel = nullptr;
    QLineEdit* receivedCountEdit = nullptr;

    // Group "通信数据展示"
    QGroupBox* logGroup = nullptr;
    QPlainTextEdit* logView = nullptr;

    StatusPanels* statusPanels = nullptr;

    // Non-visual
    CommPort* port = nullptr;
    QTimer* discoveryTimer = nullptr;
    QTimer* pollTimer = nullptr;

    // Where modal boxes go.
    Dialogs* dialogs = nullptr;
};

// The item index of a choice list as the commands read it: -1 while the list shows a typed
// text that is not the selected item.
int ItemIndex(const QComboBox* box);
// Selects item `index`; an index that is no item leaves no item selected.
void SetItemIndex(QComboBox* box, int index);
