// The commissioning report: its verdict judged from what the tool knows, and the files it
// writes, read back the way a reader does (pdftotext, pdfimages and pdffonts from poppler): the
// PDF's text searchable as it was written, its fonts embedded, its pictures; the HTML with its
// pictures inside. Then the report as the window makes it with the port closed: 未完成.
#include "fixture.h"
#include "pdfreading.h"

#include "app/contextmenus.h"
#include "app/report.h"
#include "app/widgets/floorgrid.h"
#include "device/report.h"
#include "protocol/replies.h"

#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QRegularExpression>

namespace {

// Bottom floor first; a floor's position in the list is its layer index, and there is no floor 0.
// Index 0 is floor -2 and index 4 is floor 3.
const FloorTable kTable{-2, -1, 1, 2, 3};
// Every time in these tests is an offset in milliseconds from this one fixed local time, so no
// result depends on the clock.
const qint64 kStart = QDateTime(QDate(2026, 3, 4), QTime(9, 30)).toMSecsSinceEpoch();

// Builds a finished check directly, without a record behind it. `at` is in minutes from kStart and
// may be negative, which places the run before the upload; each run lasts nine seconds. The
// direction shows only in which end of kTable is `fromFloor`.
RunCheck run(bool upwards, RunCheck::Verdict verdict, qint64 at, const QList<int>& missed = {}) {
    RunCheck r;
    r.verdict = verdict;
    r.fromFloor = int(upwards ? kTable.first() : kTable.last());
    r.toFloor = int(upwards ? kTable.last() : kTable.first());
    r.startMsecs = kStart + at * 60000;
    r.endMsecs = r.startMsecs + 9000;
    r.missed = missed;
    return r;
}

// A successful read-back. The 1 and the 0 select the second mode name and the first type name that
// content() sets up, and the PDF test looks for exactly those two.
ConfigurationReadBack answered(int total) {
    return {true, SensorConfiguration{total, 1, 0}, {}};
}

// An upload that ended ten minutes before kStart. With `confirmed` below the number of floors it
// stands for one that stopped midway.
ConfirmedUpload uploaded(const FloorTable& floors, int confirmed) {
    return {floors, kStart - 600000, confirmed, int(floors.size())};
}

// The car standing at the bottom, up through every floor of `table` but `missedUp`, standing
// at the top, and down through every floor: a second a floor, read four times a second, so
// that a floor the sensor does not show is seen to be missed.
RunRecord carRecord(const FloorTable& table, std::optional<int> missedUp = std::nullopt) {
    RunRecord record;
    qint64 t = kStart;
    // Each call adds four samples 250 ms apart and leaves `t` one second on, so the order of the
    // calls below is the car's journey. For kTable without a missed floor that is 11 calls, 44
    // replies and 11 seconds.
    const auto reply = [&](qint64 floor, RunningState state) {
        for (int i = 0; i < 4; ++i) {
            record.addReply(t, int(floor), quint8(state));
            t += 250;
        }
    };
    reply(table.first(), RunningState::Stopped);
    reply(table.first(), RunningState::Stopped);
    // Only the floors between the two ends are passed, so a `missedUp` naming an end floor changes
    // nothing. An empty optional compares unequal to every floor, and then none is skipped.
    for (qsizetype i = 1; i + 1 < table.size(); ++i)
        if (table.at(i) != missedUp) reply(table.at(i), RunningState::Up);
    reply(table.last(), RunningState::Stopped);
    reply(table.last(), RunningState::Stopped);
    // The way down ignores `missedUp`: even when the run up has a gap, the run down stays
    // complete.
    for (qsizetype i = table.size() - 2; i > 0; --i)
        reply(table.at(i), RunningState::Down);
    reply(table.first(), RunningState::Stopped);
    return record;
}

// A report as the window makes it, from a record and what else the tool knows.
ReportContent content(const RunRecord& record, const ReportFacts& facts) {
    ReportContent c;
    c.facts = facts;
    // The runs are always worked out from the record, so whatever the caller put in `facts.runs`
    // is replaced. This has to come before JudgeReport, which judges the facts as they stand.
    c.facts.runs = CheckRuns(record, ReportTable(facts));
    c.verdict = JudgeReport(c.facts);
    // The ampersand is there for the HTML test, which expects it escaped as &amp;amp;.
    c.fields = {QStringLiteral("长风花园 A&B 区"), QStringLiteral("门户 3 号梯"),
                QStringLiteral("马行页")};
    c.madeAt = QDateTime::fromMSecsSinceEpoch(kStart + 3600000);
    c.tool = QStringLiteral("floor-sensor-config 2.1.0");
    c.port = QStringLiteral("ttyUSB0");
    c.rate = QStringLiteral("9600");
    c.address = QStringLiteral("01");
    c.modeNames = {QStringLiteral("传感器检测停止状态"), QStringLiteral("根据时间判断停止")};
    c.typeNames = {QStringLiteral("光电传感器"), QStringLiteral("磁感传感器")};
    // Only the address is kept, so the record must outlive the returned content. Both callers hold
    // it in a local variable declared first.
    c.record = &record;
    return c;
}

} // namespace

// Lets QTest carry ReportFacts in a data column and QFETCH take it out again. The macro has to
// stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(ReportFacts)

class TestReport : public QObject {
    Q_OBJECT
  private slots:
    void verdict_data();
    void verdict();
    void pdfHoldsTheReport_data();
    void pdfHoldsTheReport();
    void htmlHoldsTheSame();
    void fromTheWindowWithThePortClosed_data();
    void fromTheWindowWithThePortClosed();
};

// Most rows are the finished case `done` with one thing changed. The rows share the variable `f`,
// so a row that does not begin with `f = done` inherits the changes of the rows above it, and
// moving one can alter its meaning.
void TestReport::verdict_data() {
    QTest::addColumn<ReportFacts>("facts");
    QTest::addColumn<int>("grade");
    QTest::addColumn<QStringList>("reasons");
    using V = RunCheck::Verdict;
    const int passed = int(ReportVerdict::Grade::Passed);
    const int failed = int(ReportVerdict::Grade::Failed);
    const int unfinished = int(ReportVerdict::Grade::Unfinished);
    const QList<RunCheck> bothClean{run(true, V::Clean, 1), run(false, V::Clean, 2)};
    const ReportFacts done{answered(5), kTable, uploaded(kTable, 5), bothClean};
    // The upload ended ten minutes before kStart: the runs that count start after it.
    const QString noRunDown = Texts::VerdictNoRunSinceUpload.arg(
        Texts::GoingDown, QStringLiteral("3"), QStringLiteral("-2"));
    const QString noRunUp = Texts::VerdictNoRunSinceUpload.arg(Texts::GoingUp, QStringLiteral("-2"),
                                                               QStringLiteral("3"));
    // The values are copied into the row here, so changing `f` afterwards does not touch rows
    // already added.
    const auto row = [](const char* name, const ReportFacts& facts, int grade,
                        const QStringList& reasons) {
        QTest::newRow(name) << facts << grade << reasons;
    };

    row("all done", done, passed,
        {Texts::VerdictConfigurationRead.arg(5), Texts::VerdictUploaded.arg(5).arg(5),
         Texts::VerdictRunsClean});

    ReportFacts f = done;
    // The message starts with a blank, as the expected reason shows by being trimmed: the report
    // must quote it without that blank.
    const QString silence = QStringLiteral(" 配置读取无应答，请检查接线、设备ID和波特率！");
    f.readBack = {false, {}, silence};
    row("configuration not read", f, unfinished,
        {Texts::VerdictNoConfiguration.arg(silence.trimmed())});
    f = done;
    // The sensor reports 4 layers while the table has 5. A contradiction like this is Failed;
    // something merely not done yet is Unfinished.
    f.readBack = answered(4);
    row("the sensor holds another total", f, failed, {Texts::VerdictTotalDiffers.arg(4).arg(5)});

    f = done;
    f.lastUpload.reset();
    row("table never uploaded", f, unfinished, {Texts::VerdictNotUploaded});
    // The upload is still absent from the row above. With no upload to count from, the missing run
    // is worded with VerdictNoRun instead of VerdictNoRunSinceUpload.
    f.runs = {run(true, V::Clean, 1)};
    row("never uploaded, no run down", f, unfinished,
        {Texts::VerdictNotUploaded,
         Texts::VerdictNoRun.arg(Texts::GoingDown, QStringLiteral("3"), QStringLiteral("-2"))});
    // There is still no upload and now no run either, yet the missing table is the only reason
    // expected: without it the others are not listed.
    f.windowTable.clear();
    f.runs.clear();
    row("no table at all", f, unfinished, {Texts::VerdictNoTable});
    f = done;
    // Two of five layers confirmed. The clean runs are still in the facts but add no reason, since
    // a report that has not passed names only what stands in the way.
    f.lastUpload = uploaded(kTable, 2);
    row("upload stopped midway", f, unfinished, {Texts::VerdictUploadStopped.arg(2).arg(5)});
    f = done;
    // Only the last entry differs: layer 4 is floor 4 in the window and floor 3 in the upload,
    // hence the arguments 4, 4, 3.
    f.windowTable = {-2, -1, 1, 2, 4};
    row("table renumbered after the upload", f, failed,
        {Texts::VerdictTableDiffers.arg(Texts::VerdictTableLayer.arg(4).arg(4).arg(3))});
    // The first five floors agree again, so only the lengths differ: 6 in the window against 5
    // uploaded.
    f.windowTable = kTable + FloorTable{4};
    row("table grown after the upload", f, failed,
        {Texts::VerdictTableDiffers.arg(Texts::VerdictTableLength.arg(6).arg(5))});

    f = done;
    f.runs = {run(true, V::Clean, 1)};
    row("no run down", f, unfinished, {noRunDown});
    f.runs.clear();
    // With both directions missing, the run up is named before the run down.
    row("no run at all", f, unfinished, {noRunUp, noRunDown});
    const RunCheck missed = run(true, V::Faulty, 3, {1});
    f.runs = {run(false, V::Clean, 2), missed};
    row("a run up missed a floor", f, failed, {RunCheckText(missed)});
    // The faulty run up at minute 3 is followed by a clean one at minute 5, and the later one
    // replaces it. In the row before, the same fault was the newest run up and failed the report.
    f.runs = {missed, run(false, V::Clean, 4), run(true, V::Clean, 5)};
    row("the newest run each way decides", f, passed,
        {Texts::VerdictConfigurationRead.arg(5), Texts::VerdictUploaded.arg(5).arg(5),
         Texts::VerdictRunsClean});
    // Minute 6 is later than the clean run down at minute 2 in `bothClean`, so this fault decides
    // for that direction.
    const RunCheck missedDown = run(false, V::Faulty, 6, {-1});
    f.runs = bothClean + QList<RunCheck>{missedDown};
    row("a fault after clean runs", f, failed, {RunCheckText(missedDown)});
    const RunCheck reversed = run(false, V::Reversed, 6);
    f.runs = bothClean + QList<RunCheck>{reversed};
    row("the car turned back", f, failed, {RunCheckText(reversed)});
    // Checks with the verdict NoRun or NoTable do not count as runs, so both directions are still
    // reported as missing.
    f.runs = {run(true, V::NoRun, 0), run(true, V::NoTable, 0)};
    row("checks without a run", f, unfinished, {noRunUp, noRunDown});
    // The upload ended at minute -10. The runs at -20 and -19 came before it, which leaves only
    // the run down at minute 2 and no run up.
    f.runs = {run(true, V::Clean, -20), run(false, V::Clean, -19), run(false, V::Clean, 2)};
    row("runs before the upload do not count", f, unfinished, {noRunUp});

    f = done;
    f.readBack = {false, {}, silence};
    // The reasons keep a fixed order, configuration first and then the runs up and down, whether
    // each is a fault or a gap. One fault among them is enough for Failed.
    f.runs = {missed};
    row("a fault wins over what is missing", f, failed,
        {Texts::VerdictNoConfiguration.arg(silence.trimmed()), RunCheckText(missed), noRunDown});
    // A table of one floor has no two ends to travel between, so no run can be asked for and the
    // report cannot pass, even with the upload complete.
    f = {answered(1), {7}, uploaded({7}, 1), {}};
    row("one layer: no run to judge", f, unfinished, {Texts::RunCheckNoTable});
}

void TestReport::verdict() {
    QFETCH(ReportFacts, facts);
    QFETCH(int, grade);
    QFETCH(QStringList, reasons);
    const ReportVerdict verdict = JudgeReport(facts);
    // Compared before the grade because QCOMPARE leaves the test at the first mismatch: a failure
    // then shows the reasons, which say more than a grade number.
    QCOMPARE(verdict.reasons, reasons);
    QCOMPARE(int(verdict.grade), grade);
}

void TestReport::pdfHoldsTheReport_data() {
    QTest::addColumn<FloorTable>("table");
    QTest::addColumn<int>("pictures");
    // Floors -3 to -1 and then 1 to 87, leaving out 0: index 2 gives -1 and index 3 gives 1.
    FloorTable ninety;
    for (int i = 0; i < 90; ++i)
        ninety << (i < 3 ? i - 3 : i - 2);
    // Both tables expect two pictures, one for each clean run, so the count does not grow with the
    // table.
    QTest::newRow("5 layers") << kTable << 2;
    QTest::newRow("90 layers") << ninety << 2;
}

// Everything the report holds can be found in the PDF's text as it was written, including the
// ideographs that CJK fonts draw with the glyph of a radical (示, 行, 止, 人, 日, 门, 马 …).
void TestReport::pdfHoldsTheReport() {
    QFETCH(FloorTable, table);
    QFETCH(int, pictures);
    const RunRecord record = carRecord(table);
    const ReportContent c = content(
        record, {answered(int(table.size())), table, uploaded(table, int(table.size())), {}});
    QCOMPARE(c.verdict.grade, ReportVerdict::Grade::Passed);
    const QByteArray pdf = ReportPdf(c);
    QVERIFY(pdf.startsWith("%PDF-"));
    QVERIFY(pdf.trimmed().endsWith("%%EOF"));

    const QString text = pdfText(pdf);
    QVERIFY2(!text.isEmpty(), "pdftotext read nothing");
    const QString words = withoutBlanks(text);
    QStringList expected{Texts::ReportTitle,
                         Texts::ReportVerdict.arg(Texts::ReportPassed),
                         c.fields.site,
                         c.fields.lift,
                         c.fields.technician,
                         QStringLiteral("ttyUSB0"),
                         Texts::ReportMode + QStringLiteral("根据时间判断停止"),
                         Texts::ReportType + QStringLiteral("光电传感器"),
                         Texts::ReportTotal + QString::number(table.size()),
                         Texts::ReportUploadDone
                             .arg(QDateTime::fromMSecsSinceEpoch(c.facts.lastUpload->completedMsecs)
                                      .toString("yyyy-MM-dd HH:mm:ss"))
                             .arg(table.size())
                             .arg(table.size()),
                         Texts::ReportSignature,
                         Texts::ReportDate};
    expected << c.verdict.reasons;
    // One run up and one down. Without this check, a record in which no run was found would leave
    // the loop below with nothing to look for.
    QCOMPARE(c.facts.runs.size(), 2);
    for (const RunCheck& r : c.facts.runs)
        expected << RunCheckText(r);
    for (const QString& e : expected)
        QVERIFY2(words.contains(withoutBlanks(e)), qPrintable(e));
    // Not one radical in place of an ideograph.
    for (const QChar ch : text)
        QVERIFY2(ch.unicode() < 0x2E80 || ch.unicode() > 0x2FDF, qPrintable(QString(ch)));

    // Layer index to floor number, as read back from the PDF's table. Comparing whole maps catches
    // a lost, extra or altered row, wherever it was placed on the page.
    QMap<int, int> layers;
    for (int i = 0; i < table.size(); ++i)
        layers.insert(i, int(table.at(i)));
    QCOMPARE(tableRows(pdf), layers);

    // The text is text: every font embedded as TrueType outlines, none drawn as paths.
    const QStringList fonts =
        poppler(QStringLiteral("pdffonts"), {}, pdf).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // pdffonts prints two header lines before the fonts, so more than two lines means at least one
    // font is listed. Otherwise the loop below would pass without checking anything.
    QVERIFY(fonts.size() > 2);
    for (const QString& font : fonts.mid(2))
        QVERIFY2(font.contains(QStringLiteral("CID TrueType")) &&
                     font.contains(QRegularExpression(QStringLiteral("Identity-H\\s+yes"))),
                 qPrintable(font));
    QCOMPARE(pdfPictureCount(pdf), pictures);
}

void TestReport::htmlHoldsTheSame() {
    // Floor -1 is left out on the way up only, which gives one faulty run and one clean run from a
    // single record.
    const RunRecord record = carRecord(kTable, -1);
    const ReportContent c = content(record, {answered(5), kTable, uploaded(kTable, 5), {}});
    QCOMPARE(c.verdict.grade, ReportVerdict::Grade::Failed);
    const QString html = QString::fromUtf8(ReportHtml(c));
    QVERIFY(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
    QVERIFY(html.contains(Texts::ReportVerdict.arg(Texts::ReportFailed)));
    QVERIFY(html.contains(Texts::RunCheckMissed.arg(-1)));
    QVERIFY(html.contains(QStringLiteral("长风花园 A&amp;B 区")));
    // Self-contained: the one clean run (down) as a picture inside, nothing fetched.
    static const QRegularExpression source(QStringLiteral("src=\"([^\"]*)\""));
    QStringList sources;
    for (QRegularExpressionMatchIterator it = source.globalMatch(html); it.hasNext();)
        sources << it.next().captured(1);
    QCOMPARE(sources.size(), 1);
    const QString prefix = QStringLiteral("data:image/png;base64,");
    QVERIFY(sources.at(0).startsWith(prefix));
    QImage picture;
    // Decoding the data proves that the address holds a real PNG and not just the right prefix.
    QVERIFY(picture.loadFromData(
        QByteArray::fromBase64(sources.at(0).mid(prefix.size()).toLatin1()), "PNG"));
    QCOMPARE(picture.size(), QSize(1280, 460));
    for (int i = 0; i < kTable.size(); ++i)
        QVERIFY(html.contains(
            QStringLiteral("<td class=\"label\">%1</td><td>%2</td>").arg(i).arg(kTable.at(i))));
}

void TestReport::fromTheWindowWithThePortClosed_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("chosen");  // the file dialog's answer
    QTest::addColumn<QString>("written"); // the file written
    QTest::newRow("Ctrl+P") << "key"
                            << "r.pdf"
                            << "r.pdf";
    // A name typed without an extension is saved as a PDF.
    QTest::newRow("the grid's menu") << "grid"
                                     << "r"
                                     << "r.pdf";
    QTest::newRow("实时状态's menu") << "live"
                                     << "r.html"
                                     << "r.html";
    QTest::newRow("file dialog cancelled") << "key" << QString() << QString();
}

void TestReport::fromTheWindowWithThePortClosed() {
    QFETCH(QString, how);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QTemporaryDir dir;
    TestWindow w;
    w->generateTableButton->click();
    w->reportFields = {QStringLiteral("示范工地"), QStringLiteral("2"), QStringLiteral("李工")};
    // The path is the file dialog's prepared answer; an empty one stands for cancelling.
    w.files.path = chosen.isEmpty() ? QString() : dir.filePath(chosen);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    // Taken before the report is asked for, to show later that asking for it does not shift the
    // window's layout.
    const QRect poll = w->pollOnceButton->geometry();
    const QString panelBefore = w.panel(0);
    if (how == QLatin1String("key")) {
        QTest::keyClick(w.form.get(), Qt::Key_P, Qt::ControlModifier);
    } else if (how == QLatin1String("grid")) {
        QMenu* menu = RightClickMenu(w->floorGrid, QPoint(30, 40));
        QVERIFY(menu);
        ChooseMenuEntry(menu, Texts::ReportMenu);
    } else {
        QWidget* box = w->liveGroup;
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(60, 250),
                                box->mapToGlobal(QPoint(60, 250)));
        // sendEvent delivers the event before it returns, so the menu can be looked up straight
        // away.
        QCoreApplication::sendEvent(box, &event);
        QMenu* menu = box->findChild<QMenu*>();
        QVERIFY(menu && menu->isVisible());
        QCOMPARE(menu->actions().last()->shortcut(), MainWindow::kReportKey);
        ChooseMenuEntry(menu, Texts::ReportMenu);
    }
    // The dialog is asked for exactly once by every route, including the one that is cancelled.
    QCOMPARE(w.files.asked.size(), 1);
    QCOMPARE(w.files.asked.at(0).title, Texts::ReportSaveTitle);
    QVERIFY(w.files.asked.at(0).suggested.endsWith(QStringLiteral(".pdf")));
    QCOMPARE(w->pollOnceButton->geometry(), poll);
    if (written.isEmpty()) {
        // Gives work still queued a chance to run, so that a file or message arriving late would
        // be noticed by the checks below.
        QCoreApplication::processEvents();
        QCOMPARE(w.panel(0), panelBefore);
        QVERIFY(QDir(dir.path()).isEmpty());
        return;
    }
    const QString path = dir.filePath(written);
    // Waits for the file while events keep running, because it need not exist yet when the key or
    // menu call returns.
    QTRY_VERIFY(QFileInfo::exists(path));
    QCOMPARE(w.panel(0), Texts::ReportSaved.arg(Texts::ReportUnfinished, path));
    // The folder of the saved file is remembered in the window.
    QCOMPARE(w->reportFolder, QFileInfo(dir.path()).absoluteFilePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // With the port closed the configuration cannot be read, and the port's own message, trimmed,
    // becomes the reason in the report.
    const QString reason = Texts::VerdictNoConfiguration.arg(kPortNotOpen.trimmed());
    if (written.endsWith(QLatin1String(".html"))) {
        QVERIFY(QString::fromUtf8(bytes).contains(reason));
    } else {
        const QString words = withoutBlanks(pdfText(bytes));
        QVERIFY2(words.contains(withoutBlanks(Texts::ReportVerdict.arg(Texts::ReportUnfinished))),
                 qPrintable(words));
        QVERIFY(words.contains(withoutBlanks(reason)));
        QVERIFY(words.contains(QStringLiteral("示范工地")));
    }
    // Saving is announced in the panel alone; no message box may open.
    QVERIFY(w.boxes.isEmpty());
}

// Supplies main() with the application object that the window tests need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
