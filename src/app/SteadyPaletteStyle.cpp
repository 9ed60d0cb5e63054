#include "app/SteadyPaletteStyle.h"

#include <QApplication>
#include <QStyleOption>

#include <memory>

namespace {
// Draws through `draw` with a copy of `option` whose palette is `palette`,
// keeping the option's own type, which the style reads back with
// qstyleoption_cast.
template <typename Draw> void withPalette(const QStyleOption *option, const QPalette &palette, Draw draw)
{
    if (!option || option->palette.isCopyOf(palette)) {
        draw(option);
        return;
    }
    // The colour group is no part of the palette's identity; it stays the option's.
    QPalette steady = palette;
    steady.setCurrentColorGroup(option->palette.currentColorGroup());
    // QStyleOption has no virtual copy; the types a style draws with are
    // copied through the one that matches, and anything else is drawn as it
    // came.
#define OSTREVAN_STEADY_COPY(Type)                                                                           \
    if (const auto *typed = qstyleoption_cast<const Type *>(option)) {                                       \
        Type copy(*typed);                                                                                   \
        copy.palette = steady;                                                                               \
        draw(&copy);                                                                                         \
        return;                                                                                              \
    }
    OSTREVAN_STEADY_COPY(QStyleOptionButton)
    OSTREVAN_STEADY_COPY(QStyleOptionFrame)
    OSTREVAN_STEADY_COPY(QStyleOptionTab)
    OSTREVAN_STEADY_COPY(QStyleOptionTabWidgetFrame)
    OSTREVAN_STEADY_COPY(QStyleOptionHeader)
    OSTREVAN_STEADY_COPY(QStyleOptionViewItem)
    OSTREVAN_STEADY_COPY(QStyleOptionMenuItem)
    OSTREVAN_STEADY_COPY(QStyleOptionProgressBar)
    OSTREVAN_STEADY_COPY(QStyleOptionFocusRect)
    OSTREVAN_STEADY_COPY(QStyleOptionComboBox)
    OSTREVAN_STEADY_COPY(QStyleOptionSpinBox)
    OSTREVAN_STEADY_COPY(QStyleOptionSlider)
    OSTREVAN_STEADY_COPY(QStyleOptionToolButton)
    OSTREVAN_STEADY_COPY(QStyleOptionGroupBox)
#undef OSTREVAN_STEADY_COPY
    if (option->type == QStyleOption::SO_Default) {
        QStyleOption copy(*option);
        copy.palette = steady;
        draw(&copy);
        return;
    }
    draw(option);
}
} // namespace

SteadyPaletteStyle::SteadyPaletteStyle(const QString &key) : QProxyStyle(key) {}

SteadyPaletteStyle::SteadyPaletteStyle(QStyle *base) : QProxyStyle(base) {}

void SteadyPaletteStyle::installOnApplication()
{
    QStyle *current = QApplication::style();
    if (!current || dynamic_cast<SteadyPaletteStyle *>(current))
        return;
    QApplication::setStyle(new SteadyPaletteStyle(current->name()));
}

QPalette SteadyPaletteStyle::steady(const QPalette &palette) const
{
    for (qsizetype i = 0; i < m_kept.size(); ++i) {
        if (m_kept.at(i).isCopyOf(palette) || m_kept.at(i) == palette) {
            if (i > 0)
                m_kept.move(i, 0); // most recently used first
            return m_kept.first();
        }
    }
    if (m_kept.size() >= kKeptPalettes)
        m_kept.removeLast();
    m_kept.prepend(palette);
    return m_kept.first();
}

void SteadyPaletteStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                       QPainter *painter, const QWidget *widget) const
{
    if (!option) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    withPalette(option, steady(option->palette),
                [&](const QStyleOption *o) { QProxyStyle::drawPrimitive(element, o, painter, widget); });
}

void SteadyPaletteStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                     const QWidget *widget) const
{
    if (!option) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    withPalette(option, steady(option->palette),
                [&](const QStyleOption *o) { QProxyStyle::drawControl(element, o, painter, widget); });
}

void SteadyPaletteStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                            QPainter *painter, const QWidget *widget) const
{
    if (!option) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    withPalette(option, steady(option->palette), [&](const QStyleOption *o) {
        QProxyStyle::drawComplexControl(control, static_cast<const QStyleOptionComplex *>(o), painter,
                                        widget);
    });
}
