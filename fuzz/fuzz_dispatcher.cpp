// Fuzz target for the reply dispatcher and the chunk reader. The first bytes of an input set the
// window's state as the requests would have left it; the rest is one received chunk, handed
// over in a buffer of exactly its size so that a read past it is caught.
//
// The dispatcher is checked against a model of its own here: the chunk is split into frames by
// their function codes and a bit-by-bit CRC, and each frame in turn is matched against the
// state the frames before it left (pending register, device address, discovery, status read,
// upload stage), so that the effects, counts, requests sent, texts and the log must come out
// exactly as the model says. Bytes that are no frame end in the receive error after the frames
// before them took effect.
//
// An input whose flags ask for it checks the chunk reader alone on a line it describes, echoing
// or not: the replies the line carried must come out exactly once, and a line that does not echo
// is never taken for one that does.

#include "app/dialogs.h"
#include "app/mainwindow.h"
#include "app/widgets/logview.h"
#include "app/widgets/indicator.h"
#include "app/widgets/statuspanels.h"
#include "device/sensorsession.h"
#include "protocol/frames.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr size_t kHeader = 8;
constexpr size_t kMaxChunk = 2048; // what the port hands over at most

// Modal boxes are only counted: one must never block the fuzzer.
class SilentDialogs : public Dialogs {
  public:
    void prompt(const QString&) override { ++shown; }
    void plain(const QString&) override { ++shown; }
    void error(const QString&) override { ++shown; }
    int shown = 0;
};

// Pending registers as the requests leave them; -1 for none.
const std::array<int, 12> kPending = {-1,   0x00, 0x01, 0x02, 0x03, 0x20,
                                      0x2A, 0x30, 0x40, 0x50, 0x60, 0x70};
// Address texts: one or two hex digits of either case name an address; an empty field (after
// blanks) makes the requests send nothing; anything else matches no reply and makes a request
// fail once it is counted.
enum class AddressForm { Named, Empty, Bad };
struct Address {
    const char* text;
    AddressForm form;
    int byte; // the address the text names, or -1 for none
};
const std::array<Address, 12> kAddresses = {{{"01", AddressForm::Named, 0x01},
                                             {" 01", AddressForm::Named, 0x01},
                                             {"0a", AddressForm::Named, 0x0A},
                                             {"", AddressForm::Empty, -1},
                                             {"00", AddressForm::Named, 0x00},
                                             {"1", AddressForm::Named, 0x01},
                                             {"a", AddressForm::Named, 0x0A},
                                             {"1A2", AddressForm::Bad, -1},
                                             {"  ", AddressForm::Empty, -1},
                                             {"g", AddressForm::Bad, -1},
                                             {"A", AddressForm::Named, 0x0A},
                                             {"0 1", AddressForm::Named, 0x01}}};
const std::array<const char*, 10> kTotals = {"0",  "1",  "10", "22", "90",
                                             "91", "-1", "",   "x",  "2147483647"};

// Made once and never destroyed: tearing widgets down in exit handlers, after Qt's own
// globals are gone, crashes, and the process ends anyway.
QApplication* app = nullptr;
MainWindow* form = nullptr;
SilentDialogs* dialogs = nullptr;

// The effects the session matched, by name, so that the check knows which ran.
QStringList ran;

QString effectName(SensorSession::ReplyKind kind) {
    using K = SensorSession::ReplyKind;
    switch (kind) {
    case K::BaudFound:
        return QStringLiteral("baudFound");
    case K::DeviceAddress:
        return QStringLiteral("deviceAddress");
    case K::Configuration:
        return QStringLiteral("configuration");
    case K::DetectionModeRead:
        return QStringLiteral("modeRead");
    case K::SensorTypeRead:
        return QStringLiteral("typeRead");
    case K::Status:
        return QStringLiteral("status");
    case K::TotalAcknowledged:
        return QStringLiteral("totalAcknowledged");
    case K::DetectionModeAcknowledged:
        return QStringLiteral("modeAcknowledged");
    case K::SensorTypeAcknowledged:
        return QStringLiteral("typeAcknowledged");
    case K::BlockAcknowledged:
        return QStringLiteral("blockAcknowledged");
    }
    return QStringLiteral("?");
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_dispatcher: %s\n", what);
    __builtin_trap();
}

void require(bool ok, const char* what) {
    if (!ok) fail(what);
}

using Bytes = std::vector<uint8_t>;

quint16 bitwiseCrc(const uint8_t* bytes, size_t n) {
    quint16 crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001)
                            : static_cast<quint16>(crc >> 1);
    }
    return crc;
}

void appendCrc(Bytes& frame) {
    const quint16 crc = bitwiseCrc(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
}

// The length of the MODBUS RTU reply that starts at `p`, from its function code: an exception
// reply is 5 bytes, a 06 or 10 acknowledgement 8, a 03 reply 5 plus its byte count. None when
// the function is unknown or the byte count has not arrived.
std::optional<size_t> replyLength(const uint8_t* p, size_t n) {
    if (n < 2) return std::nullopt;
    if (p[1] & 0x80) return 5;
    if (p[1] == 0x06 || p[1] == 0x10) return 8;
    if (p[1] == 0x03 && n >= 3) return 5 + size_t{p[2]};
    return std::nullopt;
}

// A whole reply with a matching CRC at the start of p[0..n).
std::optional<size_t> validReplyAt(const uint8_t* p, size_t n) {
    const std::optional<size_t> length = replyLength(p, n);
    if (!length || n < *length) return std::nullopt;
    const quint16 crc = bitwiseCrc(p, *length - 2);
    if (p[*length - 2] != (crc & 0xFF) || p[*length - 1] != (crc >> 8)) return std::nullopt;
    return length;
}

// What a chunk holds by the frame rules: its frames (offset and length), and whether bytes
// that are no frame follow them. An empty chunk is no frame either.
struct Split {
    std::vector<std::pair<size_t, size_t>> frames;
    bool invalidRest = false;
};

Split splitChunk(const uint8_t* chunk, size_t n) {
    Split s;
    size_t pos = 0;
    if (n == 0) s.invalidRest = true;
    while (pos < n) {
        const std::optional<size_t> length = validReplyAt(chunk + pos, n - pos);
        if (!length) {
            s.invalidRest = true;
            break;
        }
        s.frames.emplace_back(pos, *length);
        pos += *length;
    }
    return s;
}

Bytes toBytes(const QByteArray& b) {
    return Bytes(b.begin(), b.end());
}

QString twoHex(int value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString text;
    text += QLatin1Char(kDigits[(value >> 4) & 15]);
    text += QLatin1Char(kDigits[value & 15]);
    return text;
}

QString logLine(const QString& prefix, const uint8_t* bytes, size_t n) {
    QString line = prefix;
    for (size_t i = 0; i < n; ++i)
        line += twoHex(bytes[i]) + QLatin1Char(' ');
    return line;
}

// Everything the dispatcher or an effect may change, to compare before and after.
struct Snapshot {
    qint32 sendCount, replyCount, baudScanIndex;
    FloorTable floorList;
    int uploadStage;
    FloorTable uploadFloors;
    int acknowledged, inFlight;
    bool statusReadOutstanding;
    int pending; // -1 for none
    QString address, total, panel0, panel1;
    bool lime;
    int mode, type, boxes;
    QStringList log;

    static Snapshot of(const MainWindow& f) {
        QStringList log;
        for (const QString& line : f.logView->toPlainText().split(QLatin1Char('\n')))
            if (!line.isEmpty()) log << line;
        return {f.session->state.sentCount,
                f.session->state.receivedCount,
                f.session->state.baudScanIndex,
                f.session->state.floors,
                static_cast<int>(f.session->state.upload.stage),
                f.session->state.upload.floors,
                f.session->state.upload.acknowledged,
                f.session->state.upload.inFlight,
                f.session->state.statusReadOutstanding,
                f.session->state.pendingRegister ? int(*f.session->state.pendingRegister) : -1,
                f.addressEdit->text(),
                f.totalFloorsEdit->text(),
                f.statusPanels->panelText(0),
                f.statusPanels->panelText(1),
                f.discoveryIndicator->brushColor() == clLime,
                f.detectionModeCombo->currentIndex(),
                f.sensorTypeCombo->currentIndex(),
                dialogs->shown,
                log};
    }
    bool operator==(const Snapshot&) const = default;
};

uint8_t at(const uint8_t* data, size_t size, size_t i) {
    return i < size ? data[i] : 0;
}

using Stage = FloorUpload::Stage;

// The window as the frames of one chunk leave it, frame by frame.
struct Model {
    Snapshot s{};     // expected fields, starting from the state before the chunk
    int pending = -1; // as in kPending
    AddressForm addressForm = AddressForm::Empty;
    int device = -1; // the address replies must come from, or -1
    bool error = false;
    QStringList ran;
    int comboCountMode = 0, comboCountType = 0;
    QString baudText;

    Stage stage() const { return static_cast<Stage>(s.uploadStage); }
    void setStage(Stage st) { s.uploadStage = static_cast<int>(st); }

    static int itemIndex(int byte, int count) { return byte < count ? byte : -1; }

    // The next block of the upload: at most ten of the layers not yet acknowledged, from the
    // table as it stood when the upload began.
    void sendNextBlock() {
        const int start = s.acknowledged;
        const int count = std::min(static_cast<int>(s.uploadFloors.size()) - start, 10);
        s.inFlight = count;
        if (count < 1 || start + count > 90) return;
        if (addressForm == AddressForm::Empty) return;
        ++s.sendCount;
        if (addressForm == AddressForm::Bad) {
            error = true;
            return;
        }
        pending = 0x20 + start;
        s.pending = pending;
        s.log << QStringLiteral("串口发送：*");
    }

    void frame(const uint8_t* b) {
        const bool broadcast = b[0] == 0x00 && b[1] == 0x03 && b[2] == 0x02 && b[3] == 0x00;
        if (s.lime) {
            if (broadcast && b[4] == s.baudScanIndex) {
                ran << QStringLiteral("baudFound");
                s.lime = false;
                s.panel1 =
                    QStringLiteral("波特率 = (") + baudText + QStringLiteral(")，查询成功！");
            }
        } else if (broadcast) {
            ran << QStringLiteral("deviceAddress");
            s.address = twoHex(b[4]);
            addressForm = AddressForm::Named;
            device = b[4];
        }

        if (pending == -1) return;
        if (addressForm != AddressForm::Named || device != b[0]) return;
        const uint8_t function = b[1];
        if (function != 0x03 && function != 0x06 && function != 0x10) return;
        ++s.replyCount;
        const int p = pending;
        if (function == 0x03) {
            const int dataBytes = b[2];
            if (dataBytes == 4 && (p == 3 || s.statusReadOutstanding)) {
                s.statusReadOutstanding = false;
                ran << QStringLiteral("status");
                return;
            }
            if (dataBytes != 6) return;
            if (p == 0) {
                ran << QStringLiteral("configuration");
                s.total = QString::number(b[3] * 256 + b[4]);
                s.mode = itemIndex(b[6], comboCountMode);
                s.type = itemIndex(b[8], comboCountType);
            } else if (p == 1) {
                ran << QStringLiteral("modeRead");
                s.mode = itemIndex(b[6], comboCountMode);
            } else if (p == 2) {
                ran << QStringLiteral("typeRead");
                s.type = itemIndex(b[8], comboCountType);
            }
            return;
        }
        if (p != b[3]) return;
        if (function == 0x10) {
            ran << QStringLiteral("blockAcknowledged");
            if (stage() != Stage::Table) return;
            s.acknowledged += s.inFlight;
            s.inFlight = 0;
            if (s.acknowledged < s.uploadFloors.size()) {
                sendNextBlock();
            } else {
                setStage(Stage::Idle);
                s.panel0 = QStringLiteral(" 楼层配置完成！");
            }
            return;
        }
        if (p == 0) {
            ran << QStringLiteral("totalAcknowledged");
            if (stage() == Stage::TotalBeforeTable) {
                setStage(Stage::Table);
                sendNextBlock();
                if (error) return;
            } else if (stage() == Stage::TotalAlone) {
                setStage(Stage::Idle);
            }
            s.panel0 = QStringLiteral("总层数配置成功");
        } else if (p == 1) {
            ran << QStringLiteral("modeAcknowledged");
            s.panel0 = QStringLiteral("检测模式配置成功");
        } else if (p == 2) {
            ran << QStringLiteral("typeAcknowledged");
            s.panel0 = QStringLiteral("传感器类型配置成功");
        }
    }
};

// Sent lines are compared by their prefix only: the frame they show is the requests' business.
QStringList maskSent(QStringList log) {
    for (QString& line : log)
        if (line.startsWith(QStringLiteral("串口发送："))) line = QStringLiteral("串口发送：*");
    return log;
}

QByteArray toQByteArray(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

// The chunk reader on a line the input describes, judged by what the line carried, not by the
// reader's rule. Input: a control byte (requests 0..7, whether the line echoes, whether the
// tool already knows it does, whether junk follows), three bytes for each request, then the
// junk. Each request is a read, a write of one register or a block write, as the tool builds
// them; the sensor answers it, refuses it or stays silent. On an echoing line the chunk holds
// each request's copy ahead of its answer.
int checkChunkReader(const uint8_t* data, size_t size) {
    const uint8_t control = at(data, size, 0);
    const size_t requestCount = control & 7;
    const bool lineEchoes = control & 8;
    const bool knownEchoing = lineEchoes && (control & 16);
    const size_t descriptors = 1 + 3 * requestCount;
    const Bytes junk((control & 32) ? data + std::min(size, descriptors) : data + size,
                     data + size);

    Bytes chunk;
    QList<QByteArray> sent;
    QList<QByteArray> replies;
    bool onlySingleWrites = requestCount > 0;
    bool everyOneAnswered = true;
    // Where a read or block request's copy stands in the chunk: a copy that also reads as a
    // valid reply there proves nothing.
    std::vector<size_t> unmistakableAt;
    for (size_t i = 0; i < requestCount; ++i) {
        const uint8_t kind = at(data, size, 1 + 3 * i);
        const uint8_t a = at(data, size, 2 + 3 * i);
        const uint8_t b = at(data, size, 3 + 3 * i);
        Bytes request;
        Bytes reply;
        switch (kind % 3) {
        case 0: {
            const uint8_t count = static_cast<uint8_t>(1 + (kind >> 6));
            request = {a, 0x03, 0x00, b, 0x00, count};
            reply = {a, 0x03, static_cast<uint8_t>(2 * count)};
            for (int v = 0; v < count; ++v) {
                reply.push_back(0x00);
                reply.push_back(static_cast<uint8_t>(b + v));
            }
            onlySingleWrites = false;
            break;
        }
        case 1:
            request = {a, 0x06, 0x00, static_cast<uint8_t>(b & 0x0F), 0x00,
                       static_cast<uint8_t>(b >> 4)};
            reply = request;
            break;
        default: {
            const uint8_t count = static_cast<uint8_t>(1 + b % 10);
            request = {a, 0x10, 0x00, static_cast<uint8_t>(0x20 + (kind >> 2) % 80), 0x00, count,
                       static_cast<uint8_t>(2 * count)};
            for (int v = 0; v < count; ++v) {
                request.push_back(0x00);
                request.push_back(static_cast<uint8_t>(b + v));
            }
            reply.assign(request.begin(), request.begin() + 6);
            onlySingleWrites = false;
            break;
        }
        }
        appendCrc(request);
        if (kind & 0x10) {
            // A refusal.
            reply = {a, static_cast<uint8_t>(request[1] | 0x80), static_cast<uint8_t>(1 + (kind >> 5))};
            everyOneAnswered = false;
        }
        if (!reply.empty()) appendCrc(reply);
        if (kind & 0x08) {
            reply.clear(); // no answer
            everyOneAnswered = false;
        }
        sent.append(toQByteArray(request));
        if (lineEchoes) {
            if (request[1] != 0x06) unmistakableAt.push_back(chunk.size());
            chunk.insert(chunk.end(), request.begin(), request.end());
        }
        if (!reply.empty()) {
            chunk.insert(chunk.end(), reply.begin(), reply.end());
            replies.append(toQByteArray(reply));
        }
    }
    chunk.insert(chunk.end(), junk.begin(), junk.end());

    const QByteArray copy = toQByteArray(chunk);
    const ChunkReading reading = ReadChunk(copy, LineContext{sent, sent, knownEchoing});

    // Whatever the line: each reply taken is a whole valid frame.
    for (const QByteArray& reply : reading.replies)
        require(HasValidFrame(reply) && ExpectedFrameLength(reply) == reply.size(),
                "echo: a reply that is no valid frame");
    if (knownEchoing) require(!reading.echoSeen, "echo: proved again");

    // Each reply exactly once. Of identical writes, which copy is the echo and which the
    // acknowledgement cannot be told, so the order may differ where copies are alike.
    const auto sorted = [](QList<QByteArray> frames) {
        std::sort(frames.begin(), frames.end());
        return frames;
    };
    const bool repliesExactly = sorted(reading.replies) == sorted(replies);
    if (!junk.empty()) {
        // The replies ahead of the junk are read as on a clean line.
        if (!lineEchoes && !reading.echoSeen)
            require(reading.replies.mid(0, replies.size()) == replies,
                    "echo: junk changed the replies ahead of it");
        return 0;
    }
    require(reading.invalidRest == copy.isEmpty(), "echo: a clean chunk left a rest");
    if (!lineEchoes) {
        require(!reading.echoSeen, "echo: replies alone proved an echo");
        require(repliesExactly, "echo: a reply lost or taken twice on a line without echo");
        return 0;
    }
    if (knownEchoing || reading.echoSeen) {
        require(repliesExactly, "echo: a reply lost or taken twice on an echoing line");
        return 0;
    }
    // Not proved: the chunk must be one a line without echo could have sent.
    for (const size_t pos : unmistakableAt)
        require(HasValidFrame(copy.sliced(static_cast<qsizetype>(pos))),
                "echo: the copy of a read or block request proved nothing");
    require(!(onlySingleWrites && everyOneAnswered),
            "echo: each write's copy and acknowledgement proved nothing");
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The fuzzer's own options are not for Qt to read.
    static int argc = 1;
    static char name[] = "fuzz_dispatcher";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    form = new MainWindow;
    auto silent = std::make_unique<SilentDialogs>();
    dialogs = silent.get();
    form->setDialogs(std::move(silent));
    QObject::connect(form->session, &SensorSession::replyMatched,
                     [](SensorSession::ReplyKind kind) { ran << effectName(kind); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kHeader + kMaxChunk) return 0;
    MainWindow& f = *form;

    // Header: pending register, address text, flags (discovery, scan index, upload stage,
    // status read outstanding, chunk reader alone), total floors, floor list length, whether
    // to give the frames their CRCs, a byte no longer read (kept so the corpus keeps its
    // meaning), layers acknowledged.
    const int pending = kPending[at(data, size, 0) % kPending.size()];
    const Address address = kAddresses[at(data, size, 1) % kAddresses.size()];
    const uint8_t flags = at(data, size, 2);
    const char* total = kTotals[at(data, size, 3) % kTotals.size()];
    int floors = at(data, size, 4) % 91;
    const uint8_t upload = at(data, size, 5);
    const uint8_t acknowledged = at(data, size, 7);

    if (flags & 0x80)
        return checkChunkReader(data + std::min(size, kHeader), size - std::min(size, kHeader));

    const Stage stage = static_cast<Stage>((flags >> 4) & 3);
    // An upload under way always has layers to write, as the total is at least one.
    if ((stage == Stage::TotalBeforeTable || stage == Stage::Table) && floors == 0) floors = 1;

    f.logView->clear();
    f.session->state.pendingRegister =
        pending < 0 ? std::nullopt : std::optional<quint8>(static_cast<quint8>(pending));
    f.addressEdit->setText(QString::fromLatin1(address.text));
    f.session->state.discoveryRunning = flags & 1;
    f.discoveryIndicator->setBrushColor((flags & 1) ? clLime : clSilver);
    f.session->state.baudScanIndex = (flags >> 1) & 7;
    f.session->state.statusReadOutstanding = (flags >> 6) & 1;
    f.totalFloorsEdit->setText(QString::fromLatin1(total));
    f.session->state.floors.clear();
    for (int i = 0; i < floors; ++i)
        f.session->state.floors.append(i - 2);
    // The upload's own copy of the table, as taken when its total was written; in the table
    // stage some blocks may be acknowledged already and the next one in flight.
    f.session->state.upload = {};
    f.session->state.upload.stage = stage;
    if (stage == Stage::TotalBeforeTable || stage == Stage::Table)
        f.session->state.upload.floors = f.session->state.floors;
    if (stage == Stage::Table) {
        const int done = std::min(10 * (acknowledged % 10), floors);
        f.session->state.upload.acknowledged = (acknowledged & 0x80) ? floors : done;
        f.session->state.upload.inFlight = std::min(floors - f.session->state.upload.acknowledged, 10);
    }
    f.session->state.sentCount = 0;
    f.session->state.receivedCount = 0;
    f.statusPanels->setPanelText(0, QStringLiteral("-"));
    f.statusPanels->setPanelText(1, QStringLiteral("-"));

    const size_t n = size - std::min(size, kHeader);
    Bytes received(data + std::min(size, kHeader), data + size);
    if (upload & 0x80) {
        // The fuzzer seldom guesses a CRC: on request, the frames the chunk starts with get
        // theirs, so that long runs of valid frames get tested.
        size_t pos = 0;
        for (;;) {
            const std::optional<size_t> length = replyLength(received.data() + pos, n - pos);
            if (!length || *length > n - pos) break;
            const quint16 crc = bitwiseCrc(received.data() + pos, *length - 2);
            received[pos + *length - 2] = static_cast<uint8_t>(crc & 0xFF);
            received[pos + *length - 1] = static_cast<uint8_t>(crc >> 8);
            pos += *length;
        }
    }
    const uint8_t* bytes = received.data();
    const std::unique_ptr<char[]> chunk(new char[n]);
    if (n) std::memcpy(chunk.get(), bytes, n);
    const QByteArray copy(chunk.get(), static_cast<qsizetype>(n));

    const Split split = splitChunk(bytes, n);
    require(HasValidFrame(copy) == !split.frames.empty(),
            "HasValidFrame disagrees with the frame rules");
    {
        // Without writes there is no echo: the reader gives exactly the frames of the split.
        const ChunkReading reading = ReadChunk(copy, LineContext{});
        require(reading.invalidRest == split.invalidRest && !reading.echoSeen,
                "chunk reader: the rest");
        require(static_cast<size_t>(reading.replies.size()) == split.frames.size(),
                "chunk reader: the number of frames");
        for (size_t i = 0; i < split.frames.size(); ++i)
            require(toBytes(reading.replies.at(static_cast<qsizetype>(i))) ==
                        Bytes(bytes + split.frames[i].first,
                              bytes + split.frames[i].first + split.frames[i].second),
                    "chunk reader: a frame's bytes");
    }

    const Snapshot before = Snapshot::of(f);
    Model model;
    model.s = before;
    model.pending = pending;
    model.addressForm = address.form;
    model.device = address.byte;
    model.comboCountMode = f.detectionModeCombo->count();
    model.comboCountType = f.sensorTypeCombo->count();
    model.baudText = f.baudCombo->currentText();
    model.s.panel0 = QStringLiteral(" ");
    model.s.log << logLine(QStringLiteral("串口接收："), bytes, n);
    for (const auto& [offset, length] : split.frames) {
        (void)length;
        model.frame(bytes + offset);
        // Whatever fails while a frame is handled ends the chunk there.
        if (model.error) break;
    }
    // Junk behind a valid reply keeps what that reply showed.
    if (model.error || (split.invalidRest && split.frames.empty())) model.s.panel0 = kReceiveError;

    ran.clear();
    f.session->receiveChunk(copy);
    Snapshot after = Snapshot::of(f);
    after.log = maskSent(after.log);

    require(ran == model.ran, "the wrong effects ran");
    require(after.replyCount == model.s.replyCount, "reply count");
    require(after.sendCount == model.s.sendCount, "request count");
    require(after.panel0 == model.s.panel0, "the first status panel");
    require(after.log == model.s.log, "the log");
    require(after.uploadStage == model.s.uploadStage &&
                after.acknowledged == model.s.acknowledged && after.inFlight == model.s.inFlight &&
                after.uploadFloors == model.s.uploadFloors,
            "the upload");
    require(after.pending == model.s.pending, "the pending register");
    require(after.statusReadOutstanding == model.s.statusReadOutstanding, "the status read");
    require(after.address == model.s.address, "the address field");
    require(after == model.s, "some other field");
    return 0;
}
