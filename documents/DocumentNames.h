#pragma once

#include <QString>
#include <QStringList>

// How a document's path becomes its name, its title and the file it is saved to.
// Every comparison is exact: nothing is trimmed or case-folded.

// s without a final ".txt" or ".TXT" (other spellings such as ".Txt" stay).
QString StripTxt(const QString &s);
// The ending StripTxt removes from s, or "" when it removes nothing.
QString TxtEndingOf(const QString &s);

QString FileNameOf(const QString &path);
QString BaseNameOf(const QString &path);
// The folder part of path without its final separator; "" for a bare name.
QString FolderOf(const QString &path);

// The window's title for a document; a modified one is marked with a leading
// "*", as the notepad does.
QString TitleFor(const QString &base, bool modified = false);
// The document's part of a title made by TitleFor: TitleFor(base) gives base.
QString DocumentPartOf(const QString &title);
QString NewDocumentTitle();
QString NewDocumentName();

// The command-line parameters as the one path they spell when a path with
// blanks arrives split into pieces.
QString JoinParameters(const QStringList &parameters);

// The file Save writes for a document opened as documentName with ending
// stripped from it: the document's own file, so "memo.md" stays "memo.md".
QString SaveTargetFor(const QString &documentName, const QString &ending);
// The file Save As writes when the user chose chosenPath.
QString SaveAsTargetFor(const QString &chosenPath);
