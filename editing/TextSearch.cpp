#include "editing/TextSearch.h"

#include <QTextBoundaryFinder>

namespace {

// A regular expression's query compiled; plain text whose case does not count
// too, as the same text escaped: the expression's compiled matcher finds it
// several times faster than QString::indexOf folding each character's case.
QRegularExpression compiled(const SearchQuery &query)
{
    if (!query.regularExpression && (query.caseSensitive || !QStringView(query.pattern).isValidUtf16()))
        return {};
    // ^ and $ at each line's ends; \w and \b know kana and kanji.
    QRegularExpression::PatternOptions options =
        QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;
    if (!query.caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression expression(query.regularExpression ? query.pattern : QRegularExpression::escape(query.pattern),
                                  options);
    expression.optimize();
    return expression;
}

// The texts searched hold no lone surrogates (DocumentText replaces them), so
// the expression need not check the whole text again at each match.
constexpr QRegularExpression::MatchOptions Unchecked = QRegularExpression::DontCheckSubjectStringMatchOption;

// Characters that never join the one before or after them into one character
// as the user sees it: most text, kana and kanji included, is told apart
// without the full rules.
bool standsAlone(QChar c)
{
    const char16_t u = c.unicode();
    if (c.isSurrogate() || u == u'\r' || u == 0x200C || u == 0x200D || u == 0xFF9E || u == 0xFF9F)
        return false;
    if ((u >= 0x1100 && u <= 0x11FF) || (u >= 0xA960 && u <= 0xA97F) || (u >= 0xD7B0 && u <= 0xD7FF))
        return false; // Hangul jamo build syllables
    if (u >= 0x0600 && u <= 0x08FF)
        return false; // Arabic's prepended marks
    if (u < 0x0300)
        return true;
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return false;
    default:
        return true;
    }
}

bool isLowSurrogateAt(const QString &text, qsizetype at)
{
    return at > 0 && at < text.size() && text.at(at).isLowSurrogate();
}

// The position, or the one after it when it lies inside a surrogate pair.
qsizetype characterStartAt(const QString &text, qsizetype at)
{
    return isLowSurrogateAt(text, at) ? at + 1 : at;
}

bool isCancelled(const SearchProgress *progress)
{
    return progress && progress->cancelled();
}

void pass(SearchProgress *progress, qsizetype units)
{
    if (progress)
        progress->passed(units);
}

} // namespace

bool IsCharacterBoundary(const QString &text, qsizetype position)
{
    if (position <= 0 || position >= text.size())
        return true;
    if (standsAlone(text.at(position - 1)) && standsAlone(text.at(position)))
        return true;
    // The full rules, over a little of the text around the position.
    constexpr qsizetype Reach = 32;
    qsizetype first = qMax<qsizetype>(0, position - Reach);
    if (isLowSurrogateAt(text, first))
        --first;
    const qsizetype last = qMin(text.size(), position + Reach);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + first, last - first);
    finder.setPosition(position - first);
    return finder.isAtBoundary();
}

TextSearch::TextSearch(const SearchQuery &query)
    : m_query(query)
    , m_expression(compiled(query))
{
}

bool TextSearch::isValid() const
{
    return !m_query.pattern.isEmpty() && (!m_query.regularExpression || m_expression.isValid());
}

QString TextSearch::errorText() const
{
    if (!m_query.regularExpression || m_expression.isValid())
        return {};
    return QStringLiteral("正規表現が正しくありません(%1 文字目): %2")
        .arg(m_expression.patternErrorOffset() + 1)
        .arg(m_expression.errorString());
}

bool TextSearch::usesExpression() const
{
    return m_query.regularExpression || !m_expression.pattern().isEmpty();
}

QStringList TextSearch::groupsOf(const QRegularExpressionMatch &match) const
{
    return m_query.regularExpression ? match.capturedTexts().mid(0, 10) : QStringList();
}

// The first match starting at or after from; text may be the start of the
// whole, ending between two characters.
std::optional<TextMatch> TextSearch::nextCandidateIn(QStringView text, qsizetype from) const
{
    if (!usesExpression()) {
        const qsizetype at = text.indexOf(m_query.pattern, from, m_query.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
        if (at < 0)
            return std::nullopt;
        return TextMatch{at, m_query.pattern.size(), {}};
    }
    const QRegularExpressionMatch found = m_expression.match(text, from, QRegularExpression::NormalMatch, Unchecked);
    if (!found.hasMatch())
        return std::nullopt;
    return TextMatch{found.capturedStart(), found.capturedLength(), groupsOf(found)};
}

std::optional<TextMatch> TextSearch::nextCandidate(const QString &text, qsizetype from, SearchProgress *progress) const
{
    if (m_query.regularExpression) {
        if (isCancelled(progress))
            return std::nullopt;
        const std::optional<TextMatch> found = nextCandidateIn(text, from);
        pass(progress, (found ? found->start : text.size()) - from);
        return found;
    }
    // A piece at a time, each seen with a little of the next one, where a match
    // that starts in it may end (a letter of another case can take two units).
    const qsizetype reach = 2 * m_query.pattern.size();
    for (qsizetype start = from; start < text.size();) {
        if (isCancelled(progress))
            return std::nullopt;
        const qsizetype pieceEnd = characterStartAt(text, qMin(text.size(), start + Chunk));
        const qsizetype seenEnd = characterStartAt(text, qMin(text.size(), pieceEnd + reach));
        const std::optional<TextMatch> found = nextCandidateIn(QStringView(text).first(seenEnd), start);
        if (found && found->start < pieceEnd) {
            pass(progress, found->start - start);
            return found;
        }
        pass(progress, pieceEnd - start);
        start = pieceEnd;
    }
    return std::nullopt;
}

std::optional<TextMatch> TextSearch::forwardFrom(const QString &text, qsizetype from, SearchProgress *progress) const
{
    // A match that is empty or cuts a character is passed over, one unit on.
    for (qsizetype at = from; at <= text.size();) {
        const std::optional<TextMatch> found = nextCandidate(text, at, progress);
        if (!found)
            return std::nullopt;
        if (found->length > 0 && IsCharacterBoundary(text, found->start) && IsCharacterBoundary(text, found->end()))
            return found;
        at = found->start + 1;
        if (isLowSurrogateAt(text, at))
            ++at;
    }
    return std::nullopt;
}

std::optional<TextMatch> TextSearch::lastCandidate(const QString &text, qsizetype before, SearchProgress *progress) const
{
    if (!m_query.regularExpression) {
        // A piece at a time, backwards; each piece holds the matches that end in it.
        const qsizetype length = m_query.pattern.size();
        const Qt::CaseSensitivity cs = m_query.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        for (qsizetype end = before; end >= length;) {
            if (isCancelled(progress))
                return std::nullopt;
            const qsizetype pieceStart = qMax<qsizetype>(0, end - length - Chunk);
            const qsizetype at =
                QStringView(text).sliced(pieceStart, end - pieceStart).lastIndexOf(m_query.pattern, end - length - pieceStart, cs);
            if (at >= 0) {
                pass(progress, end - (pieceStart + at + length));
                return TextMatch{pieceStart + at, length, {}};
            }
            if (pieceStart == 0) {
                pass(progress, end);
                break;
            }
            pass(progress, end - (pieceStart + length - 1));
            end = pieceStart + length - 1;
        }
        return std::nullopt;
    }
    // An expression is searched forwards only: the last good match that ends in time.
    std::optional<TextMatch> last;
    for (const TextMatch &match : findAll(text, progress)) {
        if (match.end() > before)
            break;
        if (match.length > 0)
            last = match;
    }
    return last;
}

std::optional<TextMatch> TextSearch::backwardFrom(const QString &text, qsizetype before, SearchProgress *progress) const
{
    if (m_query.regularExpression)
        return lastCandidate(text, before, progress); // findAll has checked the boundaries
    for (qsizetype end = before; end > 0;) {
        const std::optional<TextMatch> found = lastCandidate(text, end, progress);
        if (!found)
            return std::nullopt;
        if (IsCharacterBoundary(text, found->start) && IsCharacterBoundary(text, found->end()))
            return found;
        end = found->end() - 1;
    }
    return std::nullopt;
}

std::optional<TextMatch> TextSearch::find(const QString &text, qsizetype from, SearchDirection direction,
                                          SearchProgress *progress) const
{
    if (!isValid())
        return std::nullopt;
    from = qBound<qsizetype>(0, from, text.size());
    if (direction == SearchDirection::Forward) {
        if (std::optional<TextMatch> found = forwardFrom(text, from, progress))
            return found;
        return m_query.wrapAround && from > 0 ? forwardFrom(text, 0, progress) : std::nullopt;
    }
    if (std::optional<TextMatch> found = backwardFrom(text, from, progress))
        return found;
    return m_query.wrapAround && from < text.size() ? backwardFrom(text, text.size(), progress) : std::nullopt;
}

std::optional<TextMatch> TextSearch::matchAt(const QString &text, qsizetype start, qsizetype length) const
{
    if (!isValid() || length <= 0 || start < 0 || start + length > text.size())
        return std::nullopt;
    if (!m_query.regularExpression) {
        const bool same = QStringView(text).sliced(start, length).compare(
                              m_query.pattern, m_query.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive)
                          == 0;
        return same ? std::optional<TextMatch>(TextMatch{start, length, {}}) : std::nullopt;
    }
    const QRegularExpressionMatch found = m_expression.match(text, start, QRegularExpression::NormalMatch,
                                                             Unchecked | QRegularExpression::AnchorAtOffsetMatchOption);
    if (!found.hasMatch() || found.capturedLength() != length)
        return std::nullopt;
    return TextMatch{start, length, found.capturedTexts().mid(0, 10)};
}

QList<TextMatch> TextSearch::findAll(const QString &text, SearchProgress *progress) const
{
    QList<TextMatch> matches;
    if (!isValid())
        return matches;
    const auto whole = [&text](qsizetype start, qsizetype end) {
        return IsCharacterBoundary(text, start) && IsCharacterBoundary(text, end);
    };
    if (m_query.regularExpression) {
        QRegularExpressionMatchIterator each = m_expression.globalMatch(text, 0, QRegularExpression::NormalMatch, Unchecked);
        qsizetype reached = 0;
        while (!isCancelled(progress) && each.hasNext()) {
            const QRegularExpressionMatch found = each.next();
            pass(progress, found.capturedEnd() - reached);
            reached = found.capturedEnd();
            if (whole(found.capturedStart(), found.capturedEnd()))
                matches.append({found.capturedStart(), found.capturedLength(), groupsOf(found)});
        }
        pass(progress, text.size() - reached);
    } else {
        for (qsizetype at = 0;;) {
            const std::optional<TextMatch> found = nextCandidate(text, at, progress);
            if (!found)
                break;
            if (whole(found->start, found->end())) {
                matches.append(*found);
                at = found->end();
            } else {
                at = characterStartAt(text, found->start + 1);
            }
        }
    }
    return isCancelled(progress) ? QList<TextMatch>() : matches;
}

QString TextSearch::replacementFor(const TextMatch &match, const QString &replacement) const
{
    if (!m_query.regularExpression || !replacement.contains(u'\\'))
        return replacement;
    QString result;
    result.reserve(replacement.size());
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement.at(i);
        if (c != u'\\' || i + 1 == replacement.size()) {
            result += c;
            continue;
        }
        const QChar next = replacement.at(++i);
        if (next.isDigit() && next.unicode() <= u'9') {
            const qsizetype group = next.unicode() - u'0';
            if (group < match.groups.size())
                result += match.groups.at(group);
        } else if (next == u'n') {
            result += u'\n';
        } else if (next == u't') {
            result += u'\t';
        } else if (next == u'\\') {
            result += u'\\';
        } else {
            result += c;
            result += next;
        }
    }
    return result;
}
