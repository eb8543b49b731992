// The run chart painted into an image for a given time range, apart from the chart's window.

#include "app/widgets/runchart.h"

#include <QImage>

QImage RunChart::Picture(const RunRecord& record, const FloorTable& table, qint64 from, qint64 to,
                         const QSize& size, qreal scale) {
    RunChart chart(record);
    chart.resize(size);
    chart.setTable(table);
    // The time window set last: laying out the rows fits it to the record.
    chart.start_ = from;
    chart.end_ = qMax(from + 1, to);
    QImage image((QSizeF(size) * scale).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    chart.render(&image);
    return image;
}
