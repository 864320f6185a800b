/*
 * Turns button clicks into findRequested signals carrying the fields' current query, and leaves
 * the searching to whoever is connected. The field handling goes through the header's templates,
 * so the dialogs that share them treat the same fields alike.
 */
#include "FindDialog.h"

FindDialog::FindDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ErrorText->hide();
    const auto enableButtons = [this] {
        const bool someText = !FindText->text().isEmpty();
        FindNextButton->setEnabled(someText);
        FindPreviousButton->setEnabled(someText);
    };
    // textChanged has not fired yet, so this call disables the buttons while the field starts out
    // empty.
    enableButtons();
    connect(FindText, &QLineEdit::textChanged, this, enableButtons);
    connect(FindNextButton, &QPushButton::clicked, this, [this] { emit findRequested(query(), SearchDirection::Forward); });
    connect(FindPreviousButton, &QPushButton::clicked, this,
            [this] { emit findRequested(query(), SearchDirection::Backward); });
}

void FindDialog::start(const QString &startText)
{
    StartDialog(*this, startText);
}

SearchQuery FindDialog::query() const
{
    return QueryFromFields(*this);
}

void FindDialog::setQuery(const SearchQuery &query)
{
    ShowQueryInFields(*this, query);
}

void FindDialog::showError(const QString &message)
{
    ShowErrorInFields(*this, message);
}
