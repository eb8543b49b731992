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
        // The faults really happened: chunks without a reply, replies sharing a chunk with
        // noise, and the echo of the second line; and the polls clicked as a reply went out
        // waited for it (RunSoak fails a chunk with two replies).
        QVERIFY(r.chunksLogged > r.repliesCounted);
        QCOMPARE(r.chunksMerged, 0);
        QVERIFY(r.chunksReplyNoise > 0);
        QVERIFY(r.chunksEchoed > 0);
    }
};

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
