#pragma once

#include <QObject>
#include <QString>

class QSettings;

// The settings store: "configure.ini" in the configure folder, in INI format, all keys at the
// top level. Every user opens its own short-lived instance; destruction writes pending
// changes. GUI thread only.
class VcConfigure : public QObject
{
    Q_OBJECT
public:
    explicit VcConfigure(QObject *parent = nullptr);

    void setInt(const QString &key, int value);
    // The default when the key is missing or its text is not a number.
    int getInt(const QString &key, int defaultValue);
    void setString(const QString &key, const QString &value);
    // The default when the key is missing, else the stored value as text.
    QString getString(const QString &key, const QString &defaultValue);
    bool hasValue(const QString &key);

private:
    QSettings *settings; // child of this object
};
