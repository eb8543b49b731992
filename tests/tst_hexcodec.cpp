// Hex text and CRC-16/MODBUS. Expected values are the published CRC-16/MODBUS check value and
// frames as a sensor and a MODBUS master exchange them, never values computed by this code.
#include "common/errors.h"
#include "protocol/hexcodec.h"

#include <QtTest>

namespace {
// QByteArray::fromHex skips the blanks, so expected values can be written as spaced or packed
// pairs. It is Qt's own decoder, which keeps the expected bytes independent of the routines under
// test.
QByteArray bytes(const char* hex) {
    return QByteArray::fromHex(hex);
}
} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Renaming one of such a pair without the other leaves QFETCH with no data.
class TestHexCodec : public QObject {
    Q_OBJECT
  private slots:
    void strictCheck_data();
    void strictCheck();
    void strictToBytes_data();
    void strictToBytes();
    void lenientToBytes_data();
    void lenientToBytes();
    void crcOfFrames_data();
    void crcOfFrames();
    void crcCheckValue();
    void crcHexOddAndEmpty_data();
    void crcHexOddAndEmpty();
    void crcHexRejectsBadPairs_data();
    void crcHexRejectsBadPairs();
    void crcHexAnyLength();
    void wordToHex_data();
    void wordToHex();
    void table();
    void strToInt_data();
    void strToInt();
};

// Blanks and commas split the text into groups, and a group of odd length gets one leading zero:
// "456" becomes "04 56". The after column is the text as HexStrCheck leaves it, so a rejected text
// must come back unchanged.
void TestHexCodec::strictCheck_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("after");
    QTest::newRow("groups") << "1 23 456" << true << "01 23 04 56";
    QTest::newRow("commas") << "1,23,456" << true << "01 23 04 56";
    QTest::newRow("double comma") << "A,B,,C" << true << "0A 0B 0C";
    QTest::newRow("even run") << "123456" << true << "12 34 56";
    QTest::newRow("odd run") << "1234567" << true << "01 23 45 67";
    // The zero is added for the odd length even where the group already starts with one: seven
    // digits become 00 12 34 56.
    QTest::newRow("odd run with zero") << "0123456" << true << "00 12 34 56";
    QTest::newRow("three digits") << "ABC" << true << "0A BC";
    QTest::newRow("normalised") << "00 03 00 10 00 01" << true << "00 03 00 10 00 01";
    QTest::newRow("blanks around") << "  12   3 " << true << "12 03";
    // Separators without a digit pass and leave an empty text, while a text empty from the start
    // is refused.
    QTest::newRow("separators only") << " , ," << true << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("lower case") << "ab" << false << "ab";
    QTest::newRow("tab") << "1\t2" << false << "1\t2";
    QTest::newRow("sign") << "-1" << false << "-1";
    QTest::newRow("beyond F") << "0G" << false << "0G";
    // Full-width digits count as digits in Unicode, so a check built on QChar::isDigit would let
    // them through.
    QTest::newRow("wide char") << QStringLiteral("０１") << false << QStringLiteral("０１");
}

void TestHexCodec::strictCheck() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, after);
    // HexStrCheck rewrites its argument in place, so it has to run before text is compared with
    // after.
    QCOMPARE(HexStrCheck(text), ok);
    QCOMPARE(text, after);
}

void TestHexCodec::strictToBytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("groups") << "1 23 456" << bytes("01230456");
    // The last group 1A2 is padded to 01 A2, so the result has seven bytes, not six.
    QTest::newRow("new address 1A2") << "01 06 00 10 00 1A2" << bytes("010600100001A2");
    QTest::newRow("separators only") << ",," << QByteArray();
    // A refused text gives the same empty array as separators alone; the result by itself does not
    // tell the two apart.
    QTest::newRow("rejected") << "0a" << QByteArray();
    QTest::newRow("zero bytes kept") << "00 00" << bytes("0000");
}

void TestHexCodec::strictToBytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(HexStrToBytes(text), expected);
}

// Here digits pair up from the left and a digit left alone becomes a byte of its own: "123" gives
// 12 03, where the strict reading gives 01 23. Any other character ends the pair, so "1G2" gives
// 01 02.
void TestHexCodec::lenientToBytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("packed") << "0103000000" << bytes("0103000000");
    QTest::newRow("blanks") << "01 03 00" << bytes("010300");
    QTest::newRow("lower case") << "0a0B" << bytes("0A0B");
    QTest::newRow("odd tail") << "123" << bytes("1203");
    QTest::newRow("lone digit") << "12 3" << bytes("1203");
    QTest::newRow("split by junk") << "1G2" << bytes("0102");
    QTest::newRow("nothing") << "zz" << QByteArray();
    QTest::newRow("leading single") << "1 23" << bytes("0123");
    // Six full pairs and a lone 0, which adds a seventh byte 00.
    QTest::newRow("13 digits") << "0103000000010" << bytes("01030000000100");
}

void TestHexCodec::lenientToBytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(HexToStr(text), expected);
}

// Complete frames of the sensor's protocol: the check of the bytes before the last two must
// be the last two, by both routines.
void TestHexCodec::crcOfFrames_data() {
    QTest::addColumn<QByteArray>("frame");
    // Lengths differ on purpose of coverage: requests, replies, block writes, and bodies with an
    // odd number of bytes such as 01 06 00 10 00 before 14 88.
    const QStringList list = {
        "01 03 00 00 00 01 84 0A",
        "01 03 00 00 00 03 05 CB",
        "01 03 00 03 00 02 34 0B",
        "01 06 00 01 00 00 D8 0A",
        "01 06 00 01 00 01 19 CA",
        "01 06 00 02 00 00 28 0A",
        "01 06 00 00 00 16 08 04",
        "01 10 00 34 00 02 04 00 13 00 14 00 82",
        "01 10 00 20 00 0A 14 FF FE FF FF 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 17 57",
        "01 10 00 2A 00 0A 14 00 09 00 0A 00 0B 00 0C 00 0D 00 0E 00 0F 00 10 00 11 00 12 8D E6",
        "00 03 00 10 00 01 84 1E",
        "00 03 00 11 00 01 D5 DE",
        "00 03 02 00 03 C5 85",
        "00 03 02 00 05 45 87",
        "01 03 04 00 01 00 05 6B F0",
        "01 03 04 00 02 00 FE DA 73",
        "01 03 06 00 16 00 01 00 00 39 76",
        "01 06 00 10 00 02 09 CE",
        "01 06 00 11 00 03 99 CE",
        "01 06 00 10 00 05 48 0C",
        "01 06 00 10 00 01 A2 8F 4F",
        "01 06 00 11 00 07 98 0D",
        "01 06 00 10 00 14 88",
        "01 83 02 C0 F1",
    };
    for (const QString& f : list)
        QTest::newRow(qPrintable(f)) << QByteArray::fromHex(f.toLatin1());
}

void TestHexCodec::crcOfFrames() {
    QFETCH(QByteArray, frame);
    const QByteArray body = frame.left(frame.size() - 2);
    const quint16 crc = CRC16(kCrcSeed, body);
    // The low byte travels first: for a frame ending in 84 0A the CRC is 0x0A84. The cast to
    // quint8 matters because a plain char may be signed, and 0x84 would then compare as a negative
    // number.
    QCOMPARE(static_cast<quint8>(frame.at(frame.size() - 2)), crc & 0xFF);
    QCOMPARE(static_cast<quint8>(frame.at(frame.size() - 1)), crc >> 8);
    // CRC16Hex returns the two bytes in frame order and in upper case, though toHex hands it
    // lower-case digits.
    QCOMPARE(CRC16Hex(QString::fromLatin1(body.toHex())),
             QString::fromLatin1(frame.right(2).toHex().toUpper()));
}

void TestHexCodec::crcCheckValue() {
    QCOMPARE(CRC16(kCrcSeed, QByteArray("123456789")), quint16(0x4B37));
    // The same check value as text has its bytes swapped: 0x4B37 reads 374B.
    QCOMPARE(CRC16Hex(QStringLiteral("313233343536373839")), QStringLiteral("374B"));
    // With no bytes to work on, the seed comes back unchanged.
    QCOMPARE(CRC16(kCrcSeed, QByteArray()), kCrcSeed);
}

// An unpaired last digit is dropped, so a single digit leaves no bytes and the result is the seed,
// FFFF.
void TestHexCodec::crcHexOddAndEmpty_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("crc");
    QTest::newRow("empty") << ""
                           << "FFFF";
    QTest::newRow("one digit") << "7"
                               << "FFFF";
    // HexToStr turns the last digit of this same text into an extra byte; CRC16Hex ignores it.
    QTest::newRow("odd digit ignored") << "0103000000010"
                                       << "840A";
    QTest::newRow("lower case") << "010300000001"
                                << "840A";
    QTest::newRow("blanks removed first") << "01 03 00 00 00 01"
                                          << "840A";
    // "0 1" loses its blank and reads as the pair 01: the request 01 03 00 00 00 01 84 0A.
    QTest::newRow("blank inside a pair") << "0 10300000001"
                                         << "840A";
}

void TestHexCodec::crcHexOddAndEmpty() {
    QFETCH(QString, text);
    QFETCH(QString, crc);
    QCOMPARE(CRC16Hex(text), crc);
}

// Pairs are cut by position and commas are not removed, so "0,0300" starts with the pair "0,". The
// message names the failing pair with a $ before it, not the whole text.
void TestHexCodec::crcHexRejectsBadPairs_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("comma address") << "0,0300"
                                   << "'$0,' is not a valid integer value";
    QTest::newRow("letter beyond F") << "0G0300"
                                     << "'$0G' is not a valid integer value";
    QTest::newRow("sign") << "-10300"
                          << "'$-1' is not a valid integer value";
}

void TestHexCodec::crcHexRejectsBadPairs() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        CRC16Hex(text);
        // Reached only if CRC16Hex returns normally, which would otherwise let the test pass
        // without checking anything.
        QFAIL("no conversion error");
    } catch (const ConversionError& e) {
        QCOMPARE(e.text(), message);
    }
}

// Longer than any frame the tool sends: the check must still be that of all bytes. The value
// was computed by a separate bit-by-bit CRC-16/MODBUS program (which gives 0x4B37 for
// "123456789").
void TestHexCodec::crcHexAnyLength() {
    QByteArray data(3000, '\0');
    // The cast keeps the low eight bits of i * 7. As 7 is odd, all 256 byte values occur before
    // the pattern repeats.
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    QCOMPARE(CRC16(kCrcSeed, data), quint16(0x84C3));
    QCOMPARE(CRC16Hex(QString::fromLatin1(data.toHex())), QStringLiteral("C384"));
}

// The digits column is a minimum width: 0x1234 with 2 digits still gives all four. Only the low 16
// bits count, so -2 gives FFFE and 0x12345 gives 2345.
void TestHexCodec::wordToHex_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("text");
    QTest::newRow("22") << 22 << 4 << "0016";
    QTest::newRow("wide") << 0x1234 << 2 << "1234";
    QTest::newRow("three digits") << 0x100 << 1 << "100";
    QTest::newRow("zero") << 0 << 4 << "0000";
    // Zero has no digits of its own, so a width of 0 yields an empty text.
    QTest::newRow("zero none") << 0 << 0 << "";
    QTest::newRow("-1") << -1 << 4 << "FFFF";
    QTest::newRow("-2") << -2 << 4 << "FFFE";
    QTest::newRow("-10") << -10 << 4 << "FFF6";
    QTest::newRow("low 16 bits") << 0x12345 << 4 << "2345";
}

void TestHexCodec::wordToHex() {
    QFETCH(int, value);
    QFETCH(int, digits);
    QFETCH(QString, text);
    QCOMPARE(WordToHex(value, digits), text);
}

// The first entries of the reflected 0xA001 table, as published for CRC-16/MODBUS.
void TestHexCodec::table() {
    QCOMPARE(CRC16Table[0], quint16(0x0000));
    QCOMPARE(CRC16Table[1], quint16(0xC0C1));
    QCOMPARE(CRC16Table[2], quint16(0xC181));
    // 255 is the highest index a single byte can form.
    QCOMPARE(CRC16Table[255], quint16(0x4040));
}

// Decimal or $-prefixed hex is accepted, with leading but not trailing blanks. In rows with ok
// false the value 0 is a filler.
void TestHexCodec::strToInt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "22" << true << 22;
    QTest::newRow("negative") << "-2" << true << -2;
    QTest::newRow("leading blank") << " 5" << true << 5;
    QTest::newRow("hex") << "$1A" << true << 26;
    QTest::newRow("hex lower") << "$0a" << true << 10;
    QTest::newRow("trailing blank") << "5 " << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("XX") << "XX" << false << 0;
    QTest::newRow("too big") << "2147483648" << false << 0;
    // Written as a subtraction because 2147483648 does not fit an int before the minus is applied.
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);
}

void TestHexCodec::strToInt() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    try {
        QCOMPARE(StrToInt(text), value);
        // Catches a bad text that is quietly converted to 0: it would match the filler value, and
        // only this line would fail.
        QVERIFY(ok);
    } catch (const ConversionError& e) {
        QVERIFY(!ok);
        // The message quotes the text exactly as passed, blanks included: '5 ' for the trailing
        // blank row.
        QCOMPARE(e.text(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

// No application object is created; these tests use no event loop.
QTEST_APPLESS_MAIN(TestHexCodec)
#include "tst_hexcodec.moc"
