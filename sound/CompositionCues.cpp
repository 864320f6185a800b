#include "sound/CompositionCues.h"

bool CompositionCues::takeEvent(const Event &event)
{
    // Without a composition its attributes (an idle cursor) say nothing.
    const QList<Attribute> attributes = event.preeditString.isEmpty() ? QList<Attribute>() : event.attributes;
    const bool changed = !event.commitString.isEmpty() || event.replacementLength != 0
                         || event.preeditString != m_preedit || attributes != m_attributes;
    m_preedit = event.preeditString;
    m_attributes = attributes;
    return changed;
}
