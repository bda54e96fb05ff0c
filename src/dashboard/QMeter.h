#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;
class QPropertyAnimation;

// A circular analogue gauge that paints itself: scale arc with ticks and labels, needle,
// optional threshold, valid and warning bands, units and label captions and a digital
// read-out. The value is clamped into the scale and tracked against the threshold.
class QMeter : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue)
    Q_PROPERTY(double minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(double threshold READ threshold WRITE setThreshold)
    Q_PROPERTY(int precision READ precision WRITE setPrecision)
    Q_PROPERTY(int precisionNumeric READ precisionNumeric WRITE setPrecisionNumeric)
    Q_PROPERTY(QString units READ units WRITE setUnits)
    Q_PROPERTY(QString label READ label WRITE setLabel)
    Q_PROPERTY(int steps READ steps WRITE setSteps)
    Q_PROPERTY(double startAngle READ startAngle WRITE setStartAngle)
    Q_PROPERTY(double endAngle READ endAngle WRITE setEndAngle)
    Q_PROPERTY(QColor foreground READ foreground WRITE setForeground)
    Q_PROPERTY(QColor background READ background WRITE setBackground)
    Q_PROPERTY(bool enableThreshold READ enableThreshold WRITE setThresholdEnabled)
    Q_PROPERTY(double beginValidValue READ beginValidValue WRITE setBeginValidValue)
    Q_PROPERTY(double endValidValue READ endValidValue WRITE setEndValidValue)
    Q_PROPERTY(bool enableValidWindow READ enableValidWindow WRITE setEnableValidWindow)
    Q_PROPERTY(double beginWarningValue READ beginWarningValue WRITE setBeginWarningValue)
    Q_PROPERTY(double endWarningValue READ endWarningValue WRITE setEndWarningValue)
    Q_PROPERTY(bool enableWarningWindow READ enableWarningWindow WRITE setEnableWarningWindow)
    Q_PROPERTY(
        bool enableNumericIndicator READ enableNumericIndicator WRITE setNumericIndicatorEnabled)

public:
    // Codes of errorSignal().
    enum ErrorCode
    {
        MaxNotAboveMin = 1,      // setMaxValue refused
        ThresholdOutOfRange = 3, // setThreshold refused
        ValueOutOfRange = 8,     // setValue clamped
    };

    explicit QMeter(QWidget *parent = nullptr);
    ~QMeter() override;

    double value() const { return m_value; }
    double minValue() const { return m_minValue; }
    double maxValue() const { return m_maxValue; }
    double threshold() const { return m_threshold; }
    int precision() const { return m_precision; }
    int precisionNumeric() const { return m_precisionNumeric; }
    QString units() const { return m_units; }
    QString label() const { return m_label; }
    int steps() const { return m_steps; }
    double startAngle() const { return m_startAngle; }
    double endAngle() const { return m_endAngle; }
    QColor foreground() const { return m_foreground; }
    QColor background() const { return m_background; }
    bool enableThreshold() const { return m_enableThreshold; }
    double beginValidValue() const { return m_beginValidValue; }
    double endValidValue() const { return m_endValidValue; }
    bool enableValidWindow() const { return m_enableValidWindow; }
    double beginWarningValue() const { return m_beginWarningValue; }
    double endWarningValue() const { return m_endWarningValue; }
    bool enableWarningWindow() const { return m_enableWarningWindow; }
    bool enableNumericIndicator() const { return m_enableNumericIndicator; }

    // True while the value is above the threshold; changes only inside setValue().
    bool isAlarmOn() const { return m_alarm; }

    // The angle (degrees, counter-clockwise from 3 o'clock) at which a value sits on the scale.
    double angleOf(double v) const;
    // The texts of the scale labels, from the minimum to the maximum.
    QStringList scaleLabels() const;
    // The text of the digital read-out for the current value.
    QString numericText() const;
    // The needle's drawn angle: the value's angle cut toward zero to whole degrees.
    int needleAngle() const;

signals:
    void errorSignal(int code);
    void thresholdAlarm(bool on);

public slots:
    void setValue(double value);
    void setValue(int value);
    void setMinValue(double value);
    void setMinValue(int value);
    void setMaxValue(double value);
    void setMaxValue(int value);
    void setThreshold(double value);
    void setThreshold(int value);
    void setPrecision(int precision);
    void setPrecisionNumeric(int precision);
    void setUnits(QString units);
    void setLabel(QString label);
    void setSteps(int steps);
    void setStartAngle(double angle);
    void setEndAngle(double angle);
    void setForeground(QColor color);
    void setBackground(QColor color);
    void setThresholdEnabled(bool enable);
    void setNumericIndicatorEnabled(bool enable);
    void setValueWithSpringEffect(int value);
    void setBeginValidValue(double value);
    void setEndValidValue(double value);
    void setEnableValidWindow(bool enable);
    void setBeginWarningValue(double value);
    void setEndWarningValue(double value);
    void setEnableWarningWindow(bool enable);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The scale intervals drawn: steps, with a bound.
    int drawnSteps() const;
    void drawFace(QPainter &p);
    void drawGlass(QPainter &p);
    void drawTicks(QPainter &p);
    void drawScaleLabels(QPainter &p);
    void drawUnits(QPainter &p);
    void drawThresholdBand(QPainter &p);
    void drawWindow(QPainter &p, double begin, double end, const QColor &color);
    void drawNeedle(QPainter &p);
    void drawNumericIndicator(QPainter &p);
    void drawLabel(QPainter &p);
    void drawRim(QPainter &p);

    double m_value = 0;
    double m_maxValue = 100;
    double m_minValue = 0;
    int m_precision = 0;
    int m_precisionNumeric = 0;
    QString m_units = QStringLiteral("Km/h");
    QString m_label = QStringLiteral("Speed");
    int m_steps = 10;
    double m_startAngle = 225;
    double m_endAngle = -45;
    double m_threshold = 80;
    bool m_alarm = false;
    bool m_enableValidWindow = false;
    double m_beginValidValue = 40;
    double m_endValidValue = 50;
    bool m_enableWarningWindow = false;
    double m_beginWarningValue = 30;
    double m_endWarningValue = 60;
    bool m_enableThreshold = true;
    bool m_enableNumericIndicator = true;
    QColor m_foreground = QColor(0xff, 0xff, 0x00);
    QColor m_background = QColor(0x00, 0x00, 0x00);
    QPropertyAnimation *m_animation; // child of this gauge, kept alive between movements
};
