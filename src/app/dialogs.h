#pragma once

// Modal boxes and file dialogs, behind one seam.

#include <QString>

class QWidget;
struct ReportFields;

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
    // A command's question: title "提示", the buttons 是 and 否; true for 是. Closing the box
    // answers 否, and so do seams that offer no question.
    virtual bool question(const QString& /*text*/) { return false; }
    // The platform's file dialogs: the path chosen, or an empty text when cancelled. Seams
    // that offer no file dialog answer as if cancelled. `suggested` is the file name in the
    // folder the save dialog starts in; `folder` is where the open dialog starts.
    virtual QString saveFileName(const QString& /*title*/, const QString& /*filter*/,
                                 const QString& /*suggested*/) {
        return {};
    }
    virtual QString openFileName(const QString& /*title*/, const QString& /*filter*/,
                                 const QString& /*folder*/) {
        return {};
    }
    // The commissioning report's form, showing `fields` to be edited: true for 确定, with the
    // fields as typed. Seams that show no form take the fields as they stand.
    virtual bool reportForm(ReportFields& /*fields*/) { return true; }
};

// The real boxes. While one is open, the event loop runs on: timer ticks and received chunks
// are handled behind it.
class MessageBoxDialogs : public Dialogs {
  public:
    explicit MessageBoxDialogs(QWidget* parent) : parent_(parent) {}
    void prompt(const QString& text) override;
    void plain(const QString& text) override;
    void error(const QString& text) override;
    bool question(const QString& text) override;
    QString saveFileName(const QString& title, const QString& filter,
                         const QString& suggested) override;
    QString openFileName(const QString& title, const QString& filter,
                         const QString& folder) override;
    bool reportForm(ReportFields& fields) override;

  private:
    QWidget* parent_;
};

// Where a file dialog for one kind of file (floor tables, logs, run exports) starts: `lastUsed`,
// the folder last used for that kind; before one, the user's documents folder (the home folder
// where the system has none). Never the working folder, which on Windows is the program's own.
QString StartFolder(const QString& lastUsed);
// `name` in that folder: what a save dialog suggests.
QString SuggestedPath(const QString& lastUsed, const QString& name);
