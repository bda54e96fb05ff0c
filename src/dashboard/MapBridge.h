#pragma once

#include <QObject>

// What a map page may say to the player, through the page's web channel as "player": only the
// point of the route a user clicked. Everything else goes the other way, as script calls.
class MapBridge : public QObject
{
    Q_OBJECT
    // The words the page shows when it has no tiles, in the interface's language.
    Q_PROPERTY(QString noTilesText READ noTilesText NOTIFY noTilesTextChanged)
    // The words beside a place that is the car's estimate, not a fix.
    Q_PROPERTY(QString estimateText READ estimateText NOTIFY estimateTextChanged)
public:
    using QObject::QObject;

    QString noTilesText() const { return m_noTilesText; }
    void setNoTilesText(const QString &text)
    {
        if (text == m_noTilesText)
            return;
        m_noTilesText = text;
        emit noTilesTextChanged();
    }

    QString estimateText() const { return m_estimateText; }
    void setEstimateText(const QString &text)
    {
        if (text == m_estimateText)
            return;
        m_estimateText = text;
        emit estimateTextChanged();
    }

    // From the page: the route's point nearest to a click on it.
    Q_INVOKABLE void routeClicked(int index)
    {
        if (index >= 0)
            emit pointClicked(index);
    }

signals:
    void pointClicked(int index);
    void noTilesTextChanged();
    void estimateTextChanged();

private:
    QString m_noTilesText = QStringLiteral("No map tiles: offline");
    QString m_estimateText = QStringLiteral("Estimated place");
};
