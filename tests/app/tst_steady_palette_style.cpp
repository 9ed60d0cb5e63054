// The program's style hands the style it draws through a palette it has seen
// before, so that the drawings a style caches are found again instead of
// piling up in the pixmap cache: buttons coloured by a style sheet get a fresh
// palette copy at every paint.
#include "app/SteadyPaletteStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSet>
#include <QStyleFactory>
#include <QStyleOption>
#include <QtTest>

#include <memory>

namespace {
const QString kLit = QStringLiteral("background-color:#00FF00");
const QString kUnlit = QStringLiteral("background-color:#DFF7F3");

// Fusion, noting the palette keys it is asked to draw button panels with.
class RecordingStyle : public QProxyStyle
{
public:
    RecordingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_PanelButtonCommand)
            keys << option->palette.cacheKey();
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    mutable QList<qint64> keys;
};

QImage paintOf(QWidget *widget)
{
    return widget->grab().toImage();
}
} // namespace

class SteadyPaletteStyleTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QStyleFactory::keys().contains(QStringLiteral("Fusion"), Qt::CaseInsensitive))
            QSKIP("the Fusion style is not available");
    }

    // Twenty paints of a button switched between two colours: without the
    // steady palette every paint comes with a key never seen before.
    void buttonColouredByStyleSheetDrawsWithTwoPalettes_data()
    {
        QTest::addColumn<bool>("steady");
        QTest::newRow("Fusion alone: a key a paint") << false;
        QTest::newRow("steady palette: one key a colour") << true;
    }
    void buttonColouredByStyleSheetDrawsWithTwoPalettes()
    {
        QFETCH(bool, steady);
        auto *recording = new RecordingStyle;
        std::unique_ptr<QStyle> style(steady ? static_cast<QStyle *>(new SteadyPaletteStyle(recording))
                                             : recording);
        QPushButton button(QStringLiteral("播放"));
        button.setStyle(style.get());
        button.resize(120, 30);
        for (int i = 0; i < 20; ++i) {
            button.setStyleSheet(i % 2 ? kLit : kUnlit);
            paintOf(&button);
        }
        QCOMPARE(recording->keys.size(), 20);
        const QSet<qint64> distinct(recording->keys.begin(), recording->keys.end());
        if (!steady && distinct.size() < 20)
            QSKIP("this Qt keeps the palette key of a style sheet button by itself");
        QCOMPARE(distinct.size(), steady ? 2 : 20);
    }

    // What is drawn does not change: the same pixels as the style alone, for
    // the states whose colours come from different parts of the palette.
    void drawsTheSamePixels_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("checkBox");
        QTest::newRow("lit button") << kLit << true << false;
        QTest::newRow("unlit button") << kUnlit << true << false;
        QTest::newRow("disabled lit button") << kLit << false << false;
        QTest::newRow("plain button") << QString() << true << false;
        QTest::newRow("disabled plain button") << QString() << false << false;
        QTest::newRow("check box") << QString() << true << true;
    }
    void drawsTheSamePixels()
    {
        QFETCH(QString, sheet);
        QFETCH(bool, enabled);
        QFETCH(bool, checkBox);
        std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
        SteadyPaletteStyle steady(QStringLiteral("Fusion"));
        const auto make = [&](QStyle *style) {
            std::unique_ptr<QWidget> w;
            if (checkBox)
                w = std::make_unique<QCheckBox>(QStringLiteral("启用"));
            else
                w = std::make_unique<QPushButton>(QStringLiteral("播放"));
            w->setStyle(style);
            w->setStyleSheet(sheet);
            w->setEnabled(enabled);
            w->resize(120, 30);
            return w;
        };
        const std::unique_ptr<QWidget> a = make(plain.get());
        const std::unique_ptr<QWidget> b = make(&steady);
        // A few paints each, so that the second style is also drawing from
        // its kept palettes and from the cache.
        for (int i = 0; i < 3; ++i) {
            paintOf(a.get());
            paintOf(b.get());
        }
        QCOMPARE(paintOf(b.get()), paintOf(a.get()));
    }

    // Kept palettes are bounded: a palette not used for long is let go, the
    // ones in use are kept.
    void keepsABoundedNumberOfPalettes()
    {
        auto *recording = new RecordingStyle;
        SteadyPaletteStyle style(recording);
        QPushButton button(QStringLiteral("播放"));
        button.setStyle(&style);
        button.resize(120, 30);
        const auto colour = [](int i) {
            return QStringLiteral("background-color:#%1").arg(0x100000 + i * 4099, 6, 16);
        };
        const auto paintIn = [&](int i) {
            button.setStyleSheet(colour(i));
            paintOf(&button);
            return recording->keys.last();
        };
        const int many = 2 * SteadyPaletteStyle::kKeptPalettes;
        const qint64 first = paintIn(0);
        qint64 last = 0;
        for (int i = 1; i <= many; ++i)
            last = paintIn(i);
        QCOMPARE(paintIn(many), last);
        QVERIFY(paintIn(0) != first);
    }

    void installsOnceOnTheApplication()
    {
        const QString before = QApplication::style()->name();
        SteadyPaletteStyle::installOnApplication();
        SteadyPaletteStyle::installOnApplication();
        auto *installed = dynamic_cast<SteadyPaletteStyle *>(QApplication::style());
        QVERIFY(installed);
        QCOMPARE(installed->baseStyle()->name(), before);
        QVERIFY(!dynamic_cast<SteadyPaletteStyle *>(installed->baseStyle()));
    }
};

QTEST_MAIN(SteadyPaletteStyleTest)
#include "tst_steady_palette_style.moc"
