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
class TGrid;
class TShape;
class TStatusBar;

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
    QGroupBox* GroupBox26 = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* cbb_Com = nullptr;
    TShape* shp_Com = nullptr;
    QPushButton* btn_Com = nullptr;
    QLabel* Label9 = nullptr;
    QComboBox* cbb_Baud = nullptr;
    TShape* Shape_baut = nullptr;
    QPushButton* Button12 = nullptr;

    // Group "基本参数配置"
    QGroupBox* grp1 = nullptr;
    QLabel* Label10 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QPushButton* Button4 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label14 = nullptr;
    QLineEdit* Edit6 = nullptr;
    QPushButton* Button5 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label18 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* Button6 = nullptr;

    // Groups "传感器类型" and "楼层检测模式"
    QGroupBox* GroupBox30 = nullptr;
    QLabel* Label69 = nullptr;
    QComboBox* cbb_leixing = nullptr;
    QPushButton* Button14 = nullptr;
    QGroupBox* GroupBox7 = nullptr;
    QLabel* Label8 = nullptr;
    QComboBox* cbb_moshi = nullptr;
    QPushButton* Button2 = nullptr;

    // Group "实时状态"
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    TShape* Shape2 = nullptr;
    QPushButton* Button7 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button3 = nullptr;

    // Floor table
    TGrid* AdvStringGrid1 = nullptr;

    // Groups "楼层设置" and "请在列表选择"
    QGroupBox* GroupBox28 = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* Edit63 = nullptr;
    QLabel* Label11 = nullptr;
    QLineEdit* Edit64 = nullptr;
    QLabel* Label70 = nullptr;
    QLineEdit* Edit65 = nullptr;
    QPushButton* Button9 = nullptr;
    QPushButton* Button21 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QLabel* Label26 = nullptr;
    QLineEdit* Edit69 = nullptr;
    QLabel* Label67 = nullptr;
    QLineEdit* Edit67 = nullptr;
    QPushButton* Button18 = nullptr;

    // On the window itself
    QPushButton* Button22 = nullptr;
    QPushButton* Button13 = nullptr;
    QLabel* Label24 = nullptr;
    QLabel* Label116 = nullptr;
    QLineEdit* Edit75 = nullptr;
    QLabel* Label117 = nullptr;
    QLineEdit* Edit76 = nullptr;

    // Group "通信数据展示"
    QGroupBox* GroupBox29 = nullptr;
    QPlainTextEdit* Memo_MSG = nullptr;

    TStatusBar* StatusBar1 = nullptr;

    // Non-visual
    CommPort* Comm1 = nullptr;
    QTimer* Timer_baut = nullptr;
    QTimer* Timer5 = nullptr;

    // Where modal boxes go.
    Dialogs* dialogs = nullptr;
};

// The item index of a choice list as the commands read it: -1 while the list shows a typed
// text that is not the selected item.
int ItemIndex(const QComboBox* box);
// Selects item `index`; an index that is no item leaves no item selected.
void SetItemIndex(QComboBox* box, int index);
