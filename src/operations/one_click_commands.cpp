/*
 * Carries out the simple image menu commands on the window's bitmap. mnuFlipHorzClick hands a
 * command to RunOneClick, which calls one library operation under a busy cursor; mnuFlipHorzClick
 * then repaints and shows the depth. Custom binarizing instead goes through InputThreshold and a
 * range check before thresholding.
 */
#include "operations/one_click_commands.h"

#include "document/free_win_bitmap.h"
#include "operations/status_texts.h"
#include "platform/number_parse.h"

using platform::MessageIcon;

namespace operations {

namespace {

void CustomizedBinarize(DocumentWindow& window)
{
    const std::optional<std::int32_t> threshold = InputThreshold(window.Dialogs());
    if (!threshold) return;
    // InputThreshold's -1 for non-integer text also lands here, so "abc" and 300 get the same
    // warning.
    if (*threshold < 0 || *threshold > 255) {
        window.Dialogs().Message(QStringLiteral("阈值只能为[0, 255]之间的整数！"), QString(),
                                 MessageIcon::kWarning);
        return;
    }
    BusyCursor busy(window);
    // The check above keeps the value within 0 to 255, so the cast to BYTE never wraps.
    window.Bitmap().Threshold(static_cast<BYTE>(*threshold));
}

void RunOneClick(DocumentWindow& window, OneClickCommand command)
{
    // The prompt must not show under a busy cursor; it handles its own.
    if (command == OneClickCommand::mniCustomizedBinarize) return CustomizedBinarize(window);

    // Conversions, quantising and turns of a large image take a while.
    BusyCursor busy(window);
    TFreeWinBitmap& bitmap = window.Bitmap();
    switch (command) {
    case OneClickCommand::mnuFlipHorz: bitmap.FlipHorizontal(); break;
    case OneClickCommand::mnuFlipVert: bitmap.FlipVertical(); break;
    case OneClickCommand::mnuTo4Bits: bitmap.ConvertTo4Bits(); break;
    case OneClickCommand::mnuTo8Bits: bitmap.ConvertTo8Bits(); break;
    case OneClickCommand::mnuTo16Bits555: bitmap.ConvertTo16Bits555(); break;
    case OneClickCommand::mnuTo16Bits565: bitmap.ConvertTo16Bits565(); break;
    case OneClickCommand::mnuTo24Bits: bitmap.ConvertTo24Bits(); break;
    case OneClickCommand::mnuTo32Bits: bitmap.ConvertTo32Bits(); break;
    case OneClickCommand::mnuDither: bitmap.Dither(FID_FS); break;
    case OneClickCommand::mnuQuantize: bitmap.ColorQuantize(FIQ_WUQUANT); break;
    case OneClickCommand::mnuGrayScale: bitmap.ConvertToGrayscale(); break;
    // The library turns counter-clockwise for positive angles.
    case OneClickCommand::mnuClockwise: bitmap.Rotate(-90.0); break;
    case OneClickCommand::mnuAntiClockwise: bitmap.Rotate(90.0); break;
    // Never reached, since the binarize command returns before the switch; the case keeps every
    // enumerator listed.
    case OneClickCommand::mniCustomizedBinarize: break;
    }
}

}  // namespace

void mnuFlipHorzClick(DocumentWindow& window, std::optional<OneClickCommand> command)
{
    if (command) RunOneClick(window, *command);
    window.RequestRepaint();
    ShowDepth(window);
}

std::optional<std::int32_t> InputThreshold(platform::UserDialogs& dialogs)
{
    const std::optional<QString> text = dialogs.Prompt(
        QStringLiteral("图像二值化"), QStringLiteral("请输入二值化使用的阈值："), QString());
    if (!text) return std::nullopt;
    std::int32_t value = 0;
    // Any non-integer text maps to -1, which lies outside the accepted threshold range.
    if (!platform::TryStrToInt(*text, value)) return -1;
    return value;
}

void mnuInvertClick(DocumentWindow& window)
{
    // Unlike the one-click commands, this shows no busy cursor and does not update the depth
    // panel.
    window.Bitmap().Invert();
    window.RequestRepaint();
}

}  // namespace operations
