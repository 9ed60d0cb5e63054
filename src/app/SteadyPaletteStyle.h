#pragma once

#include <QList>
#include <QPalette>
#include <QProxyStyle>

// The program's style: the platform's own style, drawing exactly as before,
// except that it hands the style a palette it has seen before whenever the
// palette to draw with equals one of those.
//
// Why: the mode buttons show their state through a style sheet. For every
// paint of such a button the style sheet makes a fresh copy of the palette,
// and styles that cache what they draw (Fusion does) file the drawing under
// the palette copy's own key. Each paint then left an entry in Qt's pixmap
// cache that was never used again: the cache filled to its limit (10 MiB)
// within minutes of the price list playing, and its bookkeeping went on
// growing by some hundred bytes a paint, all day. With a steady palette the
// same drawing is found again in the cache.
class SteadyPaletteStyle : public QProxyStyle
{
public:
    // `key` names the style drawn through (QStyleFactory); empty: the default.
    explicit SteadyPaletteStyle(const QString &key = QString());
    // Takes ownership of `base` (tests pass a recording style).
    explicit SteadyPaletteStyle(QStyle *base);

    // Puts the application's current style behind a SteadyPaletteStyle once.
    static void installOnApplication();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;

    // The palettes kept to be handed out again: the few that are in use at any
    // time (a lit and an unlit button, the window's own) fit many times over.
    static constexpr int kKeptPalettes = 16;

private:
    // The kept palette equal to `palette`, or `palette` itself, which is then
    // kept in place of the palette used longest ago.
    QPalette steady(const QPalette &palette) const;

    mutable QList<QPalette> m_kept;
};
