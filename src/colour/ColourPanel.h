#pragma once

#include "video/ColourAdjust.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;

// The small window for brightness, contrast and gamma (night clips): a slider each and a
// button back to neutral. Its values hold for the session, not in the settings: a driver
// sets them for one night's drive. Emits changed() with each move.
class ColourPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ColourPanel(QWidget *parent = nullptr);

    ColourAdjust adjust() const;
    // Moves the sliders (without a changed() for each) and emits changed() once.
    void setAdjust(const ColourAdjust &adjust);
    void retranslate();

    // For tests.
    QSlider *brightnessSlider() const { return m_brightness; }
    QSlider *contrastSlider() const { return m_contrast; }
    QSlider *gammaSlider() const { return m_gamma; }
    QPushButton *resetButton() const { return m_reset; }

signals:
    void changed(const ColourAdjust &adjust);

private:
    void showValues();

    QLabel *m_brightnessLabel, *m_contrastLabel, *m_gammaLabel;
    QLabel *m_brightnessValue, *m_contrastValue, *m_gammaValue;
    QSlider *m_brightness, *m_contrast, *m_gamma; // hundredths
    QPushButton *m_reset;
    bool m_setting = false;
};
