#pragma once

#include "editing/SearchQuery.h"
#include "ui_FindDialog.h"

#include <QDialog>

// The 検索 dialog, modeless: the text to find and how, 次を検索 and 前を検索.
// Whoever shows it searches when asked and reports a query it cannot use.
class FindDialog : public QDialog, public Ui::FindDialog
{
    Q_OBJECT

public:
    explicit FindDialog(QWidget *parent = nullptr);

    // Shows the dialog in front with its text ready to type over: startText
    // when there is one, else the text of the last time.
    void start(const QString &startText);
    SearchQuery query() const;
    void setQuery(const SearchQuery &query);
    // Why the query cannot be used, below the fields; empty to clear it.
    void showError(const QString &message);

signals:
    void findRequested(const SearchQuery &query, SearchDirection direction);
};

// The search fields as both dialogs hold them.
template<typename Fields>
SearchQuery QueryFromFields(const Fields &fields)
{
    SearchQuery query;
    query.pattern = fields.FindText->text();
    query.caseSensitive = fields.CaseSensitiveBox->isChecked();
    query.regularExpression = fields.RegularExpressionBox->isChecked();
    query.wrapAround = fields.WrapAroundBox->isChecked();
    return query;
}

template<typename Fields>
void ShowQueryInFields(Fields &fields, const SearchQuery &query)
{
    fields.FindText->setText(query.pattern);
    fields.CaseSensitiveBox->setChecked(query.caseSensitive);
    fields.RegularExpressionBox->setChecked(query.regularExpression);
    fields.WrapAroundBox->setChecked(query.wrapAround);
}

template<typename Fields>
void ShowErrorInFields(Fields &fields, const QString &message)
{
    fields.ErrorText->setText(message);
    fields.ErrorText->setVisible(!message.isEmpty());
}

template<typename Dialog>
void StartDialog(Dialog &dialog, const QString &startText)
{
    if (!startText.isEmpty())
        dialog.FindText->setText(startText);
    ShowErrorInFields(dialog, QString());
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    dialog.FindText->setFocus();
    dialog.FindText->selectAll();
}
