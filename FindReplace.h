#pragma once

#include "editing/DocumentSearch.h"

#include <QObject>
#include <QTextCursor>

#include <functional>

class FindDialog;
class QPlainTextEdit;
class QStatusBar;
class ReplaceDialog;

// 検索, 置換, 次を検索, 前を検索 and 行へ移動 over a text area: the modeless
// dialogs, the last search, and what the user sees and hears of each result (the
// match selected, a message in the status bar, a cue).
class FindReplace : public QObject
{
    Q_OBJECT

public:
    using CuePlayer = std::function<void(int cue)>;

    FindReplace(QPlainTextEdit *memo, QStatusBar *statusBar, CuePlayer playCue, QWidget *dialogParent);

    void showFind();
    void showReplace();
    // 次を検索 and 前を検索 with the last search; before any, they ask for one.
    void findAgain(SearchDirection direction);
    void showGoTo();

    // The last search, over the text area's document.
    DocumentSearch *Search = nullptr;
    // Built when first asked for.
    FindDialog *FindDialog1 = nullptr;
    ReplaceDialog *ReplaceDialog1 = nullptr;

private:
    QString selectedLineText() const;
    void findText(const SearchQuery &query, SearchDirection direction, QWidget *asking);
    void replaceText(const SearchQuery &query, const QString &replacement);
    void replaceAllText(const SearchQuery &query, const QString &replacement);
    // Takes query for the searches to come; false (the reason shown in the
    // dialog that asked) when it cannot be used.
    bool takeQuery(const SearchQuery &query, QWidget *asking);
    void showMatch(const QTextCursor &match);
    void reportNotFound();

    QPlainTextEdit *m_memo;
    QStatusBar *m_statusBar;
    CuePlayer m_playCue;
    QWidget *m_dialogParent;
};
