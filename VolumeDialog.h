#pragma once

#include "ui_VolumeDialog.h"

#include <QDialog>

// The 音量 dialog: a slider from 0 to 100 % with its value shown beside it, and
// OK / キャンセル. Whoever shows it applies the volume as it changes and keeps or
// restores it by the answer.
class VolumeDialog : public QDialog, public Ui::VolumeDialog
{
    Q_OBJECT

public:
    explicit VolumeDialog(int percent, QWidget *parent = nullptr);

    int volumePercent() const { return VolumeSlider->value(); }

signals:
    // Each new value; while the slider is dragged, only where it is let go.
    void volumeChanged(int percent);
};
