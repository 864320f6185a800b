#pragma once

#include "ui_About.h"

#include <QDialog>

// The About box: built hidden at start-up and kept for the whole run.
class TAboutBox : public QDialog, public Ui::TAboutBox
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void growToFitLabels(int margin);

    bool m_placed = false;
};

// The program's one About box, or null before start-up built it.
extern TAboutBox *AboutBox;
