/*
 * Shows the stored settings in a dialog with fixed places and writes each change at once, so there
 * is nothing to confirm or to cancel. The constructor builds and connects the widgets, then loads
 * the stored values and sets the captions. After that a user's action runs a slot that reads the
 * widget and stores the value; map, language, speed unit, correction, tiles and mirroring are also
 * reported to the delegate, while the time display and the export settings are only stored. A
 * language change sets all translated captions again and fits their fonts anew.
 */
#include "settings/VcSettingDialog.h"

#include "config/ExportSettings.h"
#include "config/SpeedUnit.h"
#include "settings/ProgramLanguages.h"

#include "config/VcConfigure.h"
#include "settings/VcLanguage.h"
#include "settings/VcSettingDelegate.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace {

// The places are fixed, the texts come from the language files: "Geschwindigkeitseinheit"
// needs more than a 150 pixel label at the normal size. A text that does not fit is shown
// in a smaller font rather than cut off.
void fitFont(QWidget *widget, const QStringList &texts, int available)
{
    // Starting from the parent's font, not the widget's own, lets a caption grow back when a later
    // language has a shorter text. The widget must therefore have a parent.
    QFont font = widget->parentWidget()->font();
    const qreal smallest = 6;
    // The widest of the texts decides, so a list keeps one font size that suits whichever item is
    // current.
    auto widest = [&texts](const QFont &f) {
        const QFontMetrics metrics(f);
        int width = 0;
        for (const QString &text : texts)
            width = qMax(width, metrics.horizontalAdvance(text));
        return width;
    };
    // Goes down in half points: 9, 8.5, 8 and so on, until the text fits or 6 is reached; a text
    // still too wide at 6 stays that way. A font set in pixels has a point size of -1, so the loop
    // leaves it alone.
    while (font.pointSizeF() > smallest && widest(font) > available)
        font.setPointSizeF(qMax(smallest, font.pointSizeF() - 0.5));
    widget->setFont(font);
}

// Room for the caption of a radio button of the given width, after its indicator.
int optionTextWidth(const QRadioButton *option, int width)
{
    // The style says how much the round indicator and its gap take, as that differs between
    // platforms; 2 pixels more are kept free.
    const QStyle *style = option->style();
    return width - style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, option) -
           style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, option) - 2;
}

// Room for the current item's text in the closed list of the given size.
int listTextWidth(const QComboBox *list, const QSize &size)
{
    QStyleOptionComboBox option;
    option.initFrom(list);
    // The size is passed in rather than read from the list, because retranslate() first runs in
    // the constructor, before resizeEvent() has placed the list.
    option.rect = QRect(QPoint(0, 0), size);
    return list->style()
               ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list)
               .width() -
           4;
}

// These repeat the sizes resizeEvent() gives the labels, options and language list; change both
// together, or the captions are fitted to the wrong width.
const int kLabelWidth = 150;
const int kOptionWidth = 150;
const int kListWidth = 100;
const int kRowHeight = 30;

} // namespace

// The order matters: all widgets exist before loadSettings(), since selecting a stored language
// there can already run retranslate(), which touches nearly all of them.
VcSettingDialog::VcSettingDialog(QWidget *parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    titleLabel = new QLabel(this);
    languageLabel = new QLabel(this);
    languageList = new QComboBox(this);
    mapLabel = new QLabel(this);
    mapGroup = new QButtonGroup(this);
    baiduOption = new QRadioButton(this);
    googleOption = new QRadioButton(this);
    speedLabel = new QLabel(this);
    speedGroup = new QButtonGroup(this);
    kmhOption = new QRadioButton(this);
    mphOption = new QRadioButton(this);
    correctionLabel = new QLabel(this);
    correctionGroup = new QButtonGroup(this);
    correctionOnOption = new QRadioButton(this);
    correctionOffOption = new QRadioButton(this);
    timeLabel = new QLabel(this);
    // The dialog does not block the window: it is left with this button (or Escape).
    closeButton = new QPushButton(this);
    closeButton->setObjectName("closeButton");
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    timeList = new QComboBox(this);
    timeLabel->setObjectName("timeLabel");
    timeList->setObjectName("timeList");
    timeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    timeLabel->setStyleSheet("color:#ffffff");
    // Three empty rows, because setItemText() in retranslate() can only fill rows that exist. The
    // row number is the value stored as "TimeDisplay".
    for (int i = 0; i < 3; ++i)
        timeList->addItem(QString());
    tilesLabel = new QLabel(this);
    tilesLabel->setObjectName("tilesLabel");
    tilesLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tilesLabel->setStyleSheet("color:#ffffff");
    tilesButton = new QPushButton(this);
    tilesButton->setObjectName("tilesButton");
    tilesClear = new QPushButton(QStringLiteral("×"), this);
    tilesClear->setObjectName("tilesClear");
    mirrorLabel = new QLabel(this);
    mirrorLabel->setObjectName("mirrorLabel");
    mirrorLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mirrorLabel->setStyleSheet("color:#ffffff");
    mirrorOption = new QCheckBox(this);
    mirrorOption->setObjectName("mirrorOption");
    // Connected to clicked(), which setChecked() does not emit, so showing the stored state in
    // loadSettings() is not taken for a change.
    connect(mirrorOption, &QCheckBox::clicked, this, &VcSettingDialog::onCheckMirror);
    connect(tilesButton, &QPushButton::clicked, this, &VcSettingDialog::onChooseMapTiles);
    exportFolderLabel = new QLabel(this);
    exportFolderLabel->setObjectName("exportFolderLabel");
    exportFolderButton = new QPushButton(this);
    exportFolderButton->setObjectName("exportFolderButton");
    exportFolderClear = new QPushButton(QStringLiteral("×"), this);
    exportFolderClear->setObjectName("exportFolderClear");
    aroundLabel = new QLabel(this);
    aroundLabel->setObjectName("aroundLabel");
    beforeSpin = new QSpinBox(this);
    beforeSpin->setObjectName("exportBefore");
    afterSpin = new QSpinBox(this);
    afterSpin->setObjectName("exportAfter");
    for (QLabel *label : {exportFolderLabel, aroundLabel}) {
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setStyleSheet("color:#ffffff");
    }
    // Signs and seconds read in every language.
    beforeSpin->setPrefix(QStringLiteral("− "));
    afterSpin->setPrefix(QStringLiteral("+ "));
    for (QSpinBox *spin : {beforeSpin, afterSpin}) {
        // The spin box itself holds a value to 1-600 seconds: a stored 900 would show as 600.
        spin->setRange(1, 600);
        spin->setSuffix(QStringLiteral(" s"));
    }
    connect(exportFolderButton, &QPushButton::clicked, this,
            &VcSettingDialog::onChooseExportFolder);
    // An empty string stands for "no folder chosen"; showExportFolder() then shows what
    // exportFolder() answers and disables this button.
    connect(exportFolderClear, &QPushButton::clicked, this, [this] {
        configure->setString(kExportFolderKey, QString());
        showExportFolder();
    });
    connect(tilesClear, &QPushButton::clicked, this, &VcSettingDialog::onClearMapTiles);

    titleLabel->setObjectName("titleLabel");
    languageLabel->setObjectName("languageLabel");
    languageList->setObjectName("languageList");
    mapLabel->setObjectName("mapLabel");
    baiduOption->setObjectName("baiduOption");
    googleOption->setObjectName("googleOption");
    speedLabel->setObjectName("speedLabel");
    kmhOption->setObjectName("kmhOption");
    mphOption->setObjectName("mphOption");
    correctionLabel->setObjectName("correctionLabel");
    correctionOnOption->setObjectName("correctionOnOption");
    correctionOffOption->setObjectName("correctionOffOption");

    // The literals are joined at compile time, so DASHCAM_VERSION must be defined as a quoted
    // string.
    titleLabel->setText(QStringLiteral("V " DASHCAM_VERSION));

    for (QLabel *label : {titleLabel, languageLabel, mapLabel, speedLabel, correctionLabel})
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    titleLabel->setStyleSheet("color:#ffffff");
    languageLabel->setStyleSheet("color:#ffffff");
    speedLabel->setStyleSheet("color:#ffffff");
    correctionLabel->setStyleSheet("color:#ffffff");
    mapLabel->setStyleSheet("color:#ffffff;");

    // Radio buttons with the same parent exclude one another, so without the groups only one of
    // all six could be checked. The ids 0 and 1 are not the stored values: the slots look at the
    // buttons instead.
    mapGroup->addButton(baiduOption, 0);
    mapGroup->addButton(googleOption, 1);
    speedGroup->addButton(kmhOption, 0);
    speedGroup->addButton(mphOption, 1);
    correctionGroup->addButton(correctionOnOption, 0);
    correctionGroup->addButton(correctionOffOption, 1);

    languageList->clear();
    // Each language in its own words: a reader finds theirs whatever is loaded.
    for (const ProgramLanguage &language : programLanguages()) {
        // Both lists grow in step: a row of languageList is also the index of its file name in
        // languageNames. Sorting or filtering only one of them would store the wrong language.
        languageList->addItem(QString::fromUtf8(language.own));
        languageNames << QString::fromLatin1(language.file);
    }

    connect(baiduOption, &QRadioButton::clicked, this, &VcSettingDialog::onCheckMap);
    connect(googleOption, &QRadioButton::clicked, this, &VcSettingDialog::onCheckMap);
    connect(kmhOption, &QRadioButton::clicked, this, &VcSettingDialog::onCheckSpeed);
    connect(mphOption, &QRadioButton::clicked, this, &VcSettingDialog::onCheckSpeed);
    connect(correctionOnOption, &QRadioButton::clicked, this, &VcSettingDialog::onCheckGPS);
    connect(correctionOffOption, &QRadioButton::clicked, this, &VcSettingDialog::onCheckGPS);
    // Must come after the list is filled: adding the first item makes it current and emits this
    // signal, and the slot would then use configure before loadSettings() has created it.
    connect(languageList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VcSettingDialog::onSelectedLanguageIndex);
    // activated() comes only from the user's choice, so neither setCurrentIndex() in
    // loadSettings() nor new item texts store anything.
    connect(timeList, QOverload<int>::of(&QComboBox::activated), this,
            &VcSettingDialog::onSelectedTimeDisplay);

    resize(550, 380);
    loadSettings();
    // Needed even though the language slot sets the texts too: when the stored language is the
    // first row, the selection does not change and the slot does not run.
    retranslate();
    setStyleSheet("QDialog{background:#757575;border: 2px solid  white;}");
}

VcSettingDialog::~VcSettingDialog()
{
    // Created with new in loadSettings() and owned by the dialog; the delegate is not owned and is
    // left alone.
    delete configure;
}

void VcSettingDialog::setDelegate(VcSettingDelegate *delegate)
{
    // Set after construction, so loading the settings reports nothing. The receiver must outlive
    // its use here; with null the slots store but do not report.
    this->delegate = delegate;
}

// Meant to run once, from the constructor: each call creates another store and connects the spin
// boxes again.
void VcSettingDialog::loadSettings()
{
    configure = new VcConfigure;

    // The slots are connected already: selecting a stored language other than the first
    // stores it again and sets the texts, but reports nothing, the delegate being unset.
    const int position = languageNames.indexOf(configure->getString("Language", "english"));
    // A stored name that is not in the list shows the first row. That row is current already, so
    // no signal comes and the unknown name stays in the store.
    languageList->setCurrentIndex(position < 0 ? 0 : position);

    // Checking from code emits no clicked(), so nothing is written or reported here.
    if (configure->getInt("Map", 2) == 1)
        baiduOption->setChecked(true);
    else
        googleOption->setChecked(true);
    // Read through the shared helper, while onCheckSpeed() writes the "Speed" key directly.
    if (speedInMiles())
        mphOption->setChecked(true);
    else
        kmhOption->setChecked(true);
    if (configure->getInt("GPSCorrection", 0) != 0)
        correctionOnOption->setChecked(true);
    else
        correctionOffOption->setChecked(true);
    // Held to the three rows of the list: a stored 7 selects row 2, a stored -1 row 0.
    timeList->setCurrentIndex(qBound(0, configure->getInt("TimeDisplay", 0), 2));
    // Mirroring is on until the user turns it off: the default is 1, and any stored value but 0
    // counts as on.
    mirrorOption->setChecked(configure->getInt("MirrorSideCameras", 1) != 0);
    beforeSpin->setValue(exportSecondsBefore());
    afterSpin->setValue(exportSecondsAfter());
    // Connected after the stored values are shown: showing them writes nothing.
    connect(beforeSpin, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this](int v) { configure->setInt(kExportBeforeKey, v); });
    // Stores at each change, not at the end of the input: typing 15 into an emptied box stores 1
    // and then 15.
    connect(afterSpin, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this](int v) { configure->setInt(kExportAfterKey, v); });
}

void VcSettingDialog::showExportFolder()
{
    // Two values are needed: the stored choice, which may be empty, decides whether there is
    // something to clear; the folder in effect is what the button shows.
    const QString chosen = configure->getString(kExportFolderKey, QString());
    const QString folder = exportFolder();
    // A path that ends in a slash, such as "/", has no file name, so the whole path is shown
    // instead of an empty button.
    exportFolderButton->setText(
        QFileInfo(folder).fileName().isEmpty() ? folder : QFileInfo(folder).fileName());
    exportFolderButton->setToolTip(folder);
    exportFolderClear->setEnabled(!chosen.isEmpty());
}

void VcSettingDialog::onChooseExportFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, VcLanguage::translate("export_folder"), exportFolder());
    // Empty means the user cancelled; the folder chosen before is kept.
    if (folder.isEmpty())
        return;
    configure->setString(kExportFolderKey, folder);
    showExportFolder();
}

void VcSettingDialog::onCheckMirror()
{
    // The box has already changed when clicked() arrives, so this is the new state.
    const bool mirrored = mirrorOption->isChecked();
    configure->setInt("MirrorSideCameras", mirrored ? 1 : 0);
    if (delegate)
        delegate->onMirrorSideCamerasChanged(mirrored);
}

void VcSettingDialog::showMapTiles()
{
    // An empty path means online tiles. That caption is translated, which is why retranslate()
    // calls this as well; a file shows by its name, with the full path in the tool tip.
    const QString path = configure->getString("MapTiles", QString());
    tilesButton->setText(path.isEmpty() ? VcLanguage::translate("map_tiles_online")
                                        : QFileInfo(path).fileName());
    tilesButton->setToolTip(path);
    tilesClear->setEnabled(!path.isEmpty());
}

void VcSettingDialog::onChooseMapTiles()
{
    const QString path = QFileDialog::getOpenFileName(
        this, VcLanguage::translate("map_tiles_file"), QString(),
        VcLanguage::translate("map_tiles_file") + QStringLiteral(" (*.mbtiles)"));
    // Cancelling must not pass for an empty path, which would switch the map to the online tiles.
    if (path.isEmpty())
        return;
    configure->setString("MapTiles", path);
    showMapTiles();
    if (delegate)
        delegate->onMapTilesChanged(path);
}

void VcSettingDialog::onClearMapTiles()
{
    // Going back to the online tiles is stored and reported as an empty path, the same value
    // loadSettings() leaves for showMapTiles() to find when nothing was chosen.
    configure->setString("MapTiles", QString());
    showMapTiles();
    if (delegate)
        delegate->onMapTilesChanged(QString());
}

void VcSettingDialog::onSelectedTimeDisplay(int index)
{
    // Read by the panel when the dialog closes; no report of its own.
    if (index >= 0 && index <= 2)
        configure->setInt("TimeDisplay", index);
}

// In each slot the store comes first: the main window reads some settings back from its own
// VcConfigure while it handles the report.
void VcSettingDialog::onCheckMap()
{
    // Stored as 1 or 2, not as the group's ids 0 and 1; loadSettings() takes any value but 1 for
    // Google.
    const int map = googleOption->isChecked() ? 2 : 1;
    configure->setInt("Map", map);
    if (delegate)
        delegate->onMapChanged(map);
}

void VcSettingDialog::onCheckSpeed()
{
    const int unit = mphOption->isChecked() ? 1 : 0;
    configure->setInt("Speed", unit);
    if (delegate)
        delegate->onSpeedUnitChanged(unit);
}

void VcSettingDialog::onCheckGPS()
{
    // On is stored as 1, but loadSettings() accepts any value other than 0 as on.
    const int correction = correctionOffOption->isChecked() ? 0 : 1;
    configure->setInt("GPSCorrection", correction);
    if (delegate)
        delegate->onGPSCorrectionChanged(correction);
}

void VcSettingDialog::onSelectedLanguageIndex(int index)
{
    // The index is -1 when the list has no current row; then nothing is stored and only the
    // captions are set again.
    if (index >= 0 && index < languageNames.size()) {
        const QString &name = languageNames.at(index);
        configure->setString("Language", name);
        // The receiver loads the new table, which retranslate() below then uses.
        if (delegate)
            delegate->onLanguageChanged(name);
    }
    retranslate();
}

// Runs at construction and after each language change. A caption must be set before its fitFont()
// call, which measures the text the widget holds at that moment. The title and the spin boxes are
// absent because their texts are the same in every language.
void VcSettingDialog::retranslate()
{
    languageLabel->setText(VcLanguage::translate("language"));
    mapLabel->setText(VcLanguage::translate("maps"));
    baiduOption->setText(VcLanguage::translate("baidu_map"));
    googleOption->setText(VcLanguage::translate("google_map"));
    speedLabel->setText(VcLanguage::translate("speed_unit"));
    kmhOption->setText(VcLanguage::translate("KM/H"));
    mphOption->setText(VcLanguage::translate("MPH"));
    correctionLabel->setText(VcLanguage::translate("gps_correction"));
    correctionOnOption->setText(VcLanguage::translate("correction"));
    correctionOffOption->setText(VcLanguage::translate("no_correction"));
    timeLabel->setText(VcLanguage::translate("time_display"));
    closeButton->setText(VcLanguage::translate("close_dialog"));
    // Changing the texts in place keeps the selected row; clearing and refilling the list would
    // lose it.
    timeList->setItemText(0, VcLanguage::translate("time_local_zone"));
    timeList->setItemText(1, VcLanguage::translate("time_utc"));
    timeList->setItemText(2, VcLanguage::translate("time_camera_local"));
    // Leaves 146 of the label's 150 pixels for the text, so it does not touch the edge.
    fitFont(timeLabel, {timeLabel->text()}, kLabelWidth - 4);
    tilesLabel->setText(VcLanguage::translate("map_tiles"));
    fitFont(tilesLabel, {tilesLabel->text()}, kLabelWidth - 4);
    mirrorLabel->setText(VcLanguage::translate("mirror_side_cameras"));
    fitFont(mirrorLabel, {mirrorLabel->text()}, kLabelWidth - 4);
    showMapTiles();
    exportFolderLabel->setText(VcLanguage::translate("export_folder"));
    fitFont(exportFolderLabel, {exportFolderLabel->text()}, kLabelWidth - 4);
    aroundLabel->setText(VcLanguage::translate("export_around_setting"));
    fitFont(aroundLabel, {aroundLabel->text()}, kLabelWidth - 4);
    showExportFolder();

    // The labels end 29 pixels short of their controls and start at the dialog's border.
    for (QLabel *label : {languageLabel, mapLabel, speedLabel, correctionLabel})
        fitFont(label, {label->text()}, kLabelWidth - 4);
    // An option has less room than a label of the same width, because the indicator and its gap
    // come off the 150 pixels first.
    for (QRadioButton *option :
         {baiduOption, googleOption, kmhOption, mphOption, correctionOnOption, correctionOffOption})
        fitFont(option, {option->text()}, optionTextWidth(option, kOptionWidth));
    // All names are measured, not just the current one, so the font need not change with the
    // selection.
    QStringList items;
    for (int i = 0; i < languageList->count(); ++i)
        items << languageList->itemText(i);
    fitFont(languageList, items, listTextWidth(languageList, QSize(kListWidth, kRowHeight)));
}

// Nearly everything has a fixed place: labels up to x = 150, controls from 179, the second options
// from 348, and the wide rows end at 498. Only the title and the close button follow the dialog's
// size. A new row needs its own free strip of y here and perhaps a taller resize() in the
// constructor.
void VcSettingDialog::resizeEvent(QResizeEvent *)
{
    titleLabel->setGeometry(0, 0, width() - 30, 30);
    languageLabel->setGeometry(0, 35, 150, 30);
    languageList->setGeometry(179, 35, 100, 30);
    mapLabel->setGeometry(0, 75, 150, 20);
    baiduOption->setGeometry(179, 75, 150, 20);
    googleOption->setGeometry(348, 75, 150, 20);
    speedLabel->setGeometry(0, 105, 150, 20);
    kmhOption->setGeometry(179, 105, 150, 20);
    mphOption->setGeometry(348, 105, 150, 20);
    correctionLabel->setGeometry(0, 135, 150, 20);
    correctionOnOption->setGeometry(179, 135, 150, 20);
    correctionOffOption->setGeometry(348, 135, 150, 20);
    timeLabel->setGeometry(0, 165, 150, 30);
    timeList->setGeometry(179, 165, 319, 30);
    tilesLabel->setGeometry(0, 205, 150, 30);
    tilesButton->setGeometry(179, 205, 283, 30);
    tilesClear->setGeometry(468, 205, 30, 30);
    mirrorLabel->setGeometry(0, 245, 150, 20);
    mirrorOption->setGeometry(179, 245, 20, 20);
    exportFolderLabel->setGeometry(0, 275, 150, 30);
    exportFolderButton->setGeometry(179, 275, 283, 30);
    exportFolderClear->setGeometry(468, 275, 30, 30);
    aroundLabel->setGeometry(0, 315, 150, 30);
    beforeSpin->setGeometry(179, 315, 100, 30);
    afterSpin->setGeometry(289, 315, 100, 30);
    // Measured from the lower right corner: at 550 by 380 it sits at 420, 335, which leaves 20
    // pixels at the right and 15 below.
    closeButton->setGeometry(width() - 130, height() - 45, 110, 30);
}

void VcSettingDialog::keyReleaseEvent(QKeyEvent *event)
{
    // Escape takes the same way out as the close button. As each change is stored when made,
    // closing loses nothing and undoes nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
    } else {
        event->ignore();
    }
}

#include "moc_VcSettingDialog.cpp"
