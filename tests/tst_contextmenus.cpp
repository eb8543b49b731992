// The right-click menus of the floor grid and the log: opened where the click was, with their
// texts, each entry doing its own deed.
#include "fixture.h"

#include "app/contextmenus.h"
#include "app/widgets/floorgrid.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QtTest>

namespace {

// Flattens a menu into one list, with "--" standing for a separator, so that a single QCOMPARE
// checks the wording, the order and the grouping of the entries together.
QStringList texts(const QMenu* menu) {
    QStringList t;
    for (const QAction* a : menu->actions())
        t << (a->isSeparator() ? QStringLiteral("--") : a->text());
    return t;
}

} // namespace

class TestContextMenus : public QObject {
    Q_OBJECT
  private slots:
    void floorGrid_data();
    void floorGrid();
    void log_data();
    void log();
    void copyOnlyWithSelection();
};

void TestContextMenus::floorGrid_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("called");
    QTest::newRow("export") << QStringLiteral("导出楼层表…") << QStringLiteral("export");
    QTest::newRow("import") << QStringLiteral("导入楼层表…") << QStringLiteral("import");
    QTest::newRow("report") << QStringLiteral("生成调试报告…") << QStringLiteral("report");
}

// Runs once per data row. The three callbacks only append their own name to `calls`, so after one
// entry is chosen the list must hold that one name: a swapped or doubly connected callback shows
// up as a different list.
void TestContextMenus::floorGrid() {
    QFETCH(QString, entry);
    QFETCH(QString, called);
    FloorGrid grid;
    grid.setGeometry(100, 100, 200, 300);
    grid.setRowCount(5);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QStringList calls;
    InstallFloorGridMenu(
        &grid, [&] { calls << QStringLiteral("export"); },
        [&] { calls << QStringLiteral("import"); },
        {QStringLiteral("生成调试报告…"), QKeySequence(Qt::CTRL | Qt::Key_P),
         [&] { calls << QStringLiteral("report"); }});

    // Below the header: the viewport starts lower than the grid itself.
    const QPoint click(30, 40);
    QMenu* menu = RightClickMenu(&grid, click);
    QVERIFY(menu);
    // A context menu on a scroll area gets its position in viewport coordinates. Mapping the click
    // through the grid instead would be off by the header's height.
    QCOMPARE(menu->pos(), grid.viewport()->mapToGlobal(click));
    QCOMPARE(texts(menu), (QStringList{"导出楼层表…", "导入楼层表…", "--", "生成调试报告…"}));
    QCOMPARE(menu->actions().last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    // Opening the menu must not run anything yet. Checked before the choice, so that a callback
    // fired too early is not mistaken for the chosen entry's.
    QVERIFY(calls.isEmpty());

    ChooseMenuEntry(menu, entry);
    QCOMPARE(calls, QStringList{called});
    // Hiding may need another turn of the event loop, hence the retrying check.
    QTRY_VERIFY(!menu->isVisible());
}

void TestContextMenus::log_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("selected");
    // Selecting all is done by the menu itself, so no callback is expected.
    // QTextCursor::selectedText() gives U+2029 where the document has a line break, which is why
    // the expected text differs from the plain text by that one character.
    QTest::newRow("select all") << QStringLiteral("全选") << QStringList()
                                << QStringLiteral("串口发送：01 03 \u2029串口接收：01 83 ");
    QTest::newRow("clear") << QStringLiteral("清空") << QStringList{"clear"} << QString();
    QTest::newRow("save") << QStringLiteral("保存日志…") << QStringList{"save"} << QString();
}

void TestContextMenus::log() {
    QFETCH(QString, entry);
    QFETCH(QStringList, calls);
    QFETCH(QString, selected);
    QPlainTextEdit log;
    log.setGeometry(100, 100, 400, 120);
    log.setPlainText(QStringLiteral("串口发送：01 03 \n串口接收：01 83 "));
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    QStringList called;
    InstallLogMenu(
        &log, [&] { called << QStringLiteral("clear"); },
        [&] { called << QStringLiteral("save"); });

    const QPoint click(50, 20);
    QMenu* menu = RightClickMenu(&log, click);
    QVERIFY(menu);
    QCOMPARE(menu->pos(), log.viewport()->mapToGlobal(click));
    QCOMPARE(texts(menu), (QStringList{"复制", "全选", "--", "清空", "保存日志…"}));

    ChooseMenuEntry(menu, entry);
    QCOMPARE(called, calls);
    QCOMPARE(log.textCursor().selectedText(), selected);
    // The callbacks decide what happens to the log; the menu itself keeps it.
    QCOMPARE(log.toPlainText(), QStringLiteral("串口发送：01 03 \n串口接收：01 83 "));
}

void TestContextMenus::copyOnlyWithSelection() {
    QPlainTextEdit log;
    log.setPlainText(QStringLiteral("串口发送：01 03 \n串口接收：01 83 "));
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    InstallLogMenu(
        &log, [] {}, [] {});
    // A known text in the clipboard first, so that the final comparison can pass only if the copy
    // entry really replaced it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    QMenu* menu = RightClickMenu(&log, QPoint(10, 10));
    QVERIFY(menu);
    // Entry 0 is 复制, as the list compared in log() fixes. Nothing is selected yet, so it must be
    // greyed out.
    QVERIFY(!menu->actions().at(0)->isEnabled());
    menu->close();

    QTextCursor c = log.textCursor();
    c.setPosition(0);
    // Ten characters from the start: the five of 串口发送： and the five of "01 03". The blank after 03
    // stays outside the selection, so the clipboard text ends without it.
    c.setPosition(10, QTextCursor::KeepAnchor);
    log.setTextCursor(c);
    // The menu is opened a second time because its enabled state has to follow the selection at
    // the moment of the click. The selection must also survive the right click itself.
    menu = RightClickMenu(&log, QPoint(10, 10));
    QVERIFY(menu);
    QVERIFY(menu->actions().at(0)->isEnabled());
    ChooseMenuEntry(menu, QStringLiteral("复制"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("串口发送：01 03"));
}

QTEST_MAIN(TestContextMenus)
#include "tst_contextmenus.moc"
