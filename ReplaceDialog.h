#pragma once

#include "editing/SearchQuery.h"
#include "ui_ReplaceDialog.h"

#include <QDialog>

// The 置換 dialog, modeless: the text to find and how, what replaces it,
// 次を検索, 置換して次に and すべて置換.
class ReplaceDialog : public QDialog, public Ui::ReplaceDialog
{
    Q_OBJECT

public:
    explicit ReplaceDialog(QWidget *parent = nullptr);

    void start(const QString &startText);
    SearchQuery query() const;
    void setQuery(const SearchQuery &query);
    QString replacement() const { return ReplaceText->text(); }
    void showError(const QString &message);

signals:
    void findRequested(const SearchQuery &query, SearchDirection direction);
    void replaceRequested(const SearchQuery &query, const QString &replacement);
    void replaceAllRequested(const SearchQuery &query, const QString &replacement);
};
