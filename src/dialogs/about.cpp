#include "dialogs/about.h"

#include "about_module_data.h"
#include "platform/module_player.h"
#include "platform/program_version.h"
#include "platform/ui/confirm_only_keys.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStringList>

#include <algorithm>

namespace {

const QString kTitle = QStringLiteral("DIPBench 数字图像处理");

// Only what is true: the project has neither a mailbox nor a web site of its
// own, so the credits name none; the licence is the one in LICENSE, the
// version the project's.
const QStringList kDetail = {
    QStringLiteral("作者：DIPBench 开发组"),
    QStringLiteral("日期：2026年12月"),
    QStringLiteral("许可：MIT 许可证"),
    QStringLiteral("版本：") + QString::fromLatin1(platform::kProgramVersion),
};

// Seven stored lines; the breaks inside the sentences are placed by hand.
const QStringList kNotice = {
    QString(27, QLatin1Char(' ')) + kTitle + QStringLiteral("说明"),
    QStringLiteral("本程序仅作为课程考核的演示示例，并不代表学生需要提交的成果。"),
    QStringLiteral("在完成基本功能的基础上，学有余力的同学可以开发更实用、更"),
    QStringLiteral("炫酷的功能；开发有创新、在基本功能之外实现了更强功能的同"),
    QStringLiteral("学将获得加分。"),
    QStringLiteral("考核须由每位同学独立完成，不允许抄袭；相互抄袭一经查实，"),
    QStringLiteral("按作弊处理。"),
};

QFont PixelFont(const QFont& base, int pixels)
{
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

// Captions keep their place, but a label whose text needs more height than
// the design gives (CJK fonts set lines taller) grows downwards.
void PlaceLabel(QLabel* label, int left, int top, int width, int height)
{
    label->setGeometry(left, top, width, std::max(height, label->sizeHint().height()));
}

}  // namespace

TFrm_About::TFrm_About(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("关于我们"));
    setFixedSize(385, 274);
    setFont(PixelFont(font(), 11));

    imgAbout = new QLabel(this);
    imgAbout->setGeometry(8, 4, 129, 129);
    imgAbout->setScaledContents(true);
    imgAbout->setPixmap(QPixmap(QStringLiteral(":/icons/dipbench.png")));
    imgAbout->setAccessibleName(QStringLiteral("DIPBench"));

    lblAbout = new QLabel(kTitle, this);
    lblAbout->setFont(PixelFont(font(), 16));
    PlaceLabel(lblAbout, 151, 15, 192, 19);

    lblAboutDetail = new QLabel(kDetail.join(QLatin1Char('\n')), this);
    PlaceLabel(lblAboutDetail, 151, 50, 216, 65);

    mmAbout = new QPlainTextEdit(this);
    mmAbout->setGeometry(8, 139, 369, 89);
    mmAbout->setReadOnly(true);
    mmAbout->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmAbout->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmAbout->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Read-only, the memo has no use for Tab: let it move the focus on.
    mmAbout->setTabChangesFocus(true);
    mmAbout->setPlainText(kNotice.join(QLatin1Char('\n')));
    mmAbout->setAccessibleName(kNotice.join(QLatin1Char('\n')));

    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setGeometry(302, 238, 75, 25);
    btnOK->setAccessibleName(btnOK->text());
    // Not a default button: Enter anywhere but on the button itself must not
    // close the dialog. Enter on the button is handled in keyPressEvent.
    platform::MakeNonDefault(*btnOK);
    connect(btnOK, &QPushButton::clicked, this, &TFrm_About::btnOKClick);

    for (QLabel* label : {lblAbout, lblAboutDetail}) label->setAccessibleName(label->text());
    setTabOrder(mmAbout, btnOK);
    mmAbout->setFocus();
}

void TFrm_About::btnOKClick()
{
    close();
}

void TFrm_About::Frm_AboutShow()
{
    platform::PlayModule(AboutModuleData, AboutModuleDataSize, platform::kXmMemory);
}

void TFrm_About::Frm_AboutCloseQuery(bool& CanClose)
{
    static_cast<void>(CanClose);
    platform::StopModule();
}

void TFrm_About::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Restoring a minimised window is no new opening: the tune carries on.
    if (event->spontaneous()) return;
    CentreOnScreen();
    mmAbout->setFocus();
    Frm_AboutShow();
}

void TFrm_About::keyPressEvent(QKeyEvent* event)
{
    // There is no cancel button: Escape does nothing. There is no default
    // button either: Enter presses OK only when OK has the focus.
    if (!platform::TakeConfirmOnlyKey(*event)) QDialog::keyPressEvent(event);
}

void TFrm_About::done(int result)
{
    bool canClose = true;
    Frm_AboutCloseQuery(canClose);
    if (canClose) QDialog::done(result);
}

void TFrm_About::CentreOnScreen()
{
    const QScreen* target = parentWidget() != nullptr ? parentWidget()->screen() : screen();
    if (target == nullptr) return;
    QRect frame = frameGeometry();
    frame.moveCenter(target->availableGeometry().center());
    move(frame.topLeft());
}
