#pragma once
// Shared test fixtures: a window whose modal boxes are recorded instead of shown, and a peer
// on the far end of a pseudo-terminal that the window opens as a virtual port.

#include "app/dialogs.h"
#include "app/mainwindow.h"
#include "app/widgets/statuspanels.h"
#include "serial/commport.h"
#include "simline.h"

#include <QLineEdit>
#include <QPushButton>

#include <QByteArray>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

class QAbstractScrollArea;
class QMenu;

#include <functional>
#include <memory>

#include <termios.h>

struct ShownBox {
    enum Kind { Prompt, Plain, Error, Question } kind;
    QString text;
};

// The file dialogs asked for, and the path the test answers them with (empty: cancelled).
struct FileChoice {
    struct Asked {
        bool save;
        QString title;
        QString filter;
        QString suggested; // the open dialog's folder
    };
    QString path;
    QList<Asked> asked;
};

// A question is answered with `*answer` (否 without one).
class RecordingDialogs : public Dialogs {
  public:
    explicit RecordingDialogs(QList<ShownBox>* shown, FileChoice* files = nullptr,
                              const bool* answer = nullptr)
        : shown_(shown), files_(files), answer_(answer) {}
    void prompt(const QString& text) override { shown_->append({ShownBox::Prompt, text}); }
    void plain(const QString& text) override { shown_->append({ShownBox::Plain, text}); }
    void error(const QString& text) override { shown_->append({ShownBox::Error, text}); }
    bool question(const QString& text) override {
        shown_->append({ShownBox::Question, text});
        return answer_ && *answer_;
    }
    QString saveFileName(const QString& title, const QString& filter,
                         const QString& suggested) override {
        return chosen({true, title, filter, suggested});
    }
    QString openFileName(const QString& title, const QString& filter,
                         const QString& folder) override {
        return chosen({false, title, filter, folder});
    }

  private:
    QString chosen(const FileChoice::Asked& asked) {
        if (!files_) return {};
        files_->asked.append(asked);
        return files_->path;
    }
    QList<ShownBox>* shown_;
    FileChoice* files_;
    const bool* answer_;
};

// The line on simulated time, for a window that runs on it.
struct SimLine {
    SimClock clock;
    SimChannel channel{clock};
};

// A fresh window with recorded boxes, its line on the tool's serial port (opened on a
// pseudo-terminal) or on simulated time.
struct TestWindow {
    enum class Line { Real, Simulated };
    explicit TestWindow(Line line = Line::Real);
    // Simulated: the clock and the far end of the line. Declared first, it goes last.
    std::unique_ptr<SimLine> sim;
    std::unique_ptr<MainWindow> form;
    QList<ShownBox> boxes;
    FileChoice files;
    // How the technician answers a question box: 是 (true) or 否.
    bool answerYes = false;
    MainWindow* operator->() { return form.get(); }
    MainWindow& operator*() { return *form; }
    // Every "串口发送：" / "串口接收：" line of the log.
    QStringList logLines() const;
    // Simulated: the line hears `chunk`, then falls silent long enough to end it.
    void receive(const QByteArray& chunk);
    // Simulated: moves time on by `ms` (0: what is due now, such as a request's turn).
    void advance(qint64 ms = 0);
    // Simulated: the frames written to the line since the last call.
    QList<QByteArray> written();
    QString panel(int index) const;
};

// Points the virtual ports directory at a private temporary directory for this process.
class PrivateRuntimeDir {
  public:
    PrivateRuntimeDir();
    QString portsDir() const;

  private:
    QTemporaryDir dir_;
};

// The far end of a pseudo-terminal whose terminal side is linked into the virtual ports
// directory under `name`, so the window opens it like any port.
class PtyPeer : public QObject {
    Q_OBJECT
  public:
    explicit PtyPeer(const QString& name = QStringLiteral("PEER1"));
    ~PtyPeer() override;

    QString name() const { return name_; }
    QString terminalPath() const { return slavePath_; }
    bool ok() const { return master_ >= 0; }

    // The line speed the other end set (the master side reports the terminal's settings).
    qint32 lineSpeed() const;
    // All of the terminal's settings, as the other end left them.
    termios lineSettings() const;
    // Sets the terminal's settings, as if another program had used the port before.
    void setLineSettings(const termios& settings);
    void write(const QByteArray& bytes);
    // Everything received so far; take() also forgets it.
    QByteArray received() const { return received_; }
    QByteArray take();
    // Waits until at least `n` bytes were received or `ms` passed.
    bool waitForBytes(qsizetype n, int ms = 2000);
    // Closes the master side: the terminal side sees a hang-up.
    void hangUp();

    // Called with every piece received; may answer with write().
    std::function<void(const QByteArray&)> onReceive;

  private:
    void readable();
    QString name_;
    QString slavePath_;
    QString linkPath_;
    int master_ = -1;
    int keepSlave_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray received_;
};

// Opens the window's port on `peer` at `rate` through portButton.
void OpenPort(TestWindow& w, const PtyPeer& peer, const QString& rate = QStringLiteral("9600"));

// Makes the session learn that the line does not echo, as a first status read does whose
// refusal is the first byte heard: the status read counts as sent and is logged with its
// refusal; the first panel is left as it was.
void LearnNoEcho(TestWindow& w, PtyPeer& peer);
// The same on a simulated line.
void LearnNoEcho(TestWindow& w);
// Opens the window's port `name` as the technician does: the only one listed, at `rate`.
void OpenPort(TestWindow& w, const QString& name = QStringLiteral("SIM1"),
              const QString& rate = QStringLiteral("9600"));
// The same on a simulated line, which is then known not to echo, so that the first write waits
// behind no status read: that costs one status read (counted, and logged with its refusal,
// which counts as received). Nothing written is left to read.
void OpenQuietPort(TestWindow& w, const QString& name = QStringLiteral("SIM1"),
                   const QString& rate = QStringLiteral("9600"));

// Cuts the whole requests off the front of `bytes` (03 and 06: 8 bytes, 10: 9 + its byte count),
// as the sensor reads them; an incomplete one stays.
QList<QByteArray> TakeRequests(QByteArray& bytes);
// The sensor's acknowledgement of a write: a 06 request echoed whole, a 10 request's first six
// bytes with their CRC. Empty for anything else.
QByteArray WriteAcknowledgement(const QByteArray& request);

// The first register of the request on the line as two upper-case hex digits, or an empty text
// when none is on the line.
QString PendingText(const MainWindow& w);

// Right-clicks the scroll area's viewport at `pos`, as the window system delivers it, and
// returns the menu that opened (none: nullptr).
QMenu* RightClickMenu(QAbstractScrollArea* area, const QPoint& pos);
// Clicks the entry as the technician does: the menu runs it and closes.
void ChooseMenuEntry(QMenu* menu, const QString& text);

// A frame with its CRC-16/MODBUS appended, computed bit by bit here, independently of the code
// under test.
QByteArray WithCrc(const QByteArray& body);
// `n` bytes counting up from 00 and wrapping after FF: where a burst is cut shows in it.
QByteArray CountingBytes(int n);
QByteArray Hex(const char* text);

// A line of the traffic log, formatted here: the prefix, then each byte as two upper-case
// digits and a blank.
QString SentLine(const QByteArray& frame);
QString ReceivedLine(const QByteArray& chunk);

// The first argument of each signal the spy caught, as text: the texts a signal showed, in order.
QStringList SpiedTexts(const QSignalSpy& spy);
