/*
 * Builds the tool window that lists the regions of one RegionEditor and passes the user's actions
 * on to it. The editor owns the regions: buttons, check boxes and the context menu call it, and
 * its regionsChanged signal makes refresh rebuild the list. List rows and region indexes are the
 * same numbers, which the calls into the editor rely on. The blur method and strength live in the
 * panel's own controls, read by style() and announced by styleChanged. setEditor moves the panel
 * to another editor and its signals.
 */
#include "blur/RegionPanel.h"

#include "blur/RegionEditor.h"
#include "settings/VcLanguage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

// The editor must not be null: refresh reads its regions before the constructor ends. The widgets
// are made without texts, which retranslate fills in.
RegionPanel::RegionPanel(RegionEditor *editor, QWidget *parent)
    : QWidget(parent, Qt::Tool), m_editor(editor)
{
    setObjectName("regionPanel");
    m_hint = new QLabel(this);
    m_hint->setWordWrap(true);
    m_whose = new QLabel(this);
    m_whose->setObjectName("regionCamera");
    QFont bold = m_whose->font();
    bold.setBold(true);
    m_whose->setFont(bold);
    m_whose->hide();
    m_list = new QListWidget(this);
    m_list->setObjectName("regionList");
    m_faces = new QPushButton(this);
    m_plates = new QPushButton(this);
    m_remove = new QPushButton(this);
    m_import = new QPushButton(this);
    m_export = new QPushButton(this);
    m_preview = new QCheckBox(this);
    m_method = new QComboBox(this);
    m_method->setObjectName("blurMethod");
    // Two empty entries whose texts come from retranslate. Their order matters, as style() and
    // setStyle() go by index: 0 is Gaussian, 1 is Pixelate.
    m_method->addItems({QString(), QString()});
    m_strengthLabel = new QLabel(this);
    m_strength = new QSpinBox(this);
    m_strength->setObjectName("blurStrength");
    m_strength->setRange(1, 10);
    // Set before the signals are connected, so building the panel emits no styleChanged.
    m_strength->setValue(BlurStyle().strength);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    // Its place is kept while hidden: the buttons above do not jump under the pointer when a
    // job starts.
    QSizePolicy keep = m_bar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_bar->setSizePolicy(keep);
    m_bar->hide();
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_faces, m_plates, m_remove, m_import, m_export,
                                          m_preview, m_list, m_method, m_strength})
        w->setFocusPolicy(Qt::NoFocus);

    auto *find = new QHBoxLayout;
    find->addWidget(m_faces);
    find->addWidget(m_plates);
    auto *files = new QHBoxLayout;
    files->addWidget(m_remove);
    files->addWidget(m_import);
    files->addWidget(m_export);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_hint);
    layout->addWidget(m_whose);
    layout->addWidget(m_list, 1);
    layout->addLayout(find);
    layout->addLayout(files);
    auto *how = new QHBoxLayout;
    how->addWidget(m_method, 1);
    how->addWidget(m_strengthLabel);
    how->addWidget(m_strength);
    layout->addLayout(how);
    layout->addWidget(m_preview);
    layout->addWidget(m_bar);

    // Over the range when one is set, else over the whole recording.
    auto findIn = [this](RegionFinder::Kind kind) {
        // Without a range the editor gets 0 and -1, the -1 standing for the end of the recording.
        m_editor->find(kind, m_editor->hasRange() ? m_editor->rangeFrom() : 0,
                       m_editor->hasRange() ? m_editor->rangeTo() : -1);
    };
    connect(m_faces, &QPushButton::clicked, this, [findIn] { findIn(RegionFinder::Kind::Faces); });
    connect(m_plates, &QPushButton::clicked, this,
            [findIn] { findIn(RegionFinder::Kind::Plates); });
    connect(m_remove, &QPushButton::clicked, this,
            [this] { m_editor->remove(m_list->currentRow()); });
    connect(m_import, &QPushButton::clicked, this, &RegionPanel::importFile);
    connect(m_export, &QPushButton::clicked, this, &RegionPanel::exportFile);
    connect(m_preview, &QCheckBox::toggled, this, &RegionPanel::previewToggled);
    connect(m_method, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { emit styleChanged(); });
    connect(m_strength, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this] { emit styleChanged(); });
    // itemChanged also fires when refresh sets flags and check states. Without the m_filling test,
    // filling the list would write back into the editor it is reading from.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!m_filling)
            m_editor->setEnabled(m_list->row(item), item->checkState() == Qt::Checked);
    });
    // A region's span cut at the picture shown: it starts or ends there.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QListWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const int row = m_list->indexAt(at).row();
        // A click below the last row gives row -1, and without a clock there is no time to cut at:
        // no menu in either case.
        if (row < 0 || !m_now)
            return;
        QMenu menu(this);
        // The time is read once, before the menu opens, so the cut falls at the picture shown on
        // the right click even if the clock runs on meanwhile.
        const double now = m_now();
        // The bound of 1e9 lies far past the end of a recording, so that side of the span stays as
        // it is. At 12.5 this entry cuts to 12.5 and 1e9, the next one to -1e9 and 12.5.
        menu.addAction(VcLanguage::translate("region_starts_here"), this,
                       [this, row, now] { m_editor->cut(row, now, 1e9); });
        menu.addAction(VcLanguage::translate("region_ends_here"), this,
                       [this, row, now] { m_editor->cut(row, -1e9, now); });
        // What was cut away, or never reached, is followed again from the region's ends.
        menu.addSeparator();
        menu.addAction(VcLanguage::translate("region_follow_on"), this,
                       [this, row] { m_editor->extend(row, true); });
        menu.addAction(VcLanguage::translate("region_follow_back"), this,
                       [this, row] { m_editor->extend(row, false); });
        menu.exec(m_list->viewport()->mapToGlobal(at));
    });
    connectEditor();
    resize(300, 400);
    // Texts first, then the rows; both need the widgets made above.
    retranslate();
    refresh();
}

// Called by the constructor and for each new editor. The panel is the receiver of both
// connections, which lets setEditor drop them together.
void RegionPanel::connectEditor()
{
    connect(m_editor, &RegionEditor::regionsChanged, this, &RegionPanel::refresh);
    connect(m_editor, &RegionEditor::progress, this, [this](double share) {
        // The share runs up to 1: 0.42 sets the bar to 42, and a share of 1 hides it.
        m_bar->setValue(int(share * 100));
        m_bar->setVisible(share < 1);
    });
}

void RegionPanel::setEditor(RegionEditor *editor, const QString &camera)
{
    // The same editor may come again with another camera name. Connecting it a second time would
    // run refresh twice for each change, so only the name is taken then.
    if (editor != m_editor) {
        // The old editor must still exist here. Left connected, its progress and changes would go
        // on reaching a panel that shows another editor's regions.
        disconnect(m_editor, nullptr, this, nullptr);
        m_editor = editor;
        connectEditor();
        // The new editor may be idle or in the middle of a job. Asking it now keeps the bar from
        // showing the old editor's state until the next progress signal.
        m_bar->setVisible(m_editor->busy());
        refresh();
    }
    m_camera = camera;
    retranslate();
}

void RegionPanel::retranslate()
{
    // Which camera's regions are listed, where there is more than the front.
    setWindowTitle(m_camera.isEmpty() ? VcLanguage::translate("regions_title")
                                      : QStringLiteral("%1 — %2").arg(
                                            VcLanguage::translate("regions_title"), m_camera));
    // Also inside: a tool window's title is small, or not drawn at all.
    m_whose->setText(windowTitle());
    m_whose->setVisible(!m_camera.isEmpty());
    m_hint->setText(VcLanguage::translate("regions_hint"));
    m_faces->setText(VcLanguage::translate("find_faces"));
    m_plates->setText(VcLanguage::translate("find_plates"));
    m_remove->setText(VcLanguage::translate("region_remove"));
    m_import->setText(VcLanguage::translate("region_import"));
    m_export->setText(VcLanguage::translate("region_export"));
    m_preview->setText(VcLanguage::translate("blur_preview"));
    // The texts are replaced in place, so the chosen method stays and no styleChanged is sent on a
    // change of language.
    m_method->setItemText(0, VcLanguage::translate("blur_gaussian"));
    m_method->setItemText(1, VcLanguage::translate("blur_pixelate"));
    m_strengthLabel->setText(VcLanguage::translate("blur_strength"));
}

BlurStyle RegionPanel::style() const
{
    BlurStyle style;
    // An index other than 1, also -1 for no choice, gives Gaussian.
    style.method = m_method->currentIndex() == 1 ? BlurMethod::Pixelate : BlurMethod::Gaussian;
    style.strength = m_strength->value();
    return style;
}

void RegionPanel::setStyle(const BlurStyle &style)
{
    // Both controls stay silent until the method returns, so a style set by code is not announced
    // as a change by the user. The spin box limits the strength to its range of 1 to 10.
    const QSignalBlocker quietMethod(m_method), quietStrength(m_strength);
    m_method->setCurrentIndex(style.method == BlurMethod::Pixelate ? 1 : 0);
    m_strength->setValue(style.strength);
}

void RegionPanel::refresh()
{
    // Set for the whole rebuild, so that the itemChanged handler ignores the changes made here.
    m_filling = true;
    // Read before clear(), which loses the current row.
    const int row = m_list->currentRow();
    m_list->clear();
    for (const BlurRegion &region : m_editor->regions()) {
        // The first and last key give the span, so keys are expected in order of time. Keys from 2
        // to 7.5 read "2.0–7.5 s"; a region without keys shows its name alone.
        const QString span = region.keys.empty() ? QString()
                                                 : QStringLiteral("  %1–%2 s")
                                                       .arg(region.keys.front().t, 0, 'f', 1)
                                                       .arg(region.keys.back().t, 0, 'f', 1);
        auto *item = new QListWidgetItem(region.name + span, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(region.enabled ? Qt::Checked : Qt::Unchecked);
    }
    // Keeps the selection at the same place in the list. If row 4 of five was removed, min(4, 3)
    // selects the new last row; with an empty list or no earlier selection the result is -1, no
    // row.
    m_list->setCurrentRow(std::min(row, m_list->count() - 1));
    m_filling = false;
}

void RegionPanel::exportFile()
{
    // The name offered lies beside the video and loses just the last suffix: "a.b.mp4" gives
    // "a.b.regions.json".
    const QFileInfo video(m_editor->recording());
    const QString path = QFileDialog::getSaveFileName(
        this, VcLanguage::translate("region_export"),
        video.dir().filePath(video.completeBaseName() + ".regions.json"), "JSON (*.json)");
    QString error;
    // An empty path means the dialog was cancelled, and nothing is done or reported.
    if (!path.isEmpty() && !m_editor->exportTo(path, &error))
        QMessageBox::warning(this, windowTitle(), error);
}

void RegionPanel::importFile()
{
    const QFileInfo video(m_editor->recording());
    const QString path = QFileDialog::getOpenFileName(this, VcLanguage::translate("region_import"),
                                                      video.path(), "JSON (*.json)");
    QString error;
    // The list is not refilled here; that is left to the editor's regionsChanged.
    if (!path.isEmpty() && !m_editor->importFrom(path, &error))
        QMessageBox::warning(this, windowTitle(), error);
}

void RegionPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Tied to the event and not to a button, so the signal also comes when the window is closed
    // from its title bar, through hideEvent.
    emit visibilityChanged(true);
}

void RegionPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit visibilityChanged(false);
}

#include "moc_RegionPanel.cpp"
