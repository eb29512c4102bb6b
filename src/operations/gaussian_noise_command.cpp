/*
 * Gaussian noise menu handler: it shows the unfinished notice and leaves the image unchanged.
 */
#include "operations/gaussian_noise_command.h"

#include "operations/unfinished_notice.h"

namespace operations {

void mniGaussianNoiseClick(DocumentWindow& window, platform::RandomSource&)
{
    ShowUnfinishedNotice(window);
}

}  // namespace operations
