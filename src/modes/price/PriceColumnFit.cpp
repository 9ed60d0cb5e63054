#include "modes/price/PriceColumnFit.h"

#include <QtGlobal>

PriceColumnFit::Widths PriceColumnFit::fit(const Input &in)
{
    Widths out;
    out.price = in.price;
    out.unit = in.unit;
    if (in.tableWidth > in.lastTableWidth || in.name < 300) {
        const qint64 grow = qint64(in.tableWidth) - in.lastTableWidth;
        const qint64 sum = qint64(in.name) + in.price + in.unit;
        // Columns that were never laid out have no widths to share the growth by.
        if (sum > 0) {
            out.price = int(in.price + grow * in.price / sum);
            out.unit = int(in.unit + grow * in.unit / sum);
        }
        out.price = qBound(kPriceMin, out.price, kPriceMax);
        out.unit = qBound(kUnitMin, out.unit, kUnitMax);
    }
    const int rest = in.tableWidth - in.verticalHeader - out.check - out.price - out.unit - 5;
    // A very narrow window must not ask for a negative width.
    out.name = qMax(rest, in.minimumSection);
    return out;
}
