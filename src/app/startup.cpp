/*
 * Builds the main window in layers, each laid over the one before: the kept set-up, then the
 * command line's port and rate, and last the place on the screen.
 */
#include "app/startup.h"

#include "app/mainwindow.h"
#include "app/screenfit.h"
#include "app/settings.h"

#include <QComboBox>

std::unique_ptr<MainWindow> StartWindow(const CommandLine& line,
                                        std::unique_ptr<QSettings> settings) {
    auto window = std::make_unique<MainWindow>();
    auto* setup = new RememberedSetup(*window, std::move(settings)); // owned by the window
    if (line.resetSettings) setup->forget();
    setup->restore();
    if (line.port) {
        const int index = window->portCombo->findText(*line.port);
        if (index >= 0)
            window->portCombo->setCurrentIndex(index);
        else
            qWarning("floor-sensor-config: port %s is not listed; the list shows its first port",
                     qPrintable(*line.port));
    }
    if (line.baudRate) {
        // Drops the entry chosen by the kept set-up first, so that no old index stays beside the
        // rate asked for.
        window->baudCombo->setCurrentIndex(-1);
        window->baudCombo->setEditText(*line.baudRate);
    }
    PlaceOnScreen(*window, MainWindow::kDesignedGeometry, setup->position());
    return window;
}
