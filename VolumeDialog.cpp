/*
 * Keeps the percent text in step with the slider, but holds volumeChanged back during a drag.
 */
#include "VolumeDialog.h"

VolumeDialog::VolumeDialog(int percent, QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    VolumeSlider->setValue(percent);
    // Read back from the slider, since setValue clamps percent to its range.
    VolumeText->setText(QStringLiteral("%1 %").arg(VolumeSlider->value()));
    connect(VolumeSlider, &QSlider::valueChanged, this, [this](int value) {
        VolumeText->setText(QStringLiteral("%1 %").arg(value));
        if (!VolumeSlider->isSliderDown())
            emit volumeChanged(value);
    });
    // Dragging from 20 to 40 emits once, here, with 40.
    connect(VolumeSlider, &QSlider::sliderReleased, this, [this] { emit volumeChanged(VolumeSlider->value()); });
}
