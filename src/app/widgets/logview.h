#pragma once

#include <QPlainTextEdit>

// The traffic log: a plain text edit that adds a line and repaints only that line.
class LogView : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit LogView(QWidget* parent = nullptr);

    // Adds a line at the end. The document holds it when this returns; the repaint follows
    // with the next paint, as for any change.
    void appendLine(const QString& line);
};
