/*
 * Gives typed access to one INI file through a QSettings made in the constructor. Reads ask for a
 * null QVariant as the fallback, which tells a missing key from a stored value before any
 * conversion.
 */
#include "config/VcConfigure.h"

#include "config/VcFileUtils.h"

#include <QSettings>
#include <QVariant>

VcConfigure::VcConfigure(QObject *parent) : QObject(parent)
{
    // configureFolder() also creates the folder when it is missing, so the file has somewhere to
    // be written.
    const QString path = QString("%1/configure.ini").arg(VcFileUtils::configureFolder());
    settings = new QSettings(path, QSettings::IniFormat, this);
}

void VcConfigure::setInt(const QString &key, int value)
{
    settings->setValue(key, QVariant(value));
}

int VcConfigure::getInt(const QString &key, int defaultValue)
{
    const QVariant value = settings->value(key, QVariant());
    if (value.isNull())
        return defaultValue;
    bool ok = false;
    // Text from the file is parsed here: "12" gives 12, "fast" leaves ok false.
    const int number = value.toInt(&ok);
    return ok ? number : defaultValue;
}

void VcConfigure::setString(const QString &key, const QString &value)
{
    settings->setValue(key, QVariant(value));
}

QString VcConfigure::getString(const QString &key, const QString &defaultValue)
{
    const QVariant value = settings->value(key, QVariant());
    if (value.isNull())
        return defaultValue;
    return value.toString();
}

bool VcConfigure::hasValue(const QString &key)
{
    return !settings->value(key, QVariant()).isNull();
}

#include "moc_VcConfigure.cpp"
