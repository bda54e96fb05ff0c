#pragma once

#include "library/VcVideoInfo.h"

#include <QPixmap>
#include <QRect>
#include <QStringList>
#include <QWidget>

// One playlist row: the thumbnail on the left, then the name, picture format, duration and
// file size of the row's record, painted by the row itself. A playlist holds thousands of
// rows, so a row keeps only its record and four short texts: no child widgets, and no picture
// of its own (thumbnails come from a shared cache of bounded size when a row is painted).
// GUI thread only.
class VcVideoItemWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VcVideoItemWidget(QWidget *parent);
    ~VcVideoItemWidget() override;

    // Stores a copy; the texts change only with updateContent().
    void setVideoInfo(const VcVideoInfo &info);
    VcVideoInfo &videoInfo() { return info; }
    const VcVideoInfo &videoInfo() const { return info; }
    // Sets the texts and the thumbnail from the record. A record without videos shows
    // its name and otherwise nothing.
    void updateContent();

    enum Part
    {
        Thumb,
        Name,
        Format,
        Duration,
        Size,
        PartCount
    };
    // The texts shown: name, format (or what is wrong), duration, size.
    QStringList texts() const;
    // The thumbnail shown, scaled to fit 106 x 60; null when there is none.
    QPixmap thumbnail() const;
    // Where each part is drawn in a row of this size.
    QRect partRect(Part part) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VcVideoInfo info;
    QString shown[PartCount]; // Thumb: the thumbnail's file
    bool broken = false;      // the first recording cannot be played: the format says why
};
