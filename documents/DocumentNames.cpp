/*
 * Takes paths and titles apart and builds them by string work alone, without touching the disk.
 * The path helpers build on one another: TxtEndingOf decides what StripTxt removes, and FileNameOf
 * finds the part that BaseNameOf strips and FolderOf leaves out. TitleFor and DocumentPartOf share
 * one ending, so that a title can be split again.
 */
#include "documents/DocumentNames.h"

namespace {

constexpr QLatin1String LowerTxt(".txt");
constexpr QLatin1String UpperTxt(".TXT");

bool IsSeparator(QChar c)
{
#ifdef Q_OS_WIN
    // Qt hands out "/" paths on Windows, so it separates there as well.
    return c == u'\\' || c == u':' || c == u'/';
#else
    return c == u'/';
#endif
}

const QString TitleEnding = QStringLiteral(" -- Clattern !");

} // namespace

QString TxtEndingOf(const QString &s)
{
    if (s.endsWith(LowerTxt, Qt::CaseSensitive))
        return QString(LowerTxt);
    if (s.endsWith(UpperTxt, Qt::CaseSensitive))
        return QString(UpperTxt);
    return QString();
}

QString StripTxt(const QString &s)
{
    return s.chopped(TxtEndingOf(s).size());
}

QString FileNameOf(const QString &path)
{
    // Scans back from the end; a path ending in a separator has an empty name.
    qsizetype start = path.size();
    while (start > 0 && !IsSeparator(path.at(start - 1)))
        --start;
    return path.mid(start);
}

QString BaseNameOf(const QString &path)
{
    return StripTxt(FileNameOf(path));
}

QString FolderOf(const QString &path)
{
    // For "/home/memo.txt" n is 14 - 8 - 1 = 5, giving "/home"; "/memo.txt" gives 0 and a bare
    // name -1, both an empty folder.
    const qsizetype n = path.size() - FileNameOf(path).size() - 1;
    return n < 1 ? QString() : path.left(n);
}

QString TitleFor(const QString &base, bool modified)
{
    return (modified ? QStringLiteral("*") : QString()) + base + TitleEnding;
}

QString DocumentPartOf(const QString &title)
{
    // Only the ending goes: the "*" of a modified title stays in the result.
    return title.endsWith(TitleEnding) ? title.chopped(TitleEnding.size()) : title;
}

QString NewDocumentName()
{
    return QStringLiteral("新規文章");
}

QString NewDocumentTitle()
{
    return TitleFor(NewDocumentName());
}

QString JoinParameters(const QStringList &parameters)
{
    QStringList pieces;
    for (const QString &parameter : parameters) {
        if (!parameter.isEmpty())
            pieces.append(parameter);
    }
    return pieces.join(u' ');
}

QString SaveTargetFor(const QString &documentName, const QString &ending)
{
    // The name and its ending were split from the file's own path: put back
    // together they are that file, whatever its ending.
    return documentName + ending;
}

QString SaveAsTargetFor(const QString &chosenPath)
{
    // Only the two exact spellings count, so "memo.md" becomes "memo.md.TXT" and "memo.Txt"
    // becomes "memo.Txt.TXT".
    if (TxtEndingOf(FileNameOf(chosenPath)).isEmpty())
        return chosenPath + UpperTxt;
    return chosenPath;
}
