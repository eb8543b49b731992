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
        QVERIFY(r.chunksLogged > r.repliesCounted); // the faults really happened
    }
};

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
