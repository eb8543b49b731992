#include "app/runcurvewindow.h"

#include "app/dialogs.h"
#include "app/widgets/runchart.h"
#include "common/savefile.h"
#include "common/showntexts.h"
#include "device/sensorsession.h"

#include <QBuffer>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const QList<qint64> RunCurveWindow::kSpans = {60 * 1000, 10 * 60 * 1000, 60 * 60 * 1000, 0};

RunCurveWindow::RunCurveWindow(SensorSession& session, Dialogs*& dialogs, QString& folder,
                               Guard guard, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), dialogs_(dialogs), folder_(folder),
      guard_(std::move(guard)) {
    setObjectName(QStringLiteral("runCurveWindow"));
    setWindowTitle(Texts::RunCurveTitle);
    resize(900, 520);

    auto* spanLabel = new QLabel(Texts::RunSpanLabel, this);
    spanCombo = new QComboBox(this);
    spanCombo->setObjectName(QStringLiteral("runSpanCombo"));
    spanCombo->addItems(
        {Texts::RunSpanMinute, Texts::RunSpanTenMinutes, Texts::RunSpanHour, Texts::RunSpanAll});
    clearButton = new QPushButton(Texts::RunClear, this);
    clearButton->setObjectName(QStringLiteral("runClearButton"));
    pngButton = new QPushButton(Texts::RunExportPng, this);
    pngButton->setObjectName(QStringLiteral("runPngButton"));
    csvButton = new QPushButton(Texts::RunExportCsv, this);
    csvButton->setObjectName(QStringLiteral("runCsvButton"));
    countLabel = new QLabel(this);
    countLabel->setObjectName(QStringLiteral("runCountLabel"));
    checkLabel = new QLabel(this);
    checkLabel->setObjectName(QStringLiteral("runCheckLabel"));
    checkLabel->setWordWrap(true);
    checkLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    chart = new RunChart(session_.record, this);
    chart->setObjectName(QStringLiteral("runChart"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(spanLabel);
    bar->addWidget(spanCombo);
    bar->addSpacing(12);
    bar->addWidget(countLabel, 1);
    bar->addWidget(clearButton);
    bar->addWidget(pngButton);
    bar->addWidget(csvButton);
    auto* column = new QVBoxLayout(this);
    column->addLayout(bar);
    column->addWidget(checkLabel);
    column->addWidget(chart, 1);

    connect(spanCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < kSpans.size()) chart->setSpan(kSpans.at(index));
    });
    connect(clearButton, &QPushButton::clicked, this,
            [this] { guard_([this] { clearRecord(); }); });
    connect(pngButton, &QPushButton::clicked, this, [this] { guard_([this] { exportPng(); }); });
    connect(csvButton, &QPushButton::clicked, this, [this] { guard_([this] { exportCsv(); }); });
    connect(&session_, &SensorSession::statusShown, this, &RunCurveWindow::recordChanged);
    connect(&session_, &SensorSession::statusUnanswered, this, &RunCurveWindow::recordChanged);
    connect(&session_, &SensorSession::statusRefused, this, &RunCurveWindow::recordChanged);
    connect(&session_, &SensorSession::floorTableChanged, this, &RunCurveWindow::tableChanged);
}

void RunCurveWindow::showEvent(QShowEvent* event) {
    if (stale_) {
        stale_ = false;
        chart->setTable(session_.state.floors);
        chart->recordChanged();
        showCount();
        recheck();
    }
    QWidget::showEvent(event);
}

void RunCurveWindow::recordChanged() {
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    chart->recordChanged();
    showCount();
    // A run can only end, or a fault appear, with a floor that differs from the last one.
    const RunRecord& record = session_.record;
    if (!record.isEmpty() && record.last().kind == RunEntry::Kind::Reply &&
        lastFloor_ != record.last().floor) {
        lastFloor_ = record.last().floor;
        recheck();
    }
}

void RunCurveWindow::tableChanged() {
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    chart->setTable(session_.state.floors);
    recheck();
}

void RunCurveWindow::recheck() {
    check_ = CheckRun(session_.record, session_.state.floors);
    const QString text = RunCheckText(check_);
    if (checkLabel->text() != text) checkLabel->setText(text);
    QPalette palette = checkLabel->palette();
    palette.setColor(QPalette::WindowText,
                     check_.verdict == RunCheck::Verdict::Faulty ||
                             check_.verdict == RunCheck::Verdict::Reversed
                         ? RunChart::noReplyColour().darker(130)
                     : check_.verdict == RunCheck::Verdict::Clean
                         ? RunChart::stateColour(quint8(RunningState::Up)).darker(120)
                         : this->palette().color(QPalette::WindowText));
    checkLabel->setPalette(palette);
}

void RunCurveWindow::showCount() {
    const RunRecord& record = session_.record;
    QString text = Texts::RunCount.arg(record.size()).arg(record.capacity());
    if (record.dropped() > 0) text += Texts::RunDropped.arg(record.dropped());
    countLabel->setText(text);
}

void RunCurveWindow::clearRecord() {
    session_.record.clear();
    lastFloor_.reset();
    chart->recordChanged();
    showCount();
    recheck();
}

QString RunCurveWindow::savePath(const QString& title, const QString& filter, const QString& name) {
    if (session_.record.isEmpty()) {
        dialogs_->prompt(Texts::NothingRecorded);
        return {};
    }
    const QString path = dialogs_->saveFileName(title, filter, SuggestedPath(folder_, name));
    if (!path.isEmpty()) folder_ = QFileInfo(path).absolutePath();
    return path;
}

void RunCurveWindow::exportPng() {
    const QString path = savePath(Texts::RunExportPng, Texts::RunPngFilter, Texts::RunPngName);
    if (path.isEmpty()) return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoding in memory fails only without Qt's PNG support: said, never an empty file.
    if (!chart->grab().toImage().save(&buffer, "PNG")) {
        dialogs_->prompt(Texts::SaveFailed.arg(path, QStringLiteral("PNG")));
        return;
    }
    const QString failure = SaveWholeFile(path, bytes);
    if (!failure.isEmpty()) dialogs_->prompt(failure);
}

void RunCurveWindow::exportCsv() {
    const QString path = savePath(Texts::RunExportCsv, Texts::RunCsvFilter, Texts::RunCsvName);
    if (path.isEmpty()) return;
    const QString failure = SaveWholeFile(path, RunRecordCsv(session_.record));
    if (!failure.isEmpty()) dialogs_->prompt(failure);
}
