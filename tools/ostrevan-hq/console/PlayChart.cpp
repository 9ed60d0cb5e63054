#include "PlayChart.h"

#include <algorithm>
#include <cmath>

namespace PlayChart {

namespace {

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// 1, 2, 5, 10, 20, 50...: a step that gives about four lines of scale.
qint64 niceStep(qint64 top)
{
    const double raw = std::max<double>(1.0, double(top) / 4.0);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw)
            return std::max<qint64>(1, qint64(m * power));
    }
    return qint64(10 * power);
}

} // namespace

QByteArray svg(const QList<qint64> &plays, const QList<qint64> &failures, const QString &title)
{
    constexpr int kWidth = 760, kHeight = 280, kLeft = 56, kRight = 12, kTop = 34, kBottom = 34;
    constexpr int kPlot = kHeight - kTop - kBottom;
    const double barSpace = double(kWidth - kLeft - kRight) / 24.0;
    qint64 top = 0;
    for (int h = 0; h < 24; ++h)
        top = std::max(top, plays.value(h) + failures.value(h));
    const qint64 step = niceStep(top);
    const qint64 scaleTop = std::max<qint64>(step, ((top + step - 1) / step) * step);
    auto y = [&](qint64 v) { return kTop + kPlot - double(v) * kPlot / double(scaleTop); };

    QString s;
    s += QStringLiteral(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\""
             " font-family=\"sans-serif\" font-size=\"12\" role=\"img\">")
             .arg(kWidth)
             .arg(kHeight);
    s += QStringLiteral("<title>%1</title>").arg(escaped(title));
    s += QStringLiteral("<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>");
    s += QStringLiteral("<text x=\"%1\" y=\"20\" font-size=\"14\" fill=\"#222\">%2</text>")
             .arg(kLeft)
             .arg(escaped(title));
    for (qint64 v = 0; v <= scaleTop; v += step) {
        const double yy = y(v);
        s += QStringLiteral("<line x1=\"%1\" x2=\"%2\" y1=\"%3\" y2=\"%3\" stroke=\"#ddd\"/>")
                 .arg(kLeft)
                 .arg(kWidth - kRight)
                 .arg(yy, 0, 'f', 1);
        s += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\" fill=\"#555\">%3</text>")
                 .arg(kLeft - 6)
                 .arg(yy + 4, 0, 'f', 1)
                 .arg(v);
    }
    for (int h = 0; h < 24; ++h) {
        const double x = kLeft + h * barSpace + barSpace * 0.15;
        const double w = barSpace * 0.7;
        const qint64 p = plays.value(h), f = failures.value(h);
        if (p > 0) {
            s += QStringLiteral(
                     "<rect class=\"plays\" x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"#3b7dd8\">"
                     "<title>%5时 播放 %6</title></rect>")
                     .arg(x, 0, 'f', 1)
                     .arg(y(p), 0, 'f', 1)
                     .arg(w, 0, 'f', 1)
                     .arg(y(0) - y(p), 0, 'f', 1)
                     .arg(h)
                     .arg(p);
        }
        if (f > 0) {
            s += QStringLiteral(
                     "<rect class=\"failures\" x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"#d84a3b\">"
                     "<title>%5时 失败 %6</title></rect>")
                     .arg(x, 0, 'f', 1)
                     .arg(y(p + f), 0, 'f', 1)
                     .arg(w, 0, 'f', 1)
                     .arg(y(p) - y(p + f), 0, 'f', 1)
                     .arg(h)
                     .arg(f);
        }
        s += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"middle\" fill=\"#555\">%3</text>")
                 .arg(kLeft + h * barSpace + barSpace / 2, 0, 'f', 1)
                 .arg(kHeight - kBottom + 16)
                 .arg(h);
    }
    s += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\" fill=\"#555\">时</text>")
             .arg(kWidth - kRight)
             .arg(kHeight - 4);
    s += QStringLiteral("</svg>");
    return s.toUtf8();
}

} // namespace PlayChart
