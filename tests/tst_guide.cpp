// The technicians' guide against the program: every text a status panel, the live status or a
// box can show is explained in docs/guide.md. The texts come from the program's own list, so a
// text added there without its explanation fails here; and a Chinese text written into the
// layers below the window instead of into the list fails too.

#include "common/showntexts.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

QString sourceFile(const QString& path) {
    QFile file(QStringLiteral(FSC_SOURCE_DIR "/") + path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// A shown text as the guide may quote it: each %1, %2 … stands for an example on the same line
// ("波特率 = (9600)，查询成功！" for "波特率 = (%1)，查询成功！"); the rest word for word,
// blanks included.
QRegularExpression quotedForm(const QString& text) {
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    QString pattern;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        pattern += QRegularExpression::escape(text.mid(from, m.capturedStart() - from)) +
                   QStringLiteral("[^\\n]+?");
        from = m.capturedEnd();
    }
    pattern += QRegularExpression::escape(text.mid(from));
    return QRegularExpression(pattern);
}

bool isChinese(QChar c) {
    return c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF;
}

// The string literals of C++ source holding a Chinese character; comments left out.
QStringList chineseLiterals(const QString& source) {
    static const QRegularExpression literal(QStringLiteral("\"(?:[^\"\\\\\\n]|\\\\.)*\""));
    QStringList found;
    for (QString line : source.split(QLatin1Char('\n'))) {
        const qsizetype comment = line.indexOf(QStringLiteral("//"));
        if (comment >= 0 && line.left(comment).count(QLatin1Char('"')) % 2 == 0)
            line.truncate(comment);
        for (QRegularExpressionMatchIterator it = literal.globalMatch(line); it.hasNext();) {
            const QString text = it.next().captured();
            if (std::any_of(text.cbegin(), text.cend(), isChinese)) found << text;
        }
    }
    return found;
}

} // namespace

class TestGuide : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void everyShownTextExplained_data();
    void everyShownTextExplained();
    void noTextOutsideTheList();

  private:
    QString guide_;
};

void TestGuide::initTestCase() {
    guide_ = sourceFile(QStringLiteral("docs/guide.md"));
    QVERIFY(!guide_.isEmpty());
}

void TestGuide::everyShownTextExplained_data() {
    QTest::addColumn<QString>("text");
    for (const Texts::Entry& entry : Texts::All())
        QTest::newRow(entry.name) << entry.text;
}

void TestGuide::everyShownTextExplained() {
    QFETCH(QString, text);
    const QRegularExpression quoted = quotedForm(text);
    QVERIFY(quoted.isValid());
    QVERIFY2(quoted.match(guide_).hasMatch(),
             qPrintable(QStringLiteral("the guide does not quote “%1”").arg(text)));
}

// Below the window no code holds a Chinese text of its own: each is taken from the list. (The
// window's captions, its own words, live in src/app.)
void TestGuide::noTextOutsideTheList() {
    QStringList outside;
    for (const char* layer : {"common", "protocol", "serial", "device"}) {
        QDirIterator files(QStringLiteral(FSC_SOURCE_DIR "/src/") + QLatin1String(layer),
                           {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.endsWith(QLatin1String("/common/showntexts.h"))) continue;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            for (const QString& text : chineseLiterals(QString::fromUtf8(file.readAll())))
                outside << path.mid(path.indexOf(QLatin1String("/src/")) + 1) +
                               QStringLiteral(": ") + text;
        }
    }
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestGuide)
#include "tst_guide.moc"
