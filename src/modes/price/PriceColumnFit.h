#pragma once

// Column widths of the price table after a resize: the check box column is
// fixed, price and unit grow with the table within bounds, and the name
// column takes what is left.
class PriceColumnFit
{
public:
    static constexpr int kCheckColumn = 16;
    static constexpr int kPriceMin = 60, kPriceMax = 90;
    static constexpr int kUnitMin = 50, kUnitMax = 70;

    struct Input
    {
        int tableWidth = 0;                // the table's width now
        int lastTableWidth = 0;            // its width when the columns were last fitted
        int name = 0, price = 0, unit = 0; // current widths of columns 1 to 3
        int verticalHeader = 0;            // width of the row header
        int minimumSection = 0;            // the header's smallest section size
    };
    struct Widths
    {
        int check = kCheckColumn;
        int name = 0, price = 0, unit = 0;
    };

    static Widths fit(const Input &in);
};
