/*
 * Turns the replace form's fields into signals: a button click reads the query, and for the two
 * replacing buttons the replacement text, as they stand at that moment, and leaves the searching
 * to whoever is connected.
 */
#include "ReplaceDialog.h"

#include "FindDialog.h"

ReplaceDialog::ReplaceDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ErrorText->hide();
    const auto enableButtons = [this] {
        const bool someText = !FindText->text().isEmpty();
        FindNextButton->setEnabled(someText);
        ReplaceButton->setEnabled(someText);
        ReplaceAllButton->setEnabled(someText);
    };
    // textChanged comes only with a change, so the buttons are set once by hand to match the field
    // as the form was built.
    enableButtons();
    connect(FindText, &QLineEdit::textChanged, this, enableButtons);
    connect(FindNextButton, &QPushButton::clicked, this, [this] { emit findRequested(query(), SearchDirection::Forward); });
    connect(ReplaceButton, &QPushButton::clicked, this, [this] { emit replaceRequested(query(), replacement()); });
    connect(ReplaceAllButton, &QPushButton::clicked, this, [this] { emit replaceAllRequested(query(), replacement()); });
}

void ReplaceDialog::start(const QString &startText)
{
    StartDialog(*this, startText);
}

SearchQuery ReplaceDialog::query() const
{
    return QueryFromFields(*this);
}

void ReplaceDialog::setQuery(const SearchQuery &query)
{
    ShowQueryInFields(*this, query);
}

void ReplaceDialog::showError(const QString &message)
{
    ShowErrorInFields(*this, message);
}
