/*
 * Shows three sliders for brightness, contrast and gamma and reports their values as one
 * ColourAdjust. The sliders hold the state, in whole hundredths: adjust() reads it from them and
 * setAdjust() writes it to them. A slider moved by the user updates the value labels and emits
 * changed, while setAdjust, which the reset button also uses, emits it once for all three.
 */
#include "colour/ColourPanel.h"

#include "settings/VcLanguage.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace {

// QSlider counts in whole numbers, so a value is stored times 100. Rounding matters: 0.29 * 100
// comes out just below 29 in floating point, and a plain cast would give 28.
QSlider *hundredths(QWidget *parent, const char *name, double low, double high, double value)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(int(std::lround(low * 100)), int(std::lround(high * 100)));
    slider->setValue(int(std::lround(value * 100)));
    // Steps of 0.05 and 0.10 in the real value.
    slider->setSingleStep(5);
    slider->setPageStep(10);
    slider->setMinimumWidth(180);
    // Keys stay with the player's window: its key table.
    slider->setFocusPolicy(Qt::NoFocus);
    return slider;
}

} // namespace

ColourPanel::ColourPanel(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setObjectName("colourPanel");
    // A default ColourAdjust gives the starting positions, the same values the reset button sets.
    const ColourAdjust neutral;
    using C = ColourAdjust;
    m_brightness = hundredths(this, "brightnessSlider", C::kMinBrightness, C::kMaxBrightness,
                              neutral.brightness);
    m_contrast =
        hundredths(this, "contrastSlider", C::kMinContrast, C::kMaxContrast, neutral.contrast);
    m_gamma = hundredths(this, "gammaSlider", C::kMinGamma, C::kMaxGamma, neutral.gamma);
    m_brightnessLabel = new QLabel(this);
    m_contrastLabel = new QLabel(this);
    m_gammaLabel = new QLabel(this);
    m_brightnessValue = new QLabel(this);
    m_contrastValue = new QLabel(this);
    m_gammaValue = new QLabel(this);
    m_reset = new QPushButton(this);
    m_reset->setObjectName("colourResetButton");
    m_reset->setFocusPolicy(Qt::NoFocus);
    auto *grid = new QGridLayout(this);
    const QVector<std::tuple<QLabel *, QSlider *, QLabel *>> rows{
        {m_brightnessLabel, m_brightness, m_brightnessValue},
        {m_contrastLabel, m_contrast, m_contrastValue},
        {m_gammaLabel, m_gamma, m_gammaValue}};
    for (int row = 0; row < rows.size(); ++row) {
        grid->addWidget(std::get<0>(rows[row]), row, 0);
        grid->addWidget(std::get<1>(rows[row]), row, 1);
        std::get<2>(rows[row])->setMinimumWidth(36);
        grid->addWidget(std::get<2>(rows[row]), row, 2);
        // Connected after the starting values are set, so building the panel emits nothing. The
        // labels follow in any case; changed is held back while setAdjust is at work.
        connect(std::get<1>(rows[row]), &QSlider::valueChanged, this, [this] {
            showValues();
            if (!m_setting)
                emit changed(adjust());
        });
    }
    grid->addWidget(m_reset, int(rows.size()), 0, 1, 3, Qt::AlignRight);
    connect(m_reset, &QPushButton::clicked, this, [this] { setAdjust(ColourAdjust()); });
    retranslate();
    showValues();
}

ColourAdjust ColourPanel::adjust() const
{
    return ColourAdjust{m_brightness->value() / 100.0, m_contrast->value() / 100.0,
                        m_gamma->value() / 100.0};
}

void ColourPanel::setAdjust(const ColourAdjust &value)
{
    // Limited first, so the sliders get values within their ranges.
    const ColourAdjust bounded = value.bounded();
    // Without this flag each slider that moves would emit changed, the first ones with a mix of
    // new and old values.
    m_setting = true;
    m_brightness->setValue(int(std::lround(bounded.brightness * 100)));
    m_contrast->setValue(int(std::lround(bounded.contrast * 100)));
    m_gamma->setValue(int(std::lround(bounded.gamma * 100)));
    m_setting = false;
    // Sent even if no slider moved. It carries the values as the sliders hold them, so 1.234 is
    // reported as 1.23.
    emit changed(adjust());
}

void ColourPanel::showValues()
{
    const ColourAdjust a = adjust();
    // Brightness is shown with its sign, as in "+0.10"; the other two go without a plus.
    m_brightnessValue->setText(QString::asprintf("%+.2f", a.brightness));
    m_contrastValue->setText(QString::asprintf("%.2f", a.contrast));
    m_gammaValue->setText(QString::asprintf("%.2f", a.gamma));
}

// To be called again after a change of language; the numbers are left to showValues.
void ColourPanel::retranslate()
{
    setWindowTitle(VcLanguage::translate("colour_title"));
    m_brightnessLabel->setText(VcLanguage::translate("colour_brightness"));
    m_contrastLabel->setText(VcLanguage::translate("colour_contrast"));
    m_gammaLabel->setText(VcLanguage::translate("colour_gamma"));
    m_reset->setText(VcLanguage::translate("colour_reset"));
}

#include "moc_ColourPanel.cpp"
