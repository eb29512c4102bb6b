/*
 * Mean filter menu handler: it only shows the unfinished notice.
 */
#include "operations/mean_filter_command.h"

#include "operations/unfinished_notice.h"

namespace operations {

void mniAverageFltClick(DocumentWindow& window)
{
    ShowUnfinishedNotice(window);
}

}  // namespace operations
