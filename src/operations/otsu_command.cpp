#include "operations/otsu_command.h"

#include "document/common.h"
#include "document/free_win_bitmap.h"
#include "operations/otsu_threshold.h"
#include "operations/status_texts.h"

namespace operations {

void mniOtsuBinarizeClick(DocumentWindow& window)
{
    // The threshold comes from the image as opened, not as it is now: the
    // histogram is captured only when a file is opened.
    const int threshold = OtsuThreshold(ImgHist);
    {
        BusyCursor busy(window);
        window.Bitmap().Threshold(static_cast<BYTE>(threshold));
    }
    ShowDepth(window);
    window.RequestRepaint();
}

}  // namespace operations
