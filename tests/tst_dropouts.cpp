#include "Dropouts.h"

#include <QtTest>

#include <cmath>
#include <numbers>

using Bench::MonitorRate;

namespace {

using Spans = std::vector<std::pair<size_t, size_t>>;

constexpr size_t Ms = MonitorRate / 1000;

// A click as the sink holds it: a 1 kHz tone, loud at once, fading to exact
// silence over `length` samples (the fade's tail is below 0.01, as a real
// click's is), written into `signal` from `at`.
void addClick(std::vector<float> &signal, size_t at, size_t length)
{
    for (size_t i = 0; i < length && at + i < signal.size(); ++i) {
        const double fade = std::pow(1.0 - double(i) / double(length), 4);
        const double tone = std::sin(2 * std::numbers::pi * 1000.5 * double(i) / MonitorRate); // no exact zeros
        signal[at + i] = float(0.5 * fade * tone);
    }
    signal[at + length - 1] = 0.0f;
}

} // namespace

class DropoutsTest : public QObject
{
    Q_OBJECT

private slots:
    void holesInClicksAreCounted_data();
    void holesInClicksAreCounted();
};

// 200 ms of sound: clicks of 40 ms every 60 ms, with holes (exact zeros)
// punched into them, and the recorder's own misses.
void DropoutsTest::holesInClicksAreCounted_data()
{
    QTest::addColumn<Spans>("holes");           // (start, length) zeroed
    QTest::addColumn<Spans>("recorderMisses");  // as the recorder reports them
    QTest::addColumn<int>("dropouts");

    const size_t inFirst = 10 * Ms, inSecond = 70 * Ms, inThird = 130 * Ms;
    QTest::newRow("clean clicks, silence between them") << Spans{} << Spans{} << 0;
    QTest::newRow("1 ms hole") << Spans{{inFirst, Ms}} << Spans{} << 1;
    QTest::newRow("exactly 0.5 ms") << Spans{{inFirst, Ms / 2}} << Spans{} << 1;
    QTest::newRow("one sample short of 0.5 ms") << Spans{{inFirst, Ms / 2 - 1}} << Spans{} << 0;
    QTest::newRow("8 ms hole") << Spans{{inFirst, 8 * Ms}} << Spans{} << 1;
    QTest::newRow("a hole in each click") << Spans{{inFirst, Ms}, {inSecond, 2 * Ms}, {inThird, 3 * Ms}} << Spans{}
                                          << 3;
    QTest::newRow("two holes in one click") << Spans{{inFirst, Ms}, {inFirst + 5 * Ms, Ms}} << Spans{} << 2;
    // Nothing sounds before it: heard as a click starting late.
    QTest::newRow("a click's first millisecond") << Spans{{inSecond - 10 * Ms, Ms}} << Spans{} << 0;
    QTest::newRow("the recorder's own miss") << Spans{{inFirst, Ms}} << Spans{{inFirst, Ms}} << 0;
    QTest::newRow("a miss elsewhere") << Spans{{inFirst, Ms}, {inSecond, Ms}} << Spans{{inSecond, Ms}} << 1;
}

void DropoutsTest::holesInClicksAreCounted()
{
    QFETCH(Spans, holes);
    QFETCH(Spans, recorderMisses);
    QFETCH(int, dropouts);

    std::vector<float> signal(200 * Ms, 0.0f);
    for (size_t at : {0 * Ms, 60 * Ms, 120 * Ms})
        addClick(signal, at, 40 * Ms);
    for (const auto &[start, length] : holes)
        std::fill_n(signal.begin() + std::ptrdiff_t(start), length, 0.0f);

    QCOMPARE(Bench::dropoutsIn(signal, recorderMisses), dropouts);
}

QTEST_APPLESS_MAIN(DropoutsTest)

#include "tst_dropouts.moc"
