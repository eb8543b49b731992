// A short soak on a faulty line (the long one is bench/soak).
#include "soak.h"

#include <QtTest>

class TestSoak : public QObject {
    Q_OBJECT
  private slots:
    void faultyLineKeepsTheBooks() {
        const SoakResult r = RunSoak({});
        for (const QString& failure : r.failures)
            qWarning().noquote() << failure;
        QVERIFY(r.failures.isEmpty());
        // The faults really happened: lines without a reply (noise, garbled and cut replies)
        // and the echo of the second line; the polls clicked as a reply went out waited for it
        // (RunSoak fails a line with two replies), and noise right behind a reply has a line of
        // its own.
        QVERIFY(r.chunksLogged > r.repliesCounted);
        QCOMPARE(r.chunksMerged, 0);
        QCOMPARE(r.chunksReplyNoise, 0);
        QVERIFY(r.chunksEchoed > 0);
    }
};

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
