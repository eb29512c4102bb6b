#include "operations/parameterised_commands.h"

#include "document/free_win_bitmap.h"
#include "operations/status_texts.h"
#include "platform/extended_math.h"
#include "platform/number_parse.h"

#include <cmath>
#include <optional>

using platform::MessageIcon;

namespace operations {

namespace {

// Shows the command's prompt and reads a decimal number from the answer.
// Cancel gives nullopt and no message; a text that is no number shows
// `warning` and also gives nullopt.
std::optional<double> PromptNumber(DocumentWindow& window, const QString& caption, const QString& label,
                                   const QString& warning)
{
    const std::optional<QString> text = window.Dialogs().Prompt(caption, label, QString());
    if (!text) return std::nullopt;
    double value = 0.0;
    if (!platform::TryStrToFloat(*text, value)) {
        window.Dialogs().Message(warning, QString(), MessageIcon::kWarning);
        return std::nullopt;
    }
    return value;
}

}  // namespace

void mniGammaCorrectClick(DocumentWindow& window)
{
    const QString warning = QStringLiteral("Gamma值只能是有效整数或小数！");
    const std::optional<double> x =
        PromptNumber(window, QStringLiteral("幂律变换"), QStringLiteral("请输入Gamma值："), warning);
    if (!x || *x == 0.0) return;
    // The library's gamma g raises levels to the power 1/g, so passing 1/x
    // makes the typed value the exponent.
    const double gamma = 1.0 / *x;
    if (!std::isfinite(gamma)) {
        window.Dialogs().Message(warning, QString(), MessageIcon::kWarning);
        return;
    }
    window.Bitmap().AdjustGamma(gamma);
    window.RequestRepaint();
}

void mniRotateXClick(DocumentWindow& window)
{
    const std::optional<double> angle =
        PromptNumber(window, QStringLiteral("任意角度旋转"), QStringLiteral("请输入旋转角度："),
                     QStringLiteral("角度只能是有效数字！"));
    if (!angle) return;
    {
        BusyCursor busy(window);
        window.Bitmap().Rotate(*angle);
    }
    window.RequestRepaint();
}

FREE_IMAGE_FILTER RescaleFilter(RescaleItem item)
{
    switch (item) {
    case RescaleItem::mniRescaleBilinear: return FILTER_BILINEAR;
    case RescaleItem::mniBiCubic: return FILTER_BICUBIC;
    case RescaleItem::mniLanczos: return FILTER_LANCZOS3;
    }
    return FILTER_BILINEAR;
}

unsigned ScaledSize(unsigned size, double factor)
{
    return static_cast<unsigned>(
        platform::RoundHalfEven(static_cast<long double>(size) * static_cast<long double>(factor)));
}

void mniRescaleBilinearClick(DocumentWindow& window, RescaleItem item)
{
    // An out-of-range factor gets the same warning as a non-number: the text
    // names the accepted range, and silence would leave the user guessing.
    const QString warning = QStringLiteral("缩放比例只能是[0, 10]内的有效浮点数！");
    const std::optional<double> x =
        PromptNumber(window, QStringLiteral("图像缩放"), QStringLiteral("请输入缩放比例"), warning);
    if (!x) return;
    if (!(*x > 0.0 && *x <= 10.0)) {
        window.Dialogs().Message(warning, QString(), MessageIcon::kWarning);
        return;
    }
    TFreeWinBitmap& bitmap = window.Bitmap();
    bool scaled = false;
    {
        BusyCursor busy(window);
        scaled = bitmap.Rescale(ScaledSize(bitmap.GetWidth(), *x), ScaledSize(bitmap.GetHeight(), *x),
                                RescaleFilter(item));
    }
    ShowSize(window);
    window.RequestRepaint();
    if (scaled)
        window.Dialogs().Message(QStringLiteral("缩放成功！"), QString(), MessageIcon::kInformation);
}

}  // namespace operations
