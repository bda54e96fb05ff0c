#pragma once

#include "library/VcVideoInfo.h"

#include <QWidget>

class QLabel;

// One playlist row: the thumbnail on the left, then the name, picture format, duration and
// file size of the row's record. GUI thread only.
class VcVideoItemWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VcVideoItemWidget(QWidget *parent);
    ~VcVideoItemWidget() override;

    // Stores a copy; the labels change only with updateContent().
    void setVideoInfo(const VcVideoInfo &info);
    VcVideoInfo &videoInfo() { return info; }
    const VcVideoInfo &videoInfo() const { return info; }
    // Sets the texts and the thumbnail from the record. A record without videos shows
    // its name and otherwise nothing.
    void updateContent();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutLabels(int w, int h);

    QLabel *thumbLabel;
    QLabel *nameLabel;
    QLabel *formatLabel;
    QLabel *durationLabel;
    QLabel *sizeLabel;
    VcVideoInfo info;
};
