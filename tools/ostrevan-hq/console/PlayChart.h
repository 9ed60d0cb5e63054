#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The plays per hour of the day as an SVG bar chart: completed plays in blue,
// failures stacked on top in red, the hours below, a scale on the left.
namespace PlayChart {

QByteArray svg(const QList<qint64> &plays, const QList<qint64> &failures, const QString &title);

} // namespace PlayChart
