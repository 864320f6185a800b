/*
 * Checks which input-method events count as a key that the input method took for itself.
 * CompositionCues remembers the last event it was given, and takeEvent answers true when the new
 * one commits or replaces text or changes the composition: its text, cursor, selection or look. A
 * row holds two events, the first of which only sets that memory. The same composition again, or a
 * cursor without any composition, gives false.
 */
#include "sound/CompositionCues.h"

#include <QInputMethodEvent>
#include <QTextCharFormat>
#include <QtTest>

// Lets an Event travel through the QVariant columns of the test data; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(CompositionCues::Event)

namespace {

using Attribute = CompositionCues::Attribute;
using Event = CompositionCues::Event;

// The background is what sets the segment being converted apart from the rest of an underlined
// composition.
QVariant underlined(bool highlighted = false)
{
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    if (highlighted)
        format.setBackground(Qt::darkBlue);
    return format;
}

// A composition as input methods send it: the whole text underlined, the cursor at a place.
Event composing(const QString &text, int cursor, QList<Attribute> more = {})
{
    QList<Attribute> attributes = {{QInputMethodEvent::TextFormat, 0, int(text.size()), underlined()},
                                   {QInputMethodEvent::Cursor, cursor, 1, {}}};
    return {{}, 0, 0, text, attributes + more};
}

Event committing(const QString &text)
{
    return {text, 0, 0, {}, {}};
}

} // namespace

// Which input-method events are keys that the input method took.
class CompositionCuesTest : public QObject
{
    Q_OBJECT

private slots:
    void takeEvent_data();
    void takeEvent();
};

void CompositionCuesTest::takeEvent_data()
{
    QTest::addColumn<Event>("before");
    QTest::addColumn<Event>("event");
    QTest::addColumn<bool>("keyTaken");

    const Event none;
    // An empty composition text with a cursor in it: there is a Cursor attribute, but nothing for
    // it to move in.
    const Event idleCursor{{}, 0, 0, {}, {{QInputMethodEvent::Cursor, 0, 1, {}}}};
    QTest::newRow("first romaji") << none << composing(QStringLiteral("ｎ"), 1) << true;
    QTest::newRow("composition grows") << composing(QStringLiteral("ｎ"), 1) << composing(QStringLiteral("に"), 1)
                                       << true;
    QTest::newRow("cursor left inside") << composing(QStringLiteral("にほ"), 2) << composing(QStringLiteral("にほ"), 1)
                                        << true;
    QTest::newRow("cursor right inside") << composing(QStringLiteral("にほ"), 1)
                                         << composing(QStringLiteral("にほ"), 2) << true;
    // The highlight moves from units 0 and 1 (日本) to unit 2 (語) while the text and the cursor at 3
    // stay, so only the attributes tell the two events apart.
    const QList<Attribute> firstSegment = {{QInputMethodEvent::TextFormat, 0, 2, underlined(true)}};
    const QList<Attribute> secondSegment = {{QInputMethodEvent::TextFormat, 2, 1, underlined(true)}};
    QTest::newRow("next segment of a conversion")
        << composing(QStringLiteral("日本語"), 3, firstSegment) << composing(QStringLiteral("日本語"), 3, secondSegment)
        << true;
    const Event highlightedAll{{}, 0, 0, QStringLiteral("日本"),
                               {{QInputMethodEvent::TextFormat, 0, 2, underlined(true)}}};
    const Event plainAll{{}, 0, 0, QStringLiteral("日本"), {{QInputMethodEvent::TextFormat, 0, 2, underlined()}}};
    QTest::newRow("only the look changes") << plainAll << highlightedAll << true;
    QTest::newRow("selection inside") << composing(QStringLiteral("にほ"), 2)
                                      << composing(QStringLiteral("にほ"), 2, {{QInputMethodEvent::Selection, 0, 2, {}}})
                                      << true;
    QTest::newRow("commit") << composing(QStringLiteral("日本"), 2) << committing(QStringLiteral("日本")) << true;
    QTest::newRow("commit without composition") << none << committing(QStringLiteral("a")) << true;
    QTest::newRow("escape clears the composition") << composing(QStringLiteral("に"), 1) << none << true;
    // No committed text and no composition, but one unit before the cursor is replaced, and that
    // alone counts.
    QTest::newRow("text around replaced") << none << Event{{}, -1, 1, {}, {}} << true;

    QTest::newRow("same composition again") << composing(QStringLiteral("にほ"), 1)
                                            << composing(QStringLiteral("にほ"), 1) << false;
    QTest::newRow("reset without composition") << none << none << false;
    QTest::newRow("focus: idle cursor, no composition") << none << idleCursor << false;
    QTest::newRow("idle cursor goes") << idleCursor << none << false;
}

void CompositionCuesTest::takeEvent()
{
    QFETCH(Event, before);
    QFETCH(Event, event);
    QFETCH(bool, keyTaken);

    CompositionCues cues;
    // cues is new for each row, so its memory holds just this one event when the next arrives.
    cues.takeEvent(before);
    QCOMPARE(cues.takeEvent(event), keyTaken);
}

QTEST_GUILESS_MAIN(CompositionCuesTest)
#include "tst_compositioncues.moc"
