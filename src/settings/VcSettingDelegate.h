#pragma once

#include <QString>

// Receiver of the settings dialog's reports. Each operation runs right after the new value
// has been stored, so a receiver may read it back from its own VcConfigure.
class VcSettingDelegate
{
public:
    virtual ~VcSettingDelegate() = default;

    // 1 = Baidu map, 2 = Google map.
    virtual void onMapChanged(int map) = 0;
    // The language name, the stem of its language file ("german").
    virtual void onLanguageChanged(const QString &language) = 0;
    // 0 = km/h, 1 = mph.
    virtual void onSpeedUnitChanged(int unit) = 0;
    // 1 = correction on, 0 = off.
    virtual void onGPSCorrectionChanged(int correction) = 0;
    // The MBTiles file the map is drawn from; empty: the online tiles.
    virtual void onMapTilesChanged(const QString &path) { Q_UNUSED(path); }
    // Side cameras (a car's repeaters) drawn mirrored, as in a side mirror.
    virtual void onMirrorSideCamerasChanged(bool mirrored) { Q_UNUSED(mirrored); }
};
