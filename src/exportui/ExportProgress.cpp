/*
 * Lays out one row with a text, a bar and four buttons; each show call then shows or hides them to
 * suit the state, so running, done, failed and cancelled share the same widgets. A run begins with
 * showRunning, which keeps the file name that setProgress puts into every later text. The strip
 * starts and stops no export itself: clicks go out as signals, except the close button's, which
 * just hides it.
 */
#include "exportui/ExportProgress.h"

#include "exportui/ExportText.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

ExportProgress::ExportProgress(QWidget *parent) : QWidget(parent)
{
    setObjectName("exportProgress");
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(40, 44, 52));
    p.setColor(QPalette::WindowText, QColor(230, 232, 236));
    setPalette(p);
    // The widgets are made without a parent; adding them to the row below makes the strip their
    // parent, and so their owner.
    _text = new QLabel;
    _text->setObjectName("exportProgressText");
    _bar = new QProgressBar;
    // Thousandths, so the bar moves in finer steps than the whole percent in the text; setProgress
    // scales to the same 1000.
    _bar->setRange(0, 1000);
    _bar->setTextVisible(false);
    _bar->setMaximumWidth(200);
    _cancel = new QPushButton(exportText("export_cancel", "Cancel"));
    _cancel->setObjectName("exportCancel");
    _show = new QPushButton(exportText("open_in_explore", "Show in folder"));
    _show->setObjectName("exportShow");
    _reencode = new QPushButton(exportText("export_reencode_instead", "Re-encode instead"));
    _reencode->setObjectName("exportReencode");
    _close = new QPushButton(QStringLiteral("×"));
    _close->setFixedWidth(28);
    for (QPushButton *b : {_cancel, _show, _reencode, _close})
        b->setFocusPolicy(Qt::NoFocus); // the window's keys stay with playback
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->addWidget(_text, 1);
    row->addWidget(_bar);
    row->addWidget(_cancel);
    row->addWidget(_show);
    row->addWidget(_reencode);
    row->addWidget(_close);
    connect(_cancel, &QPushButton::clicked, this, &ExportProgress::cancelRequested);
    // The path is read at the click, not when connected, so it is the one showDone stored last.
    connect(_show, &QPushButton::clicked, this, [this] { emit showRequested(_path); });
    connect(_reencode, &QPushButton::clicked, this, &ExportProgress::reencodeRequested);
    connect(_close, &QPushButton::clicked, this, &QWidget::hide);
    hide();
}

void ExportProgress::showRunning(const QString &name)
{
    _name = QFileInfo(name).fileName();
    // Cleared at the start, so finishedPath() stays empty through the run and after a failure or
    // cancel; only showDone sets it.
    _path.clear();
    _bar->setValue(0);
    _bar->show();
    _cancel->show();
    _cancel->setEnabled(true);
    _show->hide();
    _reencode->hide();
    _close->hide();
    _text->setText(exportText("export_running", "Exporting %1").arg(_name));
    show();
    raise();
}

void ExportProgress::setProgress(double done, double total, double left)
{
    // A total of zero or less gives 0 instead of a division by it, and the clamp keeps the bar in
    // range. For 45 of 120 seconds the share is 0.375: the bar stands at 375 and the text, cut to
    // whole percent, says 37 %.
    const double share = total > 0 ? std::clamp(done / total, 0.0, 1.0) : 0;
    _bar->setValue(int(share * 1000));
    QString text = exportText("export_running", "Exporting %1").arg(_name) +
                   QStringLiteral("  %1 %").arg(int(share * 100));
    if (left >= 0)
        text +=
            QStringLiteral("  ·  ") + exportText("export_left", "%1 left").arg(durationText(left));
    _text->setText(text);
}

void ExportProgress::showDone(const QString &path)
{
    _path = path;
    _bar->hide();
    _cancel->hide();
    _show->show();
    _reencode->hide();
    _close->show();
    _text->setText(exportText("export_done", "Saved %1").arg(QFileInfo(path).fileName()));
    // The text carries only the file's name, so the full path goes into the tooltip.
    _text->setToolTip(path);
    show();
    raise();
}

void ExportProgress::showFailed(const QString &why, bool offerReencode)
{
    _bar->hide();
    _cancel->hide();
    _show->hide();
    // Set either way, so a button left from an earlier failure goes when this one has no re-encode
    // to offer.
    _reencode->setVisible(offerReencode);
    _close->show();
    _text->setText(exportText("clip_export_failed", "Export failed: %1").arg(why));
    _text->setToolTip(why);
    show();
    raise();
}

void ExportProgress::showCancelled()
{
    _bar->hide();
    _cancel->hide();
    _show->hide();
    _reencode->hide();
    _close->show();
    _text->setText(exportText("export_cancelled", "Export cancelled; nothing was written."));
    show();
    raise();
}

void ExportProgress::retranslate()
{
    _cancel->setText(exportText("export_cancel", "Cancel"));
    _show->setText(exportText("open_in_explore", "Show in folder"));
    _reencode->setText(exportText("export_reencode_instead", "Re-encode instead"));
}

QString ExportProgress::text() const
{
    return _text->text();
}

#include "moc_ExportProgress.cpp"
