#include "operations/gaussian_noise_command.h"

#include "operations/unfinished_notice.h"

namespace operations {

void mniGaussianNoiseClick(DocumentWindow& window)
{
    ShowUnfinishedNotice(window);
}

}  // namespace operations
