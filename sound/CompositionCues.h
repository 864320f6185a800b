#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// A key that the input method takes reaches the program only as an
// input-method event, never as a key press: the composition changes, its
// cursor or selection moves, or text is committed. Each such change is a key
// taken, and plays the typing cue; an event that changes nothing (a focus
// change, a reset of an empty composition) is not.
//
// Takes the parts of a QInputMethodEvent so that it can be used and tested
// without one.
class CompositionCues
{
public:
    // One of the event's attributes: its type (cursor, text format, selection,
    // ...), range and value.
    struct Attribute
    {
        int type = 0;
        int start = 0;
        int length = 0;
        QVariant value;
        friend bool operator==(const Attribute &, const Attribute &) = default;
    };

    struct Event
    {
        QString commitString;
        int replacementStart = 0;
        int replacementLength = 0;
        QString preeditString;
        QList<Attribute> attributes;
    };

    // Whether the event comes from a key the input method took. Remembers the
    // composition it leaves, to compare the next event with.
    bool takeEvent(const Event &event);

private:
    QString m_preedit;
    QList<Attribute> m_attributes;
};
