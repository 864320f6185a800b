/*
 * Checks the typed line number on accepting and closes only on one within the line count given,
 * which lineNumber then returns.
 */
#include "GoToDialog.h"

#include "editing/LineNumbers.h"

GoToDialog::GoToDialog(int currentLine, int lineCount, QWidget *parent)
    : QDialog(parent)
    , m_lineCount(lineCount)
    , m_line(currentLine)
{
    setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ErrorText->hide();
    LineText->setText(QString::number(currentLine));
    LineText->selectAll();
    connect(GoButton, &QPushButton::clicked, this, &GoToDialog::accept);
}

void GoToDialog::accept()
{
    const std::optional<int> line = ParseLineNumber(LineText->text());
    // With 10 lines, 1 and 10 pass, while 0, 11 and text that yields no number are refused and the
    // dialog stays open.
    if (!line || *line < 1 || *line > m_lineCount) {
        ErrorText->setText(QStringLiteral("行番号は 1 から %1 までの数で指定してください。").arg(m_lineCount));
        ErrorText->show();
        LineText->setFocus();
        LineText->selectAll();
        return;
    }
    m_line = *line;
    QDialog::accept();
}
