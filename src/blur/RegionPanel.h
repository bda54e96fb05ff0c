#pragma once

#include "blur/BlurPictures.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QSpinBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class RegionEditor;

// The small window beside the picture while regions are marked: a row per region (its
// switch, name and span), finding faces and plates, removing, importing and exporting the
// regions as a file beside the video, and the blur shown while playing.
class RegionPanel : public QWidget
{
    Q_OBJECT
public:
    RegionPanel(RegionEditor *editor, QWidget *parent = nullptr);

    // Works on `editor`'s regions from now on, those of the camera named `camera`.
    void setEditor(RegionEditor *editor, const QString &camera);
    void retranslate();
    // How regions are hidden (preview and export).
    BlurStyle style() const;
    void setStyle(const BlurStyle &style);
    // The time of the picture shown, where the list's "starts here" and "ends here" cut.
    void setClock(std::function<double()> now) { m_now = std::move(now); }
    // For tests: the list's rows and the busy bar.
    QListWidget *list() const { return m_list; }
    QProgressBar *bar() const { return m_bar; }

signals:
    void visibilityChanged(bool shown);
    // The blur shown while playing, switched.
    void previewToggled(bool on);
    // The method or the strength changed.
    void styleChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    void exportFile();
    void importFile();

    void connectEditor();

    RegionEditor *m_editor; // not owned
    QString m_camera;       // whose regions are listed
    QLabel *m_hint;
    QLabel *m_whose; // the camera's name, where there are several
    QListWidget *m_list;
    QPushButton *m_faces, *m_plates, *m_remove, *m_import, *m_export;
    QCheckBox *m_preview;
    QComboBox *m_method;
    QLabel *m_strengthLabel;
    QSpinBox *m_strength;
    QProgressBar *m_bar;
    bool m_filling = false;
    std::function<double()> m_now;
};
