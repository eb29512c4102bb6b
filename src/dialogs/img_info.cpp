#include "dialogs/img_info.h"

#include "dialogs/histogram_chart.h"
#include "document/common.h"
#include "document/free_bitmap.h"
#include "platform/atomic_file.h"
#include "platform/ui/confirm_only_keys.h"
#include "platform/ui/widget_dialogs.h"

#include <QBuffer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QtMath>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

#include <cstdio>

namespace {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, QRect geometry)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(caption);
    button->setGeometry(geometry);
    platform::MakeNonDefault(*button);
    return button;
}

}  // namespace

bool CanShowImageInfo(const TFreeBitmap& bitmap)
{
    return bitmap.IsValid() && ImgHistValid;
}

QString SavePaintBox(QWidget& paintBox, const QString& fileName)
{
    // Rendered at logical size on purpose: the picture is the 512 x 193
    // chart whatever the screen's scale factor.
    QImage picture(paintBox.size(), QImage::Format_RGB32);
    paintBox.render(&picture);

    // Encoded in memory first: the file is written in one go, the way the
    // image itself is (platform::AtomicFile), so a failed export does not
    // leave a broken picture where an older one was.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const bool encoded = picture.save(&buffer, "BMP");

    // The messages follow the wording of the classic run-time file errors,
    // with the system's own reason ("Permission denied", ...) appended.
    platform::AtomicFile file(QFile::encodeName(fileName).toStdString());
    const auto reason = [&file] { return QString::fromLocal8Bit(file.ErrorText()); };
    if (!file.Ready()) return QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason());
    if (!encoded)
        return QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, buffer.errorString());
    if (!file.Commit({reinterpret_cast<const std::byte*>(bytes.constData()), std::size_t(bytes.size())}))
        return QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, reason());
    return {};
}

TFrm_ImgInfo::TFrm_ImgInfo(QWidget* parent, platform::UserDialogs* dialogs)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      FDialogs(dialogs)
{
    if (FDialogs == nullptr) {
        FOwnDialogs = std::make_unique<platform::WidgetDialogs>(this);
        FDialogs = FOwnDialogs.get();
    }
    setObjectName(QStringLiteral("Frm_ImgInfo"));
    setWindowTitle(QStringLiteral("图像信息"));
    setFixedSize(527, 378);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    // A drawing area without painting of its own: the dialog draws the chart
    // on it and follows the pointer over it (see eventFilter).
    pbHist = new QWidget(this);
    pbHist->setObjectName(QStringLiteral("pbHist"));
    pbHist->setAccessibleName(QStringLiteral("直方图"));
    pbHist->setGeometry(8, 8, dialogs::kChartWidth, dialogs::kChartHeight);
    pbHist->setCursor(Qt::CrossCursor);
    pbHist->setMouseTracking(true);
    pbHist->setAttribute(Qt::WA_OpaquePaintEvent);
    pbHist->installEventFilter(this);

    lvImgInfo = new QTreeWidget(this);
    lvImgInfo->setObjectName(QStringLiteral("lvImgInfo"));
    lvImgInfo->setAccessibleName(windowTitle());
    lvImgInfo->setGeometry(8, 207, 511, 134);
    lvImgInfo->setRootIsDecorated(false);
    lvImgInfo->setItemsExpandable(false);
    lvImgInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvImgInfo->setAllColumnsShowFocus(true);
    lvImgInfo->setHeaderLabels({QStringLiteral("属性"), QStringLiteral("值"), QStringLiteral("备注")});
    lvImgInfo->header()->setStretchLastSection(false);
    lvImgInfo->setColumnWidth(0, 150);
    lvImgInfo->setColumnWidth(1, 150);
    lvImgInfo->setColumnWidth(2, 200);

    btnOK = MakeButton(this, "btnOK", QStringLiteral("确认"), {444, 345, 75, 25});
    btnSave = MakeButton(this, "btnSave", QStringLiteral("保存直方图"), {344, 345, 83, 25});
    connect(btnOK, &QPushButton::clicked, this, &TFrm_ImgInfo::btnOKClick);
    connect(btnSave, &QPushButton::clicked, this, &TFrm_ImgInfo::btnSaveClick);

    setTabOrder(lvImgInfo, btnOK);
    setTabOrder(btnOK, btnSave);

    HistSavDlg.kind = platform::FileDialogSettings::Kind::kSave;
}

TFrm_ImgInfo::~TFrm_ImgInfo() = default;

void TFrm_ImgInfo::btnOKClick()
{
    accept();
}

void TFrm_ImgInfo::btnSaveClick()
{
    HistSavDlg.defaultExtension = QStringLiteral(".bmp");
    HistSavDlg.title = QStringLiteral("请输入文件名");
    HistSavDlg.filter = QStringLiteral("BMP位图文件|*.bmp");
    if (!FDialogs->Execute(HistSavDlg)) return;

    const QString error = SavePaintBox(*pbHist, HistSavDlg.fileName);
    if (!error.isEmpty()) {
        FDialogs->Message(error, QString(), platform::MessageIcon::kError);
        return;
    }
    FDialogs->Message(QStringLiteral("直方图保存成功！"), QString(),
                      platform::MessageIcon::kInformation);
}

void TFrm_ImgInfo::showEvent(QShowEvent* event)
{
    // Sent before the window is mapped, so the list is full and the window
    // in place by the time anything is seen.
    if (!event->spontaneous()) {
        Frm_ImgInfoShow();
        CentreOnScreen();
    }
    QDialog::showEvent(event);
}

bool TFrm_ImgInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pbHist) {
        if (event->type() == QEvent::Paint) {
            Frm_ImgInfoPaint();
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            Frm_ImgInfoMouseMove(qFloor(move->position().x()));
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrm_ImgInfo::keyPressEvent(QKeyEvent* event)
{
    // Only 确认 and the close box end the dialog: no Escape, no default
    // button answering Enter from the list.
    if (!platform::TakeConfirmOnlyKey(*event)) QDialog::keyPressEvent(event);
}

void TFrm_ImgInfo::Frm_ImgInfoShow()
{
    lvImgInfo->clear();
    const struct {
        const char16_t* property;
        std::int32_t value;
        const char* remark;
    } rows[] = {
        {u"位深", ImgBpp, "Bits Per Pixel"},
        {u"水平分辨率", ImgResX, "Dots Per Inch"},
        {u"垂直分辨率", ImgResY, "Dots Per Inch"},
    };
    for (const auto& row : rows)
        new QTreeWidgetItem(lvImgInfo, {QString::fromUtf16(row.property), QString::number(row.value),
                                        QString::fromLatin1(row.remark)});
}

void TFrm_ImgInfo::Frm_ImgInfoPaint()
{
    QPainter painter(pbHist);
    dialogs::DrawHistogramChart(painter, ImgHist);
}

void TFrm_ImgInfo::Frm_ImgInfoMouseMove(int x)
{
    pbHist->setToolTip(dialogs::GreyLevelHint(x));
}

void TFrm_ImgInfo::CentreOnScreen()
{
    const QScreen* target = screen();
    if (target == nullptr) return;
    QRect frame = frameGeometry();
    frame.moveCenter(target->availableGeometry().center());
    move(frame.topLeft());
}
