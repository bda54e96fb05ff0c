#pragma once

#include <QDialog>
#include <QRect>

#include <functional>
#include <memory>

struct ClipExportRequest;
struct ExportDrive;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The export's choices before it starts: the file (by default the range's start date and time
// in the export folder), the mode (copy, copy with an exact start, re-encode), and for a
// re-encode the cameras' layout, the overlays with their corners, the size, quality and codec;
// the GPS track, a GPX file beside it, blurring the marked regions (which needs a re-encode),
// and the estimated size and time. Accepting with an existing file asks before replacing it.
class ExportDialog : public QDialog
{
    Q_OBJECT
public:
    // `base`: the drive, the range (drive seconds) and the regions marked on its cameras
    // (`blur`, `cameraBlur`: used only when the user asks for blurring); `cameras`: how many
    // cameras the range's first moment has.
    ExportDialog(const ClipExportRequest &base, int cameras, QWidget *parent = nullptr);
    ~ExportDialog() override;

    // The request as chosen.
    ClipExportRequest request() const;
    // "2024-03-15_14-25-42.mp4" for the range's start on the camera's clock ("export.mp4"
    // without a clock), in the export folder.
    static QString defaultOutput(const ExportDrive &drive, double from);

    // The part of the lead camera's picture to keep when re-encoding (picture pixels; empty:
    // the whole picture).
    void setCrop(const QRect &crop);
    QRect crop() const { return _crop; }

    // Asked before an existing file is replaced (a question box by default); tests answer it.
    void setReplaceQuestion(std::function<bool(const QString &path)> ask);

    // The parts, for tests.
    QLineEdit *nameEdit() const { return _name; }
    QComboBox *modeBox() const { return _mode; }
    QComboBox *layoutBox() const { return _layout; }
    QCheckBox *allCamerasBox() const { return _allCameras; }
    QCheckBox *blurBox() const { return _blur; }
    QLabel *estimateLabel() const { return _estimate; }
    QPushButton *exportButton() const { return _start; }
    enum Mode
    {
        Copy,
        ExactCopy,
        Reencode
    };

signals:
    // The user wants to draw the crop on the picture; setCrop() brings it back.
    void cropRequested();

public slots:
    void accept() override;

private:
    void updateState();
    void chooseFile();
    void nameMov();

    std::unique_ptr<ClipExportRequest> _base;
    int _regions = 0; // marked on all cameras
    std::function<bool(const QString &)> _ask;
    QLineEdit *_name;
    QComboBox *_mode;
    QComboBox *_layout;
    QCheckBox *_allCameras; // a copy's: every camera as its own track
    int _cameras = 1;
    static constexpr int kOverlayCount = 7; // the rows of the overlay list
    QCheckBox *_overlayOn[kOverlayCount];
    QComboBox *_overlayCorner[kOverlayCount];
    QLineEdit *_watermark;
    QComboBox *_size;
    QLabel *_cropText;
    QPushButton *_cropClear;
    QRect _crop;
    QComboBox *_quality;
    QComboBox *_codec;
    QComboBox *_gps;
    QCheckBox *_gpx;
    QCheckBox *_blur;
    QLabel *_blurWhy;
    QLabel *_estimate;
    QPushButton *_start;
    QVector<QWidget *> _reencodeOnly; // enabled for a re-encode only
};
