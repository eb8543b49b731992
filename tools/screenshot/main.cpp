// Renders the main window into a PNG, for the README and docs/.
//
//   fsc-screenshot [FILE]                           the window as it looks at start
//   fsc-screenshot --table FILE                     the window after 生成序列 (the floor table)
//   fsc-screenshot --grid-menu [--choose TEXT] FILE  the floor grid's right-click menu open
//   fsc-screenshot --log-menu [--choose TEXT] FILE   the log's right-click menu open
//
// The menu modes need a real window system (xcb under Xvfb): the menu is a window of its own, so
// they take the screen, cut to the main window and the menu. With --choose the menu entry named
// TEXT is clicked and the picture shows what opens (a file dialog), which is then cancelled; the
// class and title of that window go to stderr.
#include "app/mainwindow.h"
#include "app/widgets/floorgrid.h"
#include "app/widgets/logview.h"

#include <QPushButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

namespace {

// Long enough for the X server to map and paint a new window before the screen is read.
constexpr int kSettleMs = 700;

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

// A click as the window system delivers it: to the top-level window at a point of it, so Qt
// finds the widget, and for the right button raises the context menu event itself. The pointer
// is moved there first, as a menu remembers where the pointer stood when it opened.
void click(QWidget* widget, const QPoint& pos, Qt::MouseButton button) {
    QWidget* top = widget->window();
    const QPoint inTop = widget->mapTo(top, pos);
    const QPoint global = widget->mapToGlobal(pos);
    QCursor::setPos(global);
    QWindow* handle = top->windowHandle();
    QMouseEvent press(QEvent::MouseButtonPress, inTop, global, button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, inTop, global, button, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &release);
}

// The screen around the given top-level widgets, saved to `path`.
bool grabAround(const QList<QWidget*>& widgets, const QString& path) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect area;
    for (QWidget* w : widgets)
        if (w) area |= w->frameGeometry();
    area &= screen->geometry();
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (!shot.save(path)) {
        err() << "cannot write " << path << Qt::endl;
        return false;
    }
    return true;
}

struct Options {
    QString mode;   // empty, "--table", "--grid-menu" or "--log-menu"
    QString choose; // the menu entry to click, if any
    QString path = QStringLiteral("window.png");
};

bool parse(const QStringList& args, Options& options) {
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--grid-menu") || a == QLatin1String("--log-menu") ||
            a == QLatin1String("--table")) {
            options.mode = a;
        } else if (a == QLatin1String("--choose") && i + 1 < args.size()) {
            options.choose = args.at(++i);
        } else if (a.startsWith(QLatin1String("--"))) {
            return false;
        } else {
            options.path = a;
        }
    }
    return options.choose.isEmpty() ||
           (!options.mode.isEmpty() && options.mode != QLatin1String("--table"));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Options options;
    if (!parse(QCoreApplication::arguments(), options)) {
        err() << "usage: fsc-screenshot [--table|--grid-menu|--log-menu [--choose TEXT]] [FILE]"
              << Qt::endl;
        return 2;
    }
    MainWindow form;
    if (options.mode.isEmpty() || options.mode == QLatin1String("--table")) {
        form.show();
        // The default fields give the table -2..20.
        if (!options.mode.isEmpty()) form.generateTableButton->click();
        QApplication::processEvents();
        return form.grab().save(options.path) ? 0 : 1;
    }
    // Left to itself the window system centres the window, and a wide one then runs off the
    // screen's right edge.
    form.move(QGuiApplication::primaryScreen()->availableGeometry().topLeft());
    form.show();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        err() << "menus need a real window system (QT_QPA_PLATFORM=xcb), not "
              << QGuiApplication::platformName() << Qt::endl;

    const bool grid = options.mode == QLatin1String("--grid-menu");
    int status = 1;
    QTimer::singleShot(kSettleMs, &form, [&] {
        // Something to show first: the default fields give the table -2..20; a poll with the
        // port closed is still counted and logged.
        QAbstractScrollArea* area = nullptr;
        QPoint at;
        if (grid) {
            form.generateTableButton->click();
            area = form.floorGrid;
            at = QPoint(70, 120);
        } else {
            for (int i = 0; i < 3; ++i)
                form.pollOnceButton->click();
            area = form.logView;
            at = QPoint(360, 40);
        }
        QApplication::processEvents();
        click(area->viewport(), at, Qt::RightButton);
        const QPoint clicked = area->viewport()->mapToGlobal(at);

        QTimer::singleShot(kSettleMs, &form, [&, clicked] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                err() << "no menu opened" << Qt::endl;
                return QApplication::exit();
            }
            err() << "window at " << form.x() << "," << form.y() << " size " << form.width() << "x"
                  << form.height() << "; clicked at " << clicked.x() << "," << clicked.y()
                  << "; menu at " << menu->x() << "," << menu->y() << Qt::endl;
            if (options.choose.isEmpty()) {
                status = grabAround({&form, menu}, options.path) ? 0 : 1;
                return QApplication::exit();
            }
            QAction* entry = nullptr;
            for (QAction* a : menu->actions())
                if (a->text() == options.choose) entry = a;
            if (!entry) {
                err() << "no entry " << options.choose << " in the menu" << Qt::endl;
                return QApplication::exit();
            }
            // The entry opens a modal window and runs its own loop until it closes: take it
            // from inside that loop, then cancel it.
            QTimer::singleShot(kSettleMs, &form, [&] {
                QWidget* opened = QApplication::activeModalWidget();
                if (!opened) {
                    err() << "nothing opened" << Qt::endl;
                    return;
                }
                err() << "opened " << opened->metaObject()->className() << " \""
                      << opened->windowTitle() << "\"" << Qt::endl;
                status = grabAround({&form, opened}, options.path) ? 0 : 1;
                if (auto* dialog = qobject_cast<QDialog*>(opened))
                    dialog->reject();
                else
                    opened->close();
            });
            click(menu, menu->actionGeometry(entry).center(), Qt::LeftButton);
            QApplication::exit();
        });
    });
    QApplication::exec();
    return status;
}
