// The floor table as a CSV file: the bytes written, and every file a technician may bring back,
// good or bad, with the line and the fault that the refusal names.
#include "device/floortablefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kEmpty = QStringLiteral("第 1 行：文件是空的，应有表头“物理层,显示楼层”");
const QString kBadHeader = QStringLiteral("第 1 行：表头应为“物理层,显示楼层”");
const QString kNotUtf8 = QStringLiteral("不是 UTF-8 文本（在表格程序中请另存为“CSV UTF-8”）");

QByteArray utf8(const char* text) {
    return QByteArray(text);
}

// A header and `n` rows "layer,layer+1".
QByteArray rows(int n) {
    // The input has no BOM and ends lines with LF, unlike the writer's output. rows(2) gives the
    // header, then "0,1" and "1,2".
    QByteArray file = utf8("物理层,显示楼层\n");
    for (int i = 0; i < n; ++i)
        file += QByteArray::number(i) + ',' + QByteArray::number(i + 1) + '\n';
    return file;
}

// The table that rows(n) must read as: the index is the layer and the value its floor, so oneUp(3)
// is {1, 2, 3}.
FloorTable oneUp(int n) {
    FloorTable floors;
    for (int i = 0; i < n; ++i)
        floors << i + 1;
    return floors;
}

} // namespace

class TestFloorTableFile : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test runs each private slot as a test, once per row of the slot with the same name plus
    // "_data"; fromDisk has none and runs once.
    void written_data();
    void written();
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void roundTrip_data();
    void roundTrip();
    void fromDisk();
};

void TestFloorTableFile::written_data() {
    QTest::addColumn<FloorTable>("floors");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("generated -2..1") << FloorTable{-2, -1, 1}
                                     << QByteArray("\xEF\xBB\xBF"
                                                   "物理层,显示楼层\r\n"
                                                   "0,-2\r\n1,-1\r\n2,1\r\n");
    QTest::newRow("renumbered") << FloorTable{1, 2, 5, 6}
                                << QByteArray("\xEF\xBB\xBF"
                                              "物理层,显示楼层\r\n"
                                              "0,1\r\n1,2\r\n2,5\r\n3,6\r\n");
    // An empty table still writes its header, yet the reader refuses a header alone, so this case
    // cannot stand among the round trips.
    QTest::newRow("no table") << FloorTable{}
                              << QByteArray("\xEF\xBB\xBF"
                                            "物理层,显示楼层\r\n");
}

void TestFloorTableFile::written() {
    // QFETCH finds a column by its name and type, so both must match the addColumn calls.
    QFETCH(FloorTable, floors);
    QFETCH(QByteArray, file);
    QCOMPARE(FloorTableCsv(floors), file);
}

void TestFloorTableFile::accepted_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<FloorTable>("floors");
    const FloorTable table{-2, -1, 1};
    QTest::newRow("BOM, CR LF") << utf8("\xEF\xBB\xBF"
                                        "物理层,显示楼层\r\n0,-2\r\n1,-1\r\n2,1\r\n")
                                << table;
    QTest::newRow("no BOM, LF") << utf8("物理层,显示楼层\n0,-2\n1,-1\n2,1\n") << table;
    QTest::newRow("no last line end") << utf8("物理层,显示楼层\r\n0,-2\r\n1,-1\r\n2,1") << table;
    QTest::newRow("mixed line ends") << utf8("物理层,显示楼层\r\n0,-2\n1,-1\r\n2,1\n") << table;
    // A line of blanks counts as empty too. This holds after the last row; an empty line between
    // rows is refused.
    QTest::newRow("empty lines at the end")
        << utf8("物理层,显示楼层\n0,-2\n1,-1\n2,1\n\n\r\n  \n") << table;
    // Blanks are dropped both outside the quotes (-1) and inside them (" 1 ").
    QTest::newRow("quotes and blanks of a spreadsheet")
        << utf8("\"物理层\",\"显示楼层\"\r\n 0 ,\"-2\"\r\n\"1\", -1\r\n2,\" 1 \"\r\n") << table;
    // Floors are read in base 10: 004 is 4, and -0 is a plain 0, which the reader accepts as a
    // floor.
    QTest::newRow("signs and leading zeros as numbers")
        << utf8("物理层,显示楼层\n0,+3\n1,004\n2,-0\n") << FloorTable{3, 4, 0};
    QTest::newRow("16-bit ends") << utf8("物理层,显示楼层\n0,-32768\n1,32767\n")
                                 << FloorTable{-32768, 32767};
    QTest::newRow("one layer") << utf8("物理层,显示楼层\n0,7\n") << FloorTable{7};
    // The largest table allowed; rows(100) is refused below.
    QTest::newRow("99 layers") << rows(99) << oneUp(99);
}

void TestFloorTableFile::accepted() {
    QFETCH(QByteArray, file);
    QFETCH(FloorTable, floors);
    const FloorTableReading r = ReadFloorTableCsv(file);
    // The error is compared first because a failed check ends the function, and this one prints
    // the reader's message.
    QCOMPARE(r.error, QString());
    QVERIFY(r.ok());
    QCOMPARE(r.floors, floors);
}

void TestFloorTableFile::refused_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << QByteArray() << kEmpty;
    QTest::newRow("BOM alone") << utf8("\xEF\xBB\xBF") << kEmpty;
    QTest::newRow("empty lines alone") << utf8("\r\n\n") << kEmpty;
    // The line named is the one where the first row should have stood.
    QTest::newRow("header alone") << utf8("物理层,显示楼层\r\n")
                                  << QStringLiteral("第 2 行：表头下没有楼层");
    QTest::newRow("missing header") << utf8("0,-2\n1,-1\n") << kBadHeader;
    QTest::newRow("other header") << utf8("layer,floor\n0,-2\n") << kBadHeader;
    QTest::newRow("header with a third column")
        << utf8("物理层,显示楼层,备注\n0,-2\n") << kBadHeader;
    QTest::newRow("columns swapped") << utf8("显示楼层,物理层\n-2,0\n") << kBadHeader;
    QTest::newRow("semicolons") << utf8("物理层;显示楼层\n0;-2\n") << kBadHeader;
    QTest::newRow("CR alone as line end") << utf8("物理层,显示楼层\r0,-2\r1,-1\r") << kBadHeader;
    QTest::newRow("gap")
        << utf8("物理层,显示楼层\n0,-2\n2,1\n")
        << QStringLiteral("第 3 行：物理层应为 1，此处为 2（各层须从 0 起依次排列，不能缺层）");
    QTest::newRow("starts at 1")
        << utf8("物理层,显示楼层\n1,1\n2,2\n")
        << QStringLiteral("第 2 行：物理层应为 0，此处为 1（各层须从 0 起依次排列，不能缺层）");
    // A repeated layer is reported as a break in the order: after 0 and 1 the reader expects 2.
    QTest::newRow("layer twice")
        << utf8("物理层,显示楼层\n0,1\n1,2\n1,3\n")
        << QStringLiteral("第 4 行：物理层应为 2，此处为 1（各层须从 0 起依次排列，不能缺层）");
    // The number is 2^64 + 1. Wrapped to 64 bits it would become 1, exactly the layer expected
    // here, and the row would pass.
    QTest::newRow("layer far beyond 64 bits")
        << utf8("物理层,显示楼层\n0,1\n18446744073709551617,2\n")
        << QStringLiteral("第 3 行：物理层应为 1，此处为 18446744073709551617（各层须从 0 "
                          "起依次排列，不能缺层）");
    QTest::newRow("empty line between rows")
        << utf8("物理层,显示楼层\n0,1\n\n1,2\n")
        << QStringLiteral("第 3 行：空行，应为物理层 1 的一行");
    QTest::newRow("layer not a number")
        << utf8("物理层,显示楼层\n一,1\n") << QStringLiteral("第 2 行：物理层“一”不是整数");
    QTest::newRow("floor a word") << utf8("物理层,显示楼层\n0,-2\n1,一楼\n")
                                  << QStringLiteral("第 3 行：显示楼层“一楼”不是整数");
    QTest::newRow("floor a fraction")
        << utf8("物理层,显示楼层\n0,1.5\n") << QStringLiteral("第 2 行：显示楼层“1.5”不是整数");
    QTest::newRow("floor in hex") << utf8("物理层,显示楼层\n0,0x10\n")
                                  << QStringLiteral("第 2 行：显示楼层“0x10”不是整数");
    // The comma makes two fields, so the empty second one is faulted as a number; without the
    // comma, as in the next row, the count of fields is at fault.
    QTest::newRow("floor empty") << utf8("物理层,显示楼层\n0,\n")
                                 << QStringLiteral("第 2 行：显示楼层“”不是整数");
    QTest::newRow("floor missing")
        << utf8("物理层,显示楼层\n0\n") << QStringLiteral("第 2 行：应为两项：物理层,显示楼层");
    QTest::newRow("third column") << utf8("物理层,显示楼层\n0,1,备注\n")
                                  << QStringLiteral("第 2 行：应为两项：物理层,显示楼层");
    QTest::newRow("floor above 16 bits")
        << utf8("物理层,显示楼层\n0,32767\n1,32768\n")
        << QStringLiteral("第 3 行：显示楼层 32768 超出范围（-32768 至 32767）");
    QTest::newRow("floor below 16 bits")
        << utf8("物理层,显示楼层\n0,-32769\n")
        << QStringLiteral("第 2 行：显示楼层 -32769 超出范围（-32768 至 32767）");
    // Too large even for a 64-bit integer, yet still reported as out of range with its digits
    // intact, not as something that is no integer.
    QTest::newRow("floor beyond 64 bits")
        << utf8("物理层,显示楼层\n0,99999999999999999999\n")
        << QStringLiteral("第 2 行：显示楼层 99999999999999999999 超出范围（-32768 至 32767）");
    QTest::newRow("100 rows") << rows(100) << QStringLiteral("第 101 行：楼层表最多 99 层");
    QTest::newRow("GBK header (a spreadsheet's plain CSV)")
        << QByteArray::fromHex("CEEFC0EDB2E32CCFD4CABEC2A5B2E30D0A302C310D0A")
        << QStringLiteral("第 1 行：") + kNotUtf8;
    // Given in hex because the text contains zero bytes, at which utf8() would stop copying. FF
    // can never occur in UTF-8, so the first byte already fails.
    QTest::newRow("UTF-16 (a spreadsheet's Unicode text)")
        << QByteArray::fromHex("FFFE69720674425C2C003E663A797C69425C0D000A0030002C0031000D000A00")
        << QStringLiteral("第 1 行：") + kNotUtf8;
    QTest::newRow("a stray byte in row 2")
        << (utf8("物理层,显示楼层\n0,1\n1,2") + QByteArray::fromHex("FF") + "\n")
        << QStringLiteral("第 3 行：") + kNotUtf8;
    QTest::newRow("a character cut off at a line end")
        << (utf8("物理层,显示楼层\n0,1") + QByteArray::fromHex("E6A5") + "\n1,2\n")
        << QStringLiteral("第 2 行：") + kNotUtf8;
}

void TestFloorTableFile::refused() {
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    const FloorTableReading r = ReadFloorTableCsv(file);
    QCOMPARE(r.error, error);
    QVERIFY(!r.ok());
    // A refusal hands back no part of the table, even where good rows came before the fault, as
    // layer 0 does in "gap".
    QCOMPARE(r.floors, FloorTable());
}

// What is written is read back as it was: the file is the tool's own format, not only one it
// can read.
void TestFloorTableFile::roundTrip_data() {
    QTest::addColumn<FloorTable>("floors");
    // Ten floors below zero and 89 above, with 0 left out, make 99: the largest table the reader
    // takes.
    QTest::newRow("generated -10..89") << [] {
        FloorTable f;
        for (int i = -10; i <= 89; ++i)
            if (i != 0) f << i;
        return f;
    }();
    // Floors may repeat and skip numbers; the rule of unbroken order binds the layers alone.
    QTest::newRow("renumbered with repeats") << FloorTable{-3, 1, 1, 2, 30};
    QTest::newRow("16-bit ends") << FloorTable{-32768, 32767};
}

void TestFloorTableFile::roundTrip() {
    QFETCH(FloorTable, floors);
    const FloorTableReading r = ReadFloorTableCsv(FloorTableCsv(floors));
    QCOMPARE(r.error, QString());
    QCOMPARE(r.floors, floors);
}

void TestFloorTableFile::fromDisk() {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("楼层表.csv"));
    {
        // The inner scope closes the file, which flushes the written bytes to disk before the
        // reader opens it.
        QFile f(good);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(utf8("物理层,显示楼层\r\n0,-1\r\n1,1\r\n"));
    }
    FloorTableReading r = ReadFloorTableFile(good);
    QCOMPARE(r.error, QString());
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(r.floors, (FloorTable{-1, 1}));

    const QString missing = dir.filePath(QStringLiteral("无.csv"));
    r = ReadFloorTableFile(missing);
    QCOMPARE(r.error, QStringLiteral("文件“%1”不存在").arg(missing));
    QCOMPARE(r.floors, FloorTable());

    r = ReadFloorTableFile(dir.path());
    QCOMPARE(r.error, QStringLiteral("“%1”是文件夹，不是文件").arg(dir.path()));

    // A big file is refused before anything of it is read as a table.
    const QString big = dir.filePath(QStringLiteral("big.csv"));
    {
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(utf8("物理层,显示楼层\n0,1\n"));
        // Empty lines at the end are accepted, so the content alone would read as a good table of
        // one layer. These 65536 bytes plus the header and row leave size as the reason for
        // refusal.
        f.write(QByteArray(64 * 1024, '\n'));
    }
    r = ReadFloorTableFile(big);
    QCOMPARE(r.error, QStringLiteral("文件“%1”太大，不是楼层表").arg(big));
    QCOMPARE(r.floors, FloorTable());
}

QTEST_GUILESS_MAIN(TestFloorTableFile)
#include "tst_floortablefile.moc"
