#pragma once

// The right-click menus of the floor grid and the log.

#include <QKeySequence>
#include <QString>

#include <functional>

class FloorGrid;
class QWidget;
class QPlainTextEdit;

// An entry that more than one menu offers: its text, the window-wide key shown beside it, and
// what it does.
struct MenuEntry {
    QString text;
    QKeySequence key;
    std::function<void()> run;
};

// Right-click menus, opened where the click was. Each one is built anew at every click, so
// that its actions show the widget's state at that moment, and is gone once it closes.

// The floor grid's menu: "导出楼层表…" and "导入楼层表…", then `more` below a separator.
void InstallFloorGridMenu(FloorGrid* grid, std::function<void()> exportTable,
                          std::function<void()> importTable, const MenuEntry& more);

// The log's menu: "复制" (of the selection, only when there is one) and "全选", done by the
// log itself, then "清空" and "保存日志…".
void InstallLogMenu(QPlainTextEdit* log, std::function<void()> clear, std::function<void()> save);

// 实时状态's menu: "运行曲线…", with its keyboard shortcut shown beside it, then `more`.
void InstallLiveStatusMenu(QWidget* box, const QKeySequence& key, std::function<void()> open,
                           const MenuEntry& more);
