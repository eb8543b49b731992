#pragma once

// The window's controls, by what each one is. They show the session's state and hold what
// the technician types; the state itself lives in the session below the window.

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class Dialogs;
class FloorGrid;
class Indicator;
class LogView;
class StatusPanels;

struct Form {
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
    // 自动连接, with how far its search has got, in the free strip below the log.
    QPushButton* autoConnectButton = nullptr;
    QProgressBar* searchProgressBar = nullptr;

    // Group "通信数据展示"
    QGroupBox* logGroup = nullptr;
    LogView* logView = nullptr;

    StatusPanels* statusPanels = nullptr;

    // Where modal boxes go.
    Dialogs* dialogs = nullptr;
};

// The item index of a choice list as the commands read it: -1 while the list shows a typed
// text that is not the selected item.
int ItemIndex(const QComboBox* box);
// Selects item `index`; an index that is no item leaves no item selected.
void SetItemIndex(QComboBox* box, int index);
