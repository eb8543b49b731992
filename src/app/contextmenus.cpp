/*
 * Attaches right-click menus to the floor grid, the log and the live status box. Each install
 * function switches its widget to custom context menus and connects a handler that builds a fresh
 * menu at every click, fills it with entries that call the callbacks given at installation, and
 * opens it where the click was. The callbacks are kept inside the connected handler, so they last
 * as long as the connection.
 */
#include "app/contextmenus.h"

#include "app/widgets/floorgrid.h"
#include "common/showntexts.h"

#include <QKeySequence>
#include <QMenu>
#include <QPlainTextEdit>

#include <utility>

namespace {

// Opens `menu` at a click on `area`. A scroll area reports the click in the coordinates of its
// viewport, not of itself.
void popUp(QMenu* menu, QAbstractScrollArea* area, const QPoint& pos) {
    // popup() returns at once, so the menu has to live on the heap. Its parent is the clicked
    // widget, and without this attribute each right-click would leave one more closed menu there
    // until that widget is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(area->viewport()->mapToGlobal(pos));
}

void addEntry(QMenu* menu, QObject* context, const MenuEntry& entry) {
    QAction* action = menu->addAction(entry.text);
    action->setShortcut(entry.key);
    // With `context` as receiver, Qt drops the connection when that widget is destroyed, and `run`
    // is not called after that.
    QObject::connect(action, &QAction::triggered, context, entry.run);
}

} // namespace

void InstallFloorGridMenu(FloorGrid* grid, std::function<void()> exportTable,
                          std::function<void()> importTable, const MenuEntry& more) {
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // `more` is captured by value, since the caller's entry may be gone by the time of the first
    // click.
    QObject::connect(grid, &QWidget::customContextMenuRequested, grid,
                     [grid, exportTable = std::move(exportTable),
                      importTable = std::move(importTable), more](const QPoint& pos) {
                         auto* menu = new QMenu(grid);
                         addEntry(menu, grid, {QStringLiteral("导出楼层表…"), {}, exportTable});
                         addEntry(menu, grid, {QStringLiteral("导入楼层表…"), {}, importTable});
                         menu->addSeparator();
                         addEntry(menu, grid, more);
                         popUp(menu, grid, pos);
                     });
}

void InstallLogMenu(QPlainTextEdit* log, std::function<void()> clear, std::function<void()> save) {
    log->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(log, &QWidget::customContextMenuRequested, log,
                     [log, clear = std::move(clear), save = std::move(save)](const QPoint& pos) {
                         auto* menu = new QMenu(log);
                         QAction* copy =
                             menu->addAction(QStringLiteral("复制"), log, &QPlainTextEdit::copy);
                         copy->setShortcut(QKeySequence::Copy);
                         // Judged once, as the menu is built; the entry is greyed out when nothing
                         // is selected at the click.
                         copy->setEnabled(log->textCursor().hasSelection());
                         menu->addAction(QStringLiteral("全选"), log, &QPlainTextEdit::selectAll)
                             ->setShortcut(QKeySequence::SelectAll);
                         menu->addSeparator();
                         QObject::connect(menu->addAction(QStringLiteral("清空")),
                                          &QAction::triggered, log, clear);
                         QObject::connect(menu->addAction(QStringLiteral("保存日志…")),
                                          &QAction::triggered, log, save);
                         popUp(menu, log, pos);
                     });
}

void InstallLiveStatusMenu(QWidget* box, const QKeySequence& key, std::function<void()> open,
                           const MenuEntry& more) {
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(box, &QWidget::customContextMenuRequested, box,
                     [box, key, open = std::move(open), more](const QPoint& pos) {
                         auto* menu = new QMenu(box);
                         addEntry(menu, box, {Texts::RunCurveMenu, key, open});
                         addEntry(menu, box, more);
                         menu->setAttribute(Qt::WA_DeleteOnClose);
                         // The box is a plain widget without a viewport, so its own coordinates
                         // are mapped here instead of going through popUp().
                         menu->popup(box->mapToGlobal(pos));
                     });
}
