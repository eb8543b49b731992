#pragma once

// The technician's set-up kept between runs: the fields, the last folders, the window's place.

#include <QObject>
#include <QPoint>
#include <QSettings>
#include <memory>
#include <optional>

class MainWindow;

// The platform's own place for the tool's settings: the file
// floor-sensor-config/floor-sensor-config.conf under the user's configuration folder on Linux,
// HKEY_CURRENT_USER\Software\floor-sensor-config\floor-sensor-config on Windows.
std::unique_ptr<QSettings> UserSettings();

// Keeps a window's set-up in `settings`: restore() puts it back into the fields; it is saved
// when the window closes and whenever a command button is clicked. Each value that cannot be
// read back leaves its field at the window's own start value, alone. The port's state, the
// counters and the floor table are never kept.
class RememberedSetup : public QObject {
    Q_OBJECT
  public:
    RememberedSetup(MainWindow& window, std::unique_ptr<QSettings> settings);

    void restore();
    // Where the window was (its client area's top left), if a position was kept.
    std::optional<QPoint> position() const;
    // Writes the fields as they stand. A place that cannot be written costs the memory only:
    // one line on standard error, the first time.
    void save();
    // Forgets everything kept.
    void forget();

    QSettings& settings() { return *settings_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    MainWindow& window_;
    std::unique_ptr<QSettings> settings_;
    bool failureReported_ = false;
};
