#pragma once

#include "ui_GoToDialog.h"

#include <QDialog>

// The 行へ移動 dialog: a line number, refused below the field (with the range
// allowed) unless the text has that line.
class GoToDialog : public QDialog, public Ui::GoToDialog
{
    Q_OBJECT

public:
    GoToDialog(int currentLine, int lineCount, QWidget *parent = nullptr);

    int lineNumber() const { return m_line; }

    void accept() override;

private:
    int m_lineCount;
    int m_line;
};
