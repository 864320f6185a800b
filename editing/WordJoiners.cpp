#include "WordJoiners.h"

#include <QStringView>
#include <QTextBoundaryFinder>

namespace {

enum class Kind { Other, Hiragana, Kanji, WordLetter, Hyphen };

Kind kindOf(char32_t c)
{
    if (c == u'-' || c == u'\u2010')
        return Kind::Hyphen;
    // The prolonged sound marks and the half-width voicing marks carry no script of their own.
    if (c == u'ー' || c == u'ｰ' || c == u'ﾞ' || c == u'ﾟ')
        return Kind::WordLetter;
    if (QChar::script(c) == QChar::Script_Hiragana)
        return Kind::Hiragana;
    if (QChar::script(c) == QChar::Script_Han)
        return Kind::Kanji;
    return QChar::isLetterOrNumber(c) ? Kind::WordLetter : Kind::Other;
}

// The particles that follow a noun as one kana; other single kana between
// kanji are a word's own (書き込む, 取り消す).
bool isParticle(char32_t c)
{
    return c <= 0xFFFF && QStringView(u"のをがにはでともへや").contains(QChar(char16_t(c)));
}

bool isAsciiWordCharacter(char32_t c)
{
    return c < 0x80 && QChar::isLetterOrNumber(c);
}

// Whether a line may not break between the clusters before and after, given
// the kind of the one before that.
bool joined(Kind earlier, Kind before, char32_t beforeStart, Kind after, char32_t afterStart)
{
    if (before == Kind::Other || after == Kind::Other || after == Kind::Hyphen)
        return false; // Qt already keeps a hyphen with what it follows
    if (before == Kind::Hyphen)
        return earlier != Kind::Other && earlier != Kind::Hyphen;
    if (before == Kind::Hiragana && after != Kind::Hiragana)
        return earlier == Kind::Kanji && after == Kind::Kanji && !isParticle(beforeStart);
    // Qt keeps ASCII words whole by itself.
    return !(isAsciiWordCharacter(beforeStart) && isAsciiWordCharacter(afterStart));
}

char32_t firstCodePoint(QStringView cluster)
{
    const QChar first = cluster.front();
    if (first.isHighSurrogate() && cluster.size() > 1 && cluster[1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, cluster[1]);
    return first.unicode();
}

} // namespace

QString WithWordJoiners(const QString &text)
{
    QString joinedText;
    joinedText.reserve(text.size() + text.size() / 2);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    Kind earlier = Kind::Other, before = Kind::Other;
    char32_t beforeStart = 0;
    for (qsizetype end = clusters.toNextBoundary(); end != -1; end = clusters.toNextBoundary()) {
        const QStringView cluster = QStringView(text).sliced(start, end - start);
        const char32_t clusterStart = firstCodePoint(cluster);
        const Kind kind = kindOf(clusterStart);
        if (start > 0 && joined(earlier, before, beforeStart, kind, clusterStart))
            joinedText += QChar(WordJoiner);
        joinedText += cluster;
        earlier = before;
        before = kind;
        beforeStart = clusterStart;
        start = end;
    }
    return joinedText;
}
