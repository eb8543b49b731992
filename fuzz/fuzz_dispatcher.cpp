// Fuzz target for the reply dispatcher. The first bytes of an input set the window's state as
// a request would have left it; the rest is one received chunk, handed over in a buffer of
// exactly its size so that a read past it is caught. A chunk without a valid frame must end in
// the receive error and change nothing else; a valid one must be counted only when it is
// addressed to the device while a register is pending, and run exactly the effects that its
// function, the pending register and its size call for.

#include "app/dialogs.h"
#include "app/mainwindow.h"
#include "app/widgets/tshape.h"
#include "app/widgets/tstatusbar.h"
#include "commands/dispatcher.h"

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

namespace {

constexpr size_t kHeader = 7;
constexpr size_t kMaxChunk = 2048; // what the port hands over at most

// Modal boxes are only counted: one must never block the fuzzer.
class SilentDialogs : public Dialogs {
  public:
    void prompt(const QString&) override { ++shown; }
    void inputError(const QString&) override { ++shown; }
    void plain(const QString&) override { ++shown; }
    void error(const QString&) override { ++shown; }
    int shown = 0;
};

// Pending registers as the requests leave them, plus texts that no request writes.
struct Pending {
    const char* text;
    int reg; // the register the text names; -1 for none, -2 for a text that is no number
};
const std::array<Pending, 14> kPending = {{{"", -1},
                                           {"00", 0x00},
                                           {"01", 0x01},
                                           {"02", 0x02},
                                           {"03", 0x03},
                                           {"20", 0x20},
                                           {"2A", 0x2A},
                                           {"30", 0x30},
                                           {"40", 0x40},
                                           {"50", 0x50},
                                           {"60", 0x60},
                                           {"70", 0x70},
                                           {"ZZ", -2},
                                           {"0", 0x00}}};
struct Address {
    const char* text;
    int byte; // the address the text names, or -1 for none
};
const std::array<Address, 5> kAddresses = {
    {{"01", 0x01}, {" 01", 0x01}, {"0a", 0x0A}, {"", -1}, {"00", 0x00}}};
const std::array<const char*, 10> kTotals = {"0",  "1",  "10", "22", "90",
                                             "91", "-1", "",   "x",  "2147483647"};
const std::array<const char*, 6> kProgress = {"0", "10", "20", "80", "90", "x"};
const std::array<const char*, 4> kBlockSizes = {"0A", "05", "00", "ZZ"};

// Made once and never destroyed: tearing widgets down in exit handlers, after Qt's own
// globals are gone, crashes, and the process ends anyway.
QApplication* app = nullptr;
TForm1* form = nullptr;
SilentDialogs* dialogs = nullptr;

// The window's own effects, each first noting its name, so that the check knows which ran.
QStringList ran;
ReplyEffects recorded;

std::function<void(Form&)> noting(const char* name, std::function<void(Form&)> effect) {
    return [name, effect](Form& f) {
        ran.append(QString::fromLatin1(name));
        effect(f);
    };
}

std::function<void(Form&, const QByteArray&)>
noting(const char* name, std::function<void(Form&, const QByteArray&)> effect) {
    return [name, effect](Form& f, const QByteArray& reply) {
        ran.append(QString::fromLatin1(name));
        effect(f, reply);
    };
}

ReplyEffects notingEffects(const ReplyEffects& real) {
    ReplyEffects fx;
    fx.baudFound = noting("baudFound", real.baudFound);
    fx.deviceAddress = [effect = real.deviceAddress](Form& f, quint8 address) {
        ran.append(QStringLiteral("deviceAddress %1").arg(address));
        effect(f, address);
    };
    fx.configuration = noting("configuration", real.configuration);
    fx.modeRead = noting("modeRead", real.modeRead);
    fx.typeRead = noting("typeRead", real.typeRead);
    fx.status = noting("status", real.status);
    fx.blockAcknowledged = noting("blockAcknowledged", real.blockAcknowledged);
    fx.totalAcknowledged = noting("totalAcknowledged", real.totalAcknowledged);
    fx.modeAcknowledged = noting("modeAcknowledged", real.modeAcknowledged);
    fx.typeAcknowledged = noting("typeAcknowledged", real.typeAcknowledged);
    return fx;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_dispatcher: %s\n", what);
    __builtin_trap();
}

void require(bool ok, const char* what) {
    if (!ok) fail(what);
}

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

// Whether the chunk starts with a whole MODBUS RTU reply with a matching CRC: an exception
// reply is 5 bytes, a 06 or 10 acknowledgement 8, a 03 reply 5 plus its byte count.
bool startsWithValidFrame(const uint8_t* chunk, size_t n) {
    if (n < 2) return false;
    size_t length = 0;
    if (chunk[1] & 0x80)
        length = 5;
    else if (chunk[1] == 0x06 || chunk[1] == 0x10)
        length = 8;
    else if (chunk[1] == 0x03 && n >= 3)
        length = 5 + chunk[2];
    else
        return false;
    if (n < length) return false;
    const quint16 crc = bitwiseCrc(chunk, length - 2);
    return chunk[length - 2] == (crc & 0xFF) && chunk[length - 1] == (crc >> 8);
}

// Everything the dispatcher or an effect may change, to compare before and after.
struct Snapshot {
    qint32 sendCount, replyCount, baudScanIndex;
    QStringList floorList;
    int uploadStage;
    QString pending, address, total, progress, blockSize, panel1;
    bool lime;
    int mode, type, boxes;

    static Snapshot of(const TForm1& f) {
        return {f.state.SendCount,
                f.state.ReplyCount,
                f.state.BaudScanIndex,
                f.state.FloorList,
                static_cast<int>(f.state.upload.stage),
                f.Edit_CMD->text(),
                f.Edit3->text(),
                f.Edit65->text(),
                f.Edit79->text(),
                f.Edit70->text(),
                f.StatusBar1->panelText(1),
                f.Shape_baut->brushColor() == clLime,
                f.cbb_moshi->currentIndex(),
                f.cbb_leixing->currentIndex(),
                dialogs->shown};
    }
    bool operator==(const Snapshot&) const = default;
};

uint8_t at(const uint8_t* data, size_t size, size_t i) {
    return i < size ? data[i] : 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The fuzzer's own options are not for Qt to read.
    static int argc = 1;
    static char name[] = "fuzz_dispatcher";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    form = new TForm1;
    auto silent = std::make_unique<SilentDialogs>();
    dialogs = silent.get();
    form->setDialogs(std::move(silent));
    recorded = notingEffects(form->replyEffects());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kHeader + kMaxChunk) return 0;
    TForm1& f = *form;

    // Header: pending register, address text, flags (discovery, scan index, total only),
    // total floors, floor list length, upload progress and block size, a bad floor entry.
    const Pending pending = kPending[at(data, size, 0) % kPending.size()];
    const Address address = kAddresses[at(data, size, 1) % kAddresses.size()];
    const uint8_t flags = at(data, size, 2);
    const char* total = kTotals[at(data, size, 3) % kTotals.size()];
    const int floors = at(data, size, 4) % 91;
    const uint8_t upload = at(data, size, 5);
    const uint8_t badFloor = at(data, size, 6);

    f.Memo_MSG->clear();
    f.Edit_CMD->setText(QString::fromLatin1(pending.text));
    f.Edit3->setText(QString::fromLatin1(address.text));
    f.Shape_baut->setBrushColor((flags & 1) ? clLime : clSilver);
    f.state.BaudScanIndex = (flags >> 1) & 7;
    f.state.upload = {};
    f.state.upload.stage =
        (flags >> 4) & 1 ? FloorUpload::Stage::TotalAlone : FloorUpload::Stage::Idle;
    f.Edit65->setText(QString::fromLatin1(total));
    f.state.FloorList.clear();
    for (int i = 0; i < floors; ++i)
        f.state.FloorList.append(QString::number(i - 2));
    if ((badFloor & 0x80) && floors > 0) f.state.FloorList[(badFloor & 0x7F) % floors] = "F1";
    f.Edit79->setText(QString::fromLatin1(kProgress[(upload & 0x0F) % kProgress.size()]));
    f.Edit70->setText(QString::fromLatin1(kBlockSizes[(upload >> 4) % kBlockSizes.size()]));
    f.Edit72->setText(QStringLiteral("00"));
    f.Edit73->setText(QStringLiteral("01"));
    f.state.SendCount = 0;
    f.state.ReplyCount = 0;
    f.StatusBar1->setPanelText(0, QStringLiteral("-"));
    f.StatusBar1->setPanelText(1, QStringLiteral("-"));

    const uint8_t* frame = data + std::min(size, kHeader);
    const size_t n = size - std::min(size, kHeader);
    const std::unique_ptr<char[]> chunk(new char[n]);
    if (n) std::memcpy(chunk.get(), frame, n);
    const QByteArray copy(chunk.get(), static_cast<qsizetype>(n));

    const bool valid = startsWithValidFrame(frame, n);
    require(HasValidFrame(copy) == valid, "HasValidFrame disagrees with the frame rules");

    const Snapshot before = Snapshot::of(f);
    ran.clear();
    HandleReply(f, recorded, chunk.get(), static_cast<quint16>(n));
    const Snapshot after = Snapshot::of(f);

    if (!valid) {
        require(f.StatusBar1->panelText(0) == kReceiveError, "invalid chunk without the error");
        require(ran.isEmpty() && after == before, "invalid chunk had an effect");
        return 0;
    }

    // A broadcast reply runs the discovery's effect while one runs (for the index under test
    // only), and otherwise sets the device address. A reply is then counted when a register is
    // pending, it comes from the device's address and its function is one that a request asks
    // for; its effect depends on the function, the pending register and the reply's size.
    const bool lime = flags & 1;
    const bool broadcast =
        frame[0] == 0x00 && frame[1] == 0x03 && frame[2] == 0x02 && frame[3] == 0x00;
    QStringList expected;
    if (broadcast && lime && frame[4] == ((flags >> 1) & 7))
        expected << QStringLiteral("baudFound");
    if (broadcast && !lime) expected << QStringLiteral("deviceAddress %1").arg(frame[4]);
    const int device = broadcast && !lime ? frame[4] : address.byte;
    const bool counted = pending.reg != -1 && device == frame[0] &&
                         (frame[1] == 0x03 || frame[1] == 0x06 || frame[1] == 0x10);
    if (counted && frame[1] == 0x03 && frame[2] == 6 && pending.reg >= 0 && pending.reg <= 2)
        expected << QString::fromLatin1(
            std::array{"configuration", "modeRead", "typeRead"}[pending.reg]);
    if (counted && frame[1] == 0x03 && frame[2] == 4 && pending.reg == 3)
        expected << QStringLiteral("status");
    if (counted && frame[1] == 0x10 && pending.reg == frame[3])
        expected << QStringLiteral("blockAcknowledged");
    if (counted && frame[1] == 0x06 && pending.reg == frame[3] && pending.reg >= 0 &&
        pending.reg <= 2)
        expected << QString::fromLatin1(
            std::array{"totalAcknowledged", "modeAcknowledged", "typeAcknowledged"}[pending.reg]);

    require(ran == expected, "the wrong effects ran");
    require(after.replyCount == before.replyCount + (counted ? 1 : 0), "reply count");
    require(after.sendCount <= before.sendCount + 1, "one reply sent several requests");
    if (counted && pending.reg == -2)
        require(f.StatusBar1->panelText(0) == kReceiveError, "a pending text that is no number");
    if (expected.isEmpty()) {
        // Nothing handles it: no request, no box, no change and no error.
        Snapshot unchanged = before;
        unchanged.replyCount += counted ? 1 : 0;
        const QString panel = f.StatusBar1->panelText(0);
        require(after == unchanged, "ignored reply had an effect");
        require(panel == QStringLiteral(" ") || (counted && pending.reg == -2),
                "ignored reply left a text");
    }
    return 0;
}
