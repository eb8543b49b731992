// Saving to a file: the log's text as it is shown, and the reasons a save fails.
#include "app/logfile.h"
#include "common/savefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Opened without text mode, so the bytes come back as they lie on disk, line ends included. The
// marker for a file that can't be opened keeps it apart from an empty one: the "empty log" row
// expects no bytes, and would otherwise pass even if no file had been made.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

} // namespace

class TestSaveFile : public QObject {
    Q_OBJECT
  private slots:
    void logWritten_data();
    void logWritten();
    void replacesOldFile();
    void refused_data();
    void refused();
};

void TestSaveFile::logWritten_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("two lines")
        << QStringLiteral("串口发送：01 03 00 11 00 01 D4 0F \n串口接收：01 03 02 00 03 F8 45 ")
        << QByteArray("串口发送：01 03 00 11 00 01 D4 0F \n串口接收：01 03 02 00 03 F8 45 \n");
    // Only one line end is added, after the last line: the three between a and b stay three, and b
    // gains its own.
    QTest::newRow("empty lines kept") << QStringLiteral("a\n\n\nb") << QByteArray("a\n\n\nb\n");
    QTest::newRow("one line") << QStringLiteral("波特率 = (9600)，查询成功！")
                              << QByteArray("波特率 = (9600)，查询成功！\n");
    // An empty log has no line to end, so the file is expected to exist with zero bytes, not a
    // lone line end.
    QTest::newRow("empty log") << QString() << QByteArray();
}

void TestSaveFile::logWritten() {
    QFETCH(QString, text);
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("日志.txt"));
    // An empty result means the save succeeded; otherwise the result is the reason to show.
    QCOMPARE(SaveLogText(path, text), QString());
    QCOMPARE(contents(path), file);
}

void TestSaveFile::replacesOldFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    QCOMPARE(SaveLogText(path, QStringLiteral("a much longer first log\nof two lines")), QString());
    // The second text is shorter on purpose: a save that overwrote without truncating would leave
    // the tail of the first log behind "short".
    QCOMPARE(SaveLogText(path, QStringLiteral("short")), QString());
    QCOMPARE(contents(path), QByteArray("short\n"));
}

// Root may write anywhere that exists, so the paths are made unwritable by their shape.
void TestSaveFile::refused_data() {
    QTest::addColumn<QString>("name");   // inside a fresh temporary folder holding "a file"
    QTest::addColumn<QString>("reason"); // %1: the temporary folder
    QTest::newRow("a folder") << QStringLiteral("folder")
                              << QStringLiteral("“%1/folder”是文件夹，不能作为文件保存");
    // The reason names the missing parent folder, not the file asked for.
    QTest::newRow("in a folder that is not there")
        << QStringLiteral("gone/log.txt") << QStringLiteral("文件夹“%1/gone”不存在");
    QTest::newRow("in a file") << QStringLiteral("a file/log.txt")
                               << QStringLiteral("“%1/a file”不是文件夹");
}

void TestSaveFile::refused() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QFile file(dir.filePath(QStringLiteral("a file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("kept");
    // Closing flushes the buffered "kept" to disk, so the later comparison reads the whole
    // content.
    file.close();

    QCOMPARE(SaveLogText(dir.filePath(name), QStringLiteral("line")), reason.arg(dir.path()));

    // Nothing was left behind, and what was there is as it was.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"a file", "folder"}));
    QCOMPARE(contents(file.fileName()), QByteArray("kept"));
    // The listing above doesn't descend into folders, so a stray file inside this one needs its
    // own check.
    QVERIFY(QDir(dir.filePath(QStringLiteral("folder"))).isEmpty());
}

QTEST_GUILESS_MAIN(TestSaveFile)
#include "tst_savefile.moc"
