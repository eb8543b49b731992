/*
 * Shows the tool's message boxes, its yes/no question, the file dialogs and the report form, each
 * modal over the parent window, and works out where file dialogs start. The message boxes share
 * one helper and differ in title and icon. The calls return only when the box is closed, and a
 * cancelled dialog comes back as false or an empty path.
 */
#include "app/dialogs.h"

#include "common/showntexts.h"
#include "common/version.h"
#include "device/report.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTranslator>

namespace {

void show(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

// Qt's own texts in Chinese while a file dialog is open (its labels and buttons), as every
// other text of the tool. Only there: the message boxes keep their "OK". Without Qt's
// translations installed the dialog stays in English.
class ChineseQtTexts {
  public:
    ChineseQtTexts() {
        // Installed only when the load succeeded, and installed_ records both steps, so the
        // destructor removes only a translator that was really put in.
        installed_ = translator_.load(QLocale(QLocale::Chinese, QLocale::China),
                                      QStringLiteral("qtbase"), QStringLiteral("_"),
                                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                     QApplication::installTranslator(&translator_);
    }
    ~ChineseQtTexts() {
        if (installed_) QApplication::removeTranslator(&translator_);
    }
    ChineseQtTexts(const ChineseQtTexts&) = delete;
    ChineseQtTexts& operator=(const ChineseQtTexts&) = delete;

  private:
    // The application keeps just a pointer to it, so it has to stay alive until the destructor has
    // removed it.
    QTranslator translator_;
    bool installed_ = false;
};

} // namespace

QString StartFolder(const QString& lastUsed) {
    // The folder last used is returned without a look at the disk; only the documents folder is
    // checked for being there.
    if (!lastUsed.isEmpty()) return lastUsed;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

QString SuggestedPath(const QString& lastUsed, const QString& name) {
    // For example "/home/a/logs" and "x.txt" give "/home/a/logs/x.txt".
    return QDir(StartFolder(lastUsed)).filePath(name);
}

void MessageBoxDialogs::prompt(const QString& text) {
    show(parent_, QMessageBox::NoIcon, QStringLiteral("提示"), text);
}

void MessageBoxDialogs::plain(const QString& text) {
    show(parent_, QMessageBox::NoIcon, ToolName(), text);
}

void MessageBoxDialogs::error(const QString& text) {
    show(parent_, QMessageBox::Critical, ToolName(), text);
}

bool MessageBoxDialogs::question(const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), text, QMessageBox::NoButton,
                    parent_);
    QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    // Enter and Escape both keep the command from going on.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    // Closing the box by its frame counts as the escape button, so only a real click on 是 gives
    // true.
    return box.clickedButton() == yes;
}

QString MessageBoxDialogs::saveFileName(const QString& title, const QString& filter,
                                        const QString& suggested) {
    // Has to be a named object: it lives until the function returns, and so covers the whole time
    // the dialog is open.
    const ChineseQtTexts chinese;
    return QFileDialog::getSaveFileName(parent_, title, suggested, filter);
}

QString MessageBoxDialogs::openFileName(const QString& title, const QString& filter,
                                        const QString& folder) {
    const ChineseQtTexts chinese;
    return QFileDialog::getOpenFileName(parent_, title, folder, filter);
}

// The form lives on the stack and owns the edits, the layout and the buttons, so they go when the
// function returns. The caller's `fields` are written only after 确定; a cancelled form leaves them
// as they were.
bool MessageBoxDialogs::reportForm(ReportFields& fields) {
    QDialog form(parent_);
    form.setWindowTitle(Texts::ReportFormTitle);
    auto* layout = new QFormLayout(&form);
    // Adds one labelled line to the form and hands back its edit, so that the typed text can be
    // read after exec().
    const auto field = [&](const QString& label, const QString& text) {
        auto* edit = new QLineEdit(text, &form);
        edit->setMinimumWidth(260);
        layout->addRow(label + QStringLiteral("："), edit);
        return edit;
    };
    QLineEdit* site = field(Texts::ReportSite, fields.site);
    QLineEdit* lift = field(Texts::ReportLift, fields.lift);
    QLineEdit* technician = field(Texts::ReportTechnician, fields.technician);
    auto* buttons = new QDialogButtonBox(&form);
    buttons->addButton(Texts::ReportOk, QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(Texts::ReportCancel, QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &form, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &form, &QDialog::reject);
    layout->addRow(buttons);
    if (form.exec() != QDialog::Accepted) return false;
    // Blanks around a typed text are dropped, so a field holding only spaces comes back empty.
    fields = {site->text().trimmed(), lift->text().trimmed(), technician->text().trimmed()};
    return true;
}
