#pragma once

#include <QString>

class QWidget;

// The one seam through which every modal box goes, so that tests can record what would have
// been shown instead of blocking on it.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // A command's own box: title "提示", OK, no icon.
    virtual void prompt(const QString& text) = 0;
    // The toolkit's plain message box: the application title, OK, no icon.
    virtual void plain(const QString& text) = 0;
    // The default error box for an uncaught error: the text (already with its full stop),
    // a stop icon, OK, the application title.
    virtual void error(const QString& text) = 0;
};

// The real boxes. While one is open, the event loop runs on: timer ticks and received chunks
// are handled behind it.
class MessageBoxDialogs : public Dialogs {
  public:
    explicit MessageBoxDialogs(QWidget* parent) : parent_(parent) {}
    void prompt(const QString& text) override;
    void plain(const QString& text) override;
    void error(const QString& text) override;

  private:
    QWidget* parent_;
};

// The title of the default error box and of the plain box.
QString ApplicationTitle();
