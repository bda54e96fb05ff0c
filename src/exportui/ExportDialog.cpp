/*
 * Gathers the choices for an export in one form and turns them into a request. The constructor
 * keeps its own copy of the base request and builds the widgets; the choices that bear on the
 * estimate lead to updateState, which enables what fits the mode and shows the estimate for
 * request(). request() starts from the copy each time and lays the widgets' state over it. accept
 * settles the final path in the name field and the permission to replace in the copy, so the
 * request to run is the one read after accepting.
 */
#include "exportui/ExportDialog.h"

#include "config/ExportSettings.h"
#include "config/SpeedUnit.h"
#include "export/ClipExport.h"
#include "exportui/ExportEstimate.h"
#include "exportui/ExportText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <cmath>
#include <iterator>

namespace {

// One row of the overlay grid: the kind goes into the request, the key and the English text go to
// exportText for the label.
struct OverlayRow
{
    OverlayItem::Kind kind;
    const char *key;
    const char *english;
};

// In the order of the list below, which gives each its corner unless moved.
const OverlayRow kOverlays[] = {
    {OverlayItem::Time, "export_overlay_time", "Date and time"},
    {OverlayItem::Speed, "export_overlay_speed", "Speed"},
    {OverlayItem::Position, "export_overlay_position", "Position"},
    {OverlayItem::GForce, "export_overlay_gforce", "G-force"},
    {OverlayItem::Map, "export_overlay_map", "Route map"},
    {OverlayItem::Watermark, "export_overlay_watermark", "Watermark"},
    // Drawn only where a recording has it (a car's own telemetry).
    {OverlayItem::Telemetry, "export_overlay_telemetry", "Car telemetry"},
};

// The corners the export puts them in when none is named.
Corner defaultCorner(int row)
{
    // Parsed once, on the first call. The names must stay in the order of kOverlays, as the row is
    // used as an index into the result; the watermark's "x" only gives it a text, which is not
    // read here.
    static const OverlayOptions all = [] {
        OverlayOptions o;
        parseOverlayList(QStringLiteral("time,speed,position,gforce,map,watermark=x,telemetry"), o,
                         nullptr);
        return o;
    }();
    return row < all.items.size() ? all.items.at(row).corner : Corner::TopLeft;
}

// Indexed by the size box: entry 0 is empty and stands for "As recorded", entries 1 to 4 also give
// the box its labels.
const QSize kSizes[] = {QSize(), QSize(1920, 1080), QSize(1280, 720), QSize(1080, 1920),
                        QSize(1080, 1080)};

} // namespace

ExportDialog::ExportDialog(const ClipExportRequest &base, int cameras, QWidget *parent)
    : QDialog(parent), _base(std::make_unique<ClipExportRequest>(base))
{
    // Counts the lead list and the lists of the other cameras: 2 regions there and cameras with 1
    // and 3 make 6. The number is shown beside the blur box, which stays disabled at 0.
    _regions = int(base.blur.size());
    for (const auto &camera : base.cameraBlur)
        _regions += int(camera.second.size());
    setObjectName("exportDialog");
    setWindowTitle(exportText("export_title", "Export the range"));
    auto *form = new QFormLayout;

    _name =
        new QLineEdit(base.output.isEmpty() ? defaultOutput(base.drive, base.from) : base.output);
    _name->setObjectName("exportName");
    _name->setMinimumWidth(360);
    auto *browse = new QPushButton(exportText("export_browse", "Choose…"));
    connect(browse, &QPushButton::clicked, this, &ExportDialog::chooseFile);
    auto *file = new QHBoxLayout;
    file->addWidget(_name, 1);
    file->addWidget(browse);
    form->addRow(exportText("export_file", "File"), file);

    // The items follow the Mode enum, whose values are compared with the current index.
    _mode = new QComboBox;
    _mode->setObjectName("exportMode");
    _mode->addItem(exportText("export_mode_copy", "Copy (from the keyframe before the start)"));
    _mode->addItem(exportText("export_mode_exact", "Copy with an exact start"));
    _mode->addItem(exportText("export_mode_reencode", "Re-encode"));
    form->addRow(exportText("export_mode", "Mode"), _mode);

    // request() casts the index to ExportLayout, so the items must keep the order of that enum.
    _layout = new QComboBox;
    _layout->setObjectName("exportLayout");
    _layout->addItem(exportText("export_layout_front", "Front only"));
    _layout->addItem(exportText("export_layout_pip", "Picture in picture"));
    _layout->addItem(exportText("export_layout_side", "Side by side"));
    _layout->addItem(exportText("export_layout_grid", "Grid"));
    // The other layouts need another camera in the range.
    if (auto *model = qobject_cast<QStandardItemModel *>(_layout->model()))
        for (int i = 1; i < 4; ++i)
            model->item(i)->setEnabled(cameras > 1);
    _cameras = cameras;
    _allCameras = new QCheckBox(exportText("export_all_cameras", "Every camera as its own track"));
    _allCameras->setObjectName("exportAllCameras");
    auto *cameraRow = new QHBoxLayout;
    cameraRow->addWidget(_layout, 1);
    cameraRow->addWidget(_allCameras);
    form->addRow(exportText("export_cameras", "Cameras"), cameraRow);
    // What is put in this list is enabled and given its tooltip by updateState, according to the
    // mode.
    _reencodeOnly << _layout;

    auto *overlays = new QGridLayout;
    static_assert(std::size(kOverlays) == kOverlayCount, "a check box for each overlay row");
    for (int i = 0; i < kOverlayCount; ++i) {
        _overlayOn[i] = new QCheckBox(exportText(kOverlays[i].key, kOverlays[i].english));
        _overlayCorner[i] = new QComboBox;
        // Arrows say the corner in every language.
        _overlayCorner[i]->addItems(
            {QStringLiteral("↖"), QStringLiteral("↗"), QStringLiteral("↙"), QStringLiteral("↘")});
        // The arrows must stand in the order of the Corner enum: the index is made from a Corner
        // here and cast back to one in request().
        _overlayCorner[i]->setCurrentIndex(int(defaultCorner(i)));
        // Two overlays share a grid row, each with a box and its corner: overlay 3 lands in row 1,
        // columns 2 and 3.
        overlays->addWidget(_overlayOn[i], i / 2, (i % 2) * 2);
        overlays->addWidget(_overlayCorner[i], i / 2, (i % 2) * 2 + 1);
        _reencodeOnly << _overlayOn[i] << _overlayCorner[i];
    }
    _watermark = new QLineEdit;
    _watermark->setObjectName("exportWatermark");
    _watermark->setPlaceholderText(exportText("export_overlay_watermark", "Watermark"));
    // The seven overlays fill rows 0 to 3, so the text field takes row (7 + 1) / 2 = 4 across the
    // four columns.
    overlays->addWidget(_watermark, (kOverlayCount + 1) / 2, 0, 1, 4);
    _reencodeOnly << _watermark;
    form->addRow(exportText("export_overlays", "Overlays"), overlays);

    _cropText = new QLabel;
    _cropText->setObjectName("exportCropText");
    auto *cropDraw = new QPushButton(exportText("export_crop_draw", "Draw on the picture…"));
    cropDraw->setObjectName("exportCropDraw");
    connect(cropDraw, &QPushButton::clicked, this, &ExportDialog::cropRequested);
    _cropClear = new QPushButton(QStringLiteral("×"));
    _cropClear->setFixedWidth(28);
    connect(_cropClear, &QPushButton::clicked, this, [this] { setCrop(QRect()); });
    auto *crop = new QHBoxLayout;
    crop->addWidget(_cropText, 1);
    crop->addWidget(cropDraw);
    crop->addWidget(_cropClear);
    form->addRow(exportText("export_crop", "Crop"), crop);
    _reencodeOnly << _cropText << cropDraw << _cropClear;

    _size = new QComboBox;
    _size->addItem(exportText("export_size_source", "As recorded"));
    for (int i = 1; i < 5; ++i)
        _size->addItem(QStringLiteral("%1 × %2").arg(kSizes[i].width()).arg(kSizes[i].height()));
    form->addRow(exportText("export_size", "Size"), _size);
    _quality = new QComboBox;
    _quality->addItem(exportText("export_quality_fast", "Fast"));
    _quality->addItem(exportText("export_quality_balanced", "Balanced"));
    _quality->addItem(exportText("export_quality_best", "Best"));
    // The index is the request's quality, 0 to 2, which the estimate uses to pick its bits per
    // pixel and speed.
    _quality->setCurrentIndex(1);
    form->addRow(exportText("export_quality", "Quality"), _quality);
    _codec = new QComboBox;
    _codec->addItems({QStringLiteral("H.264"), QStringLiteral("H.265 (HEVC)")});
    form->addRow(exportText("export_codec", "Codec"), _codec);
    _reencodeOnly << _size << _quality << _codec;

    // request() reads this box by index: 0 is GPMF alone, 1 adds NMEA text, 2 writes neither.
    _gps = new QComboBox;
    _gps->setObjectName("exportGps");
    _gps->addItem(exportText("export_gps_gpmd", "In the video (GPMF)"));
    _gps->addItem(exportText("export_gps_nmea", "In the video (GPMF and NMEA text, MOV)"));
    _gps->addItem(exportText("export_gps_none", "None"));
    _gpx = new QCheckBox(exportText("export_gpx", "GPX file beside it"));
    auto *gps = new QHBoxLayout;
    gps->addWidget(_gps, 1);
    gps->addWidget(_gpx);
    form->addRow(exportText("export_gps", "GPS"), gps);

    _blur = new QCheckBox(QStringLiteral("%1 (%2)")
                              .arg(exportText("export_blur", "Blur the marked regions"))
                              .arg(_regions));
    _blur->setObjectName("exportBlur");
    _blur->setEnabled(_regions > 0);
    _blurWhy = new QLabel(exportText("export_blur_why",
                                     "Blurring changes the pictures, so the range is re-encoded."));
    _blurWhy->setWordWrap(true);
    auto *blur = new QVBoxLayout;
    blur->addWidget(_blur);
    blur->addWidget(_blurWhy);
    form->addRow(QString(), blur);

    _estimate = new QLabel;
    _estimate->setObjectName("exportEstimate");
    _estimate->setToolTip(exportText("export_estimate_tip",
                                     "An estimate: from the recordings' bitrate for a copy, "
                                     "from the quality preset for a re-encode."));
    form->addRow(QString(), _estimate);

    auto *buttons = new QDialogButtonBox;
    _start = buttons->addButton(exportText("export_start", "Export"), QDialogButtonBox::AcceptRole);
    _start->setObjectName("exportStart");
    buttons->addButton(exportText("export_cancel", "Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &ExportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ExportDialog::reject);
    // Being the dialog's own layout, it gives the form's widgets their parent, which later deletes
    // them.
    auto *all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addWidget(buttons);

    // Connected only now, since updateState touches widgets made throughout the constructor and
    // the defaults set above would already have called it. The overlay boxes are left out because
    // the estimate does not depend on them.
    for (QComboBox *box : {_mode, _layout, _size, _quality, _codec, _gps})
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &ExportDialog::updateState);
    for (QCheckBox *box : {_blur, _gpx, _allCameras})
        connect(box, &QCheckBox::toggled, this, &ExportDialog::updateState);
    // Typing a name only needs the button: the estimate reads the clips' headers.
    connect(_name, &QLineEdit::textChanged, this,
            [this] { _start->setEnabled(!_name->text().trimmed().isEmpty()); });
    updateState();
}

// Defined here, where ClipExportRequest is complete: the header only declares it, and the
// unique_ptr needs the whole type to delete it.
ExportDialog::~ExportDialog() = default;

// Adds the range's start to the drive's clock in milliseconds: a drive that began at 14:25:00 with
// `from` 42.4 gives 14-25-42. Formatting as UTC keeps the clock's own digits, with no shift to the
// computer's time zone.
QString ExportDialog::defaultOutput(const ExportDrive &drive, double from)
{
    QString name = QStringLiteral("export");
    if (drive.start != kNoStart && std::isfinite(from))
        name =
            QDateTime::fromMSecsSinceEpoch(drive.start + qint64(std::llround(from * 1000)), Qt::UTC)
                .toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    return QDir(exportFolder()).filePath(name + QStringLiteral(".mp4"));
}

void ExportDialog::setCrop(const QRect &crop)
{
    _crop = crop.normalized();
    updateState();
}

// An empty function brings the question box back, as accept() falls back to it.
void ExportDialog::setReplaceQuestion(std::function<bool(const QString &)> ask)
{
    _ask = std::move(ask);
}

// Blurring makes this a re-encode whatever the mode box says, and a re-encode clears the exact
// start, so the two flags are never set together.
ClipExportRequest ExportDialog::request() const
{
    ClipExportRequest r = *_base;
    r.output = _name->text().trimmed();
    const bool blur = _blur->isChecked() && _regions > 0;
    r.exact = _mode->currentIndex() == ExactCopy;
    r.reencode = _mode->currentIndex() == Reencode || blur;
    if (r.reencode)
        r.exact = false;
    r.gpmd = _gps->currentIndex() != 2;
    r.nmea = _gps->currentIndex() == 1;
    r.gpx = _gpx->isChecked();
    // The base request carries the marked regions, so they have to be removed when blurring is not
    // asked for.
    if (!blur) {
        r.blur.clear();
        r.cameraBlur.clear();
    }
    r.overlays = OverlayOptions();
    r.allCameras = !r.reencode && _cameras > 1 && _allCameras->isChecked();
    // A copy ends here: the choices below act on pictures made anew and would have no effect on
    // copied packets.
    if (!r.reencode)
        return r;
    r.layout = ExportLayout(_layout->currentIndex());
    // A box without a selection has index -1, which is taken as the recorded size.
    r.size = kSizes[std::max(0, _size->currentIndex())];
    r.crop = _crop;
    r.quality = _quality->currentIndex();
    r.hevc = _codec->currentIndex() == 1;
    r.overlays.mph = speedInMiles();
    for (int i = 0; i < kOverlayCount; ++i) {
        if (!_overlayOn[i]->isChecked())
            continue;
        OverlayItem item;
        item.kind = kOverlays[i].kind;
        item.corner = Corner(_overlayCorner[i]->currentIndex());
        item.text = _watermark->text();
        // A watermark without text would draw nothing, so a ticked box with a blank field adds no
        // overlay.
        if (item.kind == OverlayItem::Watermark && item.text.trimmed().isEmpty())
            continue;
        r.overlays.items.append(item);
    }
    return r;
}

void ExportDialog::updateState()
{
    const bool blur = _blur->isChecked() && _regions > 0;
    // Changing the index emits currentIndexChanged, which runs this method again with the mode
    // already set; that inner call does the rest, hence the return. Unticking the blur box later
    // unlocks the mode but leaves it at Reencode.
    if (blur && _mode->currentIndex() != Reencode) {
        _mode->setCurrentIndex(Reencode); // comes back here
        return;
    }
    _mode->setEnabled(!blur);
    _blurWhy->setVisible(blur);
    const bool reencode = _mode->currentIndex() == Reencode;
    for (QWidget *w : qAsConst(_reencodeOnly))
        w->setEnabled(reencode);
    const QString onlyThen =
        reencode ? QString()
                 : exportText("export_reencode_only",
                              "Only when re-encoding: a copy keeps the pictures as they are.");
    for (QWidget *w : qAsConst(_reencodeOnly))
        w->setToolTip(onlyThen);
    // A re-encode lays the cameras out in one picture instead.
    _allCameras->setEnabled(!reencode && _cameras > 1);
    // Changing the name here does not call back into this method: the name field's signal only
    // updates the button.
    if (_gps->currentIndex() == 1)
        nameMov();
    _cropText->setText(_crop.isEmpty() ? exportText("export_crop_none", "Whole picture")
                                       : QStringLiteral("%1 × %2 at %3, %4")
                                             .arg(_crop.width())
                                             .arg(_crop.height())
                                             .arg(_crop.x())
                                             .arg(_crop.y()));
    // Must follow the loop over _reencodeOnly, which enables this button for a re-encode even when
    // there is no crop to clear.
    _cropClear->setEnabled(reencode && !_crop.isEmpty());
    const ExportEstimate e = estimateExport(request());
    _estimate->setText(exportText("export_estimate", "About %1, %2")
                           .arg(sizeText(e.bytes), durationText(e.seconds)));
    _start->setEnabled(!_name->text().trimmed().isEmpty());
}

void ExportDialog::nameMov()
{
    // NMEA text is read back from MOV only: that choice names a .mov file.
    const QString name = _name->text().trimmed();
    const QFileInfo info(name);
    if (info.suffix().compare(QStringLiteral("mov"), Qt::CaseInsensitive) == 0)
        return;
    // Only the last suffix is exchanged, together with its dot: "trip.mp4" loses 4 characters and
    // becomes "trip.mov", while "trip" just gains the ending.
    _name->setText((info.suffix().isEmpty() ? name : name.chopped(info.suffix().size() + 1)) +
                   QStringLiteral(".mov"));
}

void ExportDialog::chooseFile()
{
    const QString chosen = QFileDialog::getSaveFileName(
        this, exportText("export_title", "Export the range"), _name->text(),
        QStringLiteral("MP4 (*.mp4);;QuickTime (*.mov)"), nullptr,
        QFileDialog::DontConfirmOverwrite); // asked on accepting, as for a typed name
    // The name is empty when the file dialog was cancelled; the old one then stays.
    if (!chosen.isEmpty())
        _name->setText(chosen);
}

// Completes the path before looking for an existing file, so the question is about the file that
// will be written. With NMEA chosen, "trip" becomes "trip.mp4", then "trip.mov", then a path in
// the export folder. Each change goes back into the name field, because request() takes the output
// from there.
void ExportDialog::accept()
{
    QString path = _name->text().trimmed();
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".mp4");
        _name->setText(path);
    }
    // The name may have been edited since NMEA was chosen, and typing does not run updateState.
    if (_gps->currentIndex() == 1) {
        nameMov();
        path = _name->text().trimmed();
    }
    // Otherwise a bare name would be resolved against the program's working directory.
    if (QFileInfo(path).isRelative())
        _name->setText(path = QDir(exportFolder()).filePath(path));
    // A yes holds for one path only: an earlier answer must not carry over to a name typed since.
    _base->replaceExisting = false;
    if (QFileInfo::exists(path)) {
        const bool replace =
            _ask ? _ask(path)
                 : QMessageBox::question(this, windowTitle(),
                                         exportText("export_replace", "%1 exists. Replace it?")
                                             .arg(QFileInfo(path).fileName())) == QMessageBox::Yes;
        // The dialog stays open, so another name can be given.
        if (!replace)
            return;
        _base->replaceExisting = true;
    }
    // Comes after the question, so refusing to replace changes nothing on disk.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QDialog::accept();
}

#include "moc_ExportDialog.cpp"
