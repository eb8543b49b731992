// The window on the screen it opens on: its designed place and size where they fit, else
// moved inside and cut, with the form scrolling so that every control stays reachable.
#include "fixture.h"

#include "app/screenfit.h"
#include "app/widgets/statuspanels.h"
#include "common/showntexts.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

class TestScreenFit : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void fitToScreen_data();
    void fitToScreen();
    void openingGeometry_data();
    void openingGeometry();
    void windowOnASmallScreen();
    void windowOnALargeScreen();
    void statusTextsReadWhole_data();
    void statusTextsReadWhole();

  private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

void TestScreenFit::initTestCase() {
    runtime_ = std::make_unique<PrivateRuntimeDir>();
}

namespace {
const QRect kDesigned(458, 178, 966, 702);
// A Windows 10 frame at 100 %: 8 pixels around, a 31-pixel title bar.
const QMargins kWindowsFrame(8, 31, 8, 8);
} // namespace

void TestScreenFit::fitToScreen_data() {
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");
    // Free areas: the screen less a 40-pixel task bar at the bottom.
    QTest::newRow("1920x1080: as designed")
        << kWindowsFrame << QRect(0, 0, 1920, 1040) << kDesigned;
    QTest::newRow("1920x1080, no frame") << QMargins() << QRect(0, 0, 1920, 1040) << kDesigned;
    QTest::newRow("just fits") << kWindowsFrame << QRect(450, 147, 982, 741) << kDesigned;
    QTest::newRow("1366x768: moved and cut")
        << kWindowsFrame << QRect(0, 0, 1366, 728) << QRect(392, 31, 966, 689);
    QTest::newRow("1366x768, no frame: moved only")
        << QMargins() << QRect(0, 0, 1366, 728) << QRect(400, 26, 966, 702);
    // 1920x1080 at 150 %: 1280x720 device-independent pixels, the task bar 40 of them.
    QTest::newRow("1920x1080 at 150 %")
        << kWindowsFrame << QRect(0, 0, 1280, 680) << QRect(306, 31, 966, 641);
    QTest::newRow("800x600: cut both ways")
        << kWindowsFrame << QRect(0, 0, 800, 600) << QRect(8, 31, 784, 561);
    QTest::newRow("a second screen to the right")
        << kWindowsFrame << QRect(1920, 0, 1366, 728) << QRect(1928, 31, 966, 689);
    QTest::newRow("a screen above and left")
        << QMargins() << QRect(-1280, -1024, 1280, 1024) << QRect(-966, -702, 966, 702);
}

void TestScreenFit::fitToScreen() {
    QFETCH(QMargins, frame);
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    const QRect fitted = FitToScreen(kDesigned, frame, available);
    QCOMPARE(fitted, expected);
    QVERIFY(available.contains(fitted.marginsAdded(frame)));
}

void TestScreenFit::openingGeometry_data() {
    QTest::addColumn<std::optional<QPoint>>("remembered");
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<QRect>("expected");
    const QList<QRect> large = {QRect(0, 0, 1920, 1040)};
    const QList<QRect> laptop = {QRect(0, 0, 1366, 728)};
    const QList<QRect> two = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1366, 728)};
    using P = std::optional<QPoint>;
    QTest::newRow("nothing kept") << P() << large << kDesigned;
    QTest::newRow("kept place") << P(QPoint(100, 60)) << large << QRect(100, 60, 966, 702);
    QTest::newRow("kept place on the second screen")
        << P(QPoint(1928, 31)) << two << QRect(1928, 31, 966, 689);
    QTest::newRow("kept place off every screen") << P(QPoint(5000, 300)) << two << kDesigned;
    QTest::newRow("kept place half off the screen") << P(QPoint(1000, 300)) << large << kDesigned;
    QTest::newRow("kept place where the window would run off the bottom")
        << P(QPoint(100, 300)) << laptop << QRect(392, 31, 966, 689);
    QTest::newRow("no screen at all") << P(QPoint(100, 60)) << QList<QRect>() << kDesigned;
}

void TestScreenFit::openingGeometry() {
    QFETCH(std::optional<QPoint>, remembered);
    QFETCH(QList<QRect>, areas);
    QFETCH(QRect, expected);
    QCOMPARE(OpeningGeometry(kDesigned, remembered, kWindowsFrame, areas), expected);
}

// On a screen lower than the form (a 1024x600 netbook, the offscreen platform configured so)
// the whole window lies on it, and each control can be scrolled into sight; the status bar
// is always there.
void TestScreenFit::windowOnASmallScreen() {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(available.height() < kDesigned.height(),
             qPrintable(QStringLiteral("run with a screen smaller than the form, not %1x%2")
                            .arg(available.width())
                            .arg(available.height())));
    TestWindow w;
    PlaceOnScreen(*w, MainWindow::kDesignedGeometry, std::nullopt);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QVERIFY(available.contains(w->frameGeometry()));
    const QRect inWindow = w->rect();
    QCOMPARE(w->statusPanels->geometry(), QRect(0, inWindow.height() - StatusPanels::kHeight,
                                                inWindow.width(), StatusPanels::kHeight));
    QCOMPARE(w->formScroll->horizontalScrollBar()->isVisible(),
             available.width() < kDesigned.width());
    QVERIFY(w->formScroll->verticalScrollBar()->isVisible());
    const QRect viewport(w->formScroll->viewport()->mapTo(w.form.get(), QPoint(0, 0)),
                         w->formScroll->viewport()->size());
    int reached = 0;
    for (QWidget* control : w->formPage->findChildren<QWidget*>()) {
        if (control->objectName().isEmpty() || control->objectName().startsWith("qt_")) continue;
        w->formScroll->ensureWidgetVisible(control, 0, 0);
        const QRect shown(control->mapTo(w.form.get(), QPoint(0, 0)), control->size());
        QVERIFY2(viewport.contains(shown), qPrintable(control->objectName()));
        ++reached;
    }
    QVERIFY(reached > 50);
    // The form's own layout is as designed.
    QCOMPARE(w->formPage->size(), QSize(966, 702 - StatusPanels::kHeight));
    QCOMPARE(w->logGroup->geometry(), QRect(24, 488, 937, 161));
}

// On a 1920x1080 screen (offscreen platform configured so) the window opens as designed, with
// nothing to scroll.
void TestScreenFit::windowOnALargeScreen() {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(available.size() == QSize(1920, 1080),
             "run with the offscreen platform configured with a 1920x1080 screen");
    TestWindow w;
    PlaceOnScreen(*w, MainWindow::kDesignedGeometry, std::nullopt);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QCOMPARE(w->geometry(), kDesigned);
    QVERIFY(!w->formScroll->horizontalScrollBar()->isVisible());
    QVERIFY(!w->formScroll->verticalScrollBar()->isVisible());
    QCOMPARE(w->formPage->mapTo(w.form.get(), QPoint(0, 0)), QPoint(0, 0));
}

// Every text of the status bar can be read whole in its panel, without hovering for a tool tip,
// on the screen the test runs on (a 1366x768 laptop, a 1024x600 netbook): each with the longest
// names and numbers it is filled with, beside the port's widest text. 自动连接's report of a search
// without a find, a list of ports of any length, is a box and not among them.
void TestScreenFit::statusTextsReadWhole_data() {
    QTest::addColumn<int>("panel");
    QTest::addColumn<QString>("text");
    const auto first = [](const char* name, const QString& text) {
        QTest::newRow(name) << 0 << text;
    };
    const QString port = QStringLiteral("ttyUSB10");
    first("port not open", Texts::PortNotOpen);
    first("discovery has the line", Texts::DiscoveryHasLine);
    first("queue full", Texts::QueueFull);
    first("receive error", Texts::ReceiveError);
    first("mode set", Texts::DetectionModeDone);
    first("upload done", Texts::UploadDone);
    first("no reply", Texts::NoReply.arg(Texts::SensorTypeWrite));
    first("no reply to the broadcast", Texts::NoReplyToBroadcast.arg(Texts::AddressQuery));
    first("refused", Texts::Refused.arg(Texts::DetectionModeWrite, Texts::IllegalAddress,
                                        QStringLiteral("FF")));
    first("upload stalled", Texts::UploadStalled.arg(88).arg(90));
    first("upload refused", Texts::UploadRefused.arg(QStringLiteral("80"), QStringLiteral("90"),
                                                     Texts::UploadBlock.arg(80).arg(89),
                                                     Texts::IllegalAddress, QStringLiteral("02")));
    first("upload's total refused",
          Texts::UploadRefused.arg(QStringLiteral("0"), QStringLiteral("90"), Texts::TotalWrite,
                                   Texts::DeviceFailure, QStringLiteral("04")));
    first("searching", Texts::SearchTrying.arg(port).arg(115200).arg(128).arg(128));
    first("searching slowly", Texts::SearchTryingSlowly.arg(port).arg(115200).arg(128).arg(128));
    first("found", Texts::SearchFound.arg(port, QStringLiteral("115200"), QStringLiteral("F7")));
    first("search stopped", Texts::SearchStopped);
    first("search has the line", Texts::SearchHasLine);
    first("no ports to search", Texts::SearchNoPorts);
    first("not found", Texts::SearchNotFound);
    first("log cleared", Texts::LogCleared);
    // What a request heard in place of its answer, at its longest.
    first("no reply, heard", Texts::NoReplyHeard.arg(Texts::SensorTypeWrite, Texts::HeardCutAnswer));
    first("no reply to the broadcast, heard",
          Texts::NoReplyToBroadcastHeard.arg(Texts::AddressQuery, Texts::HeardCutAnswer));
    first("upload stalled, heard",
          Texts::UploadStalledHeard.arg(QStringLiteral("88"), QStringLiteral("90"),
                                        Texts::HeardCutAnswer));
    first("dropped", Texts::Dropped.arg(Texts::SensorTypeWrite));
    first("upload dropped", Texts::UploadDropped.arg(88).arg(90));
    first("address changed", Texts::AddressChanged.arg(QStringLiteral("F7")));
    first("rate changed", Texts::BaudChanged.arg(115200));
    first("rate changed, the port refused it", Texts::BaudChangedPortRefused.arg(115200));
    const auto second = [](const char* name, const QString& text) {
        QTest::newRow(name) << 1 << text;
    };
    second("port open", Texts::PortOpened.arg(port, QStringLiteral("115200")));
    second("port closed", Texts::PortClosed.arg(port));
    second("rate found", Texts::BaudFound.arg(115200));
    second("rate not found", Texts::BaudNotFound);
}

void TestScreenFit::statusTextsReadWhole() {
    QFETCH(int, panel);
    QFETCH(QString, text);
    TestWindow w;
    PlaceOnScreen(*w, MainWindow::kDesignedGeometry, std::nullopt);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    // Beside the widest text of the port's panel.
    w->statusPanels->setPanelText(
        1, Texts::PortOpened.arg(QStringLiteral("ttyUSB10"), QStringLiteral("115200")));
    w->statusPanels->setPanelText(panel, text);
    const auto* label =
        w->statusPanels->findChild<QLabel*>(QStringLiteral("statusPanels.Panel%1").arg(panel));
    QVERIFY(label);
    const int needed = label->fontMetrics().horizontalAdvance(text);
    QVERIFY2(label->contentsRect().width() >= needed,
             qPrintable(QStringLiteral("%1 of %2 pixels shown")
                            .arg(label->contentsRect().width())
                            .arg(needed)));
    QVERIFY(label->toolTip().isEmpty());
    // The panel lies inside the window, and the status bar at its foot.
    QVERIFY(label->geometry().right() < w->statusPanels->width());
    QCOMPARE(w->statusPanels->geometry().bottom(), w->rect().bottom());
}

QTEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
