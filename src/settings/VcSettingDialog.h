#pragma once

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class VcConfigure;
class VcSettingDelegate;

// The settings window: map provider, speed unit, GPS datum correction, language and how the
// date and time of a fix are shown. There is
// no OK or Cancel: each change is stored the moment it is made and then reported to the
// delegate; closing keeps everything.
class VcSettingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit VcSettingDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~VcSettingDialog() override;

    // Not owned; may be null, and changes are then only stored.
    void setDelegate(VcSettingDelegate *delegate);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private slots:
    void onCheckMap();
    void onCheckSpeed();
    void onCheckGPS();
    void onSelectedLanguageIndex(int index);
    void onSelectedTimeDisplay(int index);
    void onChooseMapTiles();
    void onClearMapTiles();
    void onCheckMirror();
    void onChooseExportFolder();

private:
    void loadSettings();
    void retranslate();
    void showMapTiles();

    VcSettingDelegate *delegate = nullptr;
    VcConfigure *configure = nullptr; // owned; created by loadSettings()
    QLabel *titleLabel;
    QLabel *languageLabel;
    QComboBox *languageList;
    QLabel *mapLabel;
    // The six options share one parent; the groups keep each pair exclusive on its own.
    QButtonGroup *mapGroup;
    QRadioButton *baiduOption;
    QRadioButton *googleOption;
    QLabel *speedLabel;
    QButtonGroup *speedGroup;
    QRadioButton *kmhOption;
    QRadioButton *mphOption;
    QLabel *correctionLabel;
    QButtonGroup *correctionGroup;
    QRadioButton *correctionOnOption;
    QRadioButton *correctionOffOption;
    QStringList languageNames; // in list order
    QLabel *timeLabel;
    QPushButton *closeButton;
    QComboBox *timeList; // the "TimeDisplay" setting: local zone, UTC, camera clock as local
    QLabel *tilesLabel;
    QPushButton *tilesButton; // the "MapTiles" setting's file, or online; a click chooses one
    QPushButton *tilesClear;  // back to the online tiles
    QLabel *mirrorLabel;
    QCheckBox *mirrorOption; // the "MirrorSideCameras" setting
    QLabel *exportFolderLabel;
    QPushButton *exportFolderButton; // the "ExportFolder" setting; a click chooses one
    QPushButton *exportFolderClear;  // back to the videos folder
    QLabel *aroundLabel;
    QSpinBox *beforeSpin; // "ExportBefore", "ExportAfter": seconds around a moment exported
    QSpinBox *afterSpin;
    void showExportFolder();
};
