#pragma once

#include "ui_About.h"

#include <QDialog>

// The About box: built hidden the first time it is shown, then kept for the
// whole run.
class TAboutBox : public QDialog, public Ui::TAboutBox
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void growToFitLabels(int margin);

    bool m_placed = false;
};

// The program's one About box, or null before it is first shown.
extern TAboutBox *AboutBox;
